#include "shell/forecast_tiles.h"

#include <QCoreApplication>
#include <QDateTime>

#include "core/cthread.h"
#include "core/date_utils.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "planning/wx_forecast.h"
#include "shell/home_screen.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TMainForm", text); }

// False when the plan has no points (no tile for the day).
bool AddTaskTile(THomeScreen& home, TRteContainer& rtes, const QString& prefix, int index, const IWxTaskPlan& plan,
                 const TForecastClick& click) {
  TRte* rte = rtes.GetRte(index);
  if (!rte || plan.GetPlanPointCount() == 0) return false;
  TTask task;
  rtes.GetTask(index, &task, false);
  QStringList lines{rte->Name.isEmpty() ? task.TypeText : rte->Name};
  for (int i = 0; i < plan.GetPlanPointCount(); ++i) {
    const TWxPlanPoint point = plan.GetPlanPoint(i);
    if (i == 0 || point.IsAtTaskPoint) lines << point.Desc;
  }
  const TForecastTileClick data{rte->Id, plan.GetProvider(), plan.GetStart()};
  THomeScreenItem* item = home.AddItem(prefix + task.GetDistanceText(), rte->GetTurnpointNames(),
               data.Provider != 0 ? QStringLiteral("HOMEPSSJPG") : QStringLiteral("HOMEPTMJPG"), kForecastTileKind,
               [click, data](void*) {
                 if (click) click(data);
               },
               nullptr, lines, true);
  item->setProperty("lines", lines);
  return true;
}

void AddNoTaskTile(THomeScreen& home, const TForecastWeather& wx, const QString& prefix) {
  QStringList suggestions;
  if (wx.NoFlyingSuggestions) suggestions = wx.NoFlyingSuggestions();
  suggestions.removeDuplicates();
  THomeScreenItem* item = home.AddItem(prefix + Tr("no task"), QString(), QStringLiteral("HOMEPTMJPG"), kForecastTileKind,
                                       [](void*) {}, nullptr, suggestions.mid(0, 8), true);
  item->setProperty("lines", suggestions.mid(0, 8));
}

}  // namespace

QString ForecastDayPrefix(int day, const TForecastWeather& wx) {
  if (day == 0) return Tr("Today") + QStringLiteral(": ");
  if (day == 1) return Tr("Tomorrow") + QStringLiteral(": ");
  const QDate today = wx.LocalToday ? wx.LocalToday() : QDate::currentDate();
  return DayOfWeekName(DateTimeToSerial(QDateTime(today.addDays(2), QTime(12, 0)))) + QStringLiteral(": ");
}

void AddForecastTiles(THomeScreen& home, TWpContainer* wps, TRteContainer* rtes, const TForecastWeather& wx, int day,
                      const TForecastClick& click) {
  if (ApplicationClosing() || !wx.Forecaster) return;
  const QString prefix = ForecastDayPrefix(day, wx);
  const int planHour = wx.PlanHour ? wx.PlanHour() : 0;
  const int pfdHour = wx.PfdHour ? wx.PfdHour() : 0;
  if (wps && rtes) {
    if (wx.SetPlanHour) wx.SetPlanHour(-day);
    wps->ForecastTasks(wx.Forecaster, false, true, true);
    // Ties keep the earlier task; a plan of no distance is never chosen.
    int best = -1;
    double bestDistM = 0;
    for (int i = 0; i < rtes->Count(); ++i) {
      const IWxTaskPlan* plan = rtes->GetRte(i)->Plan.get();
      if (plan && plan->GetPossible() && plan->GetDistance() > bestDistM) {
        best = i;
        bestDistM = plan->GetDistance();
      }
    }
    if (best >= 0)
      AddTaskTile(home, *rtes, prefix, best, *rtes->GetRte(best)->Plan, click);
    else
      AddNoTaskTile(home, wx, prefix);
  }
  if (wx.SetPlanHour) wx.SetPlanHour(planHour);
  if (wx.SetPfdHour) wx.SetPfdHour(pfdHour);
  home.FadeInItems();
}

void AddServerForecastTiles(THomeScreen& home, TWpContainer* wps, TRteContainer* rtes, const TForecastWeather& wx,
                            int day, const IWxTaskPlan* plan, int containerIndex, const TForecastClick& click) {
  const QString prefix = ForecastDayPrefix(day, wx);
  if (wps && rtes) {
    if (wx.SetPlanHour) wx.SetPlanHour(-day);
    const bool known = plan && containerIndex >= 0 && containerIndex < rtes->Count();
    if (!known || !plan->GetPossible())
      AddNoTaskTile(home, wx, prefix);
    else
      AddTaskTile(home, *rtes, prefix, containerIndex, *plan, click);
  }
  home.FadeInItems();
}
