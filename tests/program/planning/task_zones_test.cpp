/*
 * Tests TTask's geometric zone queries: the signed in-zone distance for cylinders, rings, sectors
 * and keyholes, the altitude limit, line-crossing fractions, distance to a zone's edge with its
 * nearest point, outline crossings, and nearest-point and nearest-leg lookups. Most points are
 * built alone with ZoneAtHome and passed to a task's queries, rather than added to the task.
 * Further tests check that each query depends only on the context passed in, even when two threads
 * query the same task, and that InZone's result agrees with a reference built from
 * GetDistanceBearing.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "planning/task.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

const TTaskContext Wgs = Ctx();

// r1 and a1 are the outer radius and half-angle, and r2 and a2 those of the inner cylinder part. A
// half-angle of Pi covers the full circle. The reference below puts a fix on the axis when the
// bearing from the point to the fix, plus π, equals a12.
TTaskPoint ZoneAtHome(int r1, double a1, double a12, int r2 = 0, double a2 = 0) {
  TTaskPoint p;
  p.Lat = Home.lat;
  p.Lon = Home.lon;
  p.Zone.r1 = r1;
  p.Zone.a1 = a1;
  p.Zone.a12 = a12;
  p.Zone.r2 = r2;
  p.Zone.a2 = a2;
  return p;
}

// Only position and altitude are set; the zone queries here read nothing else from the fix.
TFix FixAt(const TPos& p, float alt = 0) {
  TFix f;
  f.la = p.lat;
  f.lo = p.lon;
  f.aa = alt;
  return f;
}

}  // namespace

TEST(TaskInZone, CylindersSectorsKeyholes) {
  const TTask task;
  const TTaskPoint cyl = ZoneAtHome(500, Pi, 0);
  const TTaskPoint ring = ZoneAtHome(500, Pi, 0, 100, 0);
  // 90° sector whose axis points north-east; due north lies exactly 45° off it.
  const TTaskPoint fai = ZoneAtHome(3000, Pi / 4, Pi + Pi / 4);
  // 10 km sector south with a 500 m cylinder.
  const TTaskPoint keyhole = ZoneAtHome(10000, Pi / 4, 0, 500, Pi);
  // Due north on the same meridian: the course is exactly 0 even in single
  // precision, so angles to the axis are exact.
  const TPos north1000{Home.lat + 1000 / EarthRadiusM, Home.lon};
  const TPos north400{Home.lat + 400 / EarthRadiusM, Home.lon};
  struct TCase {
    const char* what;
    const TTaskPoint& point;
    TPos pos;
    float expected;  // signed distance
    float tol;
  };
  // Within 10 m of the point, the axis is assumed and the distance is 0.001. The ring has a2 = 0,
  // so its inner part never matches, and a fix inside r2 is out. The estimate beyond reach is
  // allowed 1 %.
  const TCase cases[] = {
      {"on the point: on the axis", cyl, Offset(Home, 5, 200), 0.001f, 0},
      {"on the point, inside the inner radius of a ring", ring, Offset(Home, 5, 200), -0.001f, 0},
      {"inside the cylinder", cyl, Offset(Home, 400, 123), 400, 0.01f},
      {"outside the cylinder (beyond its reach: an estimate)", cyl, Offset(Home, 600, 300), -600, 6},
      {"sector, on the axis just inside", fai, Offset(Home, 2999, 45), 2999, 0.01f},
      {"sector, on the axis just outside", fai, Offset(Home, 3001, 45), -3001, 0.01f},
      {"sector, exactly 45° off the axis", fai, north1000, -1000, 10},
      {"sector, 44.9° off the axis", fai, Offset(Home, 1000, 0.1), 1000, 0.01f},
      {"keyhole, 90° off the axis in the cylinder", keyhole, Offset(Home, 400, 90), 400, 0.01f},
      {"keyhole, exactly opposite the axis", keyhole, north400, -400, 5},
      {"keyhole, far along the axis", keyhole, Offset(Home, 9000, 180), 9000, 0.01f},
      {"keyhole, beside the sector outside the cylinder", keyhole, Offset(Home, 2000, 90), -2000, 0.01f},
  };
  for (const TCase& c : cases) {
    const float r = task.InZone(c.point, c.pos.lat, c.pos.lon, Wgs);
    EXPECT_NEAR(r, c.expected, c.tol) << c.what;
    // IsInZone must agree with the sign of InZone.
    EXPECT_EQ(task.IsInZone(c.point, c.pos.lat, c.pos.lon, Wgs), c.expected > 0) << c.what;
  }
}

TEST(TaskInZone, AltitudeLimit) {
  const TTask task;
  TTaskPoint p = ZoneAtHome(1000, Pi, 0);
  p.Zone.MaxAlt = 1000;
  float excess = -1;
  // Inside the cylinder but 200 m above MaxAlt, the distance is negated and excess gets the
  // altitude over the limit. Excess is left untouched when the fix is below the limit or outside
  // the zone.
  EXPECT_NEAR(task.InZoneMaxAlt(FixAt(Offset(Home, 300, 0), 900), p, excess, Wgs), 300, 0.01);
  EXPECT_EQ(excess, -1);
  EXPECT_NEAR(task.InZoneMaxAlt(FixAt(Offset(Home, 300, 0), 1200), p, excess, Wgs), -300, 0.01);
  EXPECT_FLOAT_EQ(excess, 200);
  // Outside stays outside, whatever the altitude.
  excess = -1;
  EXPECT_NEAR(task.InZoneMaxAlt(FixAt(Offset(Home, 3000, 0), 1200), p, excess, Wgs), -3000, 30);
  EXPECT_EQ(excess, -1);
}

TEST(TaskLineCrossing, FractionsAndRefusals) {
  const TTask task;
  // A line east-west through Home; the course comes from the north (a12 = 0),
  // the zone's side is the south.
  TTaskPoint line = ZoneAtHome(500, Pi / 2, 0);
  line.Zone.LineOnly = true;
  const auto at = [](double eastM, double northM) { return Offset(Offset(Home, eastM, 90), northM, 0); };
  struct TCase {
    const char* what;
    TPos a, b;
    float altA, altB, maxAlt;
    float expected;
    float excess;  // -1: unchanged
  };
  // The fraction is where the crossing lies along a→b: from −300 m to +100 m, the line at 0 is
  // 300/400 = 0.75 of the way. At that point the altitude is 900 + 0.75 · 400 = 1200, which is 200
  // above a limit of 1000, so the fraction is negated and excess is 200.
  const TCase cases[] = {
      {"south to north", at(200, -300), at(200, 100), 0, 0, 0, 0.75f, -1},
      {"north to south does not count", at(200, 100), at(200, -300), 0, 0, 0, -1, -1},
      {"both on the zone's side", at(0, -300), at(0, -100), 0, 0, 0, -1, -1},
      {"1 m beyond the end of the line", at(501, -100), at(501, 100), 0, 0, 0, -0.5f, -1},
      {"just inside the end of the line", at(499, -100), at(499, 100), 0, 0, 0, 0.5f, -1},
      {"below the altitude limit", at(0, -300), at(0, 100), 900, 1300, 1300, 0.75f, -1},
      {"above the altitude limit", at(0, -300), at(0, 100), 900, 1300, 1000, -0.75f, 200},
  };
  for (const TCase& c : cases) {
    line.Zone.MaxAlt = c.maxAlt;
    float excess = -1;
    const float t = task.LineCrossing(FixAt(c.a, c.altA), FixAt(c.b, c.altB), excess, line, Wgs);
    EXPECT_NEAR(t, c.expected, 2e-3) << c.what;
    EXPECT_NEAR(excess, c.excess, 0.5) << c.what;
  }
}

TEST(TaskDistanceToZone, EdgesAndNearestPoints) {
  TTask task;
  const TTaskPoint cyl = ZoneAtHome(1000, Pi, 0);
  const TTaskPoint sector = ZoneAtHome(3000, Pi / 4, 0);  // lies to the south
  const TTaskPoint keyhole = ZoneAtHome(10000, Pi / 4, Pi, 500, Pi);  // lies to the north
  TTaskPoint line = ZoneAtHome(500, Pi / 2, 0);
  line.Zone.LineOnly = true;
  const TPos unset{-1, -1};
  struct TCase {
    const char* what;
    const TTaskPoint& point;
    TPos pos;
    float dist;
    TPos nearest;  // unset: not written
  };
  // Inside a cylinder, the distance to the edge is 1000 − 400 = 600. Outside a plain sector's
  // angle, the value in the table comes back and no nearest point is written. Beside a keyhole's
  // sector, the distance is to its 500 m cylinder. Beyond a line's end, the distance is to the
  // end: 800 − 500 = 300.
  const TCase cases[] = {
      {"outside a cylinder", cyl, Offset(Home, 3000, 0), 2000, Offset(Home, 1000, 0)},
      {"inside a cylinder", cyl, Offset(Home, 400, 90), 600, Offset(Home, 1000, 90)},
      {"outside a plain sector's angle", sector, Offset(Home, 2000, 0), 2147483648.0f, unset},
      {"beside a keyhole's sector: its cylinder", keyhole, Offset(Home, 1000, 90), 500, Offset(Home, 500, 90)},
      {"beside a line", line, Offset(Offset(Home, 300, 90), 400, 180), 400, Offset(Home, 300, 90)},
      {"beyond a line's end", line, Offset(Home, 800, 90), 300, Offset(Home, 500, 90)},
  };
  for (const TCase& c : cases) {
    TLoLaPoint nearest{-1, -1};
    const float d = task.DistanceToZone(c.point, true, &nearest, c.pos.lat, c.pos.lon, Wgs);
    EXPECT_NEAR(d, c.dist, 0.5) << c.what;
    if (c.nearest.lat == -1) {
      EXPECT_EQ(nearest.la, -1) << c.what;
      EXPECT_EQ(nearest.lo, -1) << c.what;
    } else {
      EXPECT_LT(Dist({nearest.la, nearest.lo}, c.nearest), 1.0) << c.what;
    }
  }
  // "Use waypoints": the distance to the point itself unless the zone is asked for.
  const TPos p = Offset(Home, 3000, 0);
  // With WpDis at its default, the distance is to the point itself, 3000 m. With WpDis off, it is
  // to the cylinder's edge, 2000 m.
  EXPECT_NEAR(task.DistanceToZone(cyl, false, nullptr, p.lat, p.lon, Wgs), 3000, 0.5);
  task.Setting.WpDis = false;
  EXPECT_NEAR(task.DistanceToZone(cyl, false, nullptr, p.lat, p.lon, Wgs), 2000, 0.5);
}

TEST(TaskGeometry, OutlineCrossingsAndNearestQueries) {
  TTask task;
  const TPos a = Home, b = Offset(Home, 10000, 0), c = Offset(b, 10000, 90);
  AddPoints(task, {a, b, c});
  task.Recalc(Wgs);

  const TTaskPoint cyl = ZoneAtHome(1000, Pi, 0);
  const TPos s = Offset(Home, 3000, 225), n = Offset(Home, 3000, 45);
  std::array<double, 10> fr{};
  int count = -1;
  // The 6 km segment passes through Home and crosses the 1 km circle at 2 km and 4 km, which gives
  // fractions of 1/3 and 2/3 in either order.
  ASSERT_TRUE(task.ZoneOutlineCrossings(cyl, fr, count, s.lat, s.lon, n.lat, n.lon, Wgs));
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(std::min(fr[0], fr[1]), 1.0 / 3, 2e-3);
  EXPECT_NEAR(std::max(fr[0], fr[1]), 2.0 / 3, 2e-3);
  // A latitude of NoValue makes the query fail and sets count to 0.
  EXPECT_FALSE(task.ZoneOutlineCrossings(cyl, fr, count, NoValue, s.lon, n.lat, n.lon, Wgs));
  EXPECT_EQ(count, 0);

  const TPos nearB = Offset(b, 100, 200);
  EXPECT_EQ(task.NearestPoint(1000, nearB.lat, nearB.lon, Wgs), 1);
  EXPECT_EQ(task.NearestPoint(50, nearB.lat, nearB.lon, Wgs), -1);
  const TPos besideLeg1 = Offset(Offset(Home, 5000, 0), 200, 270);
  // The probe is 200 m beside the middle of the leg A→B, and that leg is reported by its end index
  // 1. A probe behind the start lies before every leg, so the lookup gives −1.
  EXPECT_EQ(task.NearestLeg(1000, besideLeg1.lat, besideLeg1.lon, Wgs), 1);
  EXPECT_EQ(task.NearestLeg(100, besideLeg1.lat, besideLeg1.lon, Wgs), -1);
  const TPos behindStart = Offset(Home, 2000, 180);
  EXPECT_EQ(task.NearestLeg(1000, behindStart.lat, behindStart.lon, Wgs), -1);

  // Equal distances: the later point wins.
  TTask twice;
  AddPoints(twice, {a, b, a});
  EXPECT_EQ(twice.NearestPoint(1e9, a.lat, a.lon, Wgs), 2);
}

TEST(TaskZoneTests, ThreadsEvaluateWithTheirOwnContexts) {
  TTask task;
  AddPoints(task, {Home, Offset(Home, 20000, 0), Offset(Home, 20000, 60), Home}, BuiltInObsZoneSchemes()[4].second);
  task.Setting.Short = true;
  task.Recalc(Wgs);
  // The second context uses a different earth model and ignores fixed positions. ASSERT_NE
  // confirms the two reference runs differ, so a thread that used the wrong context would be
  // caught.
  TTaskContext sphere = Ctx(dfSphere);
  sphere.IgnoreFixedPositions = true;
  std::vector<TPos> probes;
  const TPos centre{task.Point(1)->Lat, task.Point(1)->Lon};
  for (int i = 0; i < 64; ++i) probes.push_back(Offset(centre, 10 * i, 7 * i));
  const auto run = [&](const TTaskContext& ctx) {
    std::vector<float> out;
    for (const TPos& p : probes) {
      out.push_back(task.InZone(*task.Point(1), p.lat, p.lon, ctx));
      out.push_back(task.Point(1)->GetLegLat(lkAt, ctx));
      out.push_back(task.DistanceToZone(*task.Point(1), true, nullptr, p.lat, p.lon, ctx));
    }
    return out;
  };
  const std::vector<float> refWgs = run(Wgs), refSphere = run(sphere);
  ASSERT_NE(refWgs, refSphere);
  bool sameWgs = true, sameSphere = true;
  // Each thread repeats its queries on the same task with its own context. Any state kept in the
  // task between calls would make some result differ from its reference.
  std::thread t1([&] {
    for (int k = 0; k < 200; ++k) sameWgs = sameWgs && run(Wgs) == refWgs;
  });
  std::thread t2([&] {
    for (int k = 0; k < 200; ++k) sameSphere = sameSphere && run(sphere) == refSphere;
  });
  t1.join();
  t2.join();
  EXPECT_TRUE(sameWgs);
  EXPECT_TRUE(sameSphere);
}

TEST(TaskInZone, QuickBoundAgreesWithTheEarthModel) {
  const TTask task;
  // The zone test itself, always with the earth model's distance.
  const auto reference = [](const TTaskPoint& p, const TPos& pos, int formula) {
    float d = 0, c = 0;
    GetDistanceBearing(p.Lat, p.Lon, pos.lat, pos.lon, d, c, formula);
    double dir = c + Pi;
    // Mirrors the rule that a fix within 10 m of the point lies on the axis at 0.001 m.
    if (d < 10) {
      dir = p.Zone.a12;
      d = 0.001f;
    }
    const double alpha = std::fabs(std::remainder(p.Zone.a12 - dir, 2 * Pi));
    const TObsZone& z = p.Zone;
    const bool in = (alpha < z.a1 && d < z.r1 && d >= z.r2) || (alpha < z.a2 && d < z.r2);
    return in ? d : -d;
  };
  // The centres cover the equator, Home, and near-polar spots beside ±180° longitude, so the
  // offsets cross the antimeridian.
  const TPos centres[] = {{0, 0}, Home, {80 * Deg, -179.99 * Deg}, {-60 * Deg, 179.999 * Deg}};
  for (int formula : {dfWgs84, dfSphere}) {
    const TTaskContext ctx = Ctx(formula);
    for (const TPos& centre : centres) {
      for (int r1 : {5, 3000}) {
        TTaskPoint p = ZoneAtHome(r1, Pi / 4, 0.3);
        p.Lat = centre.lat;
        p.Lon = centre.lon;
        for (int brg = 0; brg < 360; brg += 15) {
          for (double dist : {r1 - 2.0, r1 - 0.01, r1 + 0.01, r1 + 2.0, r1 + 9.0, r1 + 50.0, 2.0 * r1 + 100, 5e5}) {
            const TPos pos = Offset(centre, dist, brg, formula);
            const float exact = reference(p, pos, formula);
            const float quick = task.InZone(p, pos.lat, pos.lon, ctx);
            // The in/out decision must match the reference exactly. The distance may differ by at
            // most 1 % plus 1 cm, checked for each earth model, radius, bearing and distance.
            ASSERT_EQ(quick > 0, exact > 0) << formula << " " << r1 << " " << brg << " " << dist;
            EXPECT_NEAR(quick, exact, std::fabs(exact) * 0.01 + 0.01) << formula << " " << brg << " " << dist;
          }
        }
      }
    }
  }
}
