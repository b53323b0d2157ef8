// Zone tests and geometric queries of a task: they read only the point they
// are given, its zone, the task options and the context.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/units.h"
#include "planning/task.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPiRad = 2 * Pi;

// a - b wrapped into -pi..pi, whatever the range of the two angles.
inline double WrapDiff(double a, double b) noexcept {
  double d = a - b;
  if (d > Pi || d < -Pi) {
    if (std::fabs(d) > 8 * Pi) d = std::remainder(d, TwoPiRad);
    while (d > Pi) d -= TwoPiRad;
    while (d < -Pi) d += TwoPiRad;
  }
  return d;
}

// A negative distance goes the opposite way.
void Destination(double lat, double lon, double distM, double course, int formula, double& la2, double& lo2) noexcept {
  if (distM < 0) {
    distM = -distM;
    course += Pi;
  }
  la2 = lat;
  lo2 = lon;
  DestinationPoint(lat, lon, distM, course, la2, lo2, formula);
}

constexpr float NoEdge = 2147483648.0f;

// The smallest meridian radius of either earth model (the WGS84 one at the
// equator, a(1 - e^2)), and the smallest equator radius (the sphere's).
constexpr double MinMeridianRadiusM = Wgs84A * (1 - Wgs84F) * (1 - Wgs84F);
constexpr double MinEquatorRadiusM = EarthRadiusM;

// True when the position lies surely farther than reachM from the point on
// the sphere and on the ellipsoid. Were it nearer, the whole line between
// them would stay within reachM / MinMeridianRadiusM of the point's latitude,
// and no path in that band is shorter than the bound below.
bool SurelyBeyond(double la0, double lo0, double la, double lo, double reachM) noexcept {
  const double band = std::fabs(la0) + reachM / MinMeridianRadiusM;
  if (!(band < Pi / 2)) return false;
  double dLon = std::fabs(lo - lo0);
  if (dLon > Pi) dLon = std::fabs(std::remainder(dLon, TwoPiRad));
  const double y = (la - la0) * MinMeridianRadiusM;
  const double x = dLon * MinEquatorRadiusM * std::cos(band);
  return x * x + y * y > reachM * reachM;
}

}  // namespace

float TTask::InZone(const TTaskPoint& point, double lat, double lon, const TTaskContext& ctx) const noexcept {
  const TObsZone& z = point.Zone;
  // Most fixes of a flight are far from any given zone: a cheap bound decides
  // them and the earth model's distance is computed only near the zone.
  const double reach = std::max({z.r1, z.r2, 10}) * (1 + 1e-6) + 1;
  if ((ctx.DistFormula == dfSphere || ctx.DistFormula == dfWgs84) &&
      SurelyBeyond(point.Lat, point.Lon, lat, lon, reach)) {
    const TFastDistance fast(point.Lat, lat);
    return static_cast<float>(-fast.Angle(point.Lat, point.Lon, lat, lon) * EarthRadiusM);
  }
  float d = 0, c = 0;
  GetDistanceBearing(point.Lat, point.Lon, lat, lon, d, c, ctx.DistFormula);
  double dir = c + Pi;  // from the position towards the point
  if (d < 10) {
    // On the point: counts as lying on the axis.
    dir = z.a12;
    d = 0.001f;
  }
  const double alpha = std::fabs(WrapDiff(z.a12, dir));
  const bool inside = (alpha < z.a1 && d < z.r1 && d >= z.r2) || (alpha < z.a2 && d < z.r2);
  return inside ? d : -d;
}

float TTask::InZoneMaxAlt(const TFix& fix, const TTaskPoint& point, float& excess,
                          const TTaskContext& ctx) const noexcept {
  const float r = InZone(point, fix.la, fix.lo, ctx);
  const float maxAlt = point.Zone.MaxAlt;
  if (r >= 0 && maxAlt > 0 && fix.aa > maxAlt) {
    excess = fix.aa - maxAlt;
    return -r;
  }
  return r;
}

float TTask::LineCrossing(const TFix& a, const TFix& b, float& excess, const TTaskPoint& point,
                          const TTaskContext& ctx) const noexcept {
  const TObsZone& z = point.Zone;
  struct TSide {
    double alpha, x, y;
  };
  const auto side = [&](const TFix& f) {
    float d = 0, c = 0;
    GetDistanceBearing(f.la, f.lo, point.Lat, point.Lon, d, c, ctx.DistFormula);
    double dd = d, cc = c;
    if (dd < 10) {
      cc = z.a12;
      dd = 0.001;
    }
    const double alpha = WrapDiff(z.a12, cc);
    return TSide{alpha, std::cos(alpha) * dd, std::sin(alpha) * dd};
  };
  const TSide sa = side(a), sb = side(b);
  // a on the zone's side of the line, b on the side of a12.
  if (!(std::fabs(sa.alpha) < Pi / 2 && std::fabs(sb.alpha) >= Pi / 2)) return -1;
  const double t = sa.x / (sa.x - sb.x);
  const double y = sa.y + (sb.y - sa.y) * t;
  if (std::fabs(y) > z.r1) return static_cast<float>(-t);
  if (z.MaxAlt != 0) {
    const double h = a.aa + t * (static_cast<double>(b.aa) - a.aa);
    if (h > z.MaxAlt) {
      excess = static_cast<float>(h - z.MaxAlt);
      return static_cast<float>(-t);
    }
  }
  return static_cast<float>(t);
}

float TTask::DistanceToZone(const TTaskPoint& point, bool zone, TLoLaPoint* nearest, double lat, double lon,
                            const TTaskContext& ctx) const noexcept {
  return ZoneDistance(point, zone, nearest, nullptr, lat, lon, ctx);
}

float TTask::ZoneDistance(const TTaskPoint& point, bool zone, TLoLaPoint* nearest, bool* found, double lat,
                          double lon, const TTaskContext& ctx) const noexcept {
  if (found) *found = false;
  float df = 0, cf = 0;
  GetDistanceBearing(lat, lon, point.Lat, point.Lon, df, cf, ctx.DistFormula);
  const double d = df, c = cf;
  if (Setting.WpDis && !zone) return df;
  const TObsZone& z = point.Zone;
  const double o = c + Pi;  // from the point towards the position
  const auto put = [&](double dist, double course) {
    if (found) *found = true;
    if (!nearest) return;
    double la2 = 0, lo2 = 0;
    Destination(point.Lat, point.Lon, dist, course, ctx.DistFormula, la2, lo2);
    nearest->la = static_cast<float>(la2);
    nearest->lo = static_cast<float>(lo2);
  };

  if (z.LineOnly) {
    const double phi = std::fabs(WrapDiff(z.a12, c));
    const double psi = std::fabs(WrapDiff(Pi / 2, phi));
    const double across = std::fabs(std::sin(psi) * d);
    const double along = std::fabs(std::cos(psi) * d);
    const double s = static_cast<double>((std::sin(c - z.a12) > 0) - (std::sin(c - z.a12) < 0));
    const double bearing = z.a12 + Pi + s * Pi / 2;
    if (z.r1 >= along) {
      put(along, bearing);
      return static_cast<float>(across);
    }
    put(z.r1, bearing);
    return static_cast<float>(std::sqrt(std::max(0.0, d * d + (z.r1 - 2 * along) * z.r1)));
  }

  const double alpha = std::fabs(WrapDiff(z.a12, c));
  double best = NoEdge;
  int edge = 0;
  double foot = 0;
  if (alpha < z.a1) {
    best = std::fabs(z.r1 - d);
    edge = 1;
    if (z.r2 > 0 && z.a2 == 0 && std::fabs(z.r2 - d) < best) {
      best = std::fabs(z.r2 - d);
      edge = 2;
    }
  }
  if (z.a2 > 0 && alpha > z.a1) {
    double second = NoEdge;
    int edge2 = 0;
    if (alpha < z.a2) {
      second = std::fabs(z.r2 - d);
      edge2 = 6;
    }
    const double beta = std::fabs(WrapDiff(z.a2, alpha));
    const double sideDist = std::sin(beta) * d;
    const double f = std::cos(beta) * d;
    double cand = 0;
    int candEdge = 0;
    if (z.r2 >= f) {
      cand = sideDist;
      candEdge = 8;
    } else {
      cand = std::sqrt(std::max(0.0, d * d + (z.r2 - 2 * f) * z.r2));
      candEdge = 7;
    }
    if (cand < second) {
      second = cand;
      edge2 = candEdge;
      foot = std::max(f, 0.0);
    }
    if (second < best) {
      best = second;
      edge = edge2;
    }
  }
  if (edge != 0) {
    const double s = static_cast<double>((std::sin(o - Pi - z.a12) > 0) - (std::sin(o - Pi - z.a12) < 0));
    const double edgeBearing = z.a12 + s * z.a2 + Pi;
    switch (edge) {
      case 1: put(z.r1, o); break;
      case 2:
      case 6: put(z.r2, o); break;
      case 7: put(z.r2, edgeBearing); break;
      case 8: put(foot, edgeBearing); break;
      default: break;
    }
  }
  return static_cast<float>(best);
}

bool TTask::ZoneOutlineCrossings(const TTaskPoint& point, std::span<double> fractions, int& count, double lat1,
                                 double lon1, double lat2, double lon2, const TTaskContext& ctx) const noexcept {
  count = 0;
  if (lat1 == NoValue || lon1 == NoValue || lat2 == NoValue || lon2 == NoValue) return false;
  // A local outline: the zone's own cache belongs to the drawing code.
  TObsZone::TOutline outline;
  const int n = point.Zone.ComputeOutline(point.Lon, point.Lat, ctx.DistFormula, outline);
  if (n == 0) return false;
  count = SegmentPolygonCrossings(std::span<const TLoLaPoint>(outline.data(), static_cast<size_t>(n)), fractions,
                                  lon1, lat1, lon2, lat2);
  return true;
}

int TTask::NearestPoint(double limitM, double lat, double lon, const TTaskContext& ctx) const noexcept {
  int result = -1;
  for (int i = Count() - 1; i >= 0; --i) {
    const TTaskPoint& p = *GetTaskPoint(i);
    float d = 0, c = 0;
    GetDistanceBearing(p.Lat, p.Lon, lat, lon, d, c, ctx.DistFormula);
    if (d < limitM) {
      limitM = d;
      result = i;
    }
  }
  return result;
}

int TTask::NearestLeg(double limitM, double lat, double lon, const TTaskContext& ctx) const noexcept {
  int result = -1;
  for (int i = 1; i < Count(); ++i) {
    const TTaskPoint& p = *GetTaskPoint(i);
    float la = 0, lo = 0;
    p.GetLegPos(lkAt, ctx, la, lo);
    float d = 0, c = 0;
    GetDistanceBearing(lat, lon, la, lo, d, c, ctx.DistFormula);
    const double delta = c - p.CrsIn;
    const double across = std::fabs(std::sin(delta) * d);
    const double along = std::cos(delta) * d;
    if (along > 0 && along < p.LegDis && across < limitM) {
      limitM = across;
      result = i;
    }
  }
  return result;
}
