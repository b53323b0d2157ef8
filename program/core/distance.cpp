#include "core/distance.h"

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/rounding.h"

namespace {

// Central angle under which two points count as the same (10 m on the sphere).
constexpr double SameSphereRad = 1.5696677356929334e-6;
// Convergence and sameness tolerance of the iterations.
constexpr double Eps = 5e-11;
constexpr double Pi = std::numbers::pi;

bool NearlyEqual(double a, double b) noexcept { return std::fabs(a - b) < Eps; }

bool AllFinite(std::initializer_list<double> values) noexcept {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Initial course from A towards B on the sphere, delta being their central angle.
double SphereCourse(double laA, double loA, double laB, double loB, double delta) noexcept {
  const double cosLaA = std::cos(laA);
  if (cosLaA < 1e-8) return laA > 0 ? Pi : 0;
  const double c = (std::sin(laB) - std::sin(laA) * std::cos(delta)) / (cosLaA * std::sin(delta));
  double course = c > 1 ? 0 : c < -1 ? Pi : SafeArcCos(c);
  // B to the west.
  if (std::sin(loA - loB) > 0) course = TwoPi - course;
  return course >= TwoPi ? 0 : course;
}

bool SphereInverse(double la1, double lo1, double la2, double lo2, double& distM, double& course,
                   double* finalCourse) noexcept {
  distM = course = 0;
  if (finalCourse) *finalCourse = 0;
  double cosDelta = std::cos(lo2 - lo1) * std::cos(la1) * std::cos(la2) + std::sin(la1) * std::sin(la2);
  if (std::isnan(cosDelta)) return false;
  // Rounding can push identical points just past 1.
  cosDelta = std::clamp(cosDelta, -1.0, 1.0);
  const double delta = std::acos(cosDelta);
  if (delta < SameSphereRad) return true;
  distM = delta * EarthRadiusM;
  course = SphereCourse(la1, lo1, la2, lo2, delta);
  if (finalCourse) {
    if (std::cos(la2) < 1e-8) {
      *finalCourse = la2 > 0 ? 0 : Pi;
    } else {
      double f = SphereCourse(la2, lo2, la1, lo1, delta) + Pi;
      if (f >= TwoPi) f -= TwoPi;
      *finalCourse = f;
    }
  }
  return true;
}

// Vincenty's inverse formula (NGS routine INVERSE).
bool EllipsoidInverse(double la1, double lo1, double la2, double lo2, double& distM, double& course,
                      double* finalCourse) noexcept {
  distM = course = 0;
  if (finalCourse) *finalCourse = 0;
  if (!AllFinite({la1, lo1, la2, lo2})) return false;
  bool ok = true;
  // Exactly antipodal on mirrored latitudes: the iteration has no direction.
  if (la1 + la2 == 0 && std::fabs(lo1 - lo2) == Pi) {
    la1 += 1e-5;
    ok = false;
  }
  if (NearlyEqual(la1, la2) && (NearlyEqual(lo1, lo2) || NearlyEqual(std::fabs(lo1 - lo2), TwoPi))) return false;

  constexpr double f = Wgs84F;
  constexpr double r = 1 - f;
  double tu1 = r * std::tan(la1);
  double tu2 = r * std::tan(la2);
  const double cu1 = 1 / std::sqrt(tu1 * tu1 + 1);
  const double su1 = tu1 * cu1;
  const double cu2 = 1 / std::sqrt(tu2 * tu2 + 1);
  const double s = cu1 * cu2;
  const double baz = s * tu2;
  const double faz = baz * tu1;
  double x = lo2 - lo1;
  double sx, cx, sy, cy, y, sa, c2a, cz, e, c, d;
  int iterations = 0;
  bool converged = false;
  do {
    sx = std::sin(x);
    cx = std::cos(x);
    tu1 = cu2 * sx;
    tu2 = baz - su1 * cu2 * cx;
    sy = std::sqrt(tu1 * tu1 + tu2 * tu2);
    if (NearlyEqual(sy, 0)) return false;
    cy = s * cx + faz;
    y = std::atan2(sy, cy);
    sa = s * sx / sy;
    c2a = 1 - sa * sa;
    cz = 2 * faz;
    if (c2a > 0) cz = cy - cz / c2a;
    e = 2 * cz * cz - 1;
    c = f * c2a * (4 + f * (4 - 3 * c2a)) / 16;
    d = x;
    x = lo2 - lo1 + (1 - c) * f * sa * (y + c * sy * (cz + c * cy * e));
    ++iterations;
    converged = std::fabs(d - x) < Eps;
  } while (!converged && iterations < 100);

  course = std::atan2(tu1, tu2);
  if (course < 0) course += TwoPi;
  if (finalCourse) {
    double fc = std::atan2(cu1 * sx, baz * cx - su1 * cu2);
    if (fc < 0) fc += TwoPi;
    *finalCourse = fc;
  }
  x = std::sqrt(c2a * (1 / (r * r) - 1) + 1) + 1;
  x = (x - 2) / x;
  c = (x * x / 4 + 1) / (1 - x);
  d = (0.375 * x * x - 1) * x;
  distM = (y + d * sy * (cz + d / 4 * ((4 * sy * sy - 3) * (1 - 2 * e) * cz * d / 6 - cy * e))) * c * Wgs84A * r;
  if (!std::isfinite(distM) || !std::isfinite(course)) {
    distM = course = 0;
    return false;
  }
  return ok && converged;
}

// Points under a kilometre apart, away from the poles: Gauss's mid-latitude
// formulas on the ellipsoid, with the initial course taken back from the mean
// course by half the meridians' convergence. The error grows with the square
// of the distance: below 1e-8 of it here. False when the points are not near.
bool NearEllipsoidInverse(double la1, double lo1, double la2, double lo2, double& distM, double& course) noexcept {
  constexpr double NearRad = 1.6e-4;  // about 1 km of latitude
  const double dla = la2 - la1;
  const double dlo = lo2 - lo1;
  if (!(std::fabs(dla) < NearRad && std::fabs(dlo) < NearRad && std::fabs(la1) < 1.4)) return false;
  distM = course = 0;
  // As the iteration: points this close are one point.
  if (NearlyEqual(la1, la2) && NearlyEqual(lo1, lo2)) return true;
  constexpr double e2 = Wgs84F * (2 - Wgs84F);
  const double lam = (la1 + la2) / 2;
  const double sinM = std::sin(lam), cosM = std::cos(lam);
  const double w2 = 1 - e2 * sinM * sinM;
  const double w = std::sqrt(w2);
  const double n = Wgs84A / w;                 // prime vertical radius
  const double m = Wgs84A * (1 - e2) / (w2 * w);  // meridian radius
  const double x = n * cosM * dlo;
  const double y = m * dla;
  distM = std::sqrt(x * x + y * y);
  course = std::atan2(x, y) - dlo * sinM / 2;
  if (course < 0) course += TwoPi;
  if (course >= TwoPi) course -= TwoPi;
  return true;
}

bool Inverse(double la1, double lo1, double la2, double lo2, double& distM, double& course, double* finalCourse,
             int formula) noexcept {
  switch (formula) {
    case dfSphere: return SphereInverse(la1, lo1, la2, lo2, distM, course, finalCourse);
    case dfWgs84: return EllipsoidInverse(la1, lo1, la2, lo2, distM, course, finalCourse);
    default:
      distM = course = 0;
      if (finalCourse) *finalCourse = 0;
      return true;
  }
}

void SphereDirect(double la1, double lo1, double distM, double course, double& la2, double& lo2) noexcept {
  const double delta = distM / EarthRadiusM;
  const double sinDelta = std::sin(delta), cosDelta = std::cos(delta);
  const double sinLa1 = std::sin(la1), cosLa1 = std::cos(la1);
  la2 = std::asin(std::clamp(sinLa1 * cosDelta + cosLa1 * sinDelta * std::cos(course), -1.0, 1.0));
  if (std::cos(la2) != 0) {
    // atan2 keeps longitude differences beyond a quarter circle right.
    const double dlo = std::atan2(std::sin(course) * sinDelta * cosLa1, cosDelta - sinLa1 * std::sin(la2));
    lo2 = Pi - FloatMod(TwoPi, Pi - lo1 - dlo);
  } else {
    lo2 = lo1;
  }
}

// Vincenty's direct formula (NGS routine FORWARD).
bool EllipsoidDirect(double la1, double lo1, double distM, double course, double& la2, double& lo2) noexcept {
  constexpr double f = Wgs84F;
  constexpr double r = 1 - f;
  constexpr double ep2 = 1 / (r * r) - 1;  // second eccentricity squared
  double tu = r * std::tan(la1);
  const double sf = std::sin(course);
  const double cf = std::cos(course);
  double baz = cf != 0 ? 2 * std::atan2(tu, cf) : 0;
  const double cu = 1 / std::sqrt(tu * tu + 1);
  const double su = tu * cu;
  const double sa = cu * sf;
  const double c2a = 1 - sa * sa;
  double x = std::sqrt(c2a * ep2 + 1) + 1;
  x = (x - 2) / x;
  double c = (x * x / 4 + 1) / (1 - x);
  const double d = (0.375 * x * x - 1) * x;
  tu = distM / (c * Wgs84B);
  double y = tu;
  double sy = 0, cy = 1, cz = 0, e = 0;
  for (int pass = 0; pass < 201; ++pass) {
    sy = std::sin(y);
    cy = std::cos(y);
    cz = std::cos(baz + y);
    e = 2 * cz * cz - 1;
    const double previous = y;
    y = (((4 * sy * sy - 3) * (2 * e - 1) * cz * d / 6 + e * cy) * d / 4 - cz) * sy * d + tu;
    if (std::isnan(y)) return false;
    if (std::fabs(y - previous) < Eps) break;
  }
  baz = cu * cy * cf - su * sy;
  la2 = std::atan2(su * cy + cu * sy * cf, r * std::sqrt(sa * sa + baz * baz));
  x = std::atan2(sy * sf, cu * cy - su * sy * cf);
  c = f * c2a * (4 + f * (4 - 3 * c2a)) / 16;
  lo2 = lo1 + x - (1 - c) * f * sa * (y + c * sy * (cz + c * cy * e));
  la2 = WrapAngleHalfPi(la2);
  lo2 = WrapAnglePi(lo2);
  return true;
}

}  // namespace

double TFastDistance::LawOfCosines(double la1, double la2, double dlo) noexcept {
  // Colatitudes c = pi/2 - la: cos c = sin la, sin c = cos la.
  const double c1 = Pi / 2 - la1, c2 = Pi / 2 - la2;
  const double v = std::cos(c1) * std::cos(c2) + std::sin(c1) * std::sin(c2) * std::cos(dlo);
  return std::acos(std::clamp(v, -1.0, 1.0));
}

bool GetDistanceBearingEx(double la1, double lo1, double la2, double lo2, double& distM, double& courseRad,
                          int formula) noexcept {
  return Inverse(la1, lo1, la2, lo2, distM, courseRad, nullptr, formula);
}

void GetDistanceBearing(double la1, double lo1, double la2, double lo2, float& distM, float& courseRad,
                        int formula) noexcept {
  double d = 0, c = 0;
  // Consecutive fixes lie metres apart: there the mid-latitude formula agrees
  // with the full iteration far below a float's resolution, at a third of its cost.
  if (formula != dfWgs84 || !NearEllipsoidInverse(la1, lo1, la2, lo2, d, c))
    Inverse(la1, lo1, la2, lo2, d, c, nullptr, formula);
  distM = static_cast<float>(d);
  courseRad = static_cast<float>(c);
}

bool GetDistanceCourses(double la1, double lo1, double la2, double lo2, double& distM, double& initialCourseRad,
                        double& finalCourseRad, int formula) noexcept {
  return Inverse(la1, lo1, la2, lo2, distM, initialCourseRad, &finalCourseRad, formula);
}

bool GetSphereDistanceBearingEx(double la1, double lo1, double la2, double lo2, double& distM,
                                double& courseRad) noexcept {
  return SphereInverse(la1, lo1, la2, lo2, distM, courseRad, nullptr);
}

void GetSphereDistanceBearing(double la1, double lo1, double la2, double lo2, float& distM, float& courseRad) noexcept {
  double d = 0, c = 0;
  SphereInverse(la1, lo1, la2, lo2, d, c, nullptr);
  distM = static_cast<float>(d);
  courseRad = static_cast<float>(c);
}

double SphereDistance(double la1, double lo1, double la2, double lo2) noexcept {
  const double cosDelta = std::cos(lo2 - lo1) * std::cos(la1) * std::cos(la2) + std::sin(la1) * std::sin(la2);
  const double delta = std::acos(std::clamp(cosDelta, -1.0, 1.0));
  return delta < SameSphereRad ? 0 : delta * EarthRadiusM;
}

bool DestinationPoint(double la1, double lo1, double distM, double courseRad, double& la2, double& lo2,
                      int formula) noexcept {
  la2 = la1;
  lo2 = lo1;
  // From a pole only north or south are defined courses.
  bool ok = !(std::fabs(std::cos(la1)) < Eps && std::fabs(std::sin(courseRad)) >= Eps);
  if (distM == 0) return ok;
  if (!AllFinite({la1, lo1, distM, courseRad})) return false;
  switch (formula) {
    case dfSphere:
      SphereDirect(la1, lo1, distM, courseRad, la2, lo2);
      break;
    case dfWgs84:
      if (!EllipsoidDirect(la1, lo1, distM, courseRad, la2, lo2)) return false;
      break;
    default:
      break;
  }
  return ok;
}

bool DestinationPointSingle(float la1, float lo1, double distM, double courseRad, TLoLaPoint& dest,
                            int formula) noexcept {
  double la2 = 0, lo2 = 0;
  const bool ok = DestinationPoint(la1, lo1, distM, courseRad, la2, lo2, formula);
  dest.la = static_cast<float>(la2);
  dest.lo = static_cast<float>(lo2);
  return ok;
}
