#include "shell/airspace_update_ui.h"

#include <QMessageBox>
#include <QSettings>
#include <atomic>
#include <memory>

#include "core/setting.h"
#include "shell/desktop_alert.h"
#include "core/url_container.h"
#include "planning/airspace_container.h"
#include "shell/main_form.h"

namespace {
TAirspaceUpdateDialog& Dialog() {
  static TAirspaceUpdateDialog dialog;
  return dialog;
}
}  // namespace

void SetAirspaceUpdateDialog(TAirspaceUpdateDialog dialog) { Dialog() = std::move(dialog); }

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
  if (!m || &m->Updater->Container() != &container) {
    m = std::make_unique<TMainUpdater>();
    m->Ui = std::make_unique<TAirspaceUpdateUi>(form, settings);
    m->Updater = std::make_unique<TAirspaceUpdater>(container, m->Store, m->Ui.get());
    m->Ui->SetUpdater(m->Updater.get());
    m->Updater->BaseUrl = TUrlContainer().GetValue(QStringLiteral("AIRSPACE"));
    m->Updater->OnDownloadProgress = [&form](int percent, const QString& text) { form.AirspaceProgress(percent, text); };
    m->Updater->OnUpdated = [] {
      if (TAirspaceContainer* active = ActiveAirspaceContainer()) active->Reload();
    };
  }
  m->Updater->AsDownload = settings.AsDownload;
  return *m->Updater;
}

void CheckAirspaceUpdates(TMainForm& form, TAirspaceContainer* container, TSettingValues& settings) {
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
  if (!FUpdater) return;
  TAirspaceUpdateAnswer answer;
  if (Dialog()) {
    answer = Dialog()(&FForm, offer, *FUpdater);
  } else {
    // Until the update dialog is installed: one question for all offered files.
    answer.Yes = QMessageBox::question(&FForm, TMainForm::tr("Airspace Update"),
                                       TMainForm::tr("Download these airspace files?") + QStringLiteral("\n\n") +
                                           offer.NewFiles.join(u'\n')) == QMessageBox::Yes;
    if (answer.Yes) FUpdater->StartDownload(offer);
  }
  if (answer.DontShowAgain) {
    FSettings.AsDownload = answer.Yes ? 0 : 2;
    FUpdater->AsDownload = FSettings.AsDownload;
  }
}
