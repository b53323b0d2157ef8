// Airspace update download: the list of airspace sets offered online
// ("airspaces.txt" under the URL table's "AIRSPACE" address) compared with
// the known files, and the worker that downloads the chosen newer versions
// into the airspace folder and rewrites the known and checked lists.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/cthread.h"

class TAirspaceContainer;

// A name of the online list takes part only in the form "<base>_YYYY-MM-DD.qzb"
// with a plain base (letters, digits, ".", "_", "-"; no separator, no "..").
bool IsAirspaceUpdateName(const QString& name);
// The set's name: the name without its last 15 characters; a name that is
// not an update name is its own base.
QString AirspaceBaseName(const QString& fileName);
// Drops the older versions of a set from the list (update names only; other
// lines stay where they are).
void RemoveOutdatedAirspaces(QStringList& list);
// Whether downloaded bytes can be a .qzb file (its magic and header).
bool LooksLikeQzb(const QByteArray& bytes);

// The files offered and what the user (or the automatic update) chose.
struct TAirspaceOffer {
  QStringList NewFiles;      // file names
  std::vector<bool> Selected;  // per new file
  QStringList KnownPaths;    // the known files' paths, as they were when offered
};

// What the download reports to a dialog; called on the dialog's thread.
class IAirspaceDownloadView {
 public:
  virtual ~IAirspaceDownloadView() = default;
  // index into the offer's new files, percent of that file.
  virtual void AirspaceDownloadProgress(int index, int percent) = 0;
  // At least one file was written and the lists were renewed.
  virtual void AirspaceDownloadDone() = 0;
  // Nothing was written.
  virtual void AirspaceDownloadClosed() = 0;
};

// What the check asks of the user interface (the main window implements it,
// tests script it).
class IAirspaceUpdateUi {
 public:
  virtual ~IAirspaceUpdateUi() = default;
  // "You are using the latest airspace data available." (manual checks).
  virtual void ShowLatestAirspace() = 0;
  // New files: the update dialog at once (manual), else an alert that opens it.
  virtual void OfferAirspaceUpdate(const TAirspaceOffer& offer, bool manual) = 0;
};

class TAirspaceDownload;

// The online check of one container. Main thread; events of the download
// reach their handlers queued on this object's thread.
class TAirspaceUpdater : public QObject {
 public:
  // store: the settings store of the container's file lists (the worker
  // opens its own object on the same file).
  TAirspaceUpdater(TAirspaceContainer& container, QSettings& store, IAirspaceUpdateUi* ui, QObject* parent = nullptr);
  ~TAirspaceUpdater() override;

  // Starts the check and returns at once: nothing when not manual and
  // AsDownload is 2.
  void GetOnlineList();
  // The check's completion with the received list (public for tests).
  void ListReceived(bool success, const QByteArray& list);
  // Downloads the selected files of the offer; a view, when given, is told
  // the progress. The worker frees itself.
  void StartDownload(const TAirspaceOffer& offer, IAirspaceDownloadView* view = nullptr, QObject* viewContext = nullptr);
  // Waits for a running download (tests and shutdown).
  void WaitForDownload();
  // Asks a running download to stop after its current file; what it wrote
  // so far stays, the lists are left as they were.
  void CancelDownload();

  TAirspaceContainer& Container() noexcept { return FContainer; }

  std::atomic<bool> OnlineBusy{false};
  bool OnlineManual = false;
  int AsDownload = 1;    // 0 download without asking, 1 ask, 2 never look (unless asked)
  QString BaseUrl;       // the "AIRSPACE" address, ending in "/"
  QString AirspaceDir;   // where the files go
  // Percent and text of the running download ((0, "") at its end).
  std::function<void(int percent, const QString& text)> OnDownloadProgress;
  // The lists were renewed: the active container reloads.
  std::function<void()> OnUpdated;

 private:
  friend class TAirspaceDownload;
  TAirspaceContainer& FContainer;
  QSettings& FStore;
  IAirspaceUpdateUi* FUi;
  QPointer<TAirspaceDownload> FRunning;
};

// The download worker: fetches each selected update file, writes it after a
// complete transfer (temporary name, renamed into place) and renews the
// "Airspace" and "AirspaceChecked" lists with its own settings object under
// the container's lock.
class TAirspaceDownload : public TCThread {
 public:
  TAirspaceDownload(TAirspaceUpdater& owner, const TAirspaceOffer& offer, const QStringList& referenceChecked,
                    IAirspaceDownloadView* view, QObject* viewContext);

 protected:
  void Execute() override;

 private:
  void Post(std::function<void()> call, QObject* context);
  bool Fetch(int k, const QString& name, QStringList& known);

  TAirspaceUpdater* FOwner;  // outlives the run: its destructor waits
  TAirspaceContainer& FContainer;
  TAirspaceOffer FOffer;
  QStringList FReferenceChecked;
  QString FBaseUrl, FDir, FStoreFile;
  QSettings::Format FStoreFormat;
  IAirspaceDownloadView* FView;
  QPointer<QObject> FViewContext;
};
