// Which route is better, the speeds of a route, assigned areas scored over
// the fixes inside them, start gates of a timed section, alternative starts
// and the leading coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>

#include "flights/flight_stats.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

const TPos S = Base;
const TPos TP1 = Offset(Base, 30000, 90);
const TPos F = Offset(TP1, 30000, 0);

std::unique_ptr<TFlight> FinisherFlight() {
  TSynth s(Offset(Base, 8000, 270), 36000, 300);
  s.Ground(60).To(Offset(Base, 6000, 270), 30, 1000).To(TP1, 30).To(F, 30).Leg(3000, 0, 30, 300).Ground(120);
  return s.Build();
}

// --- Which route is better ------------------------------------------------------------

// Visits made by hand on the finisher's flight, named by letters.
struct TVisits {
  std::map<char, TZoneListItem> items;
  TZoneArray Combination(const char* ids) {
    TZoneArray a;
    for (const char* p = ids; *p; ++p) a.push_back(&items.at(*p));
    return a;
  }
};

TZoneListItem Visit(int point, uint8_t role, int first, int last) {
  TZoneListItem v;
  v.PointIndex = point;
  v.Role = role;
  v.FirstFix = first;
  v.LastFix = last;
  return v;
}

struct TRuleCase {
  const char* name;
  std::vector<const char*> combinations;  // scored in this order
  char expectedStart;                     // visit of the start in the route kept
  int expectedRows;
};

// s: start at the real exit, e: 100 s earlier, l: 50 s later; t: turnpoint;
// f: finish, g: finish 50 s later.
const TRuleCase RuleCases[] = {
    {"the faster finisher wins", {"etf", "stf"}, 's', 3},
    {"the slower finisher does not replace", {"stf", "etf"}, 's', 3},
    {"an equally fast later finisher does not replace", {"stf", "ltg"}, 's', 3},
    {"a finisher beats a route that did not finish", {"st", "etf"}, 'e', 3},
    {"a route that did not finish never beats a finisher", {"etf", "lt"}, 'e', 3},
    {"equal scores: the later start wins", {"et", "st"}, 's', 3},
    {"equal scores: the earlier start does not replace", {"st", "et"}, 's', 3},
};

class BetterRoute : public testing::TestWithParam<TRuleCase> {};

TEST_P(BetterRoute, Rule) {
  const TRuleCase& c = GetParam();
  auto flight = FinisherFlight();
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {F, 985}});
  TTaskEvalContext ctx = EvalCtx();
  // Raw fix times: the speed of the route held is computed as the new one's.
  ctx.Eval.InterpolateStartTime = ctx.Eval.InterpolateFinishTime = false;
  const int top = IndexAt(*flight, 36000 + 127);
  const int exit = LastWithin(*flight, S, 2985, top);
  const int tp = FirstWithin(*flight, TP1, 985);
  const int fin = FirstWithin(*flight, F, 985);
  TVisits v;
  v.items['s'] = Visit(0, 0, exit, exit);
  v.items['e'] = Visit(0, 0, exit - 100, exit - 100);
  v.items['l'] = Visit(0, 0, exit + 50, exit + 50);
  v.items['t'] = Visit(1, 1, tp, tp + 60);
  v.items['f'] = Visit(2, 2, fin, fin);
  v.items['g'] = Visit(2, 2, fin + 50, fin + 50);
  task->Result = std::make_unique<TStatList>();
  for (const char* comb : c.combinations) task->ScoreWaypointRoute(flight.get(), v.Combination(comb), ctx);
  ASSERT_EQ(task->Result->Count(), c.expectedRows);
  EXPECT_EQ(task->Result->Row(0)->FixIndex, v.items.at(c.expectedStart).FirstFix);
}

void PrintTo(const TRuleCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Racing, BetterRoute, testing::ValuesIn(RuleCases),
                         [](const testing::TestParamInfo<TRuleCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// A finish at the fix of the start has no elapsed time: no division by zero,
// and it does not replace a finisher held.
TEST(BetterRoute, FinishWithoutElapsedTime) {
  auto flight = FinisherFlight();
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {F, 985}});
  TTaskEvalContext ctx = EvalCtx();
  const int fin = FirstWithin(*flight, F, 985);
  TZoneListItem s = Visit(0, 0, fin, fin), t = Visit(1, 1, fin, fin), f = Visit(2, 2, fin, fin);
  task->Result = std::make_unique<TStatList>();
  task->ScoreWaypointRoute(flight.get(), {&s, &t, &f}, ctx);
  ASSERT_EQ(task->Result->Count(), 3);
  EXPECT_TRUE(std::isfinite(task->Result->Row(0)->Speed));
  const int exit = LastWithin(*flight, S, 2985, IndexAt(*flight, 36127));
  TZoneListItem s2 = Visit(0, 0, exit, exit), t2 = Visit(1, 1, FirstWithin(*flight, TP1, 985), fin);
  task->ScoreWaypointRoute(flight.get(), {&s2, &t2, &f}, ctx);
  EXPECT_EQ(task->Result->Row(0)->FixIndex, exit);
  // A zero-speed finisher does not replace the held one.
  task->ScoreWaypointRoute(flight.get(), {&s, &t, &f}, ctx);
  EXPECT_EQ(task->Result->Row(0)->FixIndex, exit);
}

// --- Speeds ----------------------------------------------------------------------------

struct TRow {
  int time;
  float alt, dis;
};

TStatList Route(std::initializer_list<TRow> rows) {
  TStatList l;
  for (const TRow& r : rows) {
    TStatPoint* p = l.Add();
    p->Time = r.time;
    p->Alt = r.alt;
    p->Dis = r.dis;
  }
  return l;
}

TEST(RouteSpeeds, TaskTimeRaisesTheTotalTime) {
  TStatList l = Route({{1000, 1000, 0}, {2500, 900, 50000}, {4000, 800, 50000}});
  l.CalcSpeeds(3600);
  EXPECT_FLOAT_EQ(l.Score, 100000);
  EXPECT_FLOAT_EQ(l.Row(0)->Dis, 100000);
  EXPECT_FLOAT_EQ(l.Row(0)->Speed, 100000.0f / 3600);  // flown in 3000 s
  EXPECT_FLOAT_EQ(l.Row(1)->Speed, 50000.0f / 1500);
  l.CalcSpeeds(0);
  EXPECT_FLOAT_EQ(l.Row(0)->Speed, 100000.0f / 3000);
  // Without time between two rows the leg keeps its unset speed.
  TStatList same = Route({{1000, 0, 0}, {1000, 0, 5000}});
  same.CalcSpeeds(0);
  EXPECT_EQ(same.Row(1)->Speed, -1);
  EXPECT_EQ(same.Row(0)->Speed, -1);
}

TEST(RouteSpeeds, CorrectedSpeedCountsTheHeightLost) {
  TStatList l = Route({{0, 1000, 0}, {1000, 700, 30000}});
  l.Row(0)->Stat->Circling[TStatistics::csTotal].AClimb = 1.5f;
  l.Row(1)->Stat->Circling[TStatistics::csTotal].AClimb = 1.5f;
  l.CalcCorrectedSpeeds();
  // 300 m lost at 1.5 m/s: 200 s more.
  EXPECT_FLOAT_EQ(l.Row(1)->XCSpeed, 30000.0f / 1200);
  EXPECT_FLOAT_EQ(l.Row(0)->XCSpeed, 30000.0f / 1200);
  // Height gained faster than the climb would give: no corrected speed.
  TStatList up = Route({{0, 0, 0}, {100, 1000, 3000}});
  up.Row(1)->Stat->Circling[TStatistics::csTotal].AClimb = 2;
  up.CalcCorrectedSpeeds();
  EXPECT_EQ(up.Row(1)->XCSpeed, -1);
}

TEST(RouteSpeeds, TaskTimeOfAnEvaluatedFinisher) {
  auto flight = FinisherFlight();
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {F, 985}});
  task->Setting.TaskTime = 4 * 3600;
  TTaskEvalContext ctx = EvalCtx();
  task->EvaluateFlight(flight.get(), false, ctx);
  ASSERT_EQ(task->Result->Count(), 3);
  EXPECT_FLOAT_EQ(task->Result->Row(0)->Speed, task->TotDis / (4 * 3600));
}

// --- Assigned areas ------------------------------------------------------------------------

// Start at Base, an area of 10 km 30 km east, finish 20 km north of the area.
struct TAreaDay {
  TPos area = Offset(Base, 30000, 90);
  TPos apex = Offset(area, 8000, 90);
  TPos finish = Offset(area, 20000, 0);
  std::unique_ptr<TTask> task;
  std::unique_ptr<TFlight> flight;

  explicit TAreaDay(bool land = false) {
    task = CylinderTask({{Base, 2985}, {area, 10000}, {finish, 985}});
    task->Setting.WpDis = false;
    task->Recalc(planning_test::Ctx());
    TSynth s(Offset(Base, 8000, 270), 36000, 300);
    s.Ground(60).To(Offset(Base, 6000, 270), 30, 1000).To(apex, 30);
    if (land)
      s.Leg(12000, 330, 30, 300).Ground(120);
    else
      s.To(finish, 30).Leg(3000, 0, 30, 300).Ground(120);
    flight = s.Build();
  }
};

TEST(AssignedAreas, ScoredAtTheFarthestFixOfTheArea) {
  TAreaDay d;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), true, ctx);
  ASSERT_EQ(d.task->Result->Count(), 3);
  const TStatPoint& a = *d.task->Result->Row(1);
  EXPECT_LT(Dist(TPos{a.LegLat, a.LegLon}, d.apex), 40);
  const double expected = Dist(Base, d.apex) + Dist(d.apex, d.finish);
  EXPECT_NEAR(d.task->Result->Score, expected, 60);
  EXPECT_TRUE(d.task->IsFinished());
  // The finish is scored at its point (no ReduceDist), the start at its point.
  EXPECT_LT(Dist(TPos{d.task->Result->Row(2)->LegLat, d.task->Result->Row(2)->LegLon}, d.finish), 1);
  EXPECT_LT(Dist(TPos{d.task->Result->Row(0)->LegLat, d.task->Result->Row(0)->LegLon}, Base), 1);
}

// Thinning each visit to fewer fixes keeps the apex of a straight in-and-out
// visit, so the score does not change.
TEST(AssignedAreas, ThinningInvariance) {
  TAreaDay d;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  ASSERT_EQ(d.task->Result->Count(), 3);
  const float full = d.task->Result->Score;
  const int exit = d.task->Result->Row(0)->FixIndex;
  const int in = FirstWithin(*d.flight, d.area, 10000), out = LastWithin(*d.flight, d.area, 10000, in);
  const int fin = FirstWithin(*d.flight, d.finish, 985);
  for (int lastRow : {0, 700, 7000, 70000}) {
    TZoneListItem s = Visit(0, 0, exit, exit), a = Visit(1, 1, in, out), f = Visit(2, 2, fin, fin);
    d.task->Result = std::make_unique<TStatList>();
    d.task->ScoreFreeRoute(d.flight.get(), {&s, &a, &f}, lastRow, ctx);
    ASSERT_EQ(d.task->Result->Count(), 3) << lastRow;
    EXPECT_LE(a.Fixes.size(), static_cast<size_t>(std::max(1, 500 * 700 / std::max(lastRow, 700))) * 3 / 2);
    EXPECT_NEAR(d.task->Result->Score, full, 0.5) << lastRow;
  }
}

TEST(AssignedAreas, ReducedFinishLiesOnItsCircleTowardsTheArea) {
  TAreaDay d;
  d.task->Point(2)->Zone.ReduceDist = true;
  d.task->Point(2)->Zone.r1 = 1000;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  ASSERT_EQ(d.task->Result->Count(), 3);
  const TStatPoint& fin = *d.task->Result->Row(2);
  const TStatPoint& area = *d.task->Result->Row(1);
  const TPos p{fin.LegLat, fin.LegLon};
  EXPECT_NEAR(Dist(p, d.finish), 1000, 1);
  // On the line from the finish point towards the area's scoring position.
  EXPECT_NEAR(Dist(p, TPos{area.LegLat, area.LegLon}) + 1000, Dist(d.finish, TPos{area.LegLat, area.LegLon}), 1);
  const double expected = Dist(Base, d.apex) + Dist(d.apex, d.finish) - 1000;
  EXPECT_NEAR(d.task->Result->Score, expected, 60);
}

TEST(AssignedAreas, OutlandingCountsTheProgressTowardsTheNextZone) {
  TAreaDay d(true);
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  ASSERT_EQ(d.task->Result->Count(), 3);
  EXPECT_EQ(d.task->Result->Row(2)->TaskPoint, &d.task->EndPoint);
  EXPECT_GT(d.task->Result->Row(2)->Dis, 0);
  EXPECT_GT(d.task->Result->Score, Dist(Base, d.apex));
}

// --- Start gates ----------------------------------------------------------------------------

// A paraglider task: launch, the timed section from an exit cylinder over a
// turnpoint to the end of the section, and the goal.
struct TGateDay {
  TPos launch = Offset(Base, 3000, 270);
  TPos tp = Offset(Base, 20000, 90);
  TPos ess = Offset(tp, 20000, 0);
  TPos goal = Offset(ess, 5000, 0);
  std::unique_ptr<TTask> task;
  std::unique_ptr<TFlight> flight;

  TGateDay() {
    task = CylinderTask({{launch, 400}, {Base, 2000}, {tp, 1000}, {ess, 1000}, {goal, 400}});
    task->Setting.Reset(true);  // paraglider task: shortest route, one gate
    const TObsZoneSpeedStyle styles[5] = {ssPoint, ssStart, ssPoint, ssFinish, ssPoint};
    for (int i = 0; i < 5; ++i) task->Point(i)->Zone.SpeedStyle = styles[i];
    task->Setting.NoStart = 13 * 3600;
    task->Setting.GateInterval = 10;
    task->Setting.GateCount = 3;
    task->Recalc(planning_test::Ctx());
    // Out of the exit cylinder at about 13:04:40, back in, out again at 13:12.
    TSynth s(launch, 12 * 3600 + 50 * 60, 300);
    s.Ground(60).To(Base, 20, 2500);
    s.Ground(13 * 3600 + 3 * 60 - s.Time());
    s.Leg(3000, 90, 20).To(Base, 20);
    s.Ground(13 * 3600 + 11 * 60 - s.Time());
    s.To(tp, 30).To(ess, 30).To(goal, 30, 300).Ground(120);
    flight = s.Build();
  }
};

TEST(StartGates, EachGateStartsAtItsTimeAndTheFastestSets) {
  TGateDay d;
  ASSERT_EQ(d.task->SSIndex, 1);
  ASSERT_EQ(d.task->ESIndex, 3);
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), true, ctx);
  // The 13:10 gate: the second exit is its start; 13:20 has no start after it.
  EXPECT_EQ(d.task->SSStartTime, 13 * 3600 + 10 * 60);
  EXPECT_TRUE(d.task->SSFinished);
  ASSERT_GT(d.task->SSFinishTime, d.task->SSStartTime);
  EXPECT_GT(d.task->SSDistance, 0);
  EXPECT_NEAR(d.task->SSSpeed, d.task->SSDistance / (d.task->SSFinishTime - d.task->SSStartTime), 1e-6);
  // The full route takes the section's times.
  ASSERT_GE(d.task->Result->Count(), 4);
  EXPECT_EQ(d.task->Result->Row(1)->Time, 13 * 3600 + 10 * 60);
  EXPECT_EQ(d.task->Result->Row(3)->Time, d.task->SSFinishTime);
  EXPECT_EQ(d.task->Result->Row(1)->TaskPoint, d.task->Point(1));
  EXPECT_FALSE(ctx.Task.IgnoreFixedPositions);
  EXPECT_EQ(d.task->Setting.NearDis, 500);
}

TEST(StartGates, TheLatestGateBeforeTheExitWins) {
  TGateDay d;
  d.task->Setting.NoStart = 13 * 3600 - 10 * 60;  // gates 12:50, 13:00, 13:10
  d.task->Setting.GateInterval = 10;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), true, ctx);
  // 13:10 still has the second exit after it: the shortest time from a gate.
  EXPECT_EQ(d.task->SSStartTime, 13 * 3600 + 10 * 60);
  d.task->Setting.GateCount = 2;  // 12:50 and 13:00 only
  d.task->EvaluateFlight(d.flight.get(), true, ctx);
  EXPECT_EQ(d.task->SSStartTime, 13 * 3600);
}

// --- Alternative starts ----------------------------------------------------------------------

TEST(MultipleStarts, TheStartUsedBecomesTheTasksStart) {
  auto flight = FinisherFlight();
  auto task = CylinderTask({{Offset(Base, 40000, 180), 2985}, {TP1, 985}, {F, 985}});
  task->Point(0)->Name = QStringLiteral("Own");
  task->Setting.MultiStart = true;
  const std::pair<const char*, TPos> starts[] = {{"North", Offset(Base, 20000, 0)}, {"Base", Base}};
  for (const auto& [name, pos] : starts) {
    auto p = std::make_unique<TTaskPoint>();
    p->Name = QString::fromLatin1(name);
    p->Lat = pos.lat;
    p->Lon = pos.lon;
    task->Starts.Add(std::move(p));
  }
  task->Recalc(planning_test::Ctx());
  TTaskEvalContext ctx = EvalCtx();
  task->EvaluateFlight(flight.get(), false, ctx);
  ASSERT_EQ(task->Result->Count(), 3);
  EXPECT_EQ(task->Point(0)->Name, QStringLiteral("Base"));
  EXPECT_EQ(task->Point(0)->Zone.r1, 2985);  // the zone of the task's own start
  EXPECT_EQ(task->Result->Row(0)->TaskPoint, task->Point(0));
  EXPECT_NEAR(task->TotDis, 60000, 1);
}

// --- Leading coefficient ---------------------------------------------------------------------

TEST(LeadingCoefficient, LateProgressWeighsMore) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {F, 985}});
  task->Setting.NoStart = 36000;
  task->SSStartTime = 36000;
  auto coefficient = [&](int progressAt) {
    auto flight = FinisherFlight();
    for (int i = 0; i < flight->Count(); ++i) flight->Fix(i).dot = flight->Fix(i).tsec >= progressAt ? 10000 : 0;
    std::vector<double> perFix(static_cast<size_t>(flight->Count()));
    const double c = task->GetLeadingCoefficient(flight.get(), perFix, -16384, planning_test::Ctx());
    EXPECT_EQ(perFix[0], -16384);
    return c;
  };
  const double L = task->GetSpeedSectionLength(planning_test::Ctx()) / 1000;
  ASSERT_NEAR(L, 60, 0.1);
  const double R = task->TotDis / 1000.0, R2 = R - 10;
  EXPECT_NEAR(coefficient(37000), (R * R - R2 * R2) * 1000 / (L * L * 1800), 1e-9);
  EXPECT_GT(coefficient(38000), coefficient(37000));
  // No progress: 0.
  auto flight = FinisherFlight();
  for (int i = 0; i < flight->Count(); ++i) flight->Fix(i).dot = 0;
  EXPECT_EQ(task->GetLeadingCoefficient(flight.get(), {}, -16384, planning_test::Ctx()), 0);
  EXPECT_EQ(task->GetLeadingCoefficient(nullptr, {}, -16384, planning_test::Ctx()), 0);
  EXPECT_EQ(TTask::GetTimeoutValue(1234), -1);
}

TEST(LeadingCoefficient, SectionWithoutLengthGivesZero) {
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), S.lat, S.lon);
  task.AddNewPoint(QStringLiteral("B"), S.lat, S.lon);
  task.Recalc(planning_test::Ctx());
  auto flight = FinisherFlight();
  EXPECT_EQ(task.GetLeadingCoefficient(flight.get(), {}, -16384, planning_test::Ctx()), 0);
}

}  // namespace
