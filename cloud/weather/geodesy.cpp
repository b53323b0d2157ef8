#include "weather/geodesy.h"

#include <cmath>

namespace cloud {

namespace {

constexpr double kNoValue = -16384.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kOneMinusF = 0.9966471893352525;
constexpr double kStop = 5e-8;
constexpr int kMaxPasses = 100;

// A and B of the series for cos^2(alpha).
struct SeriesAB {
  double A;
  double B;
};

SeriesAB Series(double cos2Alpha) noexcept {
  const double u2 = cos2Alpha * kWgs84SecondEcc2;
  const double s = std::sqrt(1.0 + u2);
  const double k1 = (s - 1.0) / (s + 1.0);
  return {(1.0 + k1 * k1 / 4.0) / (1.0 - k1), k1 * (1.0 - 3.0 * k1 * k1 / 8.0)};
}

double DeltaSigma(double B, double sinSigma, double cosSigma, double cos2SigmaM) noexcept {
  const double c2 = cos2SigmaM * cos2SigmaM;
  return B * sinSigma *
         (cos2SigmaM + B / 4.0 * (cosSigma * (-1.0 + 2.0 * c2) -
                                  B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) * (-3.0 + 4.0 * c2)));
}

double CoefC(double cos2Alpha) noexcept {
  return kWgs84F / 16.0 * cos2Alpha * (4.0 + kWgs84F * (4.0 - 3.0 * cos2Alpha));
}

// Floor-based remainder: the result has the sign of m.
double FloorMod(double x, double m) noexcept { return x - m * std::floor(x / m); }

}  // namespace

bool GeoDistanceCourse(double lon1, double lat1, double lon2, double lat2, double& distM,
                       double& courseRad) noexcept {
  distM = kNoValue;
  courseRad = kNoValue;
  if (lon1 == kNoValue || lat1 == kNoValue || lon2 == kNoValue || lat2 == kNoValue) return false;
  // Exactly antipodal points have no single geodesic: nudge one of them.
  if (lat1 + lat2 == 0.0 && std::fabs(lon1 - lon2) == kPi) lat1 += 1e-5;
  if (std::fabs(lat1 - lat2) < 1e-8 && std::fabs(lon1 - lon2) < 1e-8) {
    distM = 0.0;
    courseRad = 0.0;
    return true;
  }
  const double U1 = std::atan(kOneMinusF * std::tan(lat1));
  const double U2 = std::atan(kOneMinusF * std::tan(lat2));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
  const double L = lon2 - lon1;

  double lambda = L;
  double sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
  bool settled = false;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double t1 = cosU2 * sinLambda;
    const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
    sinSigma = std::sqrt(t1 * t1 + t2 * t2);
    if (sinSigma == 0.0) {
      // The same point given with longitudes a full turn apart.
      distM = 0.0;
      courseRad = 0.0;
      return true;
    }
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cos2Alpha = 1.0 - sinAlpha * sinAlpha;
    cos2SigmaM = cos2Alpha > 0.0 ? cosSigma - 2.0 * sinU1 * sinU2 / cos2Alpha : 2.0 * sinU1 * sinU2;
    const double C = CoefC(cos2Alpha);
    const double next =
        L + (1.0 - C) * kWgs84F * sinAlpha *
                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
    const double change = std::fabs(next - lambda);
    lambda = next;
    if (change <= kStop) {
      settled = true;
      break;
    }
  }
  if (!settled) return false;

  double course = std::atan2(cosU2 * std::sin(lambda), cosU1 * sinU2 - sinU1 * cosU2 * std::cos(lambda));
  while (course < 0.0) course += 2.0 * kPi;
  if (course >= 2.0 * kPi) course = 0.0;  // a tiny negative angle rounds up to a full turn
  course += 0.0;                          // never -0
  const SeriesAB ab = Series(cos2Alpha);
  distM = kOneMinusF * kWgs84A * ab.A * (sigma - DeltaSigma(ab.B, sinSigma, cosSigma, cos2SigmaM));
  courseRad = course;
  return true;
}

bool GeoDestination(double lon1, double lat1, double distM, double courseRad, double& lonRad2,
                    double& latRad2) noexcept {
  lonRad2 = kNoValue;
  latRad2 = kNoValue;
  if (lon1 == kNoValue || lat1 == kNoValue || distM == kNoValue || courseRad == kNoValue) return false;
  // At a pole every direction but a meridian is undefined.
  if (std::fabs(std::cos(lat1)) < kStop && std::fabs(std::sin(courseRad)) > kStop) return false;
  lonRad2 = lon1;
  latRad2 = lat1;
  if (distM < 0.0) {
    distM = -distM;
    courseRad += kPi;
  }
  if (distM < kStop) return true;

  const double sinCourse = std::sin(courseRad), cosCourse = std::cos(courseRad);
  const double tanU1 = kOneMinusF * std::tan(lat1);
  const double U1 = std::atan(tanU1);
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double twoSigma1 = cosCourse == 0.0 ? 0.0 : 2.0 * std::atan2(tanU1, cosCourse);
  const double sinAlpha = cosU1 * sinCourse;
  const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
  const SeriesAB ab = Series(cos2Alpha);
  const double sigma0 = distM / (kWgs84B * ab.A);

  double sigma = sigma0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const double cos2SigmaM = std::cos(twoSigma1 + sigma);
    const double next = sigma0 + DeltaSigma(ab.B, std::sin(sigma), std::cos(sigma), cos2SigmaM);
    const double change = std::fabs(next - sigma);
    sigma = next;
    if (change <= kStop) break;
  }
  const double sinSigma = std::sin(sigma), cosSigma = std::cos(sigma);
  const double cos2SigmaM = std::cos(twoSigma1 + sigma);

  const double t = sinU1 * sinSigma - cosU1 * cosSigma * cosCourse;
  const double lat2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosCourse,
                                 kOneMinusF * std::sqrt(sinAlpha * sinAlpha + t * t));
  const double lambda = std::atan2(sinSigma * sinCourse, cosU1 * cosSigma - sinU1 * sinSigma * cosCourse);
  const double C = CoefC(cos2Alpha);
  const double L =
      lambda - (1.0 - C) * kWgs84F * sinAlpha *
                   (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
  latRad2 = FloorMod(lat2 + kPi / 2.0, 2.0 * kPi) - kPi / 2.0;
  lonRad2 = FloorMod(lon1 + L + kPi, 2.0 * kPi) - kPi;
  return true;
}

}  // namespace cloud
