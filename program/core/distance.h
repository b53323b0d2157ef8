// Distance and course between two points, the point reached along a course,
// and a cheap angular distance for inner loops. Points are latitude and
// longitude in radians (north and east positive); courses are radians
// clockwise from north in [0, 2pi); distances are metres.
#pragma once

#include <cmath>
#include <numbers>

#include "core/geo_rect.h"
#include "core/unit_settings.h"

// Sphere radius: one degree of arc is 111191 m.
inline constexpr double EarthRadiusM = 6370775.0198391363;

// WGS84.
inline constexpr double Wgs84A = 6378137.0;
inline constexpr double Wgs84F = 1 / 298.257223563;
inline constexpr double Wgs84B = Wgs84A * (1 - Wgs84F);

// Earth models of TUnitSettings::DistCalcFormula.
enum TDistFormula : int { dfSphere = 0, dfWgs84 = 1 };

// Up to this central angle (50 km) the flat approximation is used.
inline constexpr double FlatDistanceLimitRad = 0.007848338678464666;

// The flat approximation around a reference latitude: the caller makes one
// per batch of nearby points and passes it on, so no state is shared between
// threads or calls.
class TFastDistance {
 public:
  TFastDistance() noexcept = default;
  // Reference latitude (la1 + la2) / 2.
  explicit TFastDistance(double la1, double la2) noexcept
      : FCosLat(std::cos((la1 + la2) / 2)), FCosLat2(FCosLat * FCosLat) {}

  double CosLat() const noexcept { return FCosLat; }
  double CosLat2() const noexcept { return FCosLat2; }

  // Central angle in radians: flat below FlatDistanceLimitRad, else the
  // spherical law of cosines. Multiply by EarthRadiusM for metres.
  double Angle(double la1, double lo1, double la2, double lo2) const noexcept {
    const double dla = la1 - la2;
    const double dlo = lo1 - lo2;
    const double d = std::sqrt(dla * dla + dlo * dlo * FCosLat2);
    if (d <= FlatDistanceLimitRad) return d;
    return LawOfCosines(la1, la2, dlo);
  }

  static double LawOfCosines(double la1, double la2, double dlo) noexcept;

 private:
  double FCosLat = 0;
  double FCosLat2 = 0;
};

// The user's earth model.
inline int DistFormula() noexcept { return UnitSettings().DistCalcFormula; }

// Distance and initial course by the earth model. False when the ellipsoid
// iteration did not converge (nearly antipodal points; the outputs hold the
// last values), for identical points on the ellipsoid (zero outputs), or for
// invalid input. An unknown model gives true with zero outputs.
bool GetDistanceBearingEx(double la1, double lo1, double la2, double lo2, double& distM, double& courseRad,
                          int formula = DistFormula()) noexcept;
void GetDistanceBearing(double la1, double lo1, double la2, double lo2, float& distM, float& courseRad,
                        int formula = DistFormula()) noexcept;
// Also the course of travel at the second point.
bool GetDistanceCourses(double la1, double lo1, double la2, double lo2, double& distM, double& initialCourseRad,
                        double& finalCourseRad, int formula = DistFormula()) noexcept;

// Always the sphere. Points closer than 10 m give distance and course 0.
bool GetSphereDistanceBearingEx(double la1, double lo1, double la2, double lo2, double& distM,
                                double& courseRad) noexcept;
void GetSphereDistanceBearing(double la1, double lo1, double la2, double lo2, float& distM, float& courseRad) noexcept;
double SphereDistance(double la1, double lo1, double la2, double lo2) noexcept;

// The point reached from (la1, lo1) after distM along courseRad. False for
// non-finite input, or a start at a pole with a course other than north or
// south (the result is still computed).
bool DestinationPoint(double la1, double lo1, double distM, double courseRad, double& la2, double& lo2,
                      int formula = DistFormula()) noexcept;
bool DestinationPointSingle(float la1, float lo1, double distM, double courseRad, TLoLaPoint& dest,
                            int formula = DistFormula()) noexcept;
