// The main window's part of the planning map: the corner texts over the
// waypoints-and-tasks maps, the timetable command, the download progress of
// the weather products and the share-task menu.
#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "mapdata/tile_container.h"
#include "mapviews/map_overlay.h"
#include "mapviews/wp_task_win.h"
#include "mapviews/wx_services.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/main_form_weather.h"
#include "shell/status_progress.h"

void TMainForm::AddWeatherViewCommands(QMenu* view) {
  FOverlays = std::make_unique<TOverlayContainer>();
  AddWpTaskOverlays(*FOverlays, FSettings, [this] { return ActiveMapWindow(); });
  FOverlayScope = std::make_unique<TMapPainterScope>(mlOverlays, FOverlays.get());
  WxServices().ClearNightTiles = [maps = QPointer<TMapCommands>(Commands().Maps.get())] {
    if (maps && maps->Tiles()) maps->Tiles()->ClearCache(tsNight);
  };
  // The legend command also shows and hides the weather legend of a waypoints-and-tasks window.
  if (QAction* legend = Action(QStringLiteral("ActionViewLegend")))
    connect(legend, &QAction::triggered, this, [this](bool on) {
      if (auto* w = qobject_cast<TWpTaskWin*>(ActiveMapWindow())) w->SetLegendVisible(on);
    });

  QAction* timetable = NewAction(view, QStringLiteral("ActionViewTaskPlan"), tr("View Timetable"),
                                 QKeySequence(Qt::ALT | Qt::Key_5));
  timetable->setCheckable(true);
  connect(timetable, &QAction::triggered, this, [this](bool on) {
    TMapForm* map = ActiveMapWindow();
    if (!map) return;
    if (auto* w = qobject_cast<TWpTaskWin*>(map)) {
      w->SetPageKind(2);
      w->SetView(kMapView);
      w->SetPlanVisible(on);
    } else {
      map->SetView(kMapView);
    }
    Usage(QStringLiteral("view"), QStringLiteral("planner_view_timetable"));
  });
  // Shown for the waypoints-and-tasks windows, checked while their timetable shows.
  connect(view, &QMenu::aboutToShow, this, [this, timetable] {
    auto* w = qobject_cast<TWpTaskWin*>(ActiveMapWindow());
    timetable->setVisible(w != nullptr);
    timetable->setChecked(w && w->View() == kMapView && w->GetPlanVisible());
  });
}

void WxProductProgressToWindows(const QMdiArea& area, TMainMessage message, intptr_t wParam, intptr_t lParam) {
  const int region = static_cast<int>((wParam >> 8) & 0xFF);
  const int day = static_cast<int>((wParam >> 16) & 0xFF);
  const int value = WindProgressValue(static_cast<int>(wParam & 0xFF), lParam);
  for (QMdiSubWindow* sub : area.subWindowList()) {
    auto* w = qobject_cast<TWpTaskWin*>(sub->widget());
    if (!w) continue;
    // A report is only shown; a window that cannot take it misses one step.
    try {
      if (message == UM_WINDPROGRESS)
        w->SetWindProgress(region, day, value);
      else if (message == UM_PFDPROGRESS)
        w->SetDistanceProgress(region, day, value);
      else
        w->PlanDataProgress(region, day, value);
    } catch (...) {
    }
  }
}

QMenu* AddShareTaskMenu(QMenu& menu, std::function<TWpTaskWin*()> active) {
  QMenu* share = menu.addMenu(QCoreApplication::translate("TMainForm", "Task to SD card"));
  share->setObjectName(QStringLiteral("EditShareTask"));
  share->menuAction()->setEnabled(false);
  QObject::connect(&menu, &QMenu::aboutToShow, share, [share, active = std::move(active)] {
    if (TWpTaskWin* w = active ? active() : nullptr) {
      w->SetShareMenu(share);
      w->BuildDriveMenus();
      return;
    }
    share->clear();
    share->setEnabled(false);
    share->menuAction()->setEnabled(false);
  });
  return share;
}
