/*
 * Checks how a task point picks its leg positions from its zone flags and fixed coordinates, how
 * it copies itself, and how it writes its transfer text and XML. It also checks how TStartPoints
 * owns and copies its starts. Each leg case starts from PointAtHome, changes one setting and then
 * measures the distance and course of the result as seen from Home.
 */
#include "planning/task_point.h"

#include <gtest/gtest.h>

#include "core/xml_writer.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

// A point at Home whose legs leave towards the east and arrive from the north.
TTaskPoint PointAtHome() {
  TTaskPoint p;
  p.Lat = Home.lat;
  p.Lon = Home.lon;
  p.CrsOut = 90 * Deg;
  p.CrsArrive = 180 * Deg;  // travelling south on arrival: the previous point is north
  p.Zone.a12 = 0;           // zone lies to the south
  p.Zone.r1 = 1000;
  p.Zone.r2 = 300;
  // With a1 of Pi the cases treat the zone as a cylinder; the sector cases narrow it to Pi / 4.
  p.Zone.a1 = Pi;
  return p;
}

// GetLegPos fills float out-parameters, and the result is widened into a TPos for Dist and Course.
TPos LegPos(const TTaskPoint& p, int kind, const TTaskContext& ctx) {
  float la = 0, lo = 0;
  p.GetLegPos(kind, ctx, la, lo);
  return {la, lo};
}

}  // namespace

TEST(TaskPointLeg, PositionsByZoneFlags) {
  const TTaskContext ctx = Ctx();
  struct TCase {
    const char* what;
    std::function<void(TTaskPoint&)> setup;
    int kind;
    double distM;     // from the point, 0 = the point itself
    double courseDeg; // of the leg position seen from the point
  };
  const TCase cases[] = {
      {"plain", [](TTaskPoint&) {}, lkLeaving, 0, 0},
      {"reduce, leaving: edge towards the next point",
       [](TTaskPoint& p) { p.Zone.ReduceDist = true; }, lkLeaving, 1000, 90},
      {"reduce, arriving: edge towards the previous point",
       [](TTaskPoint& p) { p.Zone.ReduceDist = true; }, lkArriving, 1000, 0},
      {"reduce, at: the point", [](TTaskPoint& p) { p.Zone.ReduceDist = true; }, lkAt, 0, 0},
      {"reduce wins over move",
       [](TTaskPoint& p) { p.Zone.ReduceDist = p.Zone.MovePnt = true; }, lkLeaving, 1000, 90},
      {"moved cylinder: r1 towards a12", [](TTaskPoint& p) { p.Zone.MovePnt = true; }, lkAt, 1000, 0},
      {"moved sector without second area: r2 away from a12",
       [](TTaskPoint& p) {
         p.Zone.MovePnt = true;
         p.Zone.a1 = Pi / 4;
       },
       lkArriving, 300, 180},
      {"moved keyhole: r2 towards a12",
       [](TTaskPoint& p) {
         p.Zone.MovePnt = true;
         p.Zone.a1 = Pi / 4;
         p.Zone.a2 = Pi;
       },
       lkLeaving, 300, 0},
      {"moved sector with partial second area: the point",
       [](TTaskPoint& p) {
         p.Zone.MovePnt = true;
         p.Zone.a1 = Pi / 4;
         p.Zone.a2 = Pi / 2;
       },
       lkLeaving, 0, 0},
  };
  for (const TCase& c : cases) {
    TTaskPoint p = PointAtHome();
    c.setup(p);
    const TPos pos = LegPos(p, c.kind, ctx);
    EXPECT_NEAR(Dist(Home, pos), c.distM, 0.5) << c.what;
    // Course is only checked when the position lies away from the point; remainder folds the
    // difference into ±180, so 359.99 and 0 compare equal.
    if (c.distM > 0) {
      EXPECT_NEAR(std::remainder(Course(Home, pos) / Deg - c.courseDeg, 360), 0, 0.01) << c.what;
    }
  }
}

TEST(TaskPointLeg, FixedPositionsAndTheIgnoreSwitch) {
  TTaskPoint p = PointAtHome();
  p.Zone.ReduceDist = true;
  const TPos fixed = Offset(Home, 700, 45);
  p.FixedLat = fixed.lat;
  p.FixedLon = fixed.lon;
  TTaskContext ctx = Ctx();
  // A fixed position wins over the reduced one.
  EXPECT_LT(Dist(LegPos(p, lkLeaving, ctx), fixed), 0.5);
  ctx.IgnoreFixedPositions = true;
  // With fixed positions ignored, the reduce rule applies again: the edge 1000 m out towards the
  // next point.
  EXPECT_NEAR(Dist(LegPos(p, lkLeaving, ctx), Home), 1000, 0.5);
  // Each coordinate by itself: only the latitude fixed.
  ctx.IgnoreFixedPositions = false;
  p.FixedLon = NoValue;
  p.Zone.ReduceDist = false;
  EXPECT_FLOAT_EQ(p.GetLegLat(lkAt, ctx), static_cast<float>(fixed.lat));
  EXPECT_FLOAT_EQ(p.GetLegLon(lkAt, ctx), static_cast<float>(Home.lon));
}

TEST(TaskPoint, AssignTransferTextAndXml) {
  TTaskPoint p = PointAtHome();
  p.Name = "Hill";
  p.Code = "HL";
  p.Role = 1;
  p.LegDis = 1234.5;
  p.LegRatio = 0.3;
  p.UseShortest = true;
  p.Elev = NoValue;
  TTaskPoint copy;
  // Assign from nullptr changes nothing here, so the copy keeps what the first Assign gave it;
  // LegDis is copied, while LegRatio and UseShortest are not.
  copy.Assign(&p);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Name, "Hill");
  EXPECT_EQ(copy.LegDis, 1234.5);
  EXPECT_EQ(copy.LegRatio, 0);
  EXPECT_FALSE(copy.UseShortest);
  EXPECT_TRUE(copy.Zone.IsEqual(&p.Zone));

  TUnitSettings u;
  // An Elev of NoValue prints as ---m; below, 512.4 rounds to 512 and a negative latitude switches
  // N to S.
  EXPECT_EQ(p.GetTransferText(u), "\"Name=Hill\",\"Code=HL\",Lat=4600.000N,Lon=01400.000E,Elev=---m");
  p.Elev = 512.4;
  p.Lat = -p.Lat;
  EXPECT_EQ(p.GetTransferText(u), "\"Name=Hill\",\"Code=HL\",Lat=4600.000S,Lon=01400.000E,Elev=512m");

  TXMLStream x;
  p.SaveToXMLStream(x, u);
  // Role 1 shows up as the style attribute.
  EXPECT_EQ(x.Strings.first(), "<point style=\"1\">");
  EXPECT_TRUE(x.Strings.contains("  <name>Hill</name>"));
  EXPECT_TRUE(x.Strings.contains("  <crsout>90</crsout>"));
  EXPECT_TRUE(x.Strings.contains("  <oz>"));
  EXPECT_EQ(x.Strings.last(), "</point>");
}

TEST(StartPoints, OwnAndCopy) {
  TStartPoints starts;
  // An out-of-range index gives nullptr, and an empty list writes no element at all.
  EXPECT_EQ(starts.GetStart(0), nullptr);
  TXMLStream empty;
  starts.SaveToXMLStream(empty);
  EXPECT_TRUE(empty.Strings.isEmpty());
  for (const char* name : {"A", "B", "C"}) {
    auto p = std::make_unique<TTaskPoint>();
    p->Name = name;
    starts.Add(std::move(p));
  }
  starts.Delete(1);
  TStartPoints copy;
  copy.Assign(starts);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetStart(1)->Name, "C");
  // The copy holds points of its own, not the pointers of the original.
  EXPECT_NE(copy.GetStart(1), starts.GetStart(1));
  TXMLStream x;
  copy.SaveToXMLStream(x);
  EXPECT_EQ(x.Strings.first(), "<starts>");
  // Each start is written as a point with style 3.
  EXPECT_EQ(x.Strings.count("  <point style=\"3\">"), 2);
}
