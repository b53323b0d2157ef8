// Which of several departures from the start zone a route keeps. A flight
// that reaches no turnpoint is scored from the departure that gives the
// longest distance toward the first turnpoint, the latest of equal ones, even
// when it later passes through the start zone again on its way home; a
// flight that reaches a turnpoint keeps the latest start before it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

constexpr double SpeedMps = 30;
constexpr int T0 = 36000;  // take-off
constexpr int StartR = 3000;
const TPos Field = Offset(Base, 1000, 270);  // take-off, inside the start cylinder
const TPos TP1 = Offset(Base, 60000, 90);    // the first turnpoint, 500 m cylinder
const TPos Near = Offset(Base, 20000, 90);   // a turnpoint close enough to reach

// Leaves the start cylinder eastward from its centre: the crossing time.
int DepartEast(TSynth& s, double distM) {
  s.To(Base, SpeedMps);
  const int t = s.Time() + static_cast<int>(StartR / SpeedMps);
  s.Leg(distM, 90, SpeedMps);
  return t;
}

struct TCase {
  const char* name;
  const TPos* turnpoint;
  // Flies after the climb and returns the expected start (s of day) and the
  // expected scored distance toward or beyond the turnpoint (m, ±1 km).
  std::function<void(TSynth&, int& start, double& distM)> fly;
  int rows;  // start, points reached, end of the scored distance
};

const TCase Cases[] = {
    {"far out, then home through the start zone", &TP1,
     [](TSynth& s, int& start, double& distM) {
       start = DepartEast(s, 40000);
       // 40 km out (the start's centre 40 km behind), back across the
       // field and out of the zone on the far side.
       distM = 40000;
       s.To(Offset(Base, StartR + 1500, 270), SpeedMps);
     },
     2},
    {"a short hop, then far out", &TP1,
     [](TSynth& s, int& start, double& distM) {
       DepartEast(s, 5000);
       start = DepartEast(s, 30000);
       distM = 30000;
     },
     2},
    {"twice to the same place: the later start", &TP1,
     [](TSynth& s, int& start, double& distM) {
       DepartEast(s, 12000);
       start = DepartEast(s, 12000);
       distM = 12000;
       s.Leg(3000, 0, SpeedMps);
     },
     2},
    {"a turnpoint reached after two departures: the later start", &Near,
     [](TSynth& s, int& start, double& distM) {
       DepartEast(s, 6000);
       start = DepartEast(s, 25000);
       // To the turnpoint (20 km) and 5 km on: beyond the turnpoint only
       // the way toward the finish counts.
       distM = 20500;
     },
     3},
};

std::string Name(const testing::TestParamInfo<TCase>& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

class StartOnlyResults : public testing::TestWithParam<TCase> {};

TEST_P(StartOnlyResults, LongestDistanceLatestAmongEquals) {
  const TCase& c = GetParam();
  // Start and finish on the home field, as a declared out-and-return.
  auto task = CylinderTask({{Base, StartR}, {*c.turnpoint, 500}, {Base, StartR}});
  TTaskEvalContext ctx = EvalCtx();
  TSynth s(Field, T0, 300);
  s.Ground(60).To(Offset(Base, 2000, 180), SpeedMps, 1000);
  int start = 0;
  double distM = 0;
  c.fly(s, start, distM);
  s.Ground(120);
  const auto flight = s.Build();

  task->EvaluateFlight(flight.get(), true, ctx);
  const TStatList& r = *task->Result;
  ASSERT_EQ(r.Count(), c.rows);
  EXPECT_FALSE(task->IsFinished());
  EXPECT_NEAR(r.Row(0)->Time, start, 1);
  if (c.rows == 3) EXPECT_EQ(r.Row(1)->TaskPoint, task->Point(1));
  // The end of the scored distance, measured from that start.
  const TStatPoint& end = *r.Rows.back();
  EXPECT_EQ(end.TaskPoint, &task->EndPoint);
  EXPECT_GT(end.Time, r.Row(0)->Time);
  EXPECT_NEAR(r.Score, distM, 1000);
}

INSTANTIATE_TEST_SUITE_P(Departures, StartOnlyResults, testing::ValuesIn(Cases), Name);

}  // namespace
