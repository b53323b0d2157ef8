// The main window's planning commands: the airspace dialog (Tools and opened
// airspace files), the waypoint editor the containers open, and where an
// opened waypoint file goes.
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <cmath>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/airspace_dialog.h"
#include "mapviews/map_form.h"
#include "mapviews/point_edit_dlg.h"
#include "mapviews/save_wp_rte_dialog.h"
#include "mapviews/wp_task_dialog.h"
#include "mapviews/wp_task_win.h"
#include "planning/airspace_container.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/airspace_update_ui.h"
#include "widgets/child_windows.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

void TMainForm::AddPlanningCommands(QMenu* tools) {
  QAction* airspace = tools->addAction(tr("&Airspace"));
  airspace->setObjectName(QStringLiteral("AirspaceCommand"));
  connect(airspace, &QAction::triggered, this, &TMainForm::AirspaceCommand);
  Commands().WpTask->InstallServices();
}

TOpenResult TMainForm::OpenWaypointFile(const QString& path, int) { return Commands().WpTask->OpenWaypointFile(path); }

namespace {

std::unique_ptr<TAirspaceDialog> MakeAirspaceDialog(TAirspaceContainer& container, TSettingValues& settings,
                                                    TMainForm* main, TSetting* setting) {
  auto dialog = std::make_unique<TAirspaceDialog>(container, settings, main, false, nullptr, main);
  if (setting) dialog->OnSaveSettings = [setting] { setting->Save(); };
  dialog->OnCheckUpdates = [main, &settings](TAirspaceContainer& c, QObject*) {
    CheckAirspaceUpdatesNow(*main, c, settings);
  };
  return dialog;
}

}  // namespace

void TMainForm::AirspaceCommand() {
  TAirspaceContainer* container = ActiveAirspaceContainer();
  if (!container) return;
  try {
    auto dialog = MakeAirspaceDialog(*container, FSettings, this, FEnv.Setting);
    dialog->IsGlobalContainer = container == FAirspace.get();
    dialog->exec();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
}

TOpenResult TMainForm::AddAirspaceFile(const QString& path) {
  if (!FAirspace) return TOpenResult::Failed;  // start-up could not make the container
  TAirspaceContainer& airspace = *FAirspace;
  if (!FPendingAirspace) FPendingAirspace = MakeAirspaceDialog(airspace, FSettings, this, FEnv.Setting);
  const bool known = std::any_of(airspace.KnownFiles.begin(), airspace.KnownFiles.end(),
                                 [&path](const TAirspaceFile& f) { return f.Path == path; });
  if (known) return TOpenResult::Opened;
  const int before = airspace.Count();
  FPendingAirspace->AddFile(path);
  if (airspace.Count() == before) {
    // Nothing read: the file is not offered as loaded airspace.
    const auto drop = [&path](std::vector<TAirspaceFile>& files) {
      files.erase(std::remove_if(files.begin(), files.end(), [&path](const TAirspaceFile& f) { return f.Path == path; }),
                  files.end());
    };
    drop(airspace.KnownFiles);
    drop(airspace.CheckedFiles);
    PromptTell(TPromptKind::Error, tr("No airspace found in %1.").arg(QFileInfo(path).fileName()));
    return TOpenResult::Failed;
  }
  return TOpenResult::Opened;
}

void TMainForm::ShowPendingAirspaceDialog(bool show) {
  std::unique_ptr<TAirspaceDialog> dialog = std::move(FPendingAirspace);
  if (!dialog || !show) return;
  const bool accepted = dialog->exec() == QDialog::Accepted;
  dialog.reset();  // unchecked airspace goes with it
  if (!accepted || FAirspace->Count() == 0) return;
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (dynamic_cast<IMapChild*>(s->widget())) return;
  // A map to see the airspace on, framing everything loaded.
  TMapForm* map = NewMapWindow();
  TLoLaRect box = FAirspace->Item(0)->Box;
  for (int i = 1; i < FAirspace->Count(); ++i) {
    const TLoLaRect& b = FAirspace->Item(i)->Box;
    box = {std::min(box.l, b.l), std::max(box.t, b.t), std::max(box.r, b.r), std::min(box.b, b.b)};
  }
  map->FCenter.la = (box.t + box.b) / 2.0;
  map->FCenter.lo = (box.l + box.r) / 2.0;
  // The zoom text gives the view's width; the box's height must fit too.
  const QSize client = map->ClientSize();
  const double aspect = client.height() > 0 ? static_cast<double>(client.width()) / client.height() : 1;
  const double widthM =
      std::max((box.r - box.l) * std::cos(map->FCenter.la), (box.t - box.b) * aspect) * EarthRadiusM * 1.2;
  map->SetZoom(QString::number(std::max(widthM / 1000, 1.0), 'f', 1) + QStringLiteral("km"), true);
}

TWpContainer* TMainForm::GlobalWps() {
  // The program's own pair; start-up loads it when the full life cycle runs.
  if (!FWps) {
    FWps = std::make_unique<TWpContainer>();
    FRtes = std::make_unique<TRteContainer>(FWps.get());
  }
  WpTaskContainers().MainWps = FWps.get();
  WpTaskContainers().MainRtes = FRtes.get();
  return FWps.get();
}

