// Small helpers shared by the planning tests: positions by offset from a
// point, and tasks built from positions.
#pragma once

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "core/distance.h"
#include "core/units.h"
#include "planning/task.h"

namespace planning_test {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

struct TPos {
  double lat = 0;  // rad
  double lon = 0;  // rad
};

// Somewhere in the Alps.
inline const TPos Home{46 * Deg, 14 * Deg};

inline TPos Offset(const TPos& from, double distM, double bearingDeg, int formula = dfWgs84) {
  TPos p = from;
  double dist = distM, crs = bearingDeg * Deg;
  if (dist < 0) {
    dist = -dist;
    crs += Pi;
  }
  DestinationPoint(from.lat, from.lon, dist, crs, p.lat, p.lon, formula);
  return p;
}

inline double Dist(const TPos& a, const TPos& b, int formula = dfWgs84) {
  double d = 0, c = 0;
  GetDistanceBearingEx(a.lat, a.lon, b.lat, b.lon, d, c, formula);
  return d;
}

inline double Course(const TPos& a, const TPos& b, int formula = dfWgs84) {
  double d = 0, c = 0;
  GetDistanceBearingEx(a.lat, a.lon, b.lat, b.lon, d, c, formula);
  return c;
}

// The program's units (metres, km), WGS84, no contest points.
inline TTaskContext Ctx(int formula = dfWgs84) {
  TTaskContext c;
  c.DistFormula = formula;
  return c;
}

// A scheme whose roles are easy to tell apart: start 1000 m, turnpoint
// 2000 m, finish 3000 m cylinders.
inline TObsZoneScheme RoleScheme() {
  TObsZoneScheme s = TObsZoneScheme::Cleared();
  const TObsZoneStyle styles[3] = {ozNext, ozSymmetric, ozPrev};
  for (int i = 0; i < 3; ++i) {
    s.style[i] = styles[i];
    s.r1[i] = 1000 * (i + 1);
    s.a1[i] = Pi;
  }
  return s;
}

// Points added in order with the scheme's zones.
inline void AddPoints(TTask& task, std::initializer_list<TPos> points,
                      const TObsZoneScheme& scheme = DefaultObsZoneScheme()) {
  int i = 0;
  for (const TPos& p : points) task.AddNewPoint(QStringLiteral("P%1").arg(i++), p.lat, p.lon, scheme);
}

}  // namespace planning_test
