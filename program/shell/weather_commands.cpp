#include "shell/weather_commands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "mapdata/tile_container.h"
#include "mapviews/map_overlay.h"
#include "mapviews/wx_services.h"
#include "shell/desktop_alert.h"
#include "shell/main_form_weather.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/home_screen.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

TWeatherCommands::TWeatherCommands(TMainForm& main) : TCommandModule(main) {
  // The weather products' download progress shows in the waypoints-and-tasks windows.
  for (TMainMessage message : {UM_WINDPROGRESS, UM_PFDPROGRESS, UM_PLANDATAPROGRESS})
    OnMessage(message, [this](const TMainEvent& e) {
      WxProductProgressToWindows(*FMdiArea, e.Message(), e.WParam(), e.LParam());
    });
}

TWeatherCommands::~TWeatherCommands() = default;

void TWeatherCommands::AddWeatherViewCommands(QMenu* view) {
  FOverlays = std::make_unique<TOverlayContainer>();
  AddWpTaskOverlays(*FOverlays, FSettings, [this] { return ActiveMapWindow(); });
  FOverlayScope = std::make_unique<TMapPainterScope>(mlOverlays, FOverlays.get());
  WxServices().ClearNightTiles = [maps = QPointer<TMapCommands>(Modules().Maps.get())] {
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

void TWeatherCommands::AddWeatherManagerCommands(QMenu* tools) {
  // The Tools items name their provider, the action takes the configured
  // one; the SkySight action waits for its provider.
  const auto weatherItem = [&](const char* name, const QString& text, int provider) {
    QAction* a = NewAction(tools, QString::fromLatin1(name), text);
    connect(a, &QAction::triggered, this, [this, provider] {
      WeatherManagerCommand(provider);
      Usage(QStringLiteral("tools"), QStringLiteral("other_tools_item"));
    });
  };
  weatherItem("ToolsTopMeteo", tr("Top Meteo"), 0);
  weatherItem("ToolsSkySight", tr("SkySight"), 1);
  connect(NewAction(nullptr, QStringLiteral("ActionTopMeteo"), tr("Top Meteo")), &QAction::triggered, this,
          [this] { WeatherManagerCommand(-1); });
  QAction* skySight = NewAction(nullptr, QStringLiteral("ActionSkySight"), tr("Sky Sight"));
  skySight->setEnabled(false);
  connect(skySight, &QAction::triggered, this, [this] { WeatherManagerCommand(1); });
}

void TWeatherCommands::WeatherManagerCommand(int provider) {
  if (PendingWeatherAlert) PendingWeatherAlert->CloseAlert();
  if (provider < 0) provider = FSettings.WxConfig.Provider == 1 ? 1 : 0;
  if (Main.Dialogs.WeatherManager) Main.Dialogs.WeatherManager(provider);
}

TRteContainer* TWeatherCommands::OwnRoutes() {
  Main.GlobalWps();
  return Main.Routes();
}

void TWeatherCommands::AddForecastHomeBoxes(int day) {
  if (ApplicationClosing() || !Main.HomeScreen()) return;
  AddForecastTiles(*Main.HomeScreen(), Main.Waypoints(), Main.Routes(), ForecastWeather, day,
                   [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TWeatherCommands::AddServerForecastHomeBoxes(int day, const IWxTaskPlan* plan, int containerIndex) {
  if (!Main.HomeScreen()) return;
  AddServerForecastTiles(*Main.HomeScreen(), Main.Waypoints(), Main.Routes(), ForecastWeather, day, plan, containerIndex,
                         [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TWeatherCommands::ForecastTileClicked(const TForecastTileClick& click) {
  FSettings.DrawRouteV3[60] = 1;
  if (ForecastWeather.SetProviderAndHour) ForecastWeather.SetProviderAndHour(click.Provider, click.Start);
  if (ForecastWeather.SetPlanHour) ForecastWeather.SetPlanHour(static_cast<int>(click.Start));
  Modules().WpTask->ShowMainWpWindow();
  if (QMdiSubWindow* sub = CurrentChild())
    if (auto* window = qobject_cast<TWpTaskWin*>(sub->widget())) window->PostSelectTask(click.TaskId);
  Post(UM_REFRESHMAPS);
}
