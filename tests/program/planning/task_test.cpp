/*
 * Tests TTask's task-level logic: how Recalc classifies a task's shape from point positions and
 * the context's rules, how zones pass between points on insert and delete, that Recalc reproduces
 * its own results, how zone directions follow the legs, and how Assign, IsEqual, GetBounds, Clear
 * and IsFinished behave. Most tests add points through the fixture helpers, call Recalc with a
 * context, and then read the derived fields. Each change to points or settings is followed by
 * another Recalc, because the derived fields only reflect the state at the last Recalc.
 */
#include "planning/task.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/units.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

// One shared context built by the fixture's Ctx with its defaults. Tests that need other rules
// copy it and change the copy, so no test alters what another sees.
const TTaskContext Wgs = Ctx();

// A triangle A-B-C with AB = CA = 100 km and BC = 75 km: the short leg is
// 27.3 % of the distance.
struct TTriangle {
  TPos a = Home;
  TPos b = Offset(Home, 100000, 0);
  // The bearing 2·asin(0.375) makes the two 100 km rays from Home enclose an angle whose chord is
  // 2 · 100 km · 0.375 = 75 km. The legs then total 275 km, and the short leg's share is 75/275 ≈
  // 0.273.
  TPos c = Offset(Home, 100000, 2 * std::asin(0.375) / Deg);
};

// Clear comes first, so a task that is reused starts empty. The points get the fixture's default
// zones, and Recalc fills every derived field for ctx.
void Make(TTask& task, std::initializer_list<TPos> points, const TTaskContext& ctx = Wgs) {
  task.Clear();
  AddPoints(task, points);
  task.Recalc(ctx);
}

// Formats metres with one decimal under default unit settings. The type and distance texts are
// expected to use this same format.
QString Km(double m) { return FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(m), TUnitSettings{}); }

// Everything Recalc derives, for comparing two runs.
struct TDerived {
  std::vector<double> values;
  QString text;

  // Flattens every derived task field and every derived point field into one vector, casting enums
  // and bools to double, and joins both texts into one string. This lets one == compare a whole
  // Recalc result exactly, with no tolerance.
  static TDerived Of(const TTask& t) {
    TDerived d;
    d.text = t.TypeText + '|' + t.PlainTypeText;
    const double head[] = {double(t.Shape), t.Points, t.TotDis, t.TriDis, t.AATMinDis, t.AATMaxDis,
                           double(t.SSIndex), double(t.ESIndex), t.OptDis, double(t.IsFAI), double(t.IsTriangle)};
    d.values.assign(std::begin(head), std::end(head));
    for (int i = 0; i < t.Count(); ++i) {
      const TTaskPoint& p = *t.Point(i);
      const double v[] = {double(p.Role), p.LegDis, p.LegRatio, p.CrsIn, p.CrsOut, p.CrsArrive, p.FixedLat,
                          p.FixedLon, double(p.UseShortest), p.Zone.a12, double(p.Zone.Style),
                          double(p.Zone.SpeedStyle), double(p.Zone.IsAAT)};
      d.values.insert(d.values.end(), std::begin(v), std::end(v));
    }
    return d;
  }
  // Defaulted equality compares the vectors element by element with exact double comparison. A NaN
  // in any field would therefore make two runs unequal, even when nothing changed.
  bool operator==(const TDerived&) const = default;
};

// Minimal plan whose Clone makes a new object carrying only Id. The copy tests use it to check
// that a plan is cloned rather than shared: the Id matches but the pointer differs.
class FakePlan : public IWxTaskPlan {
 public:
  explicit FakePlan(int id) : Id(id) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<FakePlan>(Id); }
  int Id;
};

}  // namespace

TEST(TaskKind, ShapesAndTexts) {
  const TTriangle t;
  const TPos far = Offset(Home, 200000, 180);
  const TPos midAB = Offset(Home, 50000, 0);
  struct TCase {
    const char* what;
    std::vector<TPos> points;
    int shape;
    QString text;  // empty: checked elsewhere
  };
  // Two points in one place give a leg of no length, so the shape is unknown. A finish only 1 m
  // from the start already counts as a broken leg rather than an out-and-return. The closed
  // five-point case stays a polygon because its start lies 200 km off the triangle.
  const std::vector<TCase> cases = {
      {"straight", {t.a, t.b}, TTask::shStraight, "Straight distance to a goal"},
      {"two points in one place", {t.a, t.a}, TTask::shUnknown, "Unknown type of task"},
      {"out and return", {t.a, t.b, t.a}, TTask::shOutAndReturn, "Out and return"},
      {"broken leg: finish 1 m away", {t.a, t.b, Offset(t.a, 1, 90)}, TTask::shBrokenLeg, "Broken Leg"},
      {"open four points", {t.a, t.b, t.c, far}, TTask::shPolygon, "Polygon with two points"},
      {"triangle with a short leg", {t.a, t.b, t.c, t.a}, TTask::shTriangle, ""},
      {"open five points", {midAB, t.b, t.c, t.a, far}, TTask::shPolygon, "Polygon with three points"},
      {"closed five points, start far off the triangle", {far, t.b, t.c, t.a, far}, TTask::shPolygon,
       "Polygon with three points"},
      {"six points", {t.a, t.b, t.c, far, midAB, t.a}, TTask::shPolygon, "Polygon with 4 points"},
  };
  // Each case builds a fresh task, so no state from an earlier case can leak into the next.
  for (const TCase& c : cases) {
    TTask task;
    for (const TPos& p : c.points) task.AddNewPoint("P", p.lat, p.lon);
    task.Recalc(Wgs);
    EXPECT_EQ(task.Shape, c.shape) << c.what;
    if (!c.text.isEmpty()) {
      EXPECT_EQ(task.TypeText, c.text) << c.what;
    }
    EXPECT_EQ(task.PlainTypeText, task.TypeText) << c.what;  // no points rule
  }
}

TEST(TaskKind, TriangleRules) {
  const TTriangle t;
  struct TCase {
    const char* what;
    std::function<void(TFaiTriangleRule&)> rule;
    bool fai;
  };
  // The short leg is 27.3 %. The default rule rejects it, while a minimum share of 25 % accepts
  // it. With LargeDistM at 200 km, the 275 km triangle counts as large. In the last case, a
  // large-triangle maximum of 35 % fails, because each long leg is 100/275 ≈ 36.4 %.
  const TCase cases[] = {
      {"short leg below 28 %", [](TFaiTriangleRule&) {}, false},
      {"smaller minimum share", [](TFaiTriangleRule& r) { r.MinShare = 0.25; }, true},
      {"large triangle: 25 % to 45 %", [](TFaiTriangleRule& r) { r.LargeDistM = 200000; }, true},
      {"large triangle, long legs above the maximum",
       [](TFaiTriangleRule& r) {
         r.LargeDistM = 200000;
         r.LargeMaxShare = 0.35;
       },
       false},
  };
  for (const TCase& c : cases) {
    TTaskContext ctx = Wgs;
    // Only the copied context's FAI rule changes, so the shared Wgs context keeps its defaults for
    // the other cases.
    c.rule(ctx.Fai);
    TTask task;
    Make(task, {t.a, t.b, t.c, t.a}, ctx);
    EXPECT_EQ(task.IsFAI, c.fai) << c.what;
    EXPECT_TRUE(task.IsTriangle) << c.what;
    EXPECT_EQ(task.Shape, c.fai ? TTask::shFaiTriangle : TTask::shTriangle) << c.what;
    EXPECT_EQ(task.TypeText, (c.fai ? "FAI Triangle - (" : "Triangle - (") + Km(task.TotDis) + ")") << c.what;
    EXPECT_FLOAT_EQ(task.TriDis, task.TotDis);
    // LegRatio of point 2 is the share of leg B→C in the triangle. The tolerance covers the gap
    // between the flat-chord estimate of 75/275 and the distance on the ellipsoid.
    EXPECT_NEAR(task.Point(2)->LegRatio, 75.0 / 275, 0.002) << c.what;
  }
}

TEST(TaskKind, StartOnLegTriangleAndPoints) {
  const TTriangle t;
  // S lies halfway along A-B, so the task S-B-C-A-S is the triangle B-C-A with its start on the
  // closing leg A-B.
  const TPos s = Offset(Home, 50000, 0);  // on the leg A-B
  TTaskContext ctx = Wgs;
  ctx.Fai.MinShare = 0.25;
  ctx.TriangleDistKm = true;
  ctx.Units.UnitVal.d = 1 / 1852.0f;  // nautical miles, but triangles in km
  ctx.Units.UnitStrDis = "nm";
  // With points rule mode 2 and a factor of 1.4, Points is expected to be 1.4 times the triangle
  // in km: 1.4 · 275 = 385.
  ctx.PointsRule.Mode = 2;
  ctx.PointsRule.FaiFactor = 1.4;
  TTask task;
  task.AddNewPoint("S", s.lat, s.lon);
  task.AddNewPoint("B", t.b.lat, t.b.lon);
  task.AddNewPoint("C", t.c.lat, t.c.lon);
  task.AddNewPoint("A", t.a.lat, t.a.lon);
  task.AddNewPoint("S", s.lat, s.lon);
  task.Recalc(ctx);
  EXPECT_EQ(task.Shape, TTask::shFaiTriangle);
  EXPECT_TRUE(task.IsTriangle);
  // The closing leg is the full 100 km A-B, named after its end point B. TotDis also comes to 275
  // km here: 50 + 75 + 100 + 50.
  EXPECT_EQ(task.ClosingLeg.Name, "B");
  EXPECT_NEAR(task.ClosingLeg.LegDis, 100000, 1);
  EXPECT_NEAR(task.TriDis, 275000, 300);
  EXPECT_NEAR(task.TotDis, 275000, 300);
  EXPECT_NEAR(task.Points, 1.4 * task.TriDis / 1000, 1e-3);
  const QString plain = "FAI Triangle, Start on leg - (" + Km(task.TriDis) + ")";
  EXPECT_EQ(task.PlainTypeText, plain);
  // TypeText is the plain text plus the points in brackets, formatted with one decimal.
  EXPECT_EQ(task.TypeText, plain + " [" + FormatValue("%.1f", task.Points) + "pts]");
}

TEST(TaskKind, AssignedAreasRandomOrderAndDistanceTexts) {
  const TTriangle t;
  TTask task;
  // With WpDis false, the two turnpoints become assigned areas. The minimum distance falls below
  // the nominal one because the cylinders cut the corners, and the maximum rises above it.
  AddPoints(task, {t.a, t.b, t.c, t.a}, RoleScheme());  // cylinders: the areas cut the corners
  task.Setting.WpDis = false;
  task.Recalc(Wgs);
  EXPECT_EQ(task.Shape, TTask::shAssignedArea);
  EXPECT_EQ(task.TypeText, "Assigned area task with 2 areas");
  EXPECT_EQ(task.GetShapePointCount(), 2);
  EXPECT_TRUE(task.Point(1)->Zone.IsAAT && task.Point(2)->Zone.IsAAT);
  EXPECT_FALSE(task.Point(0)->Zone.IsAAT || task.Point(3)->Zone.IsAAT);
  EXPECT_LT(task.AATMinDis, task.TotDis);
  EXPECT_GT(task.AATMaxDis, task.TotDis);
  // An assigned-area task shows its distance as "min/max (nominal)".
  EXPECT_EQ(task.GetDistanceText(TUnitSettings{}),
            Km(task.AATMinDis) + "/" + Km(task.AATMaxDis) + " (" + Km(task.TotDis) + ")");

  // GetDistanceText reads the stored fields without a Recalc, so fixed values give a literal
  // expected string: 250000 m becomes "250.0km".
  TTask fixedValues;
  fixedValues.Setting.WpDis = false;
  fixedValues.AATMinDis = 250000;
  fixedValues.AATMaxDis = 350000;
  fixedValues.TotDis = 300000;
  EXPECT_EQ(fixedValues.GetDistanceText(TUnitSettings{}), "250.0km/350.0km (300.0km)");

  // Turning WpDis back on makes Recalc clear the area flags. GetShapePointCount then gives -1, and
  // the distance text is only the total.
  task.Setting.WpDis = true;
  task.Recalc(Wgs);
  EXPECT_FALSE(task.Point(1)->Zone.IsAAT);
  EXPECT_EQ(task.GetShapePointCount(), -1);
  EXPECT_EQ(task.GetDistanceText(TUnitSettings{}), Km(task.TotDis));
  // RandomOrder overrides the shape from geometry, and its distance text is "---".
  task.Setting.RandomOrder = true;
  task.Recalc(Wgs);
  EXPECT_EQ(task.Shape, TTask::shRandomOrder);
  EXPECT_EQ(task.TypeText, "Random order task");
  EXPECT_EQ(task.GetDistanceText(TUnitSettings{}), "---");
}

TEST(TaskPoints, ZoneHandOver) {
  // Judging by the radii, the role scheme gives a start zone of 1000 m, turnpoints 2000 m and a
  // finish 3000 m.
  const TObsZoneScheme roles = RoleScheme();
  const auto radii = [](const TTask& t) {
    std::vector<int> r;
    for (int i = 0; i < t.Count(); ++i) r.push_back(t.Point(i)->Zone.r1);
    return r;
  };
  const auto point = [](const char* name) {
    auto p = std::make_unique<TTaskPoint>();
    p->Name = name;
    return p;
  };
  TTask task;
  task.Add(point("A"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1000}));
  // Adding B makes it the finish. Adding C next moves the finish zone to C and gives B a turnpoint
  // zone.
  task.Add(point("B"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1000, 3000}));
  task.Add(point("C"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1000, 2000, 3000}));
  // A start zone of its own, handed to whatever comes first.
  task.Point(0)->Zone.r1 = 1111;
  // Inserting before the start hands A's own start zone (1111) to S, and A takes a turnpoint zone.
  task.InsertPoint(0, point("S"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1111, 2000, 2000, 3000}));
  task.InsertPoint(2, point("M"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1111, 2000, 2000, 2000, 3000}));
  task.Point(4)->Zone.r1 = 3333;
  // Appending after the last point hands its finish zone (3333) to F, and the old last point
  // becomes a turnpoint.
  task.InsertPoint(task.Count(), point("F"), roles);
  EXPECT_EQ(radii(task), (std::vector<int>{1111, 2000, 2000, 2000, 2000, 3333}));
  // Deleting the first point hands its start zone to the new first point. Deleting the last point
  // hands its finish zone to the new last point in the same way.
  task.DeletePoint(0);
  EXPECT_EQ(radii(task), (std::vector<int>{1111, 2000, 2000, 2000, 3333}));
  task.DeletePoint(task.Count() - 1);
  EXPECT_EQ(radii(task), (std::vector<int>{1111, 2000, 2000, 3333}));
  EXPECT_EQ(task.GetRouteText(), "A - M - B - C");
  task.Setting.MultiStart = true;
  // MultiStart shows the first point's name as "Start" in the route text.
  EXPECT_EQ(task.GetRouteText(), "Start - M - B - C");
  // Out of range: nothing deleted; a removed point is handed back.
  task.DeletePoint(9);
  EXPECT_EQ(task.Count(), 4);
  std::unique_ptr<TTaskPoint> removed = task.RemovePoint(1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->Name, "M");
  // After M is removed three points remain, so index 3 is out of range and yields nullptr.
  EXPECT_EQ(task.GetTaskPoint(3), nullptr);

  TTask single;
  // Inserting at the end of a one-point task behaves like Add: the new point becomes the finish
  // and the first keeps the start zone.
  single.InsertPoint(0, point("A"), roles);
  single.InsertPoint(1, point("B"), roles);
  EXPECT_EQ(radii(single), (std::vector<int>{1000, 3000}));
}

TEST(TaskRecalc, IsIdempotent) {
  const TTriangle t;
  // The builders cover default zones, assigned areas, a short task with extra points near the
  // corners, a short task over areas, and a zone with MovePnt. A second Recalc must give identical
  // results in each case. If Recalc fed its own outputs back in as inputs, they would drift
  // between runs.
  std::vector<std::function<void(TTask&)>> builders = {
      [&](TTask& k) { AddPoints(k, {t.a, t.b, t.c, t.a}); },
      [&](TTask& k) {
        AddPoints(k, {t.a, t.b, t.c, t.a});
        k.Setting.WpDis = false;
      },
      [&](TTask& k) {
        AddPoints(k, {t.a, Offset(t.a, 3000, 30), t.b, t.c, Offset(t.c, 2000, 0), t.a},
                  BuiltInObsZoneSchemes()[4].second);
        k.Setting.Short = true;
      },
      [&](TTask& k) {
        // Paraglider task over assigned areas: areas stay out of the route.
        AddPoints(k, {t.a, t.b, t.c, t.a}, BuiltInObsZoneSchemes()[4].second);
        k.Setting.Short = true;
        k.Setting.WpDis = false;
      },
      [&](TTask& k) {
        AddPoints(k, {t.a, t.b, t.c, t.a}, BuiltInObsZoneSchemes()[1].second);
        k.Point(2)->Zone.MovePnt = true;
      },
  };
  for (size_t i = 0; i < builders.size(); ++i) {
    TTask task;
    builders[i](task);
    task.Recalc(Wgs);
    const TDerived first = TDerived::Of(task);
    task.Recalc(Wgs);
    EXPECT_TRUE(TDerived::Of(task) == first) << "task " << i;
  }
}

TEST(TaskRecalc, TimedSectionOfShortTasks) {
  const TTriangle t;
  TTask task;
  AddPoints(task, {t.a, Offset(t.a, 10000, 0), t.b, t.c, Offset(t.c, 10000, 180), t.a},
            BuiltInObsZoneSchemes()[4].second);
  task.Setting.Short = true;
  task.Recalc(Wgs);
  // With Short, the timed section runs from point 1 to point 4, the two extra points 10 km out.
  // Their speed styles become start and finish, and OptDis is computed.
  EXPECT_EQ(task.SSIndex, 1);
  EXPECT_EQ(task.ESIndex, 4);
  EXPECT_EQ(task.Point(1)->Zone.SpeedStyle, ssStart);
  EXPECT_EQ(task.Point(4)->Zone.SpeedStyle, ssFinish);
  EXPECT_GT(task.OptDis, 0);
  // Without Short the section runs from the first to the last point.
  task.Setting.Short = false;
  task.Recalc(Wgs);
  EXPECT_EQ(task.SSIndex, 0);
  EXPECT_EQ(task.ESIndex, 5);
  EXPECT_EQ(task.Point(1)->Zone.SpeedStyle, ssPoint);
  EXPECT_EQ(task.OptDis, 0);
  // The roles are 0 for the start, 1 for a turnpoint and 2 for the finish, and they follow
  // position alone.
  EXPECT_EQ(task.Point(0)->Role, 0);
  EXPECT_EQ(task.Point(3)->Role, 1);
  EXPECT_EQ(task.Point(5)->Role, 2);
}

TEST(TaskRecalc, LegsAndClosingDistance) {
  const TTriangle t;
  TTask task;
  Make(task, {t.a, t.b, t.c});
  // Leg positions are single precision: a few decimetres.
  EXPECT_NEAR(task.Point(1)->LegDis, 100000, 0.5);
  EXPECT_NEAR(task.Point(0)->LegDis, 100000, 0.5);  // start to finish
  EXPECT_NEAR(task.TotDis, 175000, 300);
  // An open task is no triangle, so LegRatio stays -1.
  EXPECT_EQ(task.Point(1)->LegRatio, -1);
  // Point 0's outgoing course and point 1's incoming course describe the same leg, so they must
  // agree.
  EXPECT_NEAR(task.Point(0)->CrsOut, task.Point(1)->CrsIn, 1e-12);
  // Zones measured from the edge shorten the legs.
  TTask reduced;
  AddPoints(reduced, {t.a, t.b, t.c}, BuiltInObsZoneSchemes()[1].second);  // 500 m, reduce
  reduced.Recalc(Wgs);
  // The 500 m zones at both ends reduce the 100 km leg by 2 · 500 m, giving 99000 m.
  EXPECT_NEAR(reduced.Point(1)->LegDis, 99000, 1);
}

TEST(TaskZoneDirections, FromTheLegs) {
  // A to B runs 50 km north and B to C runs 50 km east, so the turn at B is a right angle.
  const TPos a = Home, b = Offset(Home, 50000, 0), c = Offset(b, 50000, 90);
  TTask task;
  Make(task, {a, b, c});
  EXPECT_EQ(task.Point(0)->Zone.Style, ozNext);
  EXPECT_NEAR(std::remainder(task.Point(0)->Zone.a12, 2 * Pi) / Deg, 0, 0.5);  // towards B
  EXPECT_NEAR(task.Point(1)->Zone.a12 / Deg, 135, 0.5);   // into the turn
  EXPECT_NEAR(task.Point(2)->Zone.a12 / Deg, 270, 1.0);   // back towards B
  EXPECT_NEAR(task.Bisector(1), task.Point(1)->Zone.a12, 1e-5);
  // An index with no point gives a bisector of 0.
  EXPECT_EQ(task.Bisector(7), 0);

  // Explicit directions are kept...
  task.Point(1)->Zone.LoadFromString("A12=45", false);
  task.Recalc(Wgs);
  EXPECT_NEAR(task.Point(1)->Zone.a12 / Deg, 45, 1e-9);
  // ...but not before a leg of no length.
  task.InsertPoint(2, std::make_unique<TTaskPoint>());
  task.Point(2)->Lat = b.lat;
  task.Point(2)->Lon = b.lon;
  task.Recalc(Wgs);
  EXPECT_NEAR(task.Point(1)->Zone.a12 / Deg, 90, 0.5);
}

TEST(TaskZoneDirections, SymmetricAndStartStyles) {
  const TPos a = Home, b = Offset(Home, 50000, 0), c = Offset(b, 50000, 90);
  TTask task;
  AddPoints(task, {a, b, c});
  task.Point(0)->Zone.Style = ozSymmetric;
  task.Point(2)->Zone.Style = ozNext;
  task.Point(1)->Zone.Style = ozStart;
  // End points have only one leg. Recalc turns a symmetric first zone into ozNext and an ozNext
  // last zone into ozPrev, and an ozStart zone points back to the first point.
  task.Recalc(Wgs);
  EXPECT_EQ(task.Point(0)->Zone.Style, ozNext);
  EXPECT_EQ(task.Point(2)->Zone.Style, ozPrev);
  EXPECT_NEAR(task.Point(1)->Zone.a12 / Deg, 180, 0.5);  // towards the start
}

TEST(TaskZoneDirections, LegsShorterThanTenMetres) {
  TTask task;
  // Every leg is 4 m long, so Recalc leaves the computed directions at 0 but keeps the fixed
  // direction of 1.0 rad.
  Make(task, {Home, Offset(Home, 4, 90), Offset(Home, 8, 90)});
  task.Point(1)->Zone.Style = ozFixed;
  task.Point(1)->Zone.a12 = 1.0;
  task.Recalc(Wgs);
  EXPECT_EQ(task.Point(0)->Zone.a12, 0);
  EXPECT_EQ(task.Point(1)->Zone.a12, 1.0);
  EXPECT_EQ(task.Point(2)->Zone.a12, 0);
}

TEST(TaskZoneDirections, ClosedLinesShareTheirDirection) {
  const TPos b = Offset(Home, 50000, 30);
  TTask task;
  AddPoints(task, {Home, b, Home}, BuiltInObsZoneSchemes()[2].second);  // lines at start and finish
  // In a closed task with lines at both ends, the finish line takes the start line's direction,
  // which is the 30° of the outgoing leg.
  task.Recalc(Wgs);
  EXPECT_EQ(task.Point(2)->Zone.a12, task.Point(0)->Zone.a12);
  EXPECT_NEAR(task.Point(0)->Zone.a12 / Deg, 30, 0.5);
}

TEST(Task, EqualityBoundsAssignAndClear) {
  const TTriangle t;
  TTask a;
  Make(a, {t.a, t.b, t.c, t.a});
  a.Id = 7;
  a.Plan = std::make_unique<FakePlan>(42);
  a.Setting.NearDis = 900;
  auto start = std::make_unique<TTaskPoint>();
  start->Name = "alt";
  a.Starts.Add(std::move(start));

  TTask b;
  // Assign takes the context, and b's TypeText matches a's. Id is not copied, so it stays 0, while
  // the plan is cloned.
  b.Assign(&a, Wgs);
  EXPECT_TRUE(b.IsEqual(&a, true, true));
  EXPECT_EQ(b.Id, 0);
  ASSERT_TRUE(b.Plan);
  EXPECT_EQ(static_cast<FakePlan*>(b.Plan.get())->Id, 42);
  EXPECT_NE(b.Plan.get(), a.Plan.get());
  EXPECT_EQ(b.TypeText, a.TypeText);

  b.Point(1)->Name = "other";
  // The first flag makes names count: after the rename, b is equal only with that flag off. The
  // second flag makes settings such as NearDis count. A zone angle counts even with both flags
  // off.
  EXPECT_TRUE(b.IsEqual(&a, false, true));
  EXPECT_FALSE(b.IsEqual(&a, true, true));
  b.Setting.NearDis = 100;
  EXPECT_TRUE(b.IsEqual(&a, false, false));
  EXPECT_FALSE(b.IsEqual(&a, false, true));
  b.Point(1)->Zone.a1 = 1;
  EXPECT_FALSE(b.IsEqual(&a, false, false));
  // Paraglider tasks compare only the radii.
  a.Setting.Short = b.Setting.Short = true;
  EXPECT_TRUE(b.IsEqual(&a, false, false));
  b.Point(1)->Zone.r1 = 1;
  EXPECT_FALSE(b.IsEqual(&a, false, false));
  EXPECT_FALSE(b.IsEqual(nullptr, false, false));

  double s = 0, n = 0, e = 0, w = 0;
  a.GetBounds(s, n, e, w);
  // The bounds are the points' extremes widened by a 3000 m zone radius converted to radians of
  // arc. The expected longitude margins reproduce the formula the bounds are computed with.
  const double r = 3000 / EarthRadiusM;
  EXPECT_NEAR(n, t.b.lat + r, 1e-12);
  EXPECT_NEAR(s, t.a.lat - r, 1e-12);
  EXPECT_NEAR(w, std::min(t.a.lon - r / std::cos(t.a.lat - r), t.b.lon - r / std::cos(t.b.lat - r)), 1e-12);
  EXPECT_NEAR(e, t.c.lon + r / std::cos(t.c.lat + r), 1e-12);

  a.Name = "day 1";
  // Clear empties the points, name and alternative starts and resets the settings, so NearDis
  // returns to 500. It keeps Id and Plan.
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Id, 7);
  EXPECT_TRUE(a.Plan);
  EXPECT_TRUE(a.Name.isEmpty());
  EXPECT_EQ(a.Starts.Count(), 0);
  EXPECT_EQ(a.Setting.NearDis, 500);
  a.Recalc(Wgs);
  EXPECT_EQ(a.Shape, TTask::shUnknown);
  EXPECT_FALSE(a.IsFinished());

  // Finished when the scored route ends at the finish.
  b.Result = std::make_unique<TStatList>();
  auto row = std::make_unique<TStatPoint>();
  row->TaskPoint = b.Point(b.Count() - 1);
  b.Result->Rows.push_back(std::move(row));
  EXPECT_TRUE(b.IsFinished());
  b.Result->Rows.back()->TaskPoint = b.Point(1);
  EXPECT_FALSE(b.IsFinished());
}

// A copy keeps every point's own zone: appending the points one by one must
// not hand the default turnpoint zone to a point already copied.
TEST(Task, AssignKeepsEveryZone) {
  // Each case resets a zone and then sets one combination of style, radii, angles and flags that
  // the copy must keep unchanged.
  struct TZoneCase {
    const char* name;
    std::function<void(TObsZone&)> set;
  };
  const TZoneCase zones[] = {
      {"start line of 20 km",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozNext;
         z.LineOnly = true;
         z.r1 = 10000;
         z.a1 = Pi / 2;
         z.MaxAlt = 2000;
       }},
      {"keyhole: 500 m cylinder and a 90 deg sector of 10 km",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozSymmetric;
         z.r1 = 10000;
         z.a1 = Pi / 4;
         z.r2 = 500;
         z.a2 = Pi;
       }},
      {"keyhole with the point moved along the axis",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozSymmetric;
         z.r1 = 20000;
         z.a1 = Pi / 4;
         z.r2 = 1000;
         z.a2 = Pi;
         z.MovePnt = true;
       }},
      {"fixed sector of 45 deg with its own direction",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozFixed;
         z.r1 = 3000;
         z.a1 = Pi / 8;
         z.a12 = 1.25;
         z.A12Explicit = true;
       }},
      {"cylinder with a height limit",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozSymmetric;
         z.r1 = 750;
         z.a1 = Pi;
         z.MaxAlt = 1500;
       }},
      {"finish cylinder of 4 km, legs reduced by its radius",
       [](TObsZone& z) {
         z.Reset();
         z.Style = ozPrev;
         z.r1 = 4000;
         z.a1 = Pi;
         z.ReduceDist = true;
       }},
  };
  TTask a;
  const int n = static_cast<int>(std::size(zones));
  for (int i = 0; i < n; ++i) {
    // The points lie 40 km apart at bearings 60° apart, so every leg has length and every zone
    // gets a real direction.
    const TPos p = Offset(Home, 40000.0 * i, 60.0 * i);
    a.AddNewPoint(QStringLiteral("P%1").arg(i), p.lat, p.lon);
  }
  // Zones are set only after all points are added, because adding a point hands zones between
  // neighbours and would overwrite settings made earlier.
  for (int i = 0; i < n; ++i) zones[i].set(a.Point(i)->Zone);
  a.Recalc(Wgs);

  TTask b;
  b.Assign(&a, Wgs);
  TTask c;  // a copy of the copy, as the competition hands a day's task on
  c.Assign(&b, Wgs);
  for (const TTask* copy : {&b, &c}) {
    ASSERT_EQ(copy->Count(), n);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(zones[i].name);
      const TObsZone& s = a.Point(i)->Zone;
      const TObsZone& d = copy->Point(i)->Zone;
      EXPECT_EQ(d.Style, s.Style);
      EXPECT_EQ(d.SpeedStyle, s.SpeedStyle);
      EXPECT_EQ(d.r1, s.r1);
      EXPECT_EQ(d.r2, s.r2);
      EXPECT_EQ(d.a1, s.a1);
      EXPECT_EQ(d.a2, s.a2);
      EXPECT_EQ(d.a12, s.a12);
      EXPECT_EQ(d.MaxAlt, s.MaxAlt);
      EXPECT_EQ(d.MovePnt, s.MovePnt);
      EXPECT_EQ(d.LineOnly, s.LineOnly);
      EXPECT_EQ(d.ReduceDist, s.ReduceDist);
      EXPECT_EQ(d.IsAAT, s.IsAAT);
      EXPECT_EQ(d.AATLat, s.AATLat);
      EXPECT_EQ(d.AATLon, s.AATLon);
      EXPECT_EQ(d.A12Explicit, s.A12Explicit);
      // The roles and leg distances are compared exactly, because the copies are computed with the
      // same context as the source.
      EXPECT_EQ(copy->Point(i)->Role, a.Point(i)->Role);
      EXPECT_EQ(copy->Point(i)->LegDis, a.Point(i)->LegDis);
    }
    EXPECT_TRUE(copy->IsEqual(&a, true, true));
    EXPECT_EQ(copy->TotDis, a.TotDis);
  }
}
