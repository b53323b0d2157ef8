#include "core/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

// Difference of two angles, wrapped into [-pi, pi].
double AngleError(double a, double b) { return std::remainder(a - b, 2 * Pi); }

// Reference values computed once with GeographicLib (GeodSolve) on WGS84.
struct TInverseCase {
  double lat1, lon1, lat2, lon2;  // degrees
  double s12;                     // metres
  double azi1, azi2;              // degrees, azi2 the course of travel at the second point
};

const TInverseCase InverseCases[] = {
    {0, 0, 0, 1, 111319.490793, 90, 90},
    {46.25, 15.25, 46.5, 16, 64046.385557, 64.01378943361, 64.55669759721},
    {51.5, -0.12, 40.7, -74, 5586501.473062, -71.63699330397, -128.75839786727},
    {-33.9, 151.2, 51.5, -0.1, 16990083.880122, -40.78628042421, -119.53006011877},
    {89, 0, -89, 90, 19845981.636939, 134.99190269405, 134.99190269405},
    {10, 20, 10.0001, 20.0001, 15.573973, 44.74806559243, 44.74808295734},
    {45, 0, 45, 0.00001, 0.788468, 89.99999646447, 90.00000353553},
    {-45, -170, 45, 170, 10163379.38029, -14.06088082553, -14.06088082553},
    {0, 0, 0, 170, 18924313.434857, 90, 90},
    {60, 10, 61, -150, 6474757.814164, -11.2717481388, -168.37081820477},
    {80, 0, 80, 179, 2233565.790083, 0.50771184281, 179.49228815719},
    {-80, -50, -70, 100, 3246542.08556, 159.39846084665, 10.29403032979},
    {35, 139, -34, -58, 18463180.69568, 90.54016526535, 98.85316884505},
    {0.5, 0, -0.5, 170, 18924353.086765, 90.04109227716, 90.04109227716},
    {30, -100, 31, -99, 146647.199419, 40.63789479417, 41.14546216062},
    {47, 8, 47, 8.5, 38027.934608, 89.81716103321, 90.18283896679},
    {-10, -10, 10, 10, 3130218.198436, 45.62903685894, 45.62903685894},
    {70, 20, -70, -20, 15818211.123549, -158.78852568518, -158.78852568518},
    {12.3456, -45.6789, -23.4567, 67.8912, 12942859.210406, 110.18760454675, 92.45692675446},
    {64, -22, 21, -157, 9814705.721942, -41.27984805422, -161.9110460691},
};

struct TDirectCase {
  double lat1, lon1, azi1;  // degrees
  double s12;               // metres
  double lat2, lon2;        // degrees
};

const TDirectCase DirectCases[] = {
    {0, 0, 90, 111000, 0, 0.99712996537},
    {46.25, 15.25, 45, 50000, 46.56713387643, 15.7111484719},
    {51.5, -0.12, -72, 5570000, 40.57522038174, -73.61841302607},
    {-33.9, 151.2, -40, 17000000, 51.76535639886, -0.5120158664},
    {89, 0, 135, 2000000, 71.36734205777, 42.89717124768},
    {10, 20, 10, 15, 10.00013355406, 20.00002375719},
    {45, 0, 0, 1, 45.00000899833, 0},
    {-45, -170, 20, 9000000, 33.32262704449, -146.24012040305},
    {0, 0, 90, 18000000, 0, 161.69675114151},
    {60, 10, -10, 7000000, 56.55849038189, -153.7296797301},
    {80, 0, 1, 3000000, 73.13267854368, 178.44237242833},
    {-80, -50, -160, 1000, -80.00841519794, -50.01765052592},
    {35, 139, 110, 12000000, -26.47212640167, -126.85872376417},
    {0.5, 0, -94, 19000000, -1.10408724155, -170.69969194459},
    {30, -100, 45, 150000, 30.95207352928, -98.88999838143},
    {47, 8, -90, 38000, 46.99891003637, 7.50037491231},
    {-10, -10, 44.5, 3100000, 10.18453212876, 9.42498514893},
    {70, 20, -179, 15500000, -69.65416964567, 18.14148673588},
    {12.3456, -45.6789, 123.456, 7654321, -25.30965812837, 13.55643426433},
    {64, -22, -60, 19500000, -61.51497334688, 166.36834510433},
};

}  // namespace

TEST(DistanceSphere, OneDegreeOfArcAlongTheEquator) {
  double d = 0, c = 0;
  EXPECT_TRUE(GetSphereDistanceBearingEx(0, 0, 0, 1 * Deg, d, c));
  EXPECT_NEAR(d, 111191, 1e-3);
  EXPECT_NEAR(c, Pi / 2, 1e-12);
  EXPECT_TRUE(GetDistanceBearingEx(0, 0, 0, 1 * Deg, d, c, dfSphere));
  EXPECT_NEAR(d, 111191, 1e-3);
  EXPECT_NEAR(SphereDistance(0, 0, 0, 1 * Deg), 111191, 1e-3);
  float df = 0, cf = 0;
  GetSphereDistanceBearing(0, 0, 0, 1 * Deg, df, cf);
  EXPECT_NEAR(df, 111191, 0.01);
  EXPECT_NEAR(cf, Pi / 2, 1e-6);
}

TEST(DistanceSphere, SamePointsPolesAndCourses) {
  double d = -1, c = -1;
  for (double la : {0.0, 0.3, 0.8072147790473775, -1.2, 1.5}) {
    EXPECT_TRUE(GetSphereDistanceBearingEx(la, 0.26, la, 0.26, d, c)) << la;
    EXPECT_EQ(d, 0);
    EXPECT_EQ(c, 0);
  }
  // 5 m apart counts as the same point.
  EXPECT_TRUE(GetSphereDistanceBearingEx(0.8, 0.2, 0.8 + 5 / EarthRadiusM, 0.2, d, c));
  EXPECT_EQ(d, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(SphereDistance(0.8, 0.2, 0.8 + 5 / EarthRadiusM, 0.2), 0);
  // From a pole every way leads south (north).
  EXPECT_TRUE(GetSphereDistanceBearingEx(Pi / 2, 0, 0.5, 1, d, c));
  EXPECT_EQ(c, Pi);
  EXPECT_TRUE(GetSphereDistanceBearingEx(-Pi / 2, 0, 0.5, 1, d, c));
  EXPECT_EQ(c, 0);
  // West of the start the course is beyond pi.
  EXPECT_TRUE(GetSphereDistanceBearingEx(0, 0, 0, -1 * Deg, d, c));
  EXPECT_NEAR(c, 1.5 * Pi, 1e-12);
}

TEST(DistanceSphere, FinalCourseIsTheReverseCourseTurnedAround) {
  const double pts[][4] = {{0.8, 0.2, 0.1, 1.9}, {-0.5, -2.0, 0.9, 2.5}, {0.1, 0.1, -0.1, -0.3}};
  for (const auto& p : pts) {
    double d = 0, c1 = 0, c2 = 0, back = 0, dBack = 0;
    ASSERT_TRUE(GetDistanceCourses(p[0], p[1], p[2], p[3], d, c1, c2, dfSphere));
    ASSERT_TRUE(GetSphereDistanceBearingEx(p[2], p[3], p[0], p[1], dBack, back));
    EXPECT_NEAR(d, dBack, 1e-6);
    EXPECT_NEAR(AngleError(c2, back + Pi), 0, 1e-9);
  }
  double d = 0, c1 = 0, c2 = 0;
  ASSERT_TRUE(GetDistanceCourses(0, 0, Pi / 2, 0, d, c1, c2, dfSphere));
  EXPECT_EQ(c2, 0);  // arriving at the north pole
}

TEST(DistanceEllipsoid, InverseMatchesGeographicLib) {
  for (const TInverseCase& c : InverseCases) {
    double d = 0, az1 = 0, az2 = 0;
    EXPECT_TRUE(GetDistanceCourses(c.lat1 * Deg, c.lon1 * Deg, c.lat2 * Deg, c.lon2 * Deg, d, az1, az2, dfWgs84))
        << c.lat1 << " " << c.lon1;
    EXPECT_NEAR(d, c.s12, 1e-3) << c.lat1 << " " << c.lon1 << " " << c.lat2 << " " << c.lon2;
    EXPECT_GE(az1, 0);
    EXPECT_LT(az1, 2 * Pi);
    // Course errors seen from the far end stay within a millimetre.
    EXPECT_LT(std::fabs(AngleError(az1, c.azi1 * Deg)) * c.s12, 1e-3) << c.lat1 << " " << c.lon1;
    EXPECT_LT(std::fabs(AngleError(az2, c.azi2 * Deg)) * c.s12, 1e-3) << c.lat1 << " " << c.lon1;
    double d2 = 0, az = 0;
    EXPECT_TRUE(GetDistanceBearingEx(c.lat1 * Deg, c.lon1 * Deg, c.lat2 * Deg, c.lon2 * Deg, d2, az, dfWgs84));
    EXPECT_EQ(d2, d);
    EXPECT_EQ(az, az1);
  }
}

TEST(DistanceEllipsoid, DirectMatchesGeographicLib) {
  for (const TDirectCase& c : DirectCases) {
    double la2 = 0, lo2 = 0;
    EXPECT_TRUE(DestinationPoint(c.lat1 * Deg, c.lon1 * Deg, c.s12, c.azi1 * Deg, la2, lo2, dfWgs84));
    const double northErrM = (la2 - c.lat2 * Deg) * Wgs84A;
    const double eastErrM = AngleError(lo2, c.lon2 * Deg) * Wgs84A * std::cos(c.lat2 * Deg);
    EXPECT_LT(std::hypot(northErrM, eastErrM), 1e-3) << c.lat1 << " " << c.lon1 << " " << c.azi1;
    EXPECT_GE(lo2, -Pi);
    EXPECT_LT(lo2, Pi);
  }
}

TEST(DistanceEllipsoid, SamePointsAndNearAntipodes) {
  double d = -1, c = -1;
  EXPECT_FALSE(GetDistanceBearingEx(0.8, 0.2, 0.8, 0.2, d, c, dfWgs84));
  EXPECT_EQ(d, 0);
  EXPECT_EQ(c, 0);
  EXPECT_FALSE(GetDistanceBearingEx(0.8, -Pi, 0.8, Pi, d, c, dfWgs84));
  EXPECT_EQ(d, 0);
  // Exactly antipodal on mirrored latitudes: a result, flagged as unsure.
  EXPECT_FALSE(GetDistanceBearingEx(10 * Deg, 0, -10 * Deg, Pi, d, c, dfWgs84));
  EXPECT_GT(d, 19.9e6);
  EXPECT_LT(d, 20.1e6);
  EXPECT_GE(c, 0);
  EXPECT_LT(c, 2 * Pi);
  // Nearly antipodal: the iteration does not settle; the last values remain.
  EXPECT_FALSE(GetDistanceBearingEx(0, 0, 0.5 * Deg, 179.7 * Deg, d, c, dfWgs84));
  EXPECT_TRUE(std::isfinite(d));
  // The sphere has no trouble there.
  EXPECT_TRUE(GetDistanceBearingEx(0, 0, 0.5 * Deg, 179.7 * Deg, d, c, dfSphere));
  EXPECT_GT(d, 19.9e6);
}

TEST(DistanceEllipsoid, InvalidInputAndUnknownModels) {
  double d = -1, c = -1;
  EXPECT_FALSE(GetDistanceBearingEx(std::nan(""), 0, 0.1, 0.1, d, c, dfWgs84));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(GetDistanceBearingEx(0.1, 0, std::nan(""), 0.1, d, c, dfSphere));
  EXPECT_TRUE(GetDistanceBearingEx(0.1, 0.2, 0.3, 0.4, d, c, 2));
  EXPECT_EQ(d, 0);
  EXPECT_EQ(c, 0);
}

TEST(DistanceDirect, SpecialCases) {
  double la = 0, lo = 0;
  for (int model : {dfSphere, dfWgs84}) {
    EXPECT_TRUE(DestinationPoint(0.8, 0.2, 0, 1.0, la, lo, model));
    EXPECT_EQ(la, 0.8);
    EXPECT_EQ(lo, 0.2);
    EXPECT_FALSE(DestinationPoint(0.8, 0.2, 1000, std::nan(""), la, lo, model));
    EXPECT_FALSE(DestinationPoint(0.8, 0.2, INFINITY, 1.0, la, lo, model));
    // From a pole only north and south are defined; the point is still computed.
    EXPECT_FALSE(DestinationPoint(Pi / 2, 0, 1000, Pi / 2, la, lo, model));
    EXPECT_NEAR(la, Pi / 2 - 1000 / EarthRadiusM, 1e-5);
    EXPECT_TRUE(DestinationPoint(Pi / 2, 0, 1000, Pi, la, lo, model));
  }
  TLoLaPoint p;
  EXPECT_TRUE(DestinationPointSingle(0.8f, 0.2f, 111191, Pi / 2, p, dfSphere));
  EXPECT_NEAR(p.la, 0.8, 2e-3);
  EXPECT_GT(p.lo, 0.2f);
}

TEST(DistanceDirect, SphereRoundTripsBeyondAQuarterOfLongitude) {
  // High latitudes: these legs cover far more than 90 degrees of longitude.
  const double legs[][4] = {{80 * Deg, 0, 80 * Deg, 3000e3}, {70 * Deg, 1.0, 45 * Deg, 5000e3},
                            {-60 * Deg, -2.0, 250 * Deg, 8000e3}, {0.1, 0.2, 10 * Deg, 15000e3}};
  for (const auto& leg : legs) {
    double la2 = 0, lo2 = 0, d = 0, c = 0;
    ASSERT_TRUE(DestinationPoint(leg[0], leg[1], leg[3], leg[2], la2, lo2, dfSphere));
    ASSERT_TRUE(GetSphereDistanceBearingEx(leg[0], leg[1], la2, lo2, d, c));
    EXPECT_NEAR(d, leg[3], 1e-3) << leg[0];
    EXPECT_NEAR(AngleError(c, leg[2]), 0, 1e-9) << leg[0];
  }
}

TEST(DistanceFast, FlatBelowFiftyKilometresLawOfCosinesAbove) {
  const TFastDistance fd(0.8, 0.81);
  const double cos2 = std::cos(0.805) * std::cos(0.805);
  EXPECT_DOUBLE_EQ(fd.CosLat2(), cos2);
  const double near = fd.Angle(0.8, 0.2, 0.803, 0.205);
  EXPECT_EQ(near, std::sqrt((0.8 - 0.803) * (0.8 - 0.803) + (0.2 - 0.205) * (0.2 - 0.205) * cos2));
  EXPECT_LT(near, FlatDistanceLimitRad);
  const double far = fd.Angle(0.8, 0.2, 0.85, 0.3);
  const double expected = std::acos(std::sin(0.8) * std::sin(0.85) + std::cos(0.8) * std::cos(0.85) * std::cos(0.1));
  EXPECT_NEAR(far, expected, 1e-15);
}


namespace {

// Fixes seconds apart take a shortcut on the ellipsoid. The iterations of both
// directions leave about 0.1 mm of rounding at these distances; all three agree
// within a millimetre (a wrong radius would miss by metres, a course without the
// meridians' convergence by centimetres).
TEST(DistanceEllipsoid, NearPointsAgreeWithTheIterationInFloat) {
  for (double lat : {-75.0, -46.0, 0.0, 12.5, 46.5, 79.9})
    for (double az = 0; az < 360; az += 22.5)
      for (double dist : {0.5, 3.0, 40.0, 250.0, 990.0}) {
        double la2 = 0, lo2 = 0;
        ASSERT_TRUE(DestinationPoint(lat * Deg, 15 * Deg, dist, az * Deg, la2, lo2, dfWgs84));
        double d = 0, c = 0;
        GetDistanceBearingEx(lat * Deg, 15 * Deg, la2, lo2, d, c, dfWgs84);
        float fd = 0, fc = 0;
        GetDistanceBearing(lat * Deg, 15 * Deg, la2, lo2, fd, fc, dfWgs84);
        EXPECT_NEAR(fd, dist, 1e-3) << lat << " " << az << " " << dist;
        EXPECT_NEAR(fd, d, 1e-3) << lat << " " << az << " " << dist;
        // Sideways error at the far end.
        EXPECT_LT(std::fabs(AngleError(fc, az * Deg)) * dist, 1e-3) << lat << " " << az << " " << dist;
        EXPECT_GE(fc, 0);
        EXPECT_LT(fc, 2 * Pi);
      }
  float fd = -1, fc = -1;
  GetDistanceBearing(0.8, 0.2, 0.8, 0.2, fd, fc, dfWgs84);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(fc, 0);
}

}  // namespace
