#include "planning/shortest_route.h"

#include <gtest/gtest.h>

#include "planning/task.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

const TTaskContext Wgs = Ctx();

TPos Fixed(const TTask& t, int i) { return {t.Point(i)->FixedLat, t.Point(i)->FixedLon}; }

// A paraglider task of 400 m cylinders through the given points.
void MakeShort(TTask& task, std::initializer_list<TPos> points) {
  AddPoints(task, points, BuiltInObsZoneSchemes()[4].second);
  task.Setting.Short = true;
}

}  // namespace

TEST(ShortestRoutePrimitives, ParabolaVertex) {
  // y = (x - 2)^2 through x = 1, 2, 4.
  EXPECT_DOUBLE_EQ(ParabolaVertex(4, 0, 1, 4, 2, 1), 2);
  // Collinear: the middle abscissa.
  EXPECT_DOUBLE_EQ(ParabolaVertex(3, 2, 1, 3, 2, 1), 2);
  // Kept within the outer abscissae: y = (x - 10)^2 through 1, 2, 4.
  EXPECT_DOUBLE_EQ(ParabolaVertex(36, 64, 81, 4, 2, 1), 4);
  // y = (x - 1)^2: the vertex is g itself.
  EXPECT_DOUBLE_EQ(ParabolaVertex(9, 1, 0, 4, 2, 1), 1);
}

TEST(ShortestRoutePrimitives, MinimizeBracketed) {
  int calls = 0;
  const auto f = [&calls](double x) {
    ++calls;
    return (x - 1.3) * (x - 1.3) + 5;
  };
  double x = Pi;
  EXPECT_NEAR(MinimizeBracketed(f, x, 0, 2 * Pi, 1e-4, 300), 5, 1e-7);
  EXPECT_NEAR(x, 1.3, 1e-3);
  EXPECT_LE(calls, 300);
  // At a bound.
  x = 1;
  EXPECT_NEAR(MinimizeBracketed([](double v) { return v; }, x, 0.5, 3, 1e-4, 300), 0.5, 1e-3);
  // Budget exhausted: no result, x untouched.
  x = Pi;
  EXPECT_EQ(MinimizeBracketed(f, x, 0, 2 * Pi, 1e-9, 5), NoMinimum);
  EXPECT_EQ(x, Pi);
  // Degenerate interval: the value at x.
  x = 2;
  EXPECT_EQ(MinimizeBracketed(f, x, 1, 1, 1e-4, 300), f(2));
}

TEST(ShortestRoutePrimitives, RouteLengthAtBearing) {
  // On the sphere the flat approximation of short distances is close to exact.
  const TPos w = Offset(Home, 5000, 270, dfSphere), e = Offset(Home, 5000, 90, dfSphere);
  TCircleRouteContext c;
  InitCircleRouteContext(c, w.lat, w.lon, e.lat, e.lon, Home.lat, Home.lon, 1000, dfSphere);
  EXPECT_NEAR(RouteLengthAtBearing(c, 0), 2 * std::sqrt(5000.0 * 5000 + 1000 * 1000), 2);
  EXPECT_NEAR(RouteLengthAtBearing(c, Pi / 2), 10000, 2);
  EXPECT_EQ(c.Evaluations, 2);
}

TEST(ShortestRoute, ARouteThroughACylinderEntersIt) {
  const TPos a = Home, c = Offset(Home, 40000, 0);
  const TPos b = Offset(Offset(Home, 20000, 0), 1000, 270);  // the line A-C passes 1 km east of B
  TTask task;
  MakeShort(task, {a, b, c});
  task.Point(1)->Zone.r1 = 2000;
  task.Recalc(Wgs);
  const TPos af = Fixed(task, 0), bf = Fixed(task, 1), cf = Fixed(task, 2);
  // The crossing is taken with the zone's outline, whose chords lie up to 3 m inside.
  EXPECT_NEAR(Dist(b, bf), 2000, 3);
  EXPECT_NEAR(Dist(a, af), 400, 1);
  EXPECT_NEAR(Dist(c, cf), 400, 1);
  // On the straight line, on the near side of the cylinder.
  EXPECT_LT(Dist(af, bf) + Dist(bf, cf) - Dist(af, cf), 1);
  EXPECT_LT(Dist(af, bf), Dist(af, b));
  EXPECT_NEAR(task.TotDis, Dist(af, bf) + Dist(bf, cf), 1);
  EXPECT_NEAR(task.OptDis, task.TotDis, 1);
}

TEST(ShortestRoute, ATurnpointBesideTheLineGetsTheBestCirclePoint) {
  const TPos a = Home, c = Offset(Home, 40000, 0);
  const TPos b = Offset(Offset(Home, 20000, 0), 5000, 270);
  TTask task;
  MakeShort(task, {a, b, c});
  task.Point(1)->Zone.r1 = 2000;
  task.Recalc(Wgs);
  const TPos af = Fixed(task, 0), bf = Fixed(task, 1), cf = Fixed(task, 2);
  EXPECT_NEAR(Dist(b, bf), 2000, 1);
  const double best = Dist(af, bf) + Dist(bf, cf);
  for (int deg = 0; deg < 360; deg += 3) {
    const TPos q = Offset(b, 2000, deg);
    EXPECT_LE(best, Dist(af, q) + Dist(q, cf) + 1) << deg;
  }
}

TEST(ShortestRoute, StartCylinderTowardsTheFirstTurnpoint) {
  // Four points: the timed section starts at point 1.
  const TPos a = Home, b = Offset(Home, 20000, 30), c = Offset(Home, 30000, 90), d = Offset(Home, 10000, 180);
  TTask task;
  MakeShort(task, {a, b, c, d});
  task.Point(0)->Zone.r1 = 5000;
  task.Recalc(Wgs);
  ASSERT_EQ(task.SSIndex, 1);
  const TPos af = Fixed(task, 0);
  EXPECT_NEAR(Dist(a, af), 5000, 1);
  EXPECT_NEAR(std::remainder(Course(a, af) - Course(a, Fixed(task, 1)), 2 * Pi), 0, 1e-4);
}

TEST(ShortestRoute, TimedSectionStartLooksPastAPointInTheSamePlace) {
  const TPos a = Offset(Home, 15000, 180), b = Home, c = Offset(Home, 30000, 90), d = Offset(Home, 30000, 0);
  TTask task;
  MakeShort(task, {a, b, b, c, d});
  task.Point(1)->Zone.r1 = 3000;
  task.Point(2)->Zone.r1 = 1000;
  task.Recalc(Wgs);
  ASSERT_EQ(task.SSIndex, 1);
  const TPos sf = Fixed(task, 1);
  EXPECT_NEAR(Dist(b, sf), 3000, 1);
  // Towards the third point (its 400 m cylinder seen from 30 km), not the second.
  EXPECT_NEAR(std::remainder(Course(b, sf) - Course(b, c), 2 * Pi), 0, 0.02);
}

TEST(ShortestRoute, AssignedAreaBounds) {
  const TPos start = Home, area = Offset(Home, 100000, 70);
  TTask task;
  AddPoints(task, {start, area, start});
  TObsZone& s = task.Point(0)->Zone;
  s.LineOnly = true;
  s.r1 = 1000;
  TObsZone& z = task.Point(1)->Zone;
  z.Style = ozSymmetric;
  z.r1 = 20000;
  z.a1 = Pi;
  z.r2 = 0;
  task.Point(2)->Zone.LineOnly = true;
  task.Setting.WpDis = false;
  task.Recalc(Wgs);
  const double centres = 2 * Dist(start, area);
  EXPECT_NEAR(task.TotDis, centres, 1);
  EXPECT_NEAR(task.AATMaxDis, centres + 40000, 2);
  EXPECT_NEAR(task.AATMinDis, centres - 40000, 2);
  EXPECT_EQ(task.TypeText, "Assigned area task with 1 areas");
}

TEST(ShortestRoute, ZeroRadiusCylinderStaysAtItsCentre) {
  const TPos a = Home, b = Offset(Home, 20000, 0), c = Offset(b, 20000, 90);
  TTask task;
  MakeShort(task, {a, b, c});
  task.Point(1)->Zone.r1 = 0;
  task.Recalc(Wgs);
  EXPECT_LT(Dist(b, Fixed(task, 1)), 0.01);
  EXPECT_TRUE(std::isfinite(task.TotDis));
}
