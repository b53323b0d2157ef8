// The shortest route through a task's zones (fixed scoring positions) and
// the distance bounds of an assigned-area task.
#include "planning/shortest_route.h"

#include <array>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/angles.h"
#include "core/units.h"
#include "planning/task.h"

namespace {

constexpr double Pi = std::numbers::pi;

// A zone that is not a line and whose a1 is pi within 0.001, so its edges a12 + a1 and a12 - a1
// meet and it covers every direction.
bool IsCylinder(const TObsZone& z) noexcept { return !z.LineOnly && std::fabs(z.a1 - Pi) < 0.001; }

// a - b wrapped into -pi..pi for angles of any range.
double WrapDiff(double a, double b) noexcept { return std::remainder(a - b, 2 * Pi); }

// One candidate position of an assigned area.
struct TAAPoint {
  float lo = 0;             // rad
  float la = 0;             // rad
  float shortest = 0;       // m from the start
  float longest = 0;        // m from the start
  int32_t shortPrev = -1;   // candidate of the previous point on the shortest chain
  int32_t longPrev = -1;    // ... on the longest chain
};
// Four floats and two 32-bit indices with no padding; any added field trips the assertion.
static_assert(sizeof(TAAPoint) == 24);

}  // namespace

void InitCircleRouteContext(TCircleRouteContext& c, double prevLat, double prevLon, double nextLat, double nextLon,
                            double centreLat, double centreLon, double radiusM, int formula) noexcept {
  c.PrevLat = prevLat;
  c.PrevLon = prevLon;
  c.NextLat = nextLat;
  c.NextLon = nextLon;
  c.CentreLat = centreLat;
  c.CentreLon = centreLon;
  c.RadiusM = radiusM;
  c.Formula = formula;
  c.Fast = TFastDistance(centreLat, centreLat);
  // Reset so the count covers one minimisation only.
  c.Evaluations = 0;
}

double RouteLengthAtBearing(TCircleRouteContext& data, double x) noexcept {
  double la = data.CentreLat, lo = data.CentreLon;
  DestinationPoint(data.CentreLat, data.CentreLon, data.RadiusM, x, la, lo, data.Formula);
  ++data.Evaluations;
  // The two central angles, summed and times the Earth radius, give the route length in metres.
  return (data.Fast.Angle(data.PrevLat, data.PrevLon, la, lo) + data.Fast.Angle(la, lo, data.NextLat, data.NextLon)) *
         EarthRadiusM;
}

double ParabolaVertex(double a, double b, double d, double e, double f, double g) noexcept {
  const double den = 2 * (d * (e - f) + b * (g - e) + a * (f - g));
  // Collinear points give a zero denominator; f is returned. Example: (2, 1), (1, 0), (0, 1) give
  // den 4 and numerator 4, so u = 1; a result outside g..e is clamped.
  if (den == 0) return f;
  const double u = (d * (e * e - f * f) + b * (g * g - e * e) + a * (f * f - g * g)) / den;
  if (u < g) return g;
  if (u >= e) return e;
  return u;
}

// --- TTask -------------------------------------------------------------------------------

bool TTask::GetRouteCrossing(const TTaskPoint& point, bool isStart, double prevLat, double prevLon, double nextLat,
                             double nextLon, double& lat, double& lon, double& distM, const TTaskContext& ctx) const {
  // Crossing fractions along the line from prev to next, up to ten.
  std::array<double, 10> fr{};
  int count = 0;
  if (!ZoneOutlineCrossings(point, fr, count, prevLat, prevLon, nextLat, nextLon, ctx) || count == 0) return false;
  double fraction = 0;
  if (point.Zone.LineOnly) {
    fraction = fr[0];
  } else {
    // A closed zone is crossed in pairs; an odd count or a single crossing gives no position.
    if (count % 2 != 0 || count < 2) return false;
    const auto n = static_cast<size_t>(count);
    // Coming from outside, the entry point is taken. When the next position is inside, the first
    // pair is also used; otherwise the later one of the last pair, where the line leaves the zone.
    if (!isStart && !IsInZone(point, prevLat, prevLon, ctx)) fraction = std::min(fr[0], fr[1]);  // entry
    else if (IsInZone(point, nextLat, nextLon, ctx)) fraction = std::min(fr[0], fr[1]);
    else fraction = std::max(fr[n - 2], fr[n - 1]);  // exit
  }
  double d = 0, c = 0;
  GetDistanceBearingEx(prevLat, prevLon, nextLat, nextLon, d, c, ctx.DistFormula);
  // A fraction along the whole line: 0.25 of 20 km places the point 5 km from prev on the initial
  // bearing.
  distM = fraction * d;
  lat = prevLat;
  lon = prevLon;
  DestinationPoint(prevLat, prevLon, distM, c, lat, lon, ctx.DistFormula);
  return true;
}

bool TTask::GetNearestZonePoint(const TTaskPoint& point, double lat, double lon, double& nearestLat, float& distM,
                                double& nearestLon, const TTaskContext& ctx) const noexcept {
  TLoLaPoint nearest;
  bool found = false;
  distM = ZoneDistance(point, true, &nearest, &found, lat, lon, ctx);
  // No nearest point leaves the outputs as they were.
  if (!found) return false;
  nearestLat = nearest.la;
  nearestLon = nearest.lo;
  return true;
}

void TTask::CalcShortestRoute(const TTaskContext& ctx) {
  const int n = Count();
  const int S = SSIndex, F = ESIndex;
  for (const auto& p : FPoints) {
    // A point without a fixed position starts at its centre, so the neighbour lookups below always
    // read a position.
    if (p->FixedLat == NoValue) p->FixedLat = p->Lat;
    if (p->FixedLon == NoValue) p->FixedLon = p->Lon;
  }
  const auto setNearest = [&](TTaskPoint& p, double refLat, double refLon) {
    double la = 0, lo = 0;
    float d = 0;
    if (GetNearestZonePoint(p, refLat, refLon, la, d, lo, ctx)) {
      p.FixedLat = la;
      p.FixedLon = lo;
    }
  };
  for (int a = 0; a < n; ++a) {
    TTaskPoint& pa = *FPoints[static_cast<size_t>(a)];
    const TObsZone& z = pa.Zone;
    // Area points keep their position; they are scored elsewhere.
    if (z.IsAAT) continue;
    // Points before this one were already moved in this pass; later ones still hold last pass's or
    // the centre.
    const TTaskPoint* prev = a > 0 ? FPoints[static_cast<size_t>(a - 1)].get() : nullptr;
    const TTaskPoint* next = a + 1 < n ? FPoints[static_cast<size_t>(a + 1)].get() : nullptr;

    bool moved = false;
    // When neither neighbour lies inside the zone, the straight line between them may cross it;
    // that crossing becomes the scoring position.
    if (prev && next && !IsInZone(pa, prev->FixedLat, prev->FixedLon, ctx) &&
        !IsInZone(pa, next->FixedLat, next->FixedLon, ctx)) {
      double la = 0, lo = 0, d = 0;
      if (GetRouteCrossing(pa, z.SpeedStyle == ssStart, prev->FixedLat, prev->FixedLon, next->FixedLat,
                           next->FixedLon, la, lo, d, ctx)) {
        pa.FixedLat = la;
        pa.FixedLon = lo;
        moved = true;
      }
    }
    if (!moved) {
      bool placed = false;
      // A cylinder of no radius has no circle to search (and 1 / r1 no tolerance).
      if (IsCylinder(z) && prev && next && z.r1 > 0) {
        TCircleRouteContext c;
        InitCircleRouteContext(c, prev->FixedLat, prev->FixedLon, next->FixedLat, next->FixedLon, pa.Lat, pa.Lon,
                               z.r1, ctx.DistFormula);
        // 1 / r1 rad is about 1 m along the circle: a 500 m radius gives 0.002 rad. The search
        // starts at bearing pi with 300 evaluations.
        const double tol = 1.0 / z.r1;
        double x = Pi;
        const double best = MinimizeBracketed([&c](double v) { return RouteLengthAtBearing(c, v); }, x, 0,
                                              2 * Pi - tol, tol, 300);
        // When the search runs out of evaluations the point falls back to its centre.
        if (best != NoMinimum) {
          double la = pa.Lat, lo = pa.Lon;
          DestinationPoint(pa.Lat, pa.Lon, z.r1, x, la, lo, ctx.DistFormula);
          pa.FixedLat = la;
          pa.FixedLon = lo;
          placed = true;
        }
      }
      if (!placed) {
        pa.FixedLat = pa.Lat;
        pa.FixedLon = pa.Lon;
      }
    }
    // From the end of the timed section on: the edge nearest to where the
    // route comes from.
    if (a >= F && prev && !IsInZone(pa, prev->FixedLat, prev->FixedLon, ctx)) setNearest(pa, prev->FixedLat, prev->FixedLon);
    // The start of the timed section: the edge nearest to where the route goes.
    if (a == S && next) {
      float d = 0, c = 0;
      GetDistanceBearing(pa.Lat, pa.Lon, next->Lat, next->Lon, d, c, ctx.DistFormula);
      const TTaskPoint* ref = nullptr;
      // The next point is the reference unless its position lies inside this zone and the centres
      // are under 10 apart. Then the first later point outside this zone is used, from index a + 2
      // on.
      if (!IsInZone(pa, next->FixedLat, next->FixedLon, ctx) || d >= 10) {
        ref = next;
      } else {
        for (int k = a + 2; k < n && !ref; ++k) {
          const TTaskPoint* pk = FPoints[static_cast<size_t>(k)].get();
          if (!IsInZone(pa, pk->FixedLat, pk->FixedLon, ctx)) ref = pk;
        }
      }
      if (ref) setNearest(pa, ref->FixedLat, ref->FixedLon);
    }
  }
  // When the timed section starts after point 0 and that point is a cylinder, it is put on its
  // circle at radius r1 on the bearing towards point 1's fixed position.
  if (n >= 2 && S > 0 && IsCylinder(FPoints[0]->Zone)) {
    TTaskPoint& p0 = *FPoints[0];
    const TTaskPoint& p1 = *FPoints[1];
    float d = 0, c = 0;
    GetDistanceBearing(p0.Lat, p0.Lon, p1.FixedLat, p1.FixedLon, d, c, ctx.DistFormula);
    double la = p0.Lat, lo = p0.Lon;
    DestinationPoint(p0.Lat, p0.Lon, p0.Zone.r1, c, la, lo, ctx.DistFormula);
    p0.FixedLat = la;
    p0.FixedLon = lo;
  }
}

void TTask::CalcAreaDistances(const TTaskContext& ctx) {
  const int n = Count();
  if (n < 2) return;
  constexpr double Wide = 3.132866;  // 179.5°: wider sectors count as cylinders
  // Directions brought into one range before the sector tests below compare them.
  for (const auto& p : FPoints) p->Zone.a12 = NormalizeAngle(p->Zone.a12);

  std::vector<std::vector<TAAPoint>> cands(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    std::vector<TAAPoint>& list = cands[static_cast<size_t>(i)];
    if (i == n - 1) {
      TAAPoint c;
      // The last point has one candidate: its arriving leg position.
      p.GetLegPos(lkArriving, ctx, c.la, c.lo);
      list.push_back(c);
    } else {
      const TObsZone& z = p.Zone;
      const double b = Bisector(i);
      const auto add = [&](double r, double course) {
        double la = p.Lat, lo = p.Lon;
        // Every course is turned by pi before the point is placed, so each candidate lies opposite
        // the course given.
        DestinationPoint(p.Lat, p.Lon, r, course + Pi, la, lo, ctx.DistFormula);
        TAAPoint c;
        c.la = static_cast<float>(la);
        c.lo = static_cast<float>(lo);
        list.push_back(c);
      };
      if (!z.LineOnly) {
        // The outer arc's edge ends, one when wider than Wide, as the edges then meet. The arc
        // point on the bisector or its reverse is added when it lies within the sector.
        add(z.r1, z.a12 + z.a1);
        if (z.a1 < Wide) add(z.r1, z.a12 - z.a1);
        if (std::fabs(WrapDiff(b, z.a12)) <= z.a1) add(z.r1, b);
        else if (std::fabs(WrapDiff(b + Pi, z.a12)) <= z.a1) add(z.r1, b + Pi);
        // An inner radius adds the inner edge ends, or for a2 of 0 the inner point on the bisector
        // or its reverse.
        if (z.r2 > 0) {
          add(z.r2, z.a12 + z.a1);
          if (z.a1 < Wide) add(z.r2, z.a12 - z.a1);
          if (z.a2 > 0) {
            add(z.r2, z.a12 + z.a2);
            if (z.a2 < Wide) add(z.r2, z.a12 - z.a2);
          } else if (z.a2 == 0) {
            if (std::fabs(WrapDiff(b, z.a12)) < z.a1) add(z.r2, b);
            else if (std::fabs(WrapDiff(b + Pi, z.a12)) < z.a1) add(z.r2, b + Pi);
          }
        }
      }
      // The centre itself (radius 0) is a candidate for a sector below Wide with no inner radius,
      // for an inner sector of positive width below Wide, and for a line.
      if ((z.a1 < Wide && z.r2 == 0) || (z.r2 > 0 && z.a2 > 0 && z.a2 < Wide) || z.LineOnly) add(0, 0);
    }
    // 2^31 marks an unreached candidate, so any real chain is shorter; longest starts at 0
    // everywhere.
    for (TAAPoint& c : list) c.shortest = i == 0 ? 0 : 2147483648.0f;
  }
  for (int i = 1; i < n; ++i) {
    std::vector<TAAPoint>& cur = cands[static_cast<size_t>(i)];
    const std::vector<TAAPoint>& before = cands[static_cast<size_t>(i - 1)];
    for (TAAPoint& p : cur) {
      for (size_t j = 0; j < before.size(); ++j) {
        const TAAPoint& q = before[j];
        float d = 0, c = 0;
        GetDistanceBearing(q.la, q.lo, p.la, p.lo, d, c, ctx.DistFormula);
        // Each candidate keeps the longest and shortest chain from any candidate of the previous
        // point, with the index it came from.
        if (q.longest + d > p.longest) {
          p.longest = q.longest + d;
          p.longPrev = static_cast<int32_t>(j);
        }
        if (q.shortest + d < p.shortest) {
          p.shortest = q.shortest + d;
          p.shortPrev = static_cast<int32_t>(j);
        }
      }
    }
  }
  // The last point's single candidate ends both chains.
  const TAAPoint& end = cands.back().front();
  AATMinDis = end.shortest;
  AATMaxDis = end.longest;
}
