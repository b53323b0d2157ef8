// The airspace update dialog: the newer airspace files the online service
// offers, the user's choice among them, and one progress bar per file while
// the download thread installs them.
#pragma once

#include <QDate>
#include <QDialog>
#include <QEvent>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "planning/airspace_container.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;

// The download thread's two messages to the dialog.
inline constexpr QEvent::Type AsDlProgressEvent = static_cast<QEvent::Type>(QEvent::User + 33);
inline constexpr QEvent::Type AsDlDoneEvent = static_cast<QEvent::Type>(QEvent::User + 34);

class TAsDlEvent final : public QEvent {
 public:
  TAsDlEvent(QEvent::Type type, intptr_t wParam, intptr_t lParam) : QEvent(type), WParam(wParam), LParam(lParam) {}
  intptr_t WParam, LParam;  // progress: row, percent; done: 0 success, else errors
};

// One offered file: its online name and whether it is to be downloaded.
struct TAsOffer {
  QString Name;
  bool Download = false;
};

// The download of the chosen files, running on a thread of its own; it
// posts TAsDlEvent to the receiver and ends by itself.
class IAirspaceDownload {
 public:
  virtual ~IAirspaceDownload() = default;
  virtual void Start(TAirspaceContainer* container, const std::vector<TAirspaceFile>& known,
                     const std::vector<TAsOffer>& offered, const QString& baseUrl, QObject* receiver) = 0;
  virtual void Terminate() = 0;
};
using TAirspaceDownloadFactory = std::function<std::unique_ptr<IAirspaceDownload>()>;
// The thread the dialog starts (none installed: nothing is downloaded).
void SetAirspaceDownloadFactory(TAirspaceDownloadFactory factory);

// "<area>_<YYYY-MM-DD>.qzb" without any path step; false for anything else.
bool IsOfferedAirspaceName(const QString& name);
// The date written after "<area>_" in a file name; invalid when unreadable.
QDate AirspaceFileDate(const QString& fileName, const QString& area);

class TAsDlDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAsDlDlg(TAirspaceContainer* container, QWidget* parent = nullptr);
  ~TAsDlDlg() override;

  // The offered online names and the container's known files (full paths).
  void SetFiles(const QStringList& offered, const std::vector<TAirspaceFile>& known);

  void ButtonYesClick();
  void ButtonNoClick();
  void SelectAllCheckBoxClick();
  // Toggles the row's check and follows with the select-all box.
  void ToggleRow(int row);
  // The first column's caption as drawn (with " (n%)" while downloading).
  QString RowCaption(int row) const;
  int RowPercent(int row) const;
  bool RowChecked(int row) const;
  const std::vector<TAsOffer>& Offered() const noexcept { return FOffered; }
  bool Downloading() const noexcept { return static_cast<bool>(FThread); }
  // Called after a cancelled download, with this dialog.
  std::function<void(QObject* sender)> OnComplete;
  // The user asked not to be offered these files again.
  bool DontShowAgain() const;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void UpdateSelectAll();
  void SizeColumns();

  TAirspaceContainer* FContainer;
  std::vector<TAsOffer> FOffered;
  std::vector<TAirspaceFile> FKnown;
  std::vector<int> FPercent;  // by row
  std::unique_ptr<IAirspaceDownload> FThread;
  QTreeWidget* FAsListView = nullptr;
  QCheckBox* FSelectAllCheckBox = nullptr;
  QCheckBox* FDontShowCheckBox = nullptr;
  QPushButton* FButtonYes = nullptr;
  QPushButton* FButtonNo = nullptr;
};
