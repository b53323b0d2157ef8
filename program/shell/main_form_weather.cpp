// The main window's part of the planning map: the corner texts over the
// waypoints-and-tasks maps and the timetable command.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "mapdata/tile_container.h"
#include "mapviews/map_overlay.h"
#include "mapviews/wp_task_win.h"
#include "mapviews/wx_services.h"
#include "shell/main_form.h"

void TMainForm::AddWeatherViewCommands(QMenu* view) {
  FOverlays = std::make_unique<TOverlayContainer>();
  AddWpTaskOverlays(*FOverlays, FSettings, [this] { return ActiveMapWindow(); });
  FOverlayScope = std::make_unique<TMapPainterScope>(mlOverlays, FOverlays.get());
  WxServices().ClearNightTiles = [self = QPointer<TMainForm>(this)] {
    if (self && self->FTiles) self->FTiles->ClearCache(tsNight);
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
