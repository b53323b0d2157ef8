// The weather: the weather manager commands (Tools and the home tiles) with
// the notice of new weather data, the corner texts over the
// waypoints-and-tasks maps and their timetable command, and the home
// screen's forecast tiles over the user's own tasks.
#pragma once

#include <QPointer>
#include <memory>

#include "shell/command_module.h"
#include "shell/forecast_tiles.h"

class IWxTaskPlan;
class TDesktopAlert;
class TFrameTopMeteo;
class TMapPainterScope;
class TOverlayContainer;
class TRteContainer;
class TTopMeteo;
struct TShellModule;

class TWeatherCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TWeatherCommands(TMainForm& main);
  ~TWeatherCommands() override;

  // View: the timetable of a waypoints-and-tasks window; the map corner
  // texts and the weather legend.
  void AddWeatherViewCommands(QMenu* view);
  // Tools: Top Meteo and SkySight; the actions of the configured provider.
  void AddWeatherManagerCommands(QMenu* tools);

  // The weather manager: made by the start-up step "Weather", stopped and
  // freed at shutdown; null before and after.
  TShellModule WeatherModule();
  TTopMeteo* WeatherManager() const noexcept { return FWx.get(); }

  // The weather manager from the Tools item of provider 0 or 1, or (-1) from
  // the action for the configured provider; a pending weather notice closes.
  void WeatherManagerCommand(int provider);
  // The weather manager window of provider 0 or 1, modal (Dialogs.WeatherManager).
  void OpenWeatherManager(int provider);
  // The sign-in window the weather link shows without a remembered cloud
  // sign-in: caption in, e-mail and password out; false when cancelled.
  // Empty: the installed service sign-in (the competition welcome window in
  // its cloud sign-in mode).
  std::function<bool(const QString& caption, QString& email, QString& password)> SignInWindow;
  // The waypoints-and-tasks windows (all of them with RefreshAll, else the
  // active one) fill their weather controls and recompute their weather plans.
  void RecalculateWeatherPlans();
  // Start-up, after the user's own waypoints loaded: the weather server's
  // plans of the user's tasks (at most once in 8 hours; only when start-up may go online).
  void StartPlanSync();
  // A plans reply of the weather server: the best plan of each day to the home screen.
  void ApplyServerPlans(const QByteArray& reply);
  // The notice of new weather data while it is on the screen.
  QPointer<TDesktopAlert> PendingWeatherAlert;

  // The weather manager's side of the home screen's forecast tiles.
  TForecastWeather ForecastWeather;
  // The tasks of the user's own waypoint file (made with the file when missing).
  TRteContainer* OwnRoutes();
  // The forecast tile of day (0 today .. 2) from the local weather data: the
  // longest possible task of the user's own file, or "no task".
  void AddForecastHomeBoxes(int day);
  // The tile of a server's plan for the task at containerIndex of the user's file.
  void AddServerForecastHomeBoxes(int day, const IWxTaskPlan* plan, int containerIndex);
  // A task tile's click: the forecast layer on, the task selected in the user's own window.
  void ForecastTileClicked(const TForecastTileClick& click);

 private:
  std::unique_ptr<TOverlayContainer> FOverlays;
  std::unique_ptr<TMapPainterScope> FOverlayScope;
  std::unique_ptr<TTopMeteo> FWx;
  // The open weather manager window's frame (main thread).
  QPointer<TFrameTopMeteo> FOpenFrame;

  void BindWeather(TTopMeteo* wx);
  // UM_WEATHERAVAILABLE: the notice of new weather data.
  void WeatherAvailable();
  // UM_WEATHERREFRESH: cached weather tiles go, the forecast layer redraws.
  void WeatherRefresh();
};
