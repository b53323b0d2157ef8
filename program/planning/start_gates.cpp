// The timed section of a task and its start gates: each gate's route over
// the section is searched on a copy of the task, the best one sets the timed
// results and replaces the section of the full route.
#include <algorithm>
#include <memory>
#include <vector>

#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

int FixAtOrAfter(const TFlight& flight, int tsec) noexcept {
  // A negative result from FindFixByTime is read as 0; the walk then skips fixes earlier than tsec
  // and gives Count() when none is left.
  const int best = flight.FindFixByTime(tsec);
  int i = std::max(best, 0);
  while (i < flight.Count() && flight.Fix(i).tsec < tsec) ++i;
  return i;
}

}  // namespace

void TTask::EvaluateSpeedSection(TFlight* flight, TTaskEvalContext& ctx) {
  if (!flight) return;
  TFlight& fl = *flight;
  if (!Result) Result = std::make_unique<TStatList>();
  // Fixed positions are ignored and NearDis is 0 while searching; NearDis is restored at the end.
  ctx.Task.IgnoreFixedPositions = true;
  const float savedNearDis = Setting.NearDis;
  Setting.NearDis = 0;
  SSStartTime = SSFinishTime = -1;
  SSDistance = SSSpeed = 0;
  SSFinished = false;
  OptDis = 0;

  // A copy with fixed positions kept, cut to the timed section: its point j is task point ss + j.
  TTask sub;
  {
    TTaskContext plain = ctx.Task;
    plain.IgnoreFixedPositions = false;
    sub.Assign(this, plain);
  }
  const int ss = SSIndex, es = ESIndex;
  // Erased from the end, so the indices still to erase stay valid.
  for (int i = sub.Count() - 1; i > es; --i) sub.FPoints.erase(sub.FPoints.begin() + i);
  if (ss > 0) sub.FPoints.erase(sub.FPoints.begin(), sub.FPoints.begin() + std::min(ss, sub.Count()));

  const int end = fl.GetSoaringEnd();
  // A GateCount below 2 gives a single search from NoStart.
  const int gates = Setting.GateCount >= 2 ? Setting.GateCount : 1;
  std::vector<std::unique_ptr<TStatList>> kept(static_cast<size_t>(gates));
  bool finisherKnown = false;
  int bestGate = -1;
  int bestElapsed = 0;
  double speed = 0;
  for (int g = 0; g < gates; ++g) {
    // Gate times in seconds: NoStart 43200 with a 10 minute interval puts gate 2 at 44400.
    const int t = Setting.NoStart + Setting.GateInterval * 60 * g;
    const int first = std::max(fl.GetSoaringBegin(), FixAtOrAfter(fl, t));
    sub.Result = std::make_unique<TStatList>();
    sub.EndPoint.Lat = sub.EndPoint.Lon = -100;
    sub.FindRoute(flight, first, end, ctx);
    TStatList& route = *sub.Result;
    if (route.Count() > 0) {
      // With gates set, the start counts from the gate time, not from the crossing.
      if (Setting.GateCount != 0 && Setting.NoStart > 0) route.Row(0)->Time = t;
      const int start = route.Row(0)->Time;
      const int finish = route.Rows.back()->Time;
      const int elapsed = finish - start;
      // Distances are rescored with fixed positions, then ignored again for the next search.
      ctx.Task.IgnoreFixedPositions = false;
      RecalcRouteDistances(route, sub, ctx.Task);
      ctx.Task.IgnoreFixedPositions = true;
      const double distance = route.Score;
      if (elapsed != 0) speed = distance / elapsed;
      const bool finished = sub.IsFinished();
      bool better = false;
      // A finisher beats every non-finisher and the fastest finisher wins; without finishers the
      // longest distance wins.
      if (finished) {
        better = !finisherKnown || elapsed < bestElapsed;
        finisherKnown = true;
      } else {
        better = !finisherKnown && (SSDistance == 0 || distance > SSDistance);
      }
      if (better) {
        SSStartTime = start == 0 ? -1 : start;
        if (finisherKnown) SSFinishTime = finish;
        if (SSFinishTime == 0) SSFinishTime = -1;
        SSDistance = distance;
        SSSpeed = speed;
        SSFinished = finished;
        bestGate = g;
        bestElapsed = elapsed;
      }
    }
    // Every gate's route is kept, so the best one can be copied after all gates are tried.
    kept[static_cast<size_t>(g)] = std::move(sub.Result);
  }

  FindRoute(flight, 0, end, ctx);

  if (bestGate >= 0 && es >= ss) {
    const TStatList& part = *kept[static_cast<size_t>(bestGate)];
    TStatList& full = *Result;
    // Rows ss to es of the full route take the best gate's rows but keep their own task points; an
    // unmatched row is deleted or added.
    for (int k = ss; k <= es; ++k) {
      const int j = k - ss;
      TStatPoint* own = full.Row(k);
      const TStatPoint* theirs = part.Row(j);
      if (own && theirs) {
        const TTaskPoint* tp = own->TaskPoint;
        own->Assign(theirs);
        own->TaskPoint = tp;
      } else if (own) {
        full.Delete(k);
      } else if (theirs) {
        TStatPoint* row = full.Add();
        row->Assign(theirs);
        row->TaskPoint = GetTaskPoint(k);
      }
    }
  }

  // The full route is rescored with fixed positions.
  ctx.Task.IgnoreFixedPositions = false;
  RecalcRouteDistances(*Result, *this, ctx.Task);
  Setting.NearDis = savedNearDis;
}
