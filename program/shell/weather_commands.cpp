/*
 * Ties the weather manager (TTopMeteo) to the shell. WeatherModule gives start-up and shutdown
 * their steps: Create builds the manager and binds it, StopWorkers ends its threads, and Free
 * unbinds it and destroys it, in that order. BindWeather hands the manager, or null, to the shared
 * WxServices, to ForecastWeather and to the night tile layer. The menu actions and the new-data
 * notice all pass through WeatherManagerCommand to Main.Dialogs.WeatherManager, which is set only
 * while the manager exists. Forecast tiles come from local data or from the server's plans, and
 * clicking one opens the user's task in the waypoints-and-tasks window.
 */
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
#include "shell/map_commands.h"
#include "services/program_weather.h"
#include "services/top_meteo.h"
#include "services/top_meteo_form.h"
#include "services/qzp_planner.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/url_container.h"
#include "widgets/service_sign_in.h"
#include "shell/startup_sequence.h"
#include "shell/status_progress.h"

TWeatherCommands::TWeatherCommands(TMainForm& main) : TCommandModule(main) {
  // The weather products' download progress shows in the waypoints-and-tasks windows.
  for (TMainMessage message : {UM_WINDPROGRESS, UM_PFDPROGRESS, UM_PLANDATAPROGRESS})
    OnMessage(message, [this](const TMainEvent& e) {
      // Each progress message goes to the waypoints-and-tasks windows with its message id and both
      // parameters unchanged.
      WxProductProgressToWindows(*FMdiArea, e.Message(), e.WParam(), e.LParam());
    });
  OnMessage(UM_WEATHERAVAILABLE, [this](const TMainEvent&) { WeatherAvailable(); });
  OnMessage(UM_WEATHERREFRESH, [this](const TMainEvent&) { WeatherRefresh(); });
}

TWeatherCommands::~TWeatherCommands() {
  // Normally freed by the shutdown's Free phase; the other modules may be gone here.
  if (!FWx) return;
  FWx->Stop();
  // Each shared pointer is cleared only when it still points at this manager, so a manager
  // registered by someone else is left alone.
  if (WxServices().Manager == FWx.get()) WxServices().Manager = nullptr;
  if (WxServices().Forecaster == FWx.get()) WxServices().Forecaster = nullptr;
}

TShellModule TWeatherCommands::WeatherModule() {
  TShellModule module;
  module.Name = QStringLiteral("Weather");
  module.CreateStep = QStringLiteral("Weather");
  module.Create = [this] {
    // Tests reach no real host: the hourly refresh and start-up loads only in the user's runs.
    TTopMeteoEnv env = ProgramWeatherEnv(FSettings, Store(), &Main, Main.Environment().MapDataDownloads);
    env.RefreshHomeForecast = [this](const QList<int>& days, bool removeFirst) {
      // The refresh can arrive while the program closes or before there is a home screen. In
      // either case the tiles are skipped.
      if (ApplicationClosing() || !Main.HomeScreen()) return;
      if (removeFirst) Main.HomeScreen()->RemoveItems(kForecastTileKind);
      // Days arrive counted from 1, and AddForecastHomeBoxes counts from 0, so day 1 gives today's
      // tile (0) and day 3 gives tile 2.
      for (int day : days) AddForecastHomeBoxes(day - 1);
      // The load's progress is over.
      Main.StatusPanels().SetText(6, QStringLiteral(" "));
      Main.StatusPanels().SetGauge(6, 0);
      Main.HomeScreen()->UpdateLayout();
    };
    // Account changes reach the open window's frame (any thread: queued to the main thread).
    env.RefreshUserData = [this] {
      // Using this as the context queues the call to this object's thread. Qt drops the call if
      // the object is gone by then, and FOpenFrame is null when no window is open.
      QMetaObject::invokeMethod(this, [this] {
        if (FOpenFrame) FOpenFrame->ShowAccount();
      }, Qt::QueuedConnection);
    };
    FWx = std::make_unique<TTopMeteo>(std::move(env));
    FWx->Create();
    // The manager is bound only after its Create, and the dialog hook is set last, so the manager
    // window can open only once the manager works.
    BindWeather(FWx.get());
    // The window is there while its manager is.
    Main.Dialogs.WeatherManager = [this](int provider) { OpenWeatherManager(provider); };
  };
  // The threads end (sleeps wake within 2 s) before anything is freed.
  module.StopWorkers = [this] {
    if (FWx) FWx->Stop();
  };
  // The dialog hook goes first so that no window can open on a dying manager. Unbinding then
  // clears every shared pointer before the manager is destroyed.
  module.Free = [this] {
    Main.Dialogs.WeatherManager = nullptr;
    BindWeather(nullptr);
    FWx.reset();
  };
  return module;
}

void TWeatherCommands::BindWeather(TTopMeteo* wx) {
  WxServices().Manager = wx;
  WxServices().Forecaster = wx;
  ForecastWeather.Forecaster = wx;
  // The night layer gets the same pointer, null included, whenever the maps module has tiles.
  if (TTileContainer* tiles = Modules().Maps ? Modules().Maps->Tiles() : nullptr) AttachNightLayer(*tiles, wx);
  if (!wx) {
    // A default TForecastWeather drops every hook, including the ones whose lambdas captured the
    // old manager and the configuration.
    ForecastWeather = TForecastWeather();
    return;
  }
  // The day tiles plan with the configuration's hours and put them back.
  TCWxConfig& config = FSettings.WxConfig;
  ForecastWeather.PlanHour = [&config] { return config.GetPlanHour(); };
  ForecastWeather.SetPlanHour = [&config](int hour) { config.SetPlanHour(hour); };
  ForecastWeather.PfdHour = [&config] { return config.GetPfdHour(); };
  ForecastWeather.SetPfdHour = [&config](int hour) { config.SetPfdHour(hour); };
  ForecastWeather.LocalToday = [wx] { return SerialToDateTime(wx->LocalNow()).date(); };
  ForecastWeather.NoFlyingSuggestions = [wx] { return wx->GetNoFlyingSuggestions(3); };
}

void TWeatherCommands::WeatherAvailable() {
  // Only one notice shows at a time. The QPointer turns null once the alert is destroyed, and
  // after that a new notice can show.
  if (PendingWeatherAlert) return;
  PendingWeatherAlert = Main.ShowAlert(tr("Weather"), tr("New weather data is available"), 0, 0,
                                       [this](TDesktopAlert&) { WeatherManagerCommand(-1); });
}

void TWeatherCommands::WeatherRefresh() {
  // Weather tiles are cleared first, then the night tiles through the hook set in
  // AddWeatherViewCommands. Only then is the map redraw posted and the plans recomputed.
  if (Modules().Maps && Modules().Maps->Tiles()) Modules().Maps->Tiles()->ClearCache(tsWeather);
  if (WxServices().ClearNightTiles) WxServices().ClearNightTiles();
  Post(UM_REFRESHMAPS);
  RecalculateWeatherPlans();
}

void TWeatherCommands::RecalculateWeatherPlans() {
  for (TWpTaskWin* w : ChildrenOf<TWpTaskWin>(FSettings.RefreshAll)) w->UpdateWeatherControls();
}

void TWeatherCommands::StartPlanSync() {
  // Tests reach no real host.
  if (!FWx || !Main.Environment().MapDataDownloads) return;
  // The request is a snapshot of the user's waypoints and the weather settings, taken on the
  // calling thread, to which the plans file path and the server's base URL are added.
  TQzpPlanRequest request = TQzpPlanner::Snapshot(Main.Waypoints(), *FWx, FSettings.WxConfig.GetPilotFactor(),
                                                  FSettings.WxConfig.GetPfdType());
  request.PlansPath = GetPlansFilePath();
  request.BaseUrl = TUrlContainer().GetValue(QStringLiteral("WEATHERSERVER_BASEULR"));
  TQzpPlannerEnv env;
  TQzpPlanner::UseLibraryWeb(env);
  env.UtcNow = [] { return NowUtcSerial(); };
  env.Log = [](const QString& line) { WriteLog(QStringLiteral("wx.log"), line); };
  TTopMeteo* wx = FWx.get();
  // The reply may arrive off the main thread, so the manager's RunOnMain hands it to
  // ApplyServerPlans.
  env.Apply = [this, wx](const QByteArray& reply) { wx->RunOnMain([&] { ApplyServerPlans(reply); }); };
  TQzpPlanner::Sync(*wx, std::move(request), std::move(env));
}

void TWeatherCommands::ApplyServerPlans(const QByteArray& reply) {
  TWpContainer* wps = Main.Waypoints();
  TRteContainer* rtes = Main.Routes();
  // The reply is dropped while closing, after the manager is freed, or while the user's waypoints
  // or routes are missing.
  if (ApplicationClosing() || !FWx || !wps || !rtes) return;
  // ApplyPlans calls back once for each plan it places, with the day, the plan and the task's
  // index in the user's route container.
  TQzpPlanner::ApplyPlans(FWx->ProcessServerPlans(reply).get(), TQzpPlanner::TasksText(*wps), rtes->Count(),
                          [this](int day, const IWxTaskPlan* plan, int index) {
                            AddServerForecastHomeBoxes(day, plan, index);
                          });
}

void TWeatherCommands::OpenWeatherManager(int provider) {
  // Without a manager, for example before the start-up step or after Free, no window opens.
  if (!FWx) return;
  QSettings& store = Store();
  TWxFrameEnv env;
  env.Wx = FWx.get();
  env.Settings = &FSettings;
  // The lambdas hold store by reference. The form that owns them lives only until this method
  // returns.
  env.RememberedSignIn = [&store] { return RememberedWeatherSignIn(store); };
  // Before the first link the account holder is known by the e-mail only.
  env.HolderName = [&store] {
    const QString holder = RememberedHolderName(store);
    return holder.isEmpty() ? RememberedWeatherSignIn(store).Email : holder;
  };
  env.RememberSignIn = [&store](const TWxSignIn& signIn, const QString& holder, const QString& accountId) {
    RememberWeatherSignIn(store, signIn, holder, accountId);
  };
  env.SignInWindow = [this](const QString& caption, QString& email, QString& password) {
    // A set SignInWindow hook takes the place of the default window completely.
    if (SignInWindow) return SignInWindow(caption, email, password);
    // The scoring service's welcome window in its cloud sign-in mode (it sets the same caption).
    TServiceSignIn in;
    // A cancelled service sign-in returns false to the weather link, which leaves email and
    // password untouched.
    if (!ServiceSignIn(Window(), true, in)) return false;
    email = in.User;
    password = in.Password;
    return true;
  };
  env.OpenUrl = Main.Dialogs.OpenUrl;
  env.RemoveForecastTiles = [this] {
    if (Main.HomeScreen()) Main.HomeScreen()->RemoveItems(kForecastTileKind);
  };
  env.RecalculateWeatherPlans = [this] { RecalculateWeatherPlans(); };
  TTopMeteoForm form(std::move(env), provider, Window());
  // The frame is recorded before the modal loop, so queued account updates and progress reach it
  // while it is open.
  FOpenFrame = form.Frame();
  // The lambda holds its own copy of the QPointer. If the frame goes away during exec, progress
  // calls do nothing.
  Main.OnWeatherManagerProgress = [frame = FOpenFrame](int overall, int area, int day) {
    if (frame) frame->SetAreaProgress(overall, area, day);
  };
  form.exec();
  // Both links are cleared after the window closes, so later progress and account changes find no
  // frame.
  Main.OnWeatherManagerProgress = nullptr;
  FOpenFrame = nullptr;
}

void TWeatherCommands::AddWeatherViewCommands(QMenu* view) {
  FOverlays = std::make_unique<TOverlayContainer>();
  AddWpTaskOverlays(*FOverlays, FSettings, [this] { return ActiveMapWindow(); });
  // The scope gets a raw pointer to FOverlays. FOverlays is declared first, so it is destroyed
  // after the scope.
  FOverlayScope = std::make_unique<TMapPainterScope>(mlOverlays, FOverlays.get());
  // The hook holds a QPointer to the maps module, so the hook does nothing once that module is
  // gone.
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
    // Only a waypoints-and-tasks window has a timetable. Other map windows just switch to the map
    // view.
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
  // These actions are made without a menu. ActionTopMeteo passes -1, the configured provider, and
  // ActionSkySight starts disabled.
  connect(NewAction(nullptr, QStringLiteral("ActionTopMeteo"), tr("Top Meteo")), &QAction::triggered, this,
          [this] { WeatherManagerCommand(-1); });
  QAction* skySight = NewAction(nullptr, QStringLiteral("ActionSkySight"), tr("Sky Sight"));
  skySight->setEnabled(false);
  connect(skySight, &QAction::triggered, this, [this] { WeatherManagerCommand(1); });
}

void TWeatherCommands::WeatherManagerCommand(int provider) {
  // Opening the manager in any way closes a waiting new-data notice.
  if (PendingWeatherAlert) PendingWeatherAlert->CloseAlert();
  // For -1, a configured provider of 1 gives 1 and any other value gives 0, so a setting of 2
  // opens provider 0.
  if (provider < 0) provider = FSettings.WxConfig.GetProvider() == 1 ? 1 : 0;
  // The hook exists only between Create and Free; otherwise the command does nothing.
  if (Main.Dialogs.WeatherManager) Main.Dialogs.WeatherManager(provider);
}

TRteContainer* TWeatherCommands::OwnRoutes() {
  // GlobalWps runs first and its result is not used; Routes is read only after it.
  Main.GlobalWps();
  return Main.Routes();
}

void TWeatherCommands::AddForecastHomeBoxes(int day) {
  if (ApplicationClosing() || !Main.HomeScreen()) return;
  AddForecastTiles(*Main.HomeScreen(), Main.Waypoints(), Main.Routes(), ForecastWeather, day,
                   [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TWeatherCommands::AddServerForecastHomeBoxes(int day, const IWxTaskPlan* plan, int containerIndex) {
  // The caller ApplyServerPlans has already checked ApplicationClosing.
  if (!Main.HomeScreen()) return;
  AddServerForecastTiles(*Main.HomeScreen(), Main.Waypoints(), Main.Routes(), ForecastWeather, day, plan, containerIndex,
                         [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TWeatherCommands::ForecastTileClicked(const TForecastTileClick& click) {
  FSettings.DrawRouteV3[60] = 1;
  // These hooks may be empty, because BindWeather never sets SetProviderAndHour and an unbound
  // ForecastWeather has none. The start is cut to a whole hour for the plan.
  if (ForecastWeather.SetProviderAndHour) ForecastWeather.SetProviderAndHour(click.Provider, click.Start);
  if (ForecastWeather.SetPlanHour) ForecastWeather.SetPlanHour(static_cast<int>(click.Start));
  // The main waypoint window is shown first, so that it is the current child when the task is
  // selected. Any other current child is left alone.
  Modules().WpTask->ShowMainWpWindow();
  if (QMdiSubWindow* sub = CurrentChild())
    if (auto* window = qobject_cast<TWpTaskWin*>(sub->widget())) window->PostSelectTask(click.TaskId);
  Post(UM_REFRESHMAPS);
}
