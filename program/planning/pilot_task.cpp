// Scoring a pilot-selected sequence of zones: the legs flown, the best
// straight extension after the last point, the fixed closing points and the
// bonus for finishing.
#include <algorithm>
#include <cmath>

#include "core/distance.h"
#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

// Returns only the distance; the bearing that GetDistanceBearing also yields is dropped.
double Dist(double la1, double lo1, double la2, double lo2, int formula) noexcept {
  float d = 0, c = 0;
  GetDistanceBearing(la1, lo1, la2, lo2, d, c, formula);
  return d;
}

}  // namespace

// Replaces Result with this sequence only when it passes the test in step 4; a null entry, an
// unknown point, an empty flight or a missing Result leaves Result untouched.
void TTask::ScoreSequence(TFlight* flight, const TZoneArray& seq, TTaskEvalContext& ctx) {
  if (!flight || seq.empty() || !Result) return;
  for (const TZoneListItem* e : seq)
    if (!e || !GetTaskPoint(e->PointIndex)) return;
  TFlight& fl = *flight;
  const int fixCount = fl.Count();
  if (fixCount == 0) return;
  const int formula = ctx.Task.DistFormula;
  const auto point = [&](size_t k) -> const TTaskPoint& { return *GetTaskPoint(seq[k]->PointIndex); };
  // Leg from entry k-1 to entry k, between the leg positions.
  const auto leg = [&](size_t k) {
    float la1 = 0, lo1 = 0, la2 = 0, lo2 = 0;
    point(k - 1).GetLegPos(lkLeaving, ctx.Task, la1, lo1);
    point(k).GetLegPos(lkArriving, ctx.Task, la2, lo2);
    return Dist(la1, lo1, la2, lo2, formula);
  };

  // 1. Distance reached.
  double reached = 0;
  for (size_t k = 1; k < seq.size(); ++k) reached += leg(k);

  // 2. Best straight extension after the last point.
  const TZoneListItem& lastE = *seq.back();
  const TTaskPoint& lastP = point(seq.size() - 1);
  // Fixes after the landing fix do not count toward the extension.
  const int end = std::min(LandingFixIndex(flight), fixCount - 1);
  double extended = 0;
  int extFix = -1;
  {
    float la1 = 0, lo1 = 0, la0 = 0, lo0 = 0;
    lastP.GetLegPos(lkAt, ctx.Task, la1, lo1);
    lastP.GetLegPos(lkLeaving, ctx.Task, la0, lo0);
    // Starts one fix after the last zone's first fix; while the fix is still within that zone's
    // fixes, the distance is measured from the point itself, and afterwards from its leaving
    // position.
    for (int f = std::max(lastE.FirstFix + 1, 0); f <= end; ++f) {
      const TFix& fx = fl.Fix(f);
      const bool inside = f <= lastE.LastFix;
      const double v = reached + Dist(inside ? la1 : la0, inside ? lo1 : lo0, fx.la, fx.lo, formula);
      if (v > extended) {
        extended = v;
        extFix = f;
      }
    }
  }

  // 3. The entry that finishes: the last task point closing a run of the
  // fixed closing points, found from the end.
  const int lastIndex = Count() - 1;
  const int after = Setting.AfterPts;
  int cursor = lastIndex;
  int finishEntry = -1;
  // Walks the sequence backwards, matching task points lastIndex, lastIndex-1 and so on for at
  // most AfterPts matches, and a mismatch restarts at lastIndex; with 5 points and AfterPts 2, a
  // sequence ending in point indexes 3, 4 sets finishEntry to the entry of point 4.
  for (int idx = static_cast<int>(seq.size()) - 1; idx >= 0 && cursor > lastIndex - after; --idx) {
    if (seq[static_cast<size_t>(idx)]->PointIndex == cursor) {
      if (cursor == lastIndex) finishEntry = idx;
      --cursor;
    } else {
      cursor = lastIndex;
    }
  }
  // With no finishing entry, finishDist stays 0, so step 4 would need extended < 0 and never takes
  // the finish branch.
  if (finishEntry < 0) finishEntry = 0;
  double finishDist = 0;
  for (size_t k = 1; k <= static_cast<size_t>(finishEntry); ++k) finishDist += leg(k);

  // 4. Decision.
  const double total = Result->Score;
  const double bonus = Setting.Bonus;
  size_t length = seq.size();
  double distance = extended;
  double threshold = total;
  const bool heldFinish = Result->Count() > 0 && Result->Rows.back()->TaskPoint == GetTaskPoint(lastIndex);
  // Chooses the finish when the extension beats it by less than the bonus share; with bonus 0.2
  // and finishDist 100 km, any extension under 120 km scores the 100 km to the finish.
  if (extended - finishDist < bonus * finishDist && after >= 1) {
    length = static_cast<size_t>(finishEntry) + 1;
    distance = finishDist;
    extFix = -1;
    if (Result->Count() > 0) {
      if (!heldFinish) {
        // Against a result without a finish, the finish wins unless the old score exceeds it by at
        // least the bonus share.
        if (!(total - finishDist >= bonus * finishDist)) threshold = 0;
      } else {
        const double elapsed = static_cast<double>(fl.Fix(std::clamp(seq[length - 1]->FirstFix, 0, fixCount - 1)).tsec) -
                               fl.Fix(std::clamp(seq[0]->FirstFix, 0, fixCount - 1)).tsec;
        // A finish at the start fix has no speed to compare.
        const double speed = elapsed > 0 ? finishDist / elapsed : 0.0;
        // Against a held finish, a faster one always replaces it; otherwise it must still exceed
        // the old score.
        if (speed > Result->Row(0)->Speed) threshold = 0;
      }
    }
  } else {
    // An extension must beat a held finish by the bonus share; against 100 km with bonus 0.2 it
    // needs more than 120 km.
    threshold = heldFinish ? (bonus + 1) * total : total;
  }
  if (!(distance > threshold)) return;

  // 5. Replacement.
  Result->Clear();
  Result->Score = static_cast<float>(distance);
  // IgnoreFixedPositions is false only while the rows are built and is left true afterwards,
  // whatever it was before.
  ctx.Task.IgnoreFixedPositions = false;
  float sumDis = 0;
  for (size_t k = 0; k < length; ++k) {
    const TZoneListItem& e = *seq[k];
    const TTaskPoint& tp = point(k);
    TStatPoint* row = Result->Add();
    row->FixIndex = e.FirstFix;
    TFix zf;
    GetZoneFix(flight, e.FirstFix, zf, e.PointIndex, ctx);
    row->Time = zf.tsec;
    row->Alt = zf.aa;
    row->TaskPoint = &tp;
    float la = 0, lo = 0;
    tp.GetLegPos(lkAt, ctx.Task, la, lo);
    row->LegLat = la;
    row->LegLon = lo;
    row->Dis = k == 0 ? 0.0f : static_cast<float>(leg(k));
    sumDis += row->Dis;
  }
  ctx.Task.IgnoreFixedPositions = true;

  // 6. The end of the extension.
  if (extFix >= 0) {
    // The end row carries what remains of the scored distance beyond the summed legs.
    AddEndRow(fl, fl.Fix(extFix), extFix, static_cast<float>(distance) - sumDis);
  }
  // Speeds are computed only once every row, including the end row, exists.
  Result->CalcSpeeds(Setting.TaskTime);
}
