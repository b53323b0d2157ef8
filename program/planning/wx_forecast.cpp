/*
 * Plans every route of the route container against a weather forecast and stores the chosen plan
 * on the route. One task processor is made for the forecaster's provider, or one for each of
 * providers 0 and 1 when both are asked for, and all of them receive the same waypoint file text.
 * For each route, every processor gets the task's points, returns a plan for the plan hour, and
 * Better picks the one the route keeps. Processors are cleared after each route so the next
 * route's points start from none.
 */
#include "planning/wx_forecast.h"

#include <vector>

#include "core/text_utils.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"

namespace {

// Whether a later plan replaces the kept one: a possible plan beats an
// impossible one, and of two possible plans the shorter flight wins.
bool Better(const IWxTaskPlan& later, const IWxTaskPlan& kept) {
  // When the kept plan is impossible, any possible later plan replaces it. Of two impossible plans
  // the first stays, and so does the first of two possible plans of equal length. For example,
  // kept 10.0 to 15.5 (5.5 h) against later 10.5 to 15.0 (4.5 h): the later one wins.
  if (!kept.GetPossible()) return later.GetPossible();
  return later.GetPossible() && later.GetFinish() - later.GetStart() < kept.GetFinish() - kept.GetStart();
}

}  // namespace

void TWpContainer::ForecastTasks(IWxForecaster* wx, bool passFile, bool log, bool bothProviders,
                                 const TTaskContext& ctx) {
  // Without a route container or forecaster the routes keep whatever plans they had.
  if (!FRteContainer || !wx) return;
  TTask scratch;
  FRteContainer->RefreshAll(ctx);
  QByteArray text;
  if (passFile) {
    QStringList lines;
    text = StrToUtf8(SaveToStrings(lines, QString(), false, false));
  }
  const int planHour = wx->PlanHour();
  if (log)
    wx->WriteLog(QStringLiteral("Forecasting %1 tasks at takeoff hour offset %2 and dis formula %3")
                     .arg(FRteContainer->Count())
                     .arg(planHour)
                     .arg(ctx.DistFormula));
  std::vector<std::unique_ptr<IWxTaskProcessor>> processors;
  if (bothProviders) {
    processors.push_back(wx->ProcessTasks(text, 0));
    processors.push_back(wx->ProcessTasks(text, 1));
  } else {
    processors.push_back(wx->ProcessTasks(text, wx->Provider()));
  }
  for (int r = 0; r < FRteContainer->Count(); ++r) {
    TRte& rte = *FRteContainer->GetRte(r);
    // The old plan is dropped before the task is read, so a route whose planning throws is not
    // left with a stale plan.
    rte.Plan.reset();
    FRteContainer->GetTask(r, &scratch, false, ctx);
    for (int i = 0; i < scratch.Count(); ++i) {
      const TTaskPoint& tp = *scratch.Point(i);
      // Every processor gets the same points, each placed at its leaving-leg position.
      for (const auto& p : processors)
        if (p) p->AddPointByLocation(StrToUtf8(tp.Name), tp.GetLegLat(lkLeaving, ctx), tp.GetLegLon(lkLeaving, ctx));
    }
    std::unique_ptr<IWxTaskPlan> kept;
    QString keptError;
    for (const auto& p : processors) {
      if (!p) continue;
      QString error;
      // DistFormula 1 selects the ellipsoid, and the task's total distance goes along as the
      // declared distance.
      std::unique_ptr<IWxTaskPlan> plan = p->GetPlan(planHour, ctx.DistFormula == 1, error, scratch.TotDis);
      // Processors that return no plan are skipped, and the error kept is the one reported with
      // the plan that was kept.
      if (plan && (!kept || Better(*plan, *kept))) {
        kept = std::move(plan);
        keptError = error;
      }
    }
    if (log) {
      if (!kept)
        wx->WriteLog(QStringLiteral("Forecasting: plan nil"));
      else if (kept->GetPossible())
        wx->WriteLog(QStringLiteral("Forecasting: plan %1 is possible").arg(rte.GetTurnpointNames()));
      else
        wx->WriteLog(QStringLiteral("Forecasting: plan %1 not possible - %2 ").arg(rte.GetTurnpointNames(), keptError));
    }
    rte.Plan = std::move(kept);
    for (const auto& p : processors)
      if (p) p->Clear();
  }
}
