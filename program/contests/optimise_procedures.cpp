// One procedure per contest result kind, built on the shared searches.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "contests/optimise_search.h"
#include "flights/flight.h"
#include "planning/stat_list.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

// Start and finish of a found triangle share their mean position.
void MeanStartFinish(TOpt& r) {
  // Only a found result with five points (start, three corners, finish) is changed. The start and
  // finish both move to their midpoint, so a start at 0.10 and a finish at 0.12 both become 0.11.
  if (r.State != osFound || r.Points.size() != 5) return;
  const double lon = (r.Points[0].lon + r.Points[4].lon) / 2, lat = (r.Points[0].lat + r.Points[4].lat) / 2;
  r.Points[0].lon = r.Points[4].lon = lon;
  r.Points[0].lat = r.Points[4].lat = lat;
}

// Legs p-1 -> p, point 0 from the first to the last point; answers their sum.
double RecalcLegs(TOptPts& pts, bool sphere, int formula) {
  // The lambda measures from a to b and writes the leg into `to`. The returned sum leaves out the
  // closing gap kept in point 0. For example, legs of 10 km and 20 km return 30 km, while pts[0]
  // gets the direct distance from the first point to the last.
  const size_t L = pts.size();
  double sum = 0;
  auto leg = [&](const TOptPt& a, TOptPt& to, const TOptPt& b) {
    if (sphere)
      GetSphereDistanceBearing(a.lat, a.lon, b.lat, b.lon, to.legDist, to.legCourse);
    else
      GetDistanceBearing(a.lat, a.lon, b.lat, b.lon, to.legDist, to.legCourse, formula);
  };
  for (size_t p = 1; p < L; ++p) {
    leg(pts[p - 1], pts[p], pts[p]);
    sum += pts[p].legDist;
  }
  // Point 0 receives the closing leg from the first point to the last. On an empty list nothing is
  // written and the sum is 0.
  if (L > 0) leg(pts[0], pts[0], pts[L - 1]);
  return sum;
}

// SolveLegsFrom reads a positive legDist as a minimum distance that the point keeps from the route
// points after it. Minima beyond the number of points are ignored. The found route later
// overwrites these values with real legs.
void SetMinimumDistances(TOpt& r, std::initializer_list<float> minima) {
  size_t p = 0;
  for (float m : minima)
    if (p < r.Points.size()) r.Points[p++].legDist = m;
}

}  // namespace

void TOptimizeSearch::Optimize(TOpt& r) {
  // The kind code goes out as a progress value before the search's own percentages. A stop at this
  // point leaves the result untouched.
  if (!PostProgress(static_cast<int>(r.Kind()))) return;
  // A result that is already found, such as a group's hidden result, is not searched again.
  if (r.State == osFound) return;
  int wf = 0, wl = 0;
  switch (r.Kind()) {
    case TOptKind::OLCsix:
      FindAltitudeWindow(wf, wl);
      if (!FStopped) OptimizeFreeRoute(r, wf, wl, WindowDropRule());
      break;
    case TOptKind::OLCfree:
      OptimizeFreeRoute(r, 0, Last());
      break;
    case TOptKind::OLCplus:
      // The cast holds only because each kind code belongs to that derived result type.
      OptimizeOLCplus(static_cast<TOptOLCplus&>(r));
      break;
    case TOptKind::OLCtriangle:
      OptimizeOLCtriangle(r, false);
      break;
    case TOptKind::OLCtriangleFAI:
      OptimizeOLCtriangle(r, true);
      break;
    case TOptKind::DMSTfree:
    case TOptKind::DMSTtriangleFAI:
      OptimizeDMST(r, r.Kind());
      break;
    case TOptKind::DMSTdeclared:
      OptimizeDMSTdeclared(static_cast<TOptDMSTdeclared&>(r));
      break;
    case TOptKind::FaiGoal:
      FindGoal(r);
      break;
    case TOptKind::FaiOutAndReturn:
      FindOutAndReturn(r);
      break;
    case TOptKind::FaiFree:
      OptimizeFaiFree(r);
      break;
    case TOptKind::FaiTriangle:
      OptimizeFaiTriangle(r);
      break;
    case TOptKind::Sis:
      OptimizeSis(static_cast<TOptSis&>(r));
      break;
    // Nothing is done for this kind, and its state stays as it was.
    case TOptKind::Triangle:
      break;
  }
}

bool TOptimizeSearch::Run(TOptList& list, const std::function<void(int, int)>& onResult) {
  // A flight with 20 fixes or fewer is not searched at all. Every result is marked not found and
  // still reported, in list order.
  if (FIn.Fixes.size() <= 20) {
    for (int g = 0; g < list.Count(); ++g)
      for (int i = 0; i < list.GetItem(g)->Count(); ++i) {
        list.GetItem(g)->GetItem(i)->State = osNotFound;
        if (onResult) onResult(g, i);
      }
    return true;
  }
  for (int g = 0; g < list.Count(); ++g) {
    TOptGroup* group = list.GetItem(g);
    for (int i = 0; i < group->Count(); ++i) {
      Optimize(*group->GetItem(i));
      // A stop ends the run before onResult of the interrupted result. FStopped makes later
      // PostProgress calls refuse as well.
      if (FStopped || (FStopQuery && FStopQuery())) {
        FStopped = true;
        return false;
      }
      if (onResult) onResult(g, i);
    }
  }
  return true;
}

void TOptimizeSearch::OptimizeOLCplus(TOptOLCplus& r) {
  int wf = 0, wl = 0;
  FindAltitudeWindow(wf, wl);
  if (FStopped) return;
  const double rule = WindowDropRule();
  OptimizeFreeRoute(r, wf, wl, rule);
  if (FStopped || r.State != osFound) return;
  int s = wf, f = wl;
  // This finds the longest span inside the window that closes within 1000 m. If none is found, s
  // and f keep the window's ends.
  FindClosureLongest(wf, wl, wf, wl, 1000, s, f, rule);
  if (FStopped) return;
  TriangleOverSpan(r.Triangle, s, f, rule);
}

void TOptimizeSearch::OptimizeOLCtriangle(TOpt& r, bool fai) {
  FindHullTriangle(r, 0, Last());
  if (FStopped) return;
  // The largest-perimeter hull triangle often fails the FAI shares. In that case the dedicated FAI
  // search runs over the altitude window.
  if (fai && (r.State != osFound ||
              FaiTriangleDistance(r.Points[1].legDist, r.Points[2].legDist, r.Points[3].legDist) == 0)) {
    r.State = osNone;
    int wf = 0, wl = 0;
    FindAltitudeWindow(wf, wl);
    if (FStopped) return;
    FindFaiTriangle(r, wf, wl, WindowDropRule());
    if (FStopped) return;
  }
  if (r.State != osFound) return;
  // Closing rule: the start-finish gap must stay below the share of the distance.
  if (FIn.Settings.OlcMinDis * r.Distance > r.Points[0].legDist)
    r.Distance -= r.Points[0].legDist;
  else
    r.State = osNotFound;
}

bool TOptimizeSearch::EnsureHidden(TOpt& r) {
  // A result without a group, or a hidden result handled by another job or already found, needs no
  // work. The method answers false only when a stop ended the hidden search.
  TOptOLCsix* hidden = r.Group ? r.Group->Hidden() : nullptr;
  if (FHiddenElsewhere || !hidden || hidden->State == osFound) return true;
  int wf = 0, wl = 0;
  FindAltitudeWindow(wf, wl);
  if (FStopped) return false;
  OptimizeFreeRoute(*hidden, wf, wl, WindowDropRule());
  return !FStopped;
}

void TOptimizeSearch::TriangleOverSpan(TOpt& r, int first, int last, double maxDropM) {
  // Whichever triangle is kept, hull or FAI, gets its start and finish averaged.
  FindHullTriangle(r, first, last, maxDropM);
  if (FStopped) return;
  if (r.State != osFound ||
      FaiTriangleDistance(r.Points[1].legDist, r.Points[2].legDist, r.Points[3].legDist) == 0) {
    r.State = osNone;
    FindFaiTriangle(r, first, last, maxDropM);
    if (FStopped) return;
  }
  MeanStartFinish(r);
}

void TOptimizeSearch::OptimizeDMST(TOpt& r, TOptKind kind) {
  if (!EnsureHidden(r)) return;
  if (kind == TOptKind::DMSTfree) {
    SetMinimumDistances(r, {0, 10000, 10000, 10000, 0});
    int wf = 0, wl = 0;
    FindAltitudeWindow(wf, wl);
    if (FStopped) return;
    OptimizeFreeRoute(r, wf, wl, WindowDropRule());
    // A found route has at least two points, because OptimizeFreeRoute gives up below two, so
    // pts[1] and pts[L - 1] exist.
    if (FStopped || r.State != osFound) return;
    // Start and finish lie 972 m beyond the turn of the first and the last leg.
    TOptPts& pts = r.Points;
    const size_t L = pts.size();
    const int formula = FIn.Settings.DistFormula;
    double la = 0, lo = 0;
    // The start moves against the first leg's course, and the finish moves along the last leg's
    // course. With a first leg heading north, the start lands 972 m south of the first point.
    DestinationPoint(pts[0].lat, pts[0].lon, 972, pts[1].legCourse + std::numbers::pi, la, lo, formula);
    // The first result is saved because the second DestinationPoint call overwrites la and lo.
    const double la0 = la, lo0 = lo;
    DestinationPoint(pts[L - 1].lat, pts[L - 1].lon, 972, pts[L - 1].legCourse, la, lo, formula);
    pts[0].lat = la0;
    pts[0].lon = lo0;
    pts[L - 1].lat = la;
    pts[L - 1].lon = lo;
    // Every leg is measured again on the sphere, so the two outer legs include the added 972 m.
    r.Distance = RecalcLegs(pts, true, formula);
    return;
  }
  // FAI triangle over the longest closed span.
  int s = 0, f = Last();
  // The span must close within DmstMinDis1 and has no altitude-drop limit.
  FindClosureLongest(0, Last(), 0, Last(), FIn.Settings.DmstMinDis1, s, f);
  if (FStopped) return;
  TriangleOverSpan(r, s, f, NoDropRule);
}

void TOptimizeSearch::OptimizeFaiFree(TOpt& r) {
  SetMinimumDistances(r, {0, 10000, 10000, 10000, 0});
  int wf = 0, wl = 0;
  FindAltitudeWindow(wf, wl);
  if (FStopped) return;
  OptimizeFreeRoute(r, wf, wl, WindowDropRule());
  if (FStopped || r.State != osFound) return;
  // The free route is searched with sphere legs. Its legs and distance are then measured again
  // with the configured formula.
  r.Distance = RecalcLegs(r.Points, false, FIn.Settings.DistFormula);
}

void TOptimizeSearch::OptimizeFaiTriangle(TOpt& r) {
  // The badge triangle's large-triangle rule starts at 750 km; back to 500 km
  // however the procedure ends.
  struct TRestore {
    double& value;
    ~TRestore() { value = LargeTriangleM; }
  } restore{FLargeTriangle};
  FLargeTriangle = BadgeLargeTriangleM;
  int s = 0, f = Last();
  // This is the longest span whose start and finish lie within 1000 m of each other.
  FindClosureLongest(0, Last(), 0, Last(), 1000, s, f);
  if (FStopped) return;
  TriangleOverSpan(r, s, f, NoDropRule);
}

void TOptimizeSearch::OptimizeSis(TOptSis& r) {
  int wf = 0, wl = 0;
  FindAltitudeWindow(wf, wl);
  if (FStopped) return;
  OptimizeFreeRoute(r, wf, wl, WindowDropRule());
  if (FStopped || r.State != osFound) return;
  const uint8_t state = r.State;
  r.State = osNone;  // not complete until the closure and hull are in
  int s = wf, f = wl;
  // The start is sought between the window's first fix and the first route point, and the finish
  // between the seventh route point and the window's end. The nearest pair that keeps the drop
  // rule is chosen.
  FindClosureNearest(wf, RouteFix(0), RouteFix(6), wl, s, f);
  if (FStopped) return;
  const auto& F = FIn.Fixes;
  r.StartLon = static_cast<float>(F[s].lon);
  r.StartLat = static_cast<float>(F[s].lat);
  r.FinishLon = static_cast<float>(F[f].lon);
  r.FinishLat = static_cast<float>(F[f].lat);
  // Convex hull of the seven route points, closed.
  std::vector<std::pair<double, double>> p;
  for (const TOptPt& q : r.Points) p.emplace_back(q.lon, q.lat);
  // This is a monotone-chain hull, sorted by longitude and then latitude. A cross product of zero
  // or less drops the middle point, so collinear points never become corners.
  std::sort(p.begin(), p.end());
  auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> h;
  for (const auto& q : p) {
    while (h.size() >= 2 && cross(h[h.size() - 2], h.back(), q) <= 0) h.pop_back();
    h.push_back(q);
  }
  // The upper chain may not pop below this size, so the lower chain stays intact.
  const size_t lower = h.size() + 1;
  for (auto it = p.rbegin() + 1; it != p.rend(); ++it) {
    while (h.size() >= lower && cross(h[h.size() - 2], h.back(), *it) <= 0) h.pop_back();
    h.push_back(*it);
  }
  // The last point pushed repeats the first hull corner and is removed.
  if (h.size() > 1) h.pop_back();
  r.HullPoints.clear();
  for (const auto& q : h) {
    TOptPt hp;
    hp.lon = q.first;
    hp.lat = q.second;
    r.HullPoints.push_back(hp);
  }
  // The first corner is appended again, so the loop below also sums the closing edge. For example,
  // four corners become five points and four edges.
  if (!r.HullPoints.empty()) r.HullPoints.push_back(r.HullPoints.front());
  const int formula = FIn.Settings.DistFormula;
  float d = 0, c = 0;
  GetDistanceBearing(r.FinishLat, r.FinishLon, r.StartLat, r.StartLon, d, c, formula);
  r.ClosingDist = d;
  double g = 0;
  for (size_t i = 1; i < r.HullPoints.size(); ++i) {
    const TOptPt& a = r.HullPoints[i - 1];
    const TOptPt& b = r.HullPoints[i];
    GetDistanceBearing(a.lat, a.lon, b.lat, b.lon, d, c, formula);
    g += d;
  }
  r.HullPerimeter = static_cast<float>(g);
  r.State = state;
}

void TOptimizeSearch::OptimizeDMSTdeclared(TOptDMSTdeclared& r) {
  if (!EnsureHidden(r)) return;
  r.State = osNone;
  const TDeclaredTaskInput& in = FIn.Declared;
  TTask* task = in.Task.get();
  // Only declared tasks of 2 to 7 points, with a flight and an evaluation context, are evaluated.
  if (!task || !in.Flight || !in.Context || task->Count() < 2 || task->Count() > 7) {
    r.State = osNotFound;
    return;
  }
  // The run's own context: sphere distances and the 500 km FAI rule,
  // whatever the shared settings say.
  TTaskEvalContext& ctx = *in.Context;
  ctx.Task.DistFormula = dfSphere;
  ctx.Task.Fai.LargeDistM = 500000;
  task->Setting.NearDis = 0;
  task->Setting.NearAlt = 0;
  task->Recalc(ctx.Task);
  for (int i = 0; i < task->Count(); ++i) {
    TObsZone& z = task->Point(i)->Zone;
    z.r1 = 2147483647;
    z.a1 = std::numbers::pi / 4;
    z.r2 = 0;
    z.a2 = 0;
    if (i == 0 || i == task->Count() - 1) {
      z.r2 = 1000;
      z.a2 = std::numbers::pi;
    }
  }
  task->EvaluateFlight(in.Flight.get(), false, ctx);
  // The stop query is asked once, after the whole evaluation.
  if (FStopQuery && FStopQuery()) {
    FStopped = true;
    return;
  }
  const TStatList* rows = task->Result.get();
  const int n = task->Count();
  if (!task->IsFinished() || !rows) {
    r.State = osNotFound;
    return;
  }
  // The evaluated row of each task point.
  std::vector<const TStatPoint*> rowOf(static_cast<size_t>(n), nullptr);
  // When several rows name the same task point, the last such row is kept.
  for (int k = 0; k < rows->Count(); ++k)
    for (int i = 0; i < n; ++i)
      if (rows->Row(k)->TaskPoint == task->Point(i)) rowOf[static_cast<size_t>(i)] = rows->Row(k);
  if (std::find(rowOf.begin(), rowOf.end(), nullptr) != rowOf.end()) {
    r.State = osNotFound;
    return;
  }
  const TFlight& flight = *in.Flight;
  auto timeOfFix = [&](int fixIndex) {
    // The fix index is clamped into the flight. A time at or before the origin is moved one day
    // on: with origin 80000 s, a fix at 1000 s gives 7400 s.
    const int idx = std::clamp(fixIndex, 0, flight.Count() - 1);
    int32_t t = flight.Fix(idx).tsec - FIn.TimeOrigin;
    if (t <= 0) t += 86400;
    return t;
  };
  r.Points.assign(static_cast<size_t>(n), TOptPt{});
  for (int i = 0; i < n; ++i) {
    TOptPt& p = r.Points[static_cast<size_t>(i)];
    const TStatPoint* row = rowOf[static_cast<size_t>(i)];
    p.time = timeOfFix(row->FixIndex);
    p.alt = row->Alt;
    p.lat = task->Point(i)->Lat;
    p.lon = task->Point(i)->Lon;
    p.legFactor = -1.0;
  }
  r.StartTime = r.Points.front().time;
  r.EndTime = r.Points.back().time;
  r.Distance = RecalcLegs(r.Points, true, dfSphere);
  r.FaiTriangle = task->IsFAI;
  // For an FAI task of five points, the distance is the triangle of the three turnpoints. For
  // example, with legs of 5, 100, 120 and 6 km and 110 km from point 3 back to point 1, the
  // distance is 110 + 231 − 5 − 6 = 330 km.
  if (n == 5 && task->IsFAI) {
    // The triangle of the three turnpoints.
    const TOptPt& a = r.Points[3];
    const TOptPt& b = r.Points[1];
    r.Distance = SphereDistance(a.lat, a.lon, b.lat, b.lon) + r.Distance - r.Points[1].legDist - r.Points[4].legDist;
    r.State = osFound;
    return;
  }
  // Each interior point needs a leg of at least 10 km. It must also lie at least 10 km from every
  // earlier interior point; the start is not checked.
  for (int i = 1; i <= n - 2; ++i) {
    const TTaskPoint* tp = task->Point(i);
    bool ok = tp->LegDis >= 10000;
    for (int k = 1; k < i && ok; ++k)
      ok = SphereDistance(tp->Lat, tp->Lon, task->Point(k)->Lat, task->Point(k)->Lon) >= 10000;
    if (!ok) {
      r.State = osNotFound;
      return;
    }
  }
  r.State = osFound;
}
