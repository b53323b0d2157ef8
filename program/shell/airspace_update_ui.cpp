/*
 * Connects the airspace updater to the main window. One updater at a time is made on first use and
 * kept in a function-local holder, together with its own settings store and UI object. Checks run
 * either by hand from the airspace dialog or at start-up when turned on, and the updater answers
 * through TAirspaceUpdateUi with a message, an alert or the update dialog. The dialog is a
 * replaceable hook. The one installed here passes the updater's progress to the dialog as posted
 * events and waits for the download before the dialog is destroyed.
 */
#include "shell/airspace_update_ui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>
#include <atomic>
#include <memory>

#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/as_dl_dlg.h"
#include "shell/desktop_alert.h"
#include "core/url_container.h"
#include "planning/airspace_container.h"
#include "shell/main_form.h"

namespace {
TAirspaceUpdateDialog& Dialog() {
  // Empty until a dialog is installed; ShowDialog then falls back to a plain question.
  static TAirspaceUpdateDialog dialog;
  return dialog;
}
}  // namespace

void SetAirspaceUpdateDialog(TAirspaceUpdateDialog dialog) { Dialog() = std::move(dialog); }

namespace {

// Hands the updater's download reports to the update dialog as its own
// messages. A child of the dialog: reports after it closed are dropped.
class TDialogDownloadView final : public QObject, public IAirspaceDownloadView {
 public:
  explicit TDialogDownloadView(QObject* dialog) : QObject(dialog), FDialog(dialog) {}
  // Reports are posted rather than called, so they are handled in the dialog's event loop and are
  // dropped once the dialog, their parent, is destroyed.
  void AirspaceDownloadProgress(int index, int percent) override { Post(AsDlProgressEvent, index, percent); }
  void AirspaceDownloadDone() override { Post(AsDlDoneEvent, 0, 0); }
  // Done and closed share one event type and differ only in the first parameter, 0 or 1.
  void AirspaceDownloadClosed() override { Post(AsDlDoneEvent, 1, 0); }

 private:
  void Post(QEvent::Type type, intptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(FDialog, new TAsDlEvent(type, wParam, lParam));
  }
  QObject* FDialog;
};

// The dialog's download thread: the updater's worker with the rows the
// user ticked. Rows and the offer's files share their order.
class TUpdaterDownload final : public IAirspaceDownload {
 public:
  TUpdaterDownload(TAirspaceUpdater& updater, const TAirspaceOffer& offer) : FUpdater(updater), FOffer(offer) {}
  void Start(TAirspaceContainer*, const std::vector<TAirspaceFile>&, const std::vector<TAsOffer>& offered,
             const QString&, QObject* receiver) override {
    // Only the offered rows are passed on, each name with its download flag, in row order; the
    // known paths come from the original offer.
    TAirspaceOffer chosen;
    chosen.KnownPaths = FOffer.KnownPaths;
    for (const TAsOffer& o : offered) {
      chosen.NewFiles << o.Name;
      chosen.Selected.push_back(o.Download);
    }
    auto* view = new TDialogDownloadView(receiver);
    // The same object is passed as both of the updater's view arguments.
    FUpdater.StartDownload(chosen, view, view);
  }
  void Terminate() override { FUpdater.CancelDownload(); }

 private:
  TAirspaceUpdater& FUpdater;
  TAirspaceOffer FOffer;
};

}  // namespace

TAirspaceUpdateAnswer ShowAirspaceUpdateDialog(QWidget* parent, const TAirspaceOffer& offer,
                                               TAirspaceUpdater& updater) {
  // The factory copies the offer but holds the updater by reference, so it is cleared again before
  // this function returns.
  SetAirspaceDownloadFactory([&updater, offer] { return std::make_unique<TUpdaterDownload>(updater, offer); });
  TAirspaceUpdateAnswer answer;
  {
    TAsDlDlg dialog(&updater.Container(), parent);
    dialog.SetFiles(offer.NewFiles, updater.Container().KnownFiles);
    answer.Yes = dialog.exec() == mrYes;
    answer.DontShowAgain = dialog.DontShowAgain();
    // A cancelled download ends its current file before the dialog (the
    // context of its reports) goes.
    updater.WaitForDownload();
  }
  SetAirspaceDownloadFactory({});
  return answer;
}

namespace {
std::atomic<bool> GOnlineCheck{false};

// The main window's updater with its interface and its settings object.
struct TMainUpdater {
  QSettings Store{QStringLiteral("Pelmora"), QStringLiteral("Volantis")};
  std::unique_ptr<TAirspaceUpdateUi> Ui;
  std::unique_ptr<TAirspaceUpdater> Updater;
};
std::unique_ptr<TMainUpdater>& Main() {
  static std::unique_ptr<TMainUpdater> main;
  return main;
}
}  // namespace

void SetOnlineAirspaceCheck(bool on) noexcept { GOnlineCheck = on; }

TAirspaceUpdater& MainAirspaceUpdater(TMainForm& form, TAirspaceContainer& container, TSettingValues& settings) {
  auto& m = Main();
  // A different container replaces the whole holder, with its UI and updater.
  if (!m || &m->Updater->Container() != &container) {
    m = std::make_unique<TMainUpdater>();
    m->Ui = std::make_unique<TAirspaceUpdateUi>(form, settings);
    m->Updater = std::make_unique<TAirspaceUpdater>(container, m->Store, m->Ui.get());
    // The UI is made before the updater that takes it, then linked back to that updater.
    m->Ui->SetUpdater(m->Updater.get());
    m->Updater->BaseUrl = TUrlContainer().GetValue(QStringLiteral("AIRSPACE"));
    m->Updater->OnDownloadProgress = [&form](int percent, const QString& text) { form.AirspaceProgress(percent, text); };
    // Installs the program's dialog only if none was set before.
    if (!Dialog()) Dialog() = ShowAirspaceUpdateDialog;
    m->Updater->OnUpdated = [] {
      if (TAirspaceContainer* active = ActiveAirspaceContainer()) active->Reload();
    };
  }
  // Copied on every call, so a changed setting reaches an updater that already exists.
  m->Updater->AsDownload = settings.AsDownload;
  return *m->Updater;
}

void CheckAirspaceUpdatesNow(TMainForm& form, TAirspaceContainer& container, TSettingValues& settings) {
  TAirspaceUpdater& updater = MainAirspaceUpdater(form, container, settings);
  if (updater.OnlineBusy) return;  // a check or download is under way
  updater.OnlineManual = true;
  updater.GetOnlineList();
}

void CheckAirspaceUpdates(TMainForm& form, TAirspaceContainer* container, TSettingValues& settings) {
  // Off unless SetOnlineAirspaceCheck turned it on; a null container also skips the check.
  if (!GOnlineCheck || !container) return;
  TAirspaceUpdater& updater = MainAirspaceUpdater(form, *container, settings);
  updater.OnlineManual = false;
  updater.GetOnlineList();
}

void FreeAirspaceUpdater() { Main().reset(); }

void TAirspaceUpdateUi::ShowLatestAirspace() {
  QMessageBox::information(&FForm, QStringLiteral("Volantis"),
                           TMainForm::tr("You are using the latest airspace data available."), QMessageBox::Ok);
}

// A manual check shows the dialog at once; otherwise an alert waits for a click, holding its own
// copy of the offer.
void TAirspaceUpdateUi::OfferAirspaceUpdate(const TAirspaceOffer& offer, bool manual) {
  if (manual) {
    ShowDialog(offer);
    return;
  }
  FForm.ShowAlert(TMainForm::tr("Airspace Update"),
                  TMainForm::tr("There are new versions of airspace files available. Click here to update."), 15000, 0,
                  [this, offer](TDesktopAlert& alert) {
                    alert.CloseAlert();
                    ShowDialog(offer);
                  });
}

void TAirspaceUpdateUi::ShowDialog(const TAirspaceOffer& offer) {
  // Nothing is shown while no updater is linked.
  if (!FUpdater) return;
  TAirspaceUpdateAnswer answer;
  if (Dialog()) {
    answer = Dialog()(&FForm, offer, *FUpdater);
  } else {
    // Until the update dialog is installed: one question for all offered files.
    answer.Yes = QMessageBox::question(&FForm, TMainForm::tr("Airspace Update"),
                                       TMainForm::tr("Download these airspace files?") + QStringLiteral("\n\n") +
                                           offer.NewFiles.join(u'\n')) == QMessageBox::Yes;
    // The fallback starts the download for the whole offer; the installed dialog starts it itself.
    if (answer.Yes) FUpdater->StartDownload(offer);
  }
  if (answer.DontShowAgain) {
    // Written to the settings and to the updater; MainAirspaceUpdater copies the same setting
    // again on each call.
    FSettings.AsDownload = answer.Yes ? 0 : 2;
    FUpdater->AsDownload = FSettings.AsDownload;
  }
}
