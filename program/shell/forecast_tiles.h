// The home screen's forecast tiles: for a day (0 today, 1 tomorrow, 2 the
// day after) the longest task of the user's own file that the forecast says
// can be flown, or a "no task" tile with things to do instead. Tiles are of
// kind 1, so the weather code removes them as a group.
#pragma once

#include <QDate>
#include <QStringList>
#include <cstdint>
#include <functional>

class IWxForecaster;
class IWxTaskPlan;
class THomeScreen;
class TRteContainer;
class TWpContainer;

inline constexpr int kForecastTileKind = 1;

// The weather manager's side; the tiles need Forecaster (the weather
// container), the rest may be null.
struct TForecastWeather {
  IWxForecaster* Forecaster = nullptr;
  std::function<int()> PlanHour;
  std::function<void(int hour)> SetPlanHour;
  std::function<int()> PfdHour;
  std::function<void(int hour)> SetPfdHour;
  // The weather configuration's provider and hour for a clicked tile.
  std::function<void(int provider, double hour)> SetProviderAndHour;
  // The weather container's local date.
  std::function<QDate()> LocalToday;
  // Things to do on a day without flying.
  std::function<QStringList()> NoFlyingSuggestions;
};

// What a task tile's click carries.
struct TForecastTileClick {
  uint32_t TaskId = 0;
  int Provider = 0;
  double Start = 0;  // hour of the day
};
using TForecastClick = std::function<void(const TForecastTileClick&)>;

// "Today: ", "Tomorrow: " or the weekday of today + 2.
QString ForecastDayPrefix(int day, const TForecastWeather& wx);
// From the local weather data: plans every task, restores the plan and PFD
// hours, fades the tiles in. Nothing without the weather container.
void AddForecastTiles(THomeScreen& home, TWpContainer* wps, TRteContainer* rtes, const TForecastWeather& wx, int day,
                      const TForecastClick& click);
// A plan of the weather server for the task at containerIndex; the plan hour
// stays at the day's value.
void AddServerForecastTiles(THomeScreen& home, TWpContainer* wps, TRteContainer* rtes, const TForecastWeather& wx,
                            int day, const IWxTaskPlan* plan, int containerIndex, const TForecastClick& click);
