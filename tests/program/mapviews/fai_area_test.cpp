/*
 * Tests FAI triangle geometry on a sphere. It checks how many sides a task's point count offers
 * and which point pair each rotation picks, and where a third point lies for two given side
 * lengths. It also checks that every outline point of the small and large triangle regions meets
 * its rule, measured with an independent haversine distance. The last test draws the area for an
 * edited task on the map form and checks that the rotation wraps.
 */
#include "mapviews/fai_area.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "map_fixture.h"
#include "planning/task.h"
#include "task_fixtures.h"

namespace {

using task_test::kDeg;

// Sphere radius in metres; the 1 m tolerances below only hold if it equals the radius the area
// code measures with.
constexpr double kR = 6370775.0198391363;

// Great-circle distance (m) by the haversine formula: an independent check of the sphere's geometry.
double Haversine(const TFaiPoint& a, const TFaiPoint& b) {
  // Latitudes and longitudes are in radians, since the tests multiply degrees by kDeg.
  const double s1 = std::sin((b.Lat - a.Lat) / 2), s2 = std::sin((b.Lon - a.Lon) / 2);
  return 2 * kR * std::asin(std::sqrt(s1 * s1 + std::cos(a.Lat) * std::cos(b.Lat) * s2 * s2));
}

TEST(FaiArea, SidesByPointCountAndRotation) {
  struct TCase {
    int n;
    int sides;
    std::vector<std::pair<int, int>> ab;  // per rotation
  };
  const TCase cases[] = {
      {1, 0, {}},
      {2, 2, {{1, 0}, {0, 1}}},
      {3, 4, {{1, 0}, {0, 1}, {2, 1}, {1, 2}}},
      {4, 6, {{1, 0}, {0, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}}},
      {5, 6, {{3, 1}, {1, 3}, {2, 1}, {1, 2}, {3, 2}, {2, 3}}},
      {6, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(FaiSideCount(c.n), c.sides);
    for (size_t r = 0; r < c.ab.size(); ++r) {
      const TFaiSide side = FaiSideOf(c.n, static_cast<int>(r));
      EXPECT_EQ(side.A, c.ab[r].first) << "rotation " << r;
      EXPECT_EQ(side.B, c.ab[r].second) << "rotation " << r;
    }
  }
}

TEST(FaiArea, ThirdPointLiesAtBothSideLengths) {
  const TFaiArea area({46.0 * kDeg, 14.0 * kDeg}, {46.3 * kDeg, 14.9 * kDeg}, TFaiRules{});
  const double c = area.SideM();
  ASSERT_GT(c, 70000);
  for (const auto& [sA, sB] : std::vector<std::pair<double, double>>{
           {0.5 * c, 0.6 * c}, {c, c}, {0.3 * c, 0.75 * c}, {2 * c, 1.5 * c}, {40000, 60000}}) {
    const TFaiPoint p = area.ThirdPoint(sA, sB);
    EXPECT_NEAR(Haversine({46.0 * kDeg, 14.0 * kDeg}, p), sA, 1.0);
    EXPECT_NEAR(Haversine({46.3 * kDeg, 14.9 * kDeg}, p), sB, 1.0);
  }
}

// Every point of a region's outline makes a triangle that meets its rule, at
// its edge or inside (1 m of slack).
TEST(FaiArea, OutlinesKeepTheRules) {
  const TFaiPoint a{46.0 * kDeg, 14.0 * kDeg}, b{46.0 * kDeg, 17.2 * kDeg};  // about 250 km
  const TFaiRules rules;
  const TFaiArea area(a, b, rules);
  const double c = area.SideM();
  const std::vector<TFaiRegion> regions = area.Regions();
  ASSERT_EQ(regions.size(), 2u);  // small and large triangles
  for (size_t r = 0; r < regions.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_GT(regions[r].Outline.size(), 40u);
    for (const TFaiPoint& p : regions[r].Outline) {
      const double sA = Haversine(a, p), sB = Haversine(b, p), d = c + sA + sB;
      const double shortest = std::min({sA, sB, c}), longest = std::max({sA, sB, c});
      // Region 0 follows the small-triangle rule: total under DistNew and the shortest side at
      // least Fac28 of it. Region 1 follows the large-triangle rule with its Fac25 and Fac45
      // bounds.
      if (r == 0) {
        EXPECT_LT(d, rules.DistNew + 1);
        EXPECT_GE(shortest, rules.Fac28 * d - 1);
      } else {
        EXPECT_GE(d, rules.DistNew - 1);
        EXPECT_GE(shortest, rules.Fac25 * d - 1);
        EXPECT_LE(longest, rules.Fac45 * d + 1);
      }
    }
  }
}

TEST(FaiArea, ShortSideOrLowLargeTriangleLimit) {
  // Under 10 km: nothing.
  EXPECT_TRUE(TFaiArea({46.0 * kDeg, 14.0 * kDeg}, {46.0 * kDeg, 14.12 * kDeg}, TFaiRules{}).Regions().empty());
  // The large-triangle rule from below the smallest small triangle: only its region.
  const TFaiPoint a{46.0 * kDeg, 14.0 * kDeg}, b{46.0 * kDeg, 15.3 * kDeg};
  TFaiRules rules;
  const double c = TFaiArea(a, b, rules).SideM();
  // With base c, the smallest small triangle has d = c + 2·Fac28·d, so d = c / (1 − 2·Fac28).
  // Setting DistNew 1 km below that leaves no small triangle under the limit, so only the large
  // region remains.
  rules.DistNew = c / (1 - 2 * rules.Fac28) - 1000;
  const std::vector<TFaiRegion> regions = TFaiArea(a, b, rules).Regions();
  ASSERT_EQ(regions.size(), 1u);
  for (const TFaiPoint& p : regions[0].Outline) {
    const double d = c + Haversine(a, p) + Haversine(b, p);
    EXPECT_GE(std::min({Haversine(a, p), Haversine(b, p), c}), rules.Fac25 * d - 1);
  }
}

class FaiAreaWindow : public TMapFormFixture {};

TEST_F(FaiAreaWindow, RotationWrapsOverTheSidesOfTheEditedTask) {
  auto task = task_test::TaskThrough({{46.0, 14.0}, {46.2, 15.0}, {45.7, 14.6}});
  Form->StartRouteEdit(task.get(), true, false);
  QImage image(1000, 700, QImage::Format_RGB32);
  QPainter painter(&image);
  // Three points give four sides, so 7 wraps to 3, and −1 wraps to 3 as well.
  Form->FFaiAreaRotation = 7;  // four sides
  Form->DrawFaiArea(painter, image.rect(), Form->Numbers());
  EXPECT_EQ(Form->FFaiAreaRotation, 3);
  Form->FFaiAreaRotation = -1;
  Form->DrawFaiArea(painter, image.rect(), Form->Numbers());
  EXPECT_EQ(Form->FFaiAreaRotation, 3);
}

}  // namespace
