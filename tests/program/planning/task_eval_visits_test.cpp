// The steps of the route search, one by one, over small tables of visits:
// which near misses a real visit hides, what counts before the start, which
// repeated visits stay and where rows end; the visits one point's zone gets
// along a flight; and the timed section found by the recalculation.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

struct TVisit {
  int point = 0;
  int first = 0;
  int last = 0;
  bool tolerance = false;
  bool operator==(const TVisit&) const = default;
};

void PrintTo(const TVisit& v, std::ostream* os) {
  *os << "{" << v.point << ", " << v.first << ", " << v.last << (v.tolerance ? ", near" : "") << "}";
}

constexpr bool Near = true;

struct TStepCase {
  const char* name;
  std::function<void(TZoneTable&)> step;
  std::vector<TVisit> visits;    // in time order
  std::vector<TVisit> expected;  // what stays, in order
};

const auto Hide = [](TZoneTable& t) { t.HideNearMisses(false); };
const auto HideRandom = [](TZoneTable& t) { t.HideNearMisses(true); };

const TStepCase StepCases[] = {
    {"a start line crossed hides the fixes just past it up to the next point", Hide,
     // Taken off inside the finish zone: the start is not the first visit.
     {{3, 0, 0}, {0, 100, 100}, {0, 102, 102, Near}, {0, 110, 110, Near}, {1, 300, 320}, {0, 400, 400, Near}},
     {{3, 0, 0}, {0, 100, 100}, {1, 300, 320}, {0, 400, 400, Near}}},
    {"two crossings both stay, the near misses between them go", Hide,
     {{3, 0, 0}, {0, 100, 100}, {0, 103, 103, Near}, {0, 108, 108}, {0, 111, 111, Near}, {1, 300, 320}},
     {{3, 0, 0}, {0, 100, 100}, {0, 108, 108}, {1, 300, 320}}},
    {"a start never crossed keeps its near miss", Hide,
     {{3, 0, 0}, {0, 102, 102, Near}, {1, 300, 320}},
     {{3, 0, 0}, {0, 102, 102, Near}, {1, 300, 320}}},
    {"a turnpoint hides a near miss within its visit", Hide,
     {{0, 100, 100}, {1, 310, 310, Near}, {1, 300, 320}},
     {{0, 100, 100}, {1, 300, 320}}},
    {"a turnpoint keeps a near miss that begins after its visit", Hide,
     {{0, 100, 100}, {1, 300, 320}, {1, 330, 330, Near}},
     {{0, 100, 100}, {1, 300, 320}, {1, 330, 330, Near}}},
    {"random order: a start hides its near misses up to any other point", HideRandom,
     {{0, 100, 100}, {0, 102, 102, Near}, {3, 150, 160}, {0, 170, 170, Near}},
     {{0, 100, 100}, {3, 150, 160}, {0, 170, 170, Near}}},
    {"the last real start followed by the next point drops the start's near misses before it",
     [](TZoneTable& t) { t.DropNearMissesBeforeLastStart(false); },
     {{0, 50, 50, Near}, {0, 100, 100}, {1, 300, 320}, {0, 380, 380, Near}, {0, 400, 400}},
     {{0, 100, 100}, {1, 300, 320}, {0, 380, 380, Near}, {0, 400, 400}}},
    {"nothing counts before the first visit of the start", [](TZoneTable& t) { t.DropVisitsBeforeStart(); },
     {{3, 0, 0}, {1, 20, 30}, {0, 100, 100}, {3, 200, 200}, {1, 300, 320}},
     {{0, 100, 100}, {3, 200, 200}, {1, 300, 320}}},
    {"repeated visits: the first stays, every start stays", [](TZoneTable& t) { t.DropRepeatedVisits(); },
     {{0, 100, 100}, {0, 150, 150}, {1, 300, 320}, {1, 400, 410, Near}, {2, 500, 500}, {1, 600, 610}},
     {{0, 100, 100}, {0, 150, 150}, {1, 300, 320}, {2, 500, 500}, {1, 600, 610}}},
    {"time order: last fix, then first fix, then point", [](TZoneTable& t) { t.SortVisitsByTime(); },
     {{1, 300, 320}, {0, 100, 100}, {3, 0, 0}, {2, 280, 320}, {1, 290, 320}},
     {{3, 0, 0}, {0, 100, 100}, {2, 280, 320}, {1, 290, 320}, {1, 300, 320}}},
};

void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.name; }

class RouteSearchSteps : public testing::TestWithParam<TStepCase> {};

TEST_P(RouteSearchSteps, VisitsThatStay) {
  const TStepCase& c = GetParam();
  TZoneTable table(nullptr, 4, 100);
  for (const TVisit& v : c.visits)
    table.AddVisit(v.point, static_cast<uint8_t>(v.point == 0 ? 0 : v.point == 3 ? 2 : 1), v.first, v.last,
                   v.tolerance);
  c.step(table);
  std::vector<TVisit> left;
  for (const auto& v : table.Visits) left.push_back({v->PointIndex, v->FirstFix, v->LastFix, v->Tolerance});
  EXPECT_EQ(left, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RouteSearchSteps, testing::ValuesIn(StepCases),
                         [](const testing::TestParamInfo<TStepCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p && n.size() < 60; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Rows end before the first visit that begins after the landing.
TEST(RouteSearchSteps, RowsEndAtTheLanding) {
  TZoneTable table(nullptr, 3, 100);
  table.AddVisit(0, 0, 100, 100);
  table.AddVisit(1, 1, 300, 320);
  table.AddVisit(2, 2, 500, 500);
  TZoneListItem* s = table.Visits[0].get();
  TZoneListItem* t = table.Visits[1].get();
  TZoneListItem* f = table.Visits[2].get();
  table.Rows = {{s, t, f}, {s, t}, {s}};
  table.Count = 3;
  table.CutRowsAfterLanding(400);
  EXPECT_EQ(table.Rows, (std::vector<TZoneArray>{{s, t}, {s, t}, {s}}));
  table.CutRowsAfterLanding(99);
  EXPECT_EQ(table.Rows, (std::vector<TZoneArray>{{}, {}, {}}));
}

// Pilot-selected tasks: the closing points end the row or are dropped.
TEST(RouteSearchSteps, ClosingPointsOfPilotSelectedRows) {
  TZoneTable table(nullptr, 8, 100);
  for (int p : {0, 1, 4, 2, 3, 4}) table.AddVisit(p, p == 0 ? 0 : 1, 10 * p, 10 * p);
  std::vector<TZoneListItem*> v;
  for (const auto& item : table.Visits) v.push_back(item.get());
  // Points 3 and 4 of five close the route: the row ends after them; the
  // earlier visit of 4 goes. A row without both in order loses them.
  table.Rows = {{v[0], v[1], v[2], v[3], v[4], v[5]}, {v[0], v[1], v[2], v[3]}};
  table.KeepClosingPoints(5, 2);
  EXPECT_EQ(table.Rows, (std::vector<TZoneArray>{{v[0], v[1], v[3], v[4], v[5]}, {v[0], v[1], v[3]}}));
}

// The raw visits of a start line crossed at 30 m/s: the fix before the
// crossing opens the real visit, the next fixes are near misses of the line.
TEST(RouteSearchSteps, VisitsOfAStartLineCrossed) {
  const TPos lineAt = Offset(Base, 100, 90);
  const TPos tp = Offset(Base, 30000, 90);
  auto task = CylinderTask({{Base, 2985}, {tp, 985}, {Offset(tp, 30000, 0), 985}});
  task->Point(0)->Lat = lineAt.lat;
  task->Point(0)->Lon = lineAt.lon;
  Line(task->Point(0)->Zone, 5000);
  TTaskEvalContext ctx = EvalCtx();
  task->Recalc(ctx.Task);
  TSynth s(Offset(Base, 6000, 270), 36000, 1000, 4);
  s.To(tp, 30);
  const auto flight = s.Build();
  TZoneTable table(task.get(), 3, 100);
  task->CollectVisits(*flight, 0, 0, flight->Count() - 1, table, ctx);
  // Crossing after 203.3 s: between the fixes of 200 s and 204 s.
  const int before = IndexAt(*flight, 36200);
  ASSERT_GE(table.Visits.size(), 2u);
  EXPECT_FALSE(table.Visits[0]->Tolerance);
  EXPECT_EQ(table.Visits[0]->FirstFix, before);
  EXPECT_EQ(table.Visits[0]->LastFix, before);
  EXPECT_TRUE(table.Visits[1]->Tolerance);
  EXPECT_EQ(table.Visits[1]->FirstFix, before + 2);
  table.SortVisitsByTime();
  table.HideNearMisses(false);
  ASSERT_EQ(table.Visits.size(), 1u);
  EXPECT_EQ(table.Visits[0]->FirstFix, before);
}

// --- The timed section of the recalculation ----------------------------------------------

struct TSectionCase {
  const char* name;
  bool shortTask;
  std::vector<TObsZoneSpeedStyle> marks;  // one per point
  int ss, es;
  std::vector<TObsZoneSpeedStyle> after;
};

class TimedSection : public testing::TestWithParam<TSectionCase> {};

TEST_P(TimedSection, FromTheMarks) {
  const TSectionCase& c = GetParam();
  TTask task;
  for (size_t i = 0; i < c.marks.size(); ++i) {
    const TPos p = Offset(Base, 20000.0 * i, 90);
    task.AddNewPoint(QStringLiteral("P%1").arg(i), p.lat, p.lon);
  }
  task.Setting.Short = c.shortTask;
  for (size_t i = 0; i < c.marks.size(); ++i) {
    task.Point(static_cast<int>(i))->Zone.SpeedStyle = c.marks[i];
    task.Point(static_cast<int>(i))->FixedLat = 0.5;
  }
  task.FindTimedSection();
  EXPECT_EQ(task.SSIndex, c.ss);
  EXPECT_EQ(task.ESIndex, c.es);
  for (size_t i = 0; i < c.marks.size(); ++i) {
    EXPECT_EQ(task.Point(static_cast<int>(i))->Zone.SpeedStyle, c.after[i]) << i;
    EXPECT_EQ(task.Point(static_cast<int>(i))->FixedLat, NoValue) << i;
  }
}

constexpr auto S = ssStart, P = ssPoint, F = ssFinish;

INSTANTIATE_TEST_SUITE_P(
    Marks, TimedSection,
    testing::Values(TSectionCase{"short task without marks", true, {P, P, P, P, P, P}, 1, 4, {P, S, P, P, F, P}},
                    TSectionCase{"marks kept", true, {P, P, S, P, F, P}, 2, 4, {P, P, S, P, F, P}},
                    TSectionCase{"a second start mark is a plain point", true, {P, S, P, S, P, P}, 1, 4,
                                 {P, S, P, P, F, P}},
                    TSectionCase{"a finish before the start moves to its default", true, {P, F, P, S, P, P}, 3, 4,
                                 {P, P, P, S, F, P}},
                    TSectionCase{"three points without marks", false, {P, P, P}, 0, 2, {S, P, F}}),
    [](const testing::TestParamInfo<TSectionCase>& info) {
      std::string n;
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

}  // namespace
