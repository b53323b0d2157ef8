// The main window's planning commands: Tools > Airspace, the waypoint editor
// the containers open, and where an opened waypoint file goes.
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

TOpenResult TMainForm::OpenWaypointFile(const QString& path, int) { return Commands().WpTask->OpenWaypointFile(path); }

TOpenResult TMainForm::AddAirspaceFile(const QString& path) { return Commands().Airspace->AddAirspaceFile(path); }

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

