// Uploads of one flight file to an online contest: XContest (1), XCGlobe (2),
// OLC (3) or DHV-XC (4). TExchange builds the service's form as a layout,
// collects the entered values into the fields the cloud library sends, runs
// the upload on a worker thread and handles the outcome on the main thread:
// a message, a follow-up form (XContest), the form again with the error
// (XCGlobe), the claim page (OLC) or the service's answer page (DHV-XC).
//
// Threads: the worker only calls the library with its own field list, file
// stream and result list; everything that touches dialogs and settings runs
// on the main thread. The worker hands its state back through a queued call
// on the application object and the exchange is reached through a guarded
// pointer, so a closed dialog (or a program shutting down) drops the result
// and nothing freed is touched.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/app_error.h"
#include "core/prompt.h"
#include "services/upload_flight_dialog.h"

class TCHashList;
class TCExControls;
struct TSettingValues;

// An operation asked of a target it does not know.
class ENotImplemented : public EAppError {
 public:
  using EAppError::EAppError;
};

enum TExchangeTarget : int { etXContest = 1, etXCGlobe = 2, etOLC = 3, etDHVXC = 4 };

// What the exchange reaches outside itself; tests replace the members.
struct TExchangeHooks {
  // Opens an address with the desktop (the OLC claim page).
  std::function<bool(const QUrl& url)> OpenUrl;
  // Writes a text to a plain file name in the private temporary folder and
  // opens it (the services' answer pages).
  std::function<bool(const QString& text, const QString& fileName)> OpenText;
  // The message with "Details" and Close; mrOk for "Details".
  std::function<int(const QString& message, TPromptKind kind)> DetailsMessage;
  // Shows a follow-up dialog (owned by its parent); the default opens it
  // window-modal without blocking.
  std::function<void(TUploadFlightDialog& dialog)> ShowFollowUp;
  // Called on the worker before the upload: the cloud client's set-up
  // (proxy and certificates), installed by the shell. None: nothing to do.
  std::function<void()> PrepareClient;
  // The settings the credentials are read from and stored into (null: the
  // main window's).
  std::function<TSettingValues*()> Settings;
};
TExchangeHooks& ExchangeHooks();

// A password-bearing key whose value is logged as "***".
bool IsSecretExchangeField(const QString& key);

class TExchange : public QObject {
  Q_OBJECT
 public:
  // owner: the form that owns the dialogs this exchange opens (the main
  // window, or the dialog whose Upload started it); it is also the QObject
  // parent, so the exchange dies with it.
  TExchange(QWidget* owner, int target, const QString& filePath);
  ~TExchange() override;

  // Builds the target's first layout and shows the dialog modally; the
  // result of the dialog. Raises ENotImplemented for another target.
  int ShowModal();
  // Fills the fields from the dialog's panel (and the returned controls of
  // a follow-up form) and starts the upload thread.
  void StartUpload(QWidget* panel, std::shared_ptr<TCExControls> controls);
  // The dialog was cancelled: the result is dropped when it arrives.
  void Stop();
  // The result handling on the main thread.
  void ExecuteInMainThread();

  // The first layout of a target; for XCGlobe, previous: the fields of a
  // failed attempt (null: none). Empty for another target.
  static TUploadLayout Layout(int target, const TCHashList* previous = nullptr);
  // The title of a target's dialog ("Upload to XContest" ...).
  static QString Title(int target);
  // The fields of a target from a dialog panel and the returned controls.
  static std::unique_ptr<TCHashList> CollectFields(int target, QWidget* panel, const TCExControls* controls,
                                                   const QString& filePath, const TSettingValues* settings);
  // The OLC claim address for the sent fields and the returned controls.
  static QString ClaimUrl(const TCHashList& fields, const TCExControls* controls);

  // Upload threads that have not handed their result back yet.
  static int RunningUploads() noexcept;

  int Target() const noexcept { return FTarget; }
  const QString& FilePath() const noexcept { return FFilePath; }
  bool Result() const noexcept;

 private:
  struct TState;
  void HandleXContest();
  void HandleXCGlobe();
  void HandleOLC();
  void HandleDHVXC();
  TUploadFlightDialog* ShowFollowUpDialog(std::shared_ptr<TCExControls> controls, const TUploadLayout& layout);

  QPointer<QWidget> FOwner;
  int FTarget;
  QString FFilePath;
  std::shared_ptr<TState> FState;
};
