/*
 * Computes the regions where a third turnpoint can lie so that a triangle with fixed side A–B
 * meets the FAI side-ratio rules. Below DistNew every side must be at least Fac28 of the total;
 * from DistNew on, every side must lie between Fac25 and Fac45 of it. Each region's outline is a
 * polyline of boundary curves and equal-total arcs. Every point on it comes from ThirdPoint, which
 * places the point from its two side lengths on a sphere.
 */
#include "mapviews/fai_area.h"

#include <algorithm>
#include <cmath>

#include "core/distance.h"

namespace {

// 41 points give 40 equal steps along each curve.
constexpr int kCurvePoints = 41;

}  // namespace

// Returns 0 for any n other than 2 to 5.
int FaiSideCount(int n) noexcept {
  switch (n) {
    case 2: return 2;
    case 3: return 4;
    case 4:
    case 5: return 6;
    default: return 0;
  }
}

// A rotation outside 0..5 gives a default-constructed side.
TFaiSide FaiSideOf(int n, int rotation) noexcept {
  // Rotations 0 and 1 of a five-point task pick the side between the
  // turnpoints; the others are the same for every size.
  static constexpr TFaiSide kSmall[6] = {{1, 0}, {0, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};
  static constexpr TFaiSide kFive[6] = {{3, 1}, {1, 3}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};
  if (rotation < 0 || rotation > 5) return {};
  return n == 5 ? kFive[rotation] : kSmall[rotation];
}

// FC is the spherical distance from B to A, and FTheta is the bearing from B towards A.
TFaiArea::TFaiArea(TFaiPoint a, TFaiPoint b, const TFaiRules& rules) noexcept : FA(a), FB(b), FRules(rules) {
  GetDistanceBearingEx(b.Lat, b.Lon, a.Lat, a.Lon, FC, FTheta, dfSphere);
}

// Solves the spherical law of cosines, cos sA = cos sB·cos c + sin sB·sin c·cos α, for the angle α
// at B. The clamp keeps acos defined when rounding breaks the triangle inequality. A near-zero
// divisor, when sB or c is 0, puts the point along BA. Since α lies in 0..π, every point falls on
// the same side of AB.
TFaiPoint TFaiArea::ThirdPoint(double sA, double sB) const noexcept {
  const double r = EarthRadiusM;
  const double divisor = std::sin(sB / r) * std::sin(FC / r);
  double alpha = 0;
  if (std::abs(divisor) >= 1e-15) {
    const double x = (std::cos(sA / r) - std::cos(sB / r) * std::cos(FC / r)) / divisor;
    alpha = std::acos(std::clamp(x, -1.0, 1.0));
  }
  TFaiPoint p;
  DestinationPoint(FB.Lat, FB.Lon, sB, FTheta + alpha, p.Lat, p.Lon, dfSphere);
  return p;
}

// Sweeps the total distance d from d0 to d1, which may run downwards, and asks sB and sA for the
// two side lengths at each step.
template <class SB, class SA>
void TFaiArea::AppendCurve(std::vector<TFaiPoint>& out, double d0, double d1, SB sB, SA sA) const {
  for (int i = 0; i < kCurvePoints; ++i) {
    const double d = d0 + i * (d1 - d0) / (kCurvePoints - 1);
    out.push_back(ThirdPoint(sA(d), sB(d)));
  }
}

// Points whose two sides sum to d − c. Example with c = 100 km, Fac28 = 0.28 and d = 300 km below
// DistNew: sA runs from 84 to 116 km, so sB = 200 − sA runs from 116 to 84 km, and both stay at
// least 84 km.
std::vector<TFaiPoint> TFaiArea::IsoArc(double d, bool reversed) const {
  const double c = FC;
  double from = 0, to = 0;
  if (d < FRules.DistNew) {
    from = FRules.Fac28 * d;
    to = d - FRules.Fac28 * d - c;
  } else if (d < c / (1 - FRules.Fac25 - FRules.Fac45)) {
    from = FRules.Fac25 * d;
    to = d - FRules.Fac25 * d - c;
  } else {
    from = d - FRules.Fac45 * d - c;
    to = FRules.Fac45 * d;
  }
  std::vector<TFaiPoint> arc;
  arc.reserve(kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i) {
    const double sA = from + i * (to - from) / (kCurvePoints - 1);
    arc.push_back(ThirdPoint(sA, d - c - sA));
  }
  if (reversed) std::reverse(arc.begin(), arc.end());
  return arc;
}

// Returns nothing when A–B is shorter than kFaiMinSideM. For the small region, dMin = c/(1 −
// 2·f28) is the total at which both other sides are at their minimum (c = 100 km gives about 227
// km). dMax = c/f28 is the total at which A–B itself is the minimum, capped just below DistNew.
// The outline runs up one boundary, across the arc at dMax and back down the other boundary. The
// large region traces only the parts of its curves at or above DistNew, and IsoLow and IsoHigh
// record its range of totals.
std::vector<TFaiRegion> TFaiArea::Regions() const {
  std::vector<TFaiRegion> regions;
  const double c = FC;
  if (c < kFaiMinSideM) return regions;
  const double f28 = FRules.Fac28, f25 = FRules.Fac25, f45 = FRules.Fac45, F = FRules.DistNew;
  const auto append = [](std::vector<TFaiPoint>& to, const std::vector<TFaiPoint>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };

  // Small triangles: every side at least Fac28 of the distance.
  const double dMin = c / (1 - 2 * f28);
  const double dMax = std::min(c / f28, F - 0.0001);
  if (dMax > dMin) {
    TFaiRegion small;
    AppendCurve(small.Outline, dMin, dMax, [&](double d) { return (1 - f28) * d - c; },
                [&](double d) { return f28 * d; });
    append(small.Outline, IsoArc(dMax));
    AppendCurve(small.Outline, std::min(c / f28, F), dMin, [&](double d) { return f28 * d; },
                [&](double d) { return (1 - f28) * d - c; });
    small.IsoLow = dMin;
    small.IsoHigh = dMax;
    small.HasIso = true;
    regions.push_back(std::move(small));
  }

  // Large triangles: every side between Fac25 and Fac45 of the distance.
  const double L = c / (1 - f25 - f45);
  const double lowStart = std::max(F, c / f45);
  const double highStart = std::max(F, L);
  TFaiRegion large;
  bool low = false, high = false;
  if (L > lowStart)
    AppendCurve(large.Outline, lowStart, L, [&](double d) { return (1 - f25) * d - c; },
                [&](double d) { return f25 * d; });
  if (c / f25 > highStart)
    AppendCurve(large.Outline, highStart, c / f25, [&](double d) { return f45 * d; },
                [&](double d) { return (1 - f45) * d - c; });
  if (c / f25 >= F) append(large.Outline, IsoArc(c / f25));
  if (highStart < c / f25) {
    AppendCurve(large.Outline, c / f25, highStart, [&](double d) { return (1 - f45) * d - c; },
                [&](double d) { return f45 * d; });
    large.IsoHigh = c / f25;
    high = true;
  }
  if (lowStart < L) {
    AppendCurve(large.Outline, L, lowStart, [&](double d) { return f25 * d; },
                [&](double d) { return (1 - f25) * d - c; });
    large.IsoLow = lowStart;
    low = true;
  }
  if (low && large.IsoLow >= F) append(large.Outline, IsoArc(large.IsoLow, true));
  if (low || high) {
    if (!low) large.IsoLow = lowStart;
    if (!high) large.IsoHigh = c / f25;
    large.HasIso = true;
  }
  if (!large.Outline.empty()) regions.push_back(std::move(large));
  return regions;
}
