// The airspace update as the main window shows it: the message that nothing
// is new, the alert that offers new files, and the update dialog behind a
// hook (the dialog installs itself; without it a plain question stands in).
#pragma once

#include <QPointer>
#include <functional>

#include "planning/airspace_download.h"

class QWidget;
class TAirspaceContainer;
class TMainForm;
struct TSettingValues;

// How the update dialog ended.
struct TAirspaceUpdateAnswer {
  bool Yes = false;
  bool DontShowAgain = false;
};
// Shows the update dialog modally for the offer; the dialog starts the
// download itself (TAirspaceUpdater::StartDownload with its own view).
using TAirspaceUpdateDialog =
    std::function<TAirspaceUpdateAnswer(QWidget* parent, const TAirspaceOffer& offer, TAirspaceUpdater& updater)>;
void SetAirspaceUpdateDialog(TAirspaceUpdateDialog dialog);
// The program's update dialog (TAsDlDlg) downloading through the updater;
// installed by the main window at start-up.
TAirspaceUpdateAnswer ShowAirspaceUpdateDialog(QWidget* parent, const TAirspaceOffer& offer,
                                               TAirspaceUpdater& updater);

// Whether the start-up check looks online: the program's own runs turn it
// on; tests and runs with an instance scope of their own leave it off.
void SetOnlineAirspaceCheck(bool on) noexcept;
// The updater of the main window's airspace container, made on first use.
// The airspace dialog's "Check for updates" sets OnlineManual and calls
// GetOnlineList (and may take OnUpdated for itself).
TAirspaceUpdater& MainAirspaceUpdater(TMainForm& form, TAirspaceContainer& container, TSettingValues& settings);
// "Check for updates" of the airspace dialog: a manual check of the container.
void CheckAirspaceUpdatesNow(TMainForm& form, TAirspaceContainer& container, TSettingValues& settings);
// The start-up check (step "Airspace load"): nothing unless turned on.
void CheckAirspaceUpdates(TMainForm& form, TAirspaceContainer* container, TSettingValues& settings);
// Ends the updater, waiting for a running download, before the container goes.
void FreeAirspaceUpdater();

class TAirspaceUpdateUi final : public IAirspaceUpdateUi {
 public:
  TAirspaceUpdateUi(TMainForm& form, TSettingValues& settings) : FForm(form), FSettings(settings) {}
  void SetUpdater(TAirspaceUpdater* updater) noexcept { FUpdater = updater; }

  void ShowLatestAirspace() override;
  void OfferAirspaceUpdate(const TAirspaceOffer& offer, bool manual) override;
  // The dialog for the offer; "Don't show this message again" sets
  // AsDownload to 0 after Yes, to 2 after No.
  void ShowDialog(const TAirspaceOffer& offer);

 private:
  TMainForm& FForm;
  TSettingValues& FSettings;
  TAirspaceUpdater* FUpdater = nullptr;
};
