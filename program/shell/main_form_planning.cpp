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
#include "shell/main_form.h"

void TMainForm::AddPlanningCommands(QMenu* tools) {
  QAction* airspace = tools->addAction(tr("&Airspace"));
  airspace->setObjectName(QStringLiteral("AirspaceCommand"));
  connect(airspace, &QAction::triggered, this, &TMainForm::AirspaceCommand);
  // The containers open the editor for their edit and insert commands.
  FWpEditor = std::make_unique<TWpEditorService>(FSettings, this);
  SetCurrentWpEditor(FWpEditor.get());
  // The waypoint writers ask it what a save of the main file writes.
  FSaveWpRte = std::make_unique<TSaveWpRteService>(this);
  SetSaveWpRteDialog(FSaveWpRte.get());
}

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

void TMainForm::ShowMainWpWindow() {
  GlobalWps();
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (auto* w = qobject_cast<TWpTaskWin*>(s->widget()); w && w->IsMainFile()) {
      FMdiArea->setActiveSubWindow(s);
      w->RedrawMap();
      return;
    }
  auto* window = new TWpTaskWin(FSettings, QString(), FRtes.get(), FWps.get());
  window->setAttribute(Qt::WA_DeleteOnClose);
  FMdiArea->addSubWindow(window)->show();
}

TOpenResult TMainForm::OpenWaypointFile(const QString& path, int) {
  QList<TWpTaskWin*> windows;
  for (QMdiSubWindow* s : FMdiArea->subWindowList()) {
    auto* w = qobject_cast<TWpTaskWin*>(s->widget());
    if (!w) continue;
    // A file already shown only comes to the front.
    if (!w->FileName().isEmpty() && w->FileName().compare(path, Qt::CaseInsensitive) == 0) {
      FMdiArea->setActiveSubWindow(s);
      return TOpenResult::Opened;
    }
    windows << w;
  }
  QMdiSubWindow* activeSub = FMdiArea->currentSubWindow();
  TWpTaskWin* active = activeSub ? qobject_cast<TWpTaskWin*>(activeSub->widget()) : nullptr;
  int code = FSettings.WpOpenProc;
  if (code == 0 || (code > 2 && !active)) {
    TWpTaskDialog dialog(this, active, windows, QFileInfo(path).fileName());
    if (dialog.exec() != QDialog::Accepted) return TOpenResult::Failed;
    code = dialog.Action();
    if (dialog.Repeat() && code >= 1 && code <= 3) FSettings.WpOpenProc = code;
  }
  // Lines the reader left out are told once, in the status area (the log has them too).
  const auto tellSkipped = [this, &path](const TWpContainer& wps) {
    if (wps.LastLoadSkipped() > 0) statusBar()->showMessage(SkippedLinesText(wps.LastLoadSkipped(), path));
  };
  try {
    if (code == 1) {
      // A file of its own: waypoints and routes linked, the file's points taken as they stand.
      auto container = std::make_unique<TWpContainer>();
      auto routes = std::make_unique<TRteContainer>(container.get());
      if (!container->LoadFromFile(path, dmAddAll)) return TOpenResult::Failed;
      tellSkipped(*container);
      // The window owns the file's containers from here on.
      auto* window = new TWpTaskWin(FSettings, path, routes.release(), container.release());
      window->setAttribute(Qt::WA_DeleteOnClose);
      FMdiArea->addSubWindow(window)->show();
    } else if (code == -1 || code == 2) {
      TWpContainer* wps = GlobalWps();
      if (code == -1) {
        FRtes->Clear();
        wps->Clear();
      }
      if (!wps->LoadFromFile(path, code == -1 ? dmAddAll : dmAsk)) return TOpenResult::Failed;
      tellSkipped(*wps);
      ShowMainWpWindow();
    } else if (code == 3) {
      TWpContainer* wps = active ? active->WpContainer() : GlobalWps();
      if (!wps->LoadFromFile(path, dmAsk)) return TOpenResult::Failed;
      tellSkipped(*wps);
      if (activeSub) FMdiArea->setActiveSubWindow(activeSub);
    } else if (code >= 4 && code - 4 < windows.size()) {
      TWpTaskWin* target = windows[code - 4];
      if (!target->WpContainer()->LoadFromFile(path, dmAsk)) return TOpenResult::Failed;
      tellSkipped(*target->WpContainer());
      for (QMdiSubWindow* s : FMdiArea->subWindowList())
        if (s->widget() == target) FMdiArea->setActiveSubWindow(s);
    } else {
      return TOpenResult::Failed;
    }
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
    return TOpenResult::Failed;
  }
  RefreshWpTaskLists();
  PostMainMessage(this, UM_REFRESHMAPS);  // the maps show the file's points
  return TOpenResult::Opened;
}
