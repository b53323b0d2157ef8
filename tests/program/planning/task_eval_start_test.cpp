// Passes of the start on synthetic flights logged every second and every
// four seconds: the scored start is the last real crossing before the first
// turnpoint, interpolated and truncated to the second, whatever near misses
// of the start follow it; a near miss counts only where the flight never
// crossed. The take-off lies inside the finish cylinder, so the start is
// never the first visit of the flight (as on a real competition day).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

constexpr double SpeedMps = 30;
constexpr int T0 = 36000;                    // take-off
const TPos West = Offset(Base, 8000, 270);   // take-off and finish
const TPos Climb = Offset(Base, 6000, 270);  // top of the climb, on the course line
const TPos LineAt = Offset(Base, 100, 90);   // start line across the course, 6100 m after the climb
const TPos TP1 = Offset(Base, 30000, 90);

// Legs from the climb are multiples of 120 m, so that the fixes of both
// logging intervals fall evenly along them at 30 m/s.
const TPos Past360 = Offset(Base, 360, 90);     // 260 m past the line: within the near-miss distance
const TPos Back120 = Offset(Base, 120, 270);    // 220 m behind the line
const TPos Past1200 = Offset(Base, 1200, 90);
const TPos Back2400 = Offset(Base, 2400, 270);  // well behind the line: a true re-entry

enum TStartKind { skLine, skCylinder };

struct TPassCase {
  const char* name;
  TStartKind kind;
  // A real start: at the crossing, truncated. A near miss: at its own fix,
  // about when the flight passes closest.
  bool nearMiss;
  // Flies from the top of the climb (time tClimb) to the turnpoint and
  // returns the expected start (s of day).
  std::function<int(TSynth&, int tClimb)> fly;
};

int Trunc(double t) { return static_cast<int>(std::trunc(t)); }

const TPassCase Cases[] = {
    {"crossing then near misses", skLine, false,
     [](TSynth& s, int tClimb) {
       s.To(TP1, SpeedMps);
       return Trunc(tClimb + 6100 / SpeedMps);  // 203.3 s
     }},
    {"two crossings within the near-miss distance", skLine, false,
     [](TSynth& s, int tClimb) {
       // 6360 m out (212 s), 480 m back (16 s), then 220 m to the line again.
       s.To(Past360, SpeedMps).To(Back120, SpeedMps).To(TP1, SpeedMps);
       return Trunc(tClimb + 212 + 16 + 220 / SpeedMps);
     }},
    {"crossing, true re-entry and a second crossing", skLine, false,
     [](TSynth& s, int tClimb) {
       // 7200 m out (240 s), 3600 m back (120 s), then 2500 m to the line.
       s.To(Past1200, SpeedMps).To(Back2400, SpeedMps).To(TP1, SpeedMps);
       return Trunc(tClimb + 240 + 120 + 2500 / SpeedMps);
     }},
    {"passing 280 m beyond the end of the line: the near miss counts", skLine, true,
     [](TSynth& s, int tClimb) {
       // 5280 m north (176 s), then east past the line's end 6100 m on.
       s.To(Offset(Climb, 5280, 0), SpeedMps).Leg(12000, 90, SpeedMps).To(TP1, SpeedMps);
       return Trunc(tClimb + 176 + 6100 / SpeedMps);
     }},
    {"cylinder exit then near misses", skCylinder, false,
     [](TSynth& s, int tClimb) {
       s.To(TP1, SpeedMps);
       return Trunc(tClimb + (6000 + 2985) / SpeedMps);  // 299.5 s
     }},
};

struct TPassRun {
  TPassCase c;
  int step;
};

void PrintTo(const TPassRun& r, std::ostream* os) { *os << r.c.name << ", fixes every " << r.step << " s"; }

std::string Name(const testing::TestParamInfo<TPassRun>& info) {
  std::string n;
  for (const char* p = info.param.c.name; *p && n.size() < 60; ++p)
    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n + "_" + std::to_string(info.param.step) + "s";
}

class StartPasses : public testing::TestWithParam<TPassRun> {};

TEST_P(StartPasses, LastRealCrossingBeforeTheFirstTurnpoint) {
  const TPassRun& run = GetParam();
  const int step = run.step;
  auto task = CylinderTask({{Base, 2985}, {TP1, 985}, {West, 3000}});
  if (run.c.kind == skLine) {
    task->Point(0)->Lat = LineAt.lat;
    task->Point(0)->Lon = LineAt.lon;
    Line(task->Point(0)->Zone, 5000);
  }
  TTaskEvalContext ctx = EvalCtx();
  task->Recalc(ctx.Task);
  ASSERT_EQ(task->Setting.NearDis, 500);

  TSynth s(West, T0, 300, step);
  s.Ground(60).To(Climb, SpeedMps, 1000);
  const int tClimb = s.Time();
  const int expected = run.c.fly(s, tClimb);
  s.To(West, SpeedMps).Leg(1000, 0, SpeedMps, 300).Ground(120);
  const auto flight = s.Build();

  task->EvaluateFlight(flight.get(), true, ctx);
  ASSERT_EQ(task->Result->Count(), 3);
  EXPECT_TRUE(task->IsFinished());
  const TStatPoint& start = *task->Result->Row(0);
  if (!run.c.nearMiss) {
    EXPECT_EQ(start.Time, expected);
    // The visit is held at the last fix before the crossing.
    EXPECT_LE(flight->Fix(start.FixIndex).tsec, expected);
    EXPECT_GT(flight->Fix(start.FixIndex).tsec + step, expected);
  } else {
    // Never crossed: the near miss is scored at its own fix, as it was logged.
    EXPECT_EQ(start.Time, flight->Fix(start.FixIndex).tsec);
    EXPECT_NEAR(start.Time, expected, step + 1);
  }
  EXPECT_NEAR(start.Speed, task->Result->Score / (task->Result->Row(2)->Time - start.Time), 1e-3);
}

std::vector<TPassRun> Runs() {
  std::vector<TPassRun> runs;
  for (const TPassCase& c : Cases)
    for (int step : {1, 4}) runs.push_back({c, step});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Logging, StartPasses, testing::ValuesIn(Runs()), Name);

}  // namespace
