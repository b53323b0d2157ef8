// The library's WGS84 geodesy against GeographicLib, and its edge cases.
#include "weather/geodesy.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using namespace cloud;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kNo = -16384.0;

const GeographicLib::Geodesic& Oracle() { return GeographicLib::Geodesic::WGS84(); }

// A fixed stream of doubles in [0, 1), the same on every machine.
class Draw {
 public:
  double Unit() { return static_cast<double>(FGen() >> 11) * 0x1.0p-53; }
  double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // Latitude uniform over the sphere's surface, rad.
  double Latitude() { return std::asin(Between(-1.0, 1.0)); }

 private:
  std::mt19937_64 FGen{20150101};
};

// Smallest difference of two angles, rad.
double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * kPi);
  return std::min(d, 2 * kPi - d);
}

}  // namespace

// Random pairs over the globe, leaving out those near the antipode where
// the iteration does not settle: distance and course by the oracle, and
// the destination back to the end point.
TEST(Geodesy, InverseAgreesWithGeographicLibOverRandomPairs) {
  Draw draw;
  int compared = 0;
  double worstDist = 0, worstCourse = 0, worstBack = 0;
  for (int i = 0; i < 10000; ++i) {
    const double lat1 = draw.Latitude(), lon1 = draw.Between(-kPi, kPi);
    const double lat2 = draw.Latitude(), lon2 = draw.Between(-kPi, kPi);
    double s12, azi1, azi2;
    Oracle().Inverse(lat1 / kDeg, lon1 / kDeg, lat2 / kDeg, lon2 / kDeg, s12, azi1, azi2);
    if (s12 > 19000e3) continue;  // near-antipodal
    ++compared;
    double dist = 0, course = 0;
    ASSERT_TRUE(GeoDistanceCourse(lon1, lat1, lon2, lat2, dist, course)) << i;
    ASSERT_GE(course, 0.0);
    ASSERT_LT(course, 2 * kPi);
    worstDist = std::max(worstDist, std::fabs(dist - s12));
    worstCourse = std::max(worstCourse, AngleGap(course, azi1 * kDeg));

    double lon3 = 0, lat3 = 0;
    ASSERT_TRUE(GeoDestination(lon1, lat1, dist, course, lon3, lat3));
    double back, a1, a2;
    Oracle().Inverse(lat2 / kDeg, lon2 / kDeg, lat3 / kDeg, lon3 / kDeg, back, a1, a2);
    worstBack = std::max(worstBack, back);
  }
  EXPECT_GT(compared, 9000);
  // The iteration stops when lambda moves by 5e-8 rad or less, which leaves
  // a few decimetres; the course comes from the last lambda computed.
  EXPECT_LT(worstDist, 0.5);
  EXPECT_LT(worstCourse, 1e-6);
  EXPECT_LT(worstBack, 0.5);
}

TEST(Geodesy, DestinationAgreesWithGeographicLibWithinAMillimetre) {
  Draw draw;
  double worst = 0;
  for (int i = 0; i < 10000; ++i) {
    const double lat1 = draw.Latitude(), lon1 = draw.Between(-kPi, kPi);
    const double course = draw.Between(0, 2 * kPi), dist = draw.Between(0, 19000e3);
    double lon2 = 0, lat2 = 0;
    ASSERT_TRUE(GeoDestination(lon1, lat1, dist, course, lon2, lat2)) << i;
    ASSERT_GE(lon2, -kPi);
    ASSERT_LT(lon2, kPi);
    double latO, lonO;
    Oracle().Direct(lat1 / kDeg, lon1 / kDeg, course / kDeg, dist, latO, lonO);
    double gap, a1, a2;
    Oracle().Inverse(latO, lonO, lat2 / kDeg, lon2 / kDeg, gap, a1, a2);
    worst = std::max(worst, gap);
  }
  EXPECT_LT(worst, 1e-3);
}

TEST(Geodesy, EdgeCases) {
  double d = 1, c = 1;
  // Closer than 1e-8 rad in both coordinates: nothing between them.
  EXPECT_TRUE(GeoDistanceCourse(0.1, 0.8, 0.1 + 5e-9, 0.8 - 5e-9, d, c));
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(c, 0.0);
  // Due north: course 0; west along the equator: 3 pi / 2.
  EXPECT_TRUE(GeoDistanceCourse(0.2, 0.1, 0.2, 0.3, d, c));
  EXPECT_EQ(c, 0.0);
  EXPECT_TRUE(GeoDistanceCourse(0.2, 0.0, 0.1, 0.0, d, c));
  EXPECT_DOUBLE_EQ(c, 3 * kPi / 2);
  EXPECT_NEAR(d, kWgs84A * 0.1, 0.5);  // the stopping rule on lambda

  // Exactly antipodal on the equator: the first point is moved 1e-5 rad north.
  ASSERT_TRUE(GeoDistanceCourse(0.0, 0.0, kPi, 0.0, d, c));
  double s12, azi1, azi2;
  Oracle().Inverse(1e-5 / kDeg, 0.0, 0.0, 180.0, s12, azi1, azi2);
  EXPECT_NEAR(d, s12, 0.5);

  // A negative distance travels the other way.
  double lonA, latA, lonB, latB;
  ASSERT_TRUE(GeoDestination(0.1, 0.7, -250e3, 0.5, lonA, latA));
  ASSERT_TRUE(GeoDestination(0.1, 0.7, 250e3, 0.5 + kPi, lonB, latB));
  EXPECT_DOUBLE_EQ(lonA, lonB);
  EXPECT_DOUBLE_EQ(latA, latB);
  EXPECT_TRUE(GeoDestination(0.1, 0.7, -1e-9, 0.5, lonA, latA));
  EXPECT_EQ(lonA, 0.1);
  EXPECT_EQ(latA, 0.7);

  // From a pole only along a meridian.
  EXPECT_TRUE(GeoDestination(0.0, kPi / 2, 100e3, 0.0, lonA, latA));
  EXPECT_TRUE(GeoDestination(0.0, kPi / 2, 100e3, kPi, lonA, latA));
  EXPECT_LT(latA, kPi / 2);
  EXPECT_FALSE(GeoDestination(0.0, kPi / 2, 100e3, kPi / 2, lonA, latA));
  EXPECT_EQ(lonA, kNo);
  EXPECT_EQ(latA, kNo);
  EXPECT_FALSE(GeoDestination(0.0, -kPi / 2, 100e3, 1.0, lonA, latA));
}

TEST(Geodesy, AnyMissingInputGivesFalseAndNoValues) {
  const double good[4] = {0.1, 0.2, 0.3, 0.4};
  for (int k = 0; k < 4; ++k) {
    double in[4] = {good[0], good[1], good[2], good[3]};
    in[k] = kNo;
    double a = 1, b = 1;
    EXPECT_FALSE(GeoDistanceCourse(in[0], in[1], in[2], in[3], a, b)) << k;
    EXPECT_EQ(a, kNo);
    EXPECT_EQ(b, kNo);
    a = b = 1;
    EXPECT_FALSE(GeoDestination(in[0], in[1], in[2], in[3], a, b)) << k;
    EXPECT_EQ(a, kNo);
    EXPECT_EQ(b, kNo);
  }
}
