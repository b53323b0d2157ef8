// Scoring one combination of zone visits: racing and distance tasks over the
// points, assigned-area and free tasks over the fixes inside the zones; the
// rule that decides which route is better; route distances, the timed
// section's length and the leading coefficient.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/distance.h"
#include "core/rounding.h"
#include "core/units.h"
#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

// Keeps only the distance that GetDistanceBearing computes in float precision and drops the
// course.
double Dist(double la1, double lo1, double la2, double lo2, int formula) noexcept {
  float d = 0, c = 0;
  GetDistanceBearing(la1, lo1, la2, lo2, d, c, formula);
  return d;
}

struct TPos {
  double lat = 0, lon = 0;
};

// Widens the float leg position of the given kind into a double pair.
TPos LegPos(const TTaskPoint& p, int kind, const TTaskContext& ctx) noexcept {
  float la = 0, lo = 0;
  p.GetLegPos(kind, ctx, la, lo);
  return {la, lo};
}

// An empty list never ends at a finish; otherwise only the last row's task point decides, and it
// must have role 2.
bool EndsAtFinish(const TStatList& list) noexcept {
  if (list.Count() == 0) return false;
  const TTaskPoint* tp = list.Rows.back()->TaskPoint;
  return tp && tp->Role == 2;
}

// Which route is better. A finisher's score is compared through its speed:
// the faster finisher wins, a finisher always beats a route that did not
// finish; on equal scores the later start wins. May zero the list's score
// or the new one, as the comparison needs.
bool IsBetterRoute(TStatList& list, float& score, bool finished, int startFix, double startSec, double finishSec) {
  if (finished) {
    const double elapsed = finishSec - startSec;
    // A route that finishes at its start fix has no speed to compare.
    const double speed = elapsed > 0 ? score / elapsed : 0.0;
    // The stored route's speed comes from its first row. Example: score 300000 over 10000 s gives
    // 30; against a stored 28, the stored score drops to 0 and the new route wins.
    if (list.Count() > 0) {
      if (speed > list.Row(0)->Speed)
        list.Score = 0;
      else if (EndsAtFinish(list))
        score = 0;
      else
        list.Score = 0;
    }
  }
  // The tie break needs a stored row. The new route wins the tie only when the stored route's
  // first fix is earlier than startFix.
  return score > list.Score || (score == list.Score && list.Count() > 0 && list.Row(0)->FixIndex < startFix);
}

// The leg position kind of a point's role in a scored route.
int RoleKind(const TTaskPoint& p) noexcept { return p.Role == 2 ? lkArriving : p.Role == 0 ? lkLeaving : lkAt; }

// A minimum of 0 turns the check off; otherwise the fix must be strictly higher.
bool AboveMinimum(const TFix& f, float minFinAlt) noexcept { return minFinAlt == 0 || f.aa > minFinAlt; }

}  // namespace

// --- Racing and distance tasks -------------------------------------------------------

void TTask::ScoreWaypointRoute(TFlight* flight, const TZoneArray& comb, TTaskEvalContext& ctx) {
  // Null entries at either end, an empty combination or no result list leave the result untouched.
  if (!flight || comb.empty() || !comb.front() || !comb.back() || !Result) return;
  TFlight& fl = *flight;
  const int fixCount = fl.Count();
  if (fixCount == 0) return;
  const TZoneListItem& lastE = *comb.back();
  const int L = lastE.PointIndex;
  const TTaskPoint* pointL = GetTaskPoint(L);
  if (!pointL) return;
  // Fixes past landing never count, and the index is capped to the last fix.
  const int end = std::min(LandingFixIndex(flight), fixCount - 1);
  const int formula = ctx.Task.DistFormula;
  double sum = 0;
  // Distance credited for reaching point L: the sum of legs 1..L. Example: legs of 50 km and 40 km
  // give 90 km at L = 2.
  for (int k = 1; k <= L; ++k) sum += GetTaskPoint(k)->LegDis;

  const bool finished = pointL->Role == 2;
  float score = 0;
  int outFix = -1;
  // A finisher gets the full task distance and no end row, since outFix stays -1.
  if (finished) {
    score = TotDis;
  } else if (Setting.MinDis) {
    score = static_cast<float>(sum);
    outFix = end;
    if (const TTaskPoint* next = GetTaskPoint(L + 1)) {
      const TPos n1 = LegPos(*next, lkAt, ctx.Task);
      const TPos l1 = LegPos(*pointL, lkAt, ctx.Task);
      double through = sum + Dist(l1.lat, l1.lon, n1.lat, n1.lon, formula);
      for (int i = std::max(lastE.FirstFix, 0); i <= end; ++i) {
        // Once the fixes leave the last zone, the next leg is measured from point L's leaving
        // position instead of its at position.
        if (i == lastE.LastFix + 1) {
          const TPos l0 = LegPos(*pointL, lkLeaving, ctx.Task);
          through = sum + Dist(l0.lat, l0.lon, n1.lat, n1.lon, formula);
        }
        const TFix& f = fl.Fix(i);
        if (!AboveMinimum(f, Setting.MinFinAlt)) continue;
        const float v = static_cast<float>(through - DistanceToZone(*next, false, nullptr, f.la, f.lo, ctx.Task));
        if (v > score) {
          score = v;
          outFix = i;
        }
      }
    }
  } else {
    // Otherwise the best fix after the zone entry adds its straight distance from point L's at
    // position.
    const TPos l1 = LegPos(*pointL, lkAt, ctx.Task);
    for (int i = std::max(lastE.FirstFix + 1, 0); i <= end; ++i) {
      const TFix& f = fl.Fix(i);
      if (!AboveMinimum(f, Setting.MinFinAlt)) continue;
      const float v = static_cast<float>(sum + Dist(l1.lat, l1.lon, f.la, f.lo, formula));
      if (v > score) {
        score = v;
        outFix = i;
      }
    }
  }

  const TZoneListItem& firstE = *comb.front();
  // Clamping keeps a FirstFix outside the flight from indexing past the fixes.
  const auto fixTime = [&](int i) { return static_cast<double>(fl.Fix(std::clamp(i, 0, fixCount - 1)).tsec); };
  // Elapsed time runs from the first zone's first fix to the last zone's first fix.
  if (!IsBetterRoute(*Result, score, finished, firstE.FirstFix, fixTime(firstE.FirstFix), fixTime(lastE.FirstFix)))
    return;

  Result->Clear();
  Result->Score = score;
  // Rows are built with fixed positions respected; the caller's flag is restored after the loop.
  const bool saved = ctx.Task.IgnoreFixedPositions;
  ctx.Task.IgnoreFixedPositions = false;
  for (const TZoneListItem* e : comb) {
    if (!e) continue;
    const TTaskPoint* tp = GetTaskPoint(e->PointIndex);
    TStatPoint* row = Result->Add();
    row->FixIndex = e->FirstFix;
    TFix zf;
    GetZoneFix(flight, e->FirstFix, zf, e->PointIndex, ctx);
    row->Time = zf.tsec;
    row->Alt = zf.aa;
    row->TaskPoint = tp;
    const TPos pos = LegPos(*tp, RoleKind(*tp), ctx.Task);
    row->LegLat = pos.lat;
    row->LegLon = pos.lon;
    row->Dis = static_cast<float>(tp->LegDis);
  }
  ctx.Task.IgnoreFixedPositions = saved;
  // An end row carries only the distance gained beyond the last reached point. It is added only
  // when a fix past index 0 was found.
  if (outFix > 0) {
    AddEndRow(fl, fl.Fix(outFix), outFix, static_cast<float>(score - sum));
  }
  Result->CalcSpeeds(Setting.TaskTime);
}

// --- Assigned-area and free tasks ------------------------------------------------------

void TTask::ScoreFreeRoute(TFlight* flight, const TZoneArray& comb, int lastRow, TTaskEvalContext& ctx) {
  if (!flight || comb.empty() || !Result) return;
  for (const TZoneListItem* e : comb)
    if (!e) return;
  TFlight& fl = *flight;
  const int fixCount = fl.Count();
  if (fixCount == 0) return;
  const int formula = ctx.Task.DistFormula;
  const bool fixForStart = ctx.Eval.UseFixForStart, fixForFinish = ctx.Eval.UseFixForFinish;

  // The fix limit shrinks as lastRow grows. Example: lastRow 2100 gives s = 3 and a limit of 166;
  // up to 700 it stays 500.
  double s = lastRow / 700.0;
  if (s < 1) s = 1;
  const int limit = static_cast<int>(std::floor(500 / s));
  for (TZoneListItem* e : comb) e->GetFixes(fl, limit);

  const size_t m = comb.size();
  // best[e][fix] holds the longest distance that reaches zone e at that fix. prev holds the fix
  // used in zone e-1. Row 0 stays 0.
  std::vector<std::vector<float>> best(m, std::vector<float>(static_cast<size_t>(fixCount), 0.0f));
  std::vector<std::vector<int>> prev(m, std::vector<int>(static_cast<size_t>(fixCount), 0));
  const auto point = [&](const TZoneListItem* e) -> const TTaskPoint& { return *GetTaskPoint(e->PointIndex); };
  const auto at = [fixCount](int i) { return static_cast<size_t>(std::clamp(i, 0, fixCount - 1)); };

  // Dynamic programming over the zones. Each fix of zone e takes the best fix of zone e-1 that is
  // not later than it.
  for (size_t e = 1; e < m; ++e) {
    const TZoneListItem& E = *comb[e];
    const TZoneListItem& P = *comb[e - 1];
    const TTaskPoint& ep = point(&E);
    const TTaskPoint& pp = point(&P);
    const bool finishPoint = ep.Role == 2 && !fixForFinish;
    // A finish scored by its centre loses the radius r1 when the zone reduces distance.
    const double reduction = finishPoint && ep.Zone.ReduceDist ? ep.Zone.r1 : 0.0;
    const TPos finishPos = LegPos(ep, lkAt, ctx.Task);
    const bool startPoint = pp.Role == 0 && !fixForStart;
    const TPos startPos = LegPos(pp, lkAt, ctx.Task);
    for (const TFix& u : E.Fixes) {
      const size_t ui = at(u.index);
      const TPos up = finishPoint ? finishPos : TPos{u.la, u.lo};
      best[e][ui] = 0;
      // If no earlier fix gives a positive value, the backtrack falls to the previous zone's first
      // fix.
      prev[e][ui] = P.FirstFix;
      for (const TFix& j : P.Fixes) {
        // The break expects P.Fixes in rising index order.
        if (j.index > u.index) break;
        const TPos jp = startPoint ? startPos : TPos{j.la, j.lo};
        const float v =
            static_cast<float>(Dist(jp.lat, jp.lon, up.lat, up.lon, formula) + best[e - 1][at(j.index)] - reduction);
        if (v > best[e][ui]) {
          best[e][ui] = v;
          prev[e][ui] = j.index;
        }
      }
    }
  }

  const size_t last = m - 1;
  const TZoneListItem& lastE = *comb[last];
  const TTaskPoint& lastP = point(&lastE);
  int w = lastE.FirstFix;
  // The fallback is the table value at the last zone's first fix, with no end row.
  float score = best[last][at(w)];
  int outFix = -1;
  const bool finished = lastP.Role == 2;
  if (!finished) {
    const int end = std::min(LandingFixIndex(flight), fixCount - 1);
    // Departure fixes are thinned to about 500 over the last zone's span. Example: a span of 2000
    // fixes gives q = 4.
    const int q = std::max(1, (std::min(lastE.LastFix, end) - lastE.FirstFix) / 500);
    const TTaskPoint* next = GetTaskPoint(lastE.PointIndex + 1);
    const bool startAsPoint = lastP.Role == 0 && !fixForStart;
    const TPos startPos = LegPos(lastP, lkAt, ctx.Task);
    const float minAlt = Setting.MinFinAlt;
    for (const TFix& g : lastE.Fixes) {
      const int gi = g.index;
      // With a minimum distance, departures past landing are not tried.
      if (Setting.MinDis && gi > end) break;
      const float bg = best[last][at(gi)];
      // A later fix inside the last zone can itself beat the entry fix.
      if (bg > score) {
        score = bg;
        w = gi;
        outFix = gi;
      }
      const TPos gp = startAsPoint ? startPos : TPos{g.la, g.lo};
      if (Setting.MinDis) {
        // Only every q-th fix index departs, and only when a next point exists.
        if (gi % q != 0 || !next) continue;
        // Later fixes are sampled at a step of at least q. Example: 3000 fixes to landing and q =
        // 4 give r = 6.
        const int r = std::max(q, (end - gi - 1) / 500);
        for (int u = gi + 1; u <= end; ++u) {
          if (u % r != 0) continue;
          const TFix& fu = fl.Fix(u);
          // Here a fix at exactly the minimum altitude still counts.
          if (!(minAlt == 0 || fu.aa >= minAlt)) continue;
          // nearest starts at the fix's own position and goes to DistanceToZone. The gain is
          // measured from it, less the remaining distance, and never below 0.
          TLoLaPoint nearest{static_cast<float>(fu.lo), static_cast<float>(fu.la)};
          const double a = DistanceToZone(*next, false, &nearest, fu.la, fu.lo, ctx.Task);
          const double x = Dist(nearest.la, nearest.lo, gp.lat, gp.lon, formula);
          const float v = static_cast<float>(bg + std::max(x - a, 0.0));
          if (v > score) {
            score = v;
            w = gi;
            outFix = u;
          }
        }
      } else {
        // Without a minimum distance, every later fix up to landing is tried at its straight
        // distance from the departure.
        for (int u = gi + 1; u <= end; ++u) {
          const TFix& fu = fl.Fix(u);
          if (!AboveMinimum(fu, minAlt)) continue;
          const float v = static_cast<float>(bg + Dist(gp.lat, gp.lon, fu.la, fu.lo, formula));
          if (v > score) {
            score = v;
            w = gi;
            outFix = u;
          }
        }
      }
    }
  }

  const TZoneListItem& firstE = *comb.front();
  const double startSec = fl.Fix(at(firstE.FirstFix)).tsec;
  // Finish time is taken at w, the chosen fix of the last zone, not at outFix.
  const double finishSec = fl.Fix(at(w)).tsec;
  if (!IsBetterRoute(*Result, score, finished, firstE.FirstFix, startSec, finishSec)) return;

  Result->Clear();
  Result->Score = score;
  const bool saved = ctx.Task.IgnoreFixedPositions;
  ctx.Task.IgnoreFixedPositions = false;
  // Backtracks from w through prev. Insert(0) puts the rows back in zone order.
  int k = w;
  for (size_t e = m; e-- > 0;) {
    const TZoneListItem& E = *comb[e];
    const TTaskPoint& tp = point(&E);
    TFix zf;
    GetZoneFix(flight, k, zf, E.PointIndex, ctx);
    TPos pos{zf.la, zf.lo};
    if (tp.Role == 0 && !fixForStart) {
      pos = LegPos(tp, lkAt, ctx.Task);
    } else if (tp.Role == 2 && !fixForFinish) {
      // The finish position is put on the circle of radius r1 around the centre. It lies along the
      // bearing to the previous zone's scoring fix.
      if (tp.Zone.ReduceDist && e > 0) {
        // On the finish circle towards the previous scoring position.
        const TPos c = LegPos(tp, lkAt, ctx.Task);
        TFix pf;
        GetZoneFix(flight, prev[e][at(k)], pf, comb[e - 1]->PointIndex, ctx);
        float d = 0, crs = 0;
        GetDistanceBearing(c.lat, c.lon, pf.la, pf.lo, d, crs, formula);
        double la = c.lat, lo = c.lon;
        DestinationPoint(c.lat, c.lon, tp.Zone.r1, crs, la, lo, formula);
        pos = {la, lo};
      } else {
        pos = LegPos(tp, lkArriving, ctx.Task);
      }
    }
    TStatPoint* row = Result->Insert(0);
    row->FixIndex = k;
    row->Time = zf.tsec;
    row->Alt = zf.aa;
    row->TaskPoint = &tp;
    row->LegLat = pos.lat;
    row->LegLon = pos.lon;
    if (e > 0) {
      const int pk = prev[e][at(k)];
      // A leg's distance is the difference of the running best values; the first row gets 0.
      row->Dis = best[e][at(k)] - best[e - 1][at(pk)];
      k = pk;
    } else {
      row->Dis = 0;
    }
  }
  ctx.Task.IgnoreFixedPositions = saved;
  if (outFix > 0) {
    AddEndRow(fl, fl.Fix(at(outFix)), outFix, score - best[last][at(w)]);
  }
  Result->CalcSpeeds(Setting.TaskTime);
}

// --- Distances of a route and of the timed section ----------------------------------------

void RecalcRouteDistances(TStatList& list, const TTask& task, const TTaskContext& ctx) {
  // The score is rebuilt from the rows' count, and it stops at the first missing task point.
  list.Score = 0;
  // -100 in either coordinate means there is no end point.
  const bool outlanding = task.EndPoint.Lat != -100 && task.EndPoint.Lon != -100;
  for (int k = 1; k < list.Count(); ++k) {
    const TTaskPoint* a = task.GetTaskPoint(k - 1);
    const TTaskPoint* b = task.GetTaskPoint(k);
    if (!a || !b) break;
    const TPos pa = LegPos(*a, lkAt, ctx), pb = LegPos(*b, lkAt, ctx);
    const double d = Dist(pa.lat, pa.lon, pb.lat, pb.lon, ctx.DistFormula);
    list.Row(k)->Dis = static_cast<float>(d);
    // With an end point, the last leg runs to the point's own position minus what is still left to
    // the end point. The row keeps the at-to-at distance.
    if (k != list.Count() - 1 || !outlanding) {
      list.Score += static_cast<float>(d);
    } else {
      list.Score += static_cast<float>(Dist(pa.lat, pa.lon, b->Lat, b->Lon, ctx.DistFormula) -
                                       Dist(b->Lat, b->Lon, task.EndPoint.Lat, task.EndPoint.Lon, ctx.DistFormula));
    }
  }
}

double TTask::GetSpeedSectionLength(const TTaskContext& ctx) const {
  // Without an end of speed section after the start, the length is 0.
  if (ESIndex <= SSIndex) return 0;
  double sum = 0;
  // A copy of the context, so the caller's flag stays as it was.
  TTaskContext fixed = ctx;
  fixed.IgnoreFixedPositions = false;
  for (int k = SSIndex + 1; k <= ESIndex; ++k) {
    const TTaskPoint* a = GetTaskPoint(k - 1);
    const TTaskPoint* b = GetTaskPoint(k);
    if (!a || !b) break;
    // The stored scoring positions; a point without one counts by its leg position.
    const TPos pa = LegPos(*a, lkAt, fixed), pb = LegPos(*b, lkAt, fixed);
    sum += Dist(pa.lat, pa.lon, pb.lat, pb.lon, ctx.DistFormula);
  }
  return sum;
}

double TTask::GetLeadingCoefficient(TFlight* flight, std::span<double> perFix, double endTime,
                                    const TTaskContext& ctx) const {
  if (!flight) return 0;
  const TFlight& fl = *flight;
  const int n = fl.Count();
  // A finish time below 1 counts as unset, and the landing time is used.
  double end = SSFinishTime;
  if (end < 1) end = fl.Landing().tsec;
  if (endTime != NoValue && end > endTime) end = static_cast<double>(RoundToInt64(endTime));
  const double lengthKm = GetSpeedSectionLength(ctx) / 1000;
  // Remaining distance in km starts at the task distance and can only shrink, because of the min
  // below.
  double remaining = TotDis / 1000.0;
  // perFix is filled only when it has one slot per fix; fix 0 and fixes outside the window get
  // NoValue.
  const bool fill = static_cast<int>(perFix.size()) == n && n > 0;
  if (fill) perFix[0] = NoValue;
  double sum = 0;
  for (int i = 1; i < n; ++i) {
    const TFix& f = fl.Fix(i);
    if (f.tsec >= SSStartTime && f.tsec <= end) {
      const double r = std::min(remaining, (static_cast<double>(TotDis) - f.dot) / 1000);
      // Each step adds the drop in squared remaining distance, weighted by the fix's time after
      // Setting.NoStart.
      sum += (remaining * remaining - r * r) * (static_cast<double>(f.tsec) - Setting.NoStart);
      remaining = r;
      if (fill) perFix[static_cast<size_t>(i)] = r;
    } else if (fill) {
      perFix[static_cast<size_t>(i)] = NoValue;
    }
  }
  // A section without length has no coefficient rather than a division by zero.
  if (!(lengthKm > 0)) return 0;
  // Normalised by the squared section length times 1800. Example: 100 km gives a divisor of
  // 18,000,000.
  return sum / (lengthKm * lengthKm * 1800);
}
