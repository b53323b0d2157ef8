// Synthetic flights against a racing task, each with the route the
// evaluation must find: where and when the start, the turnpoints and the
// finish are scored, near misses, repeated visits, outlandings, and the
// task distance and speed written into the fixes.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/prompt.h"
#include "planning/declared_task.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

// The task: start cylinder of 2985 m at Base, turnpoint cylinder of 985 m
// 30 km east, finish cylinder 30 km north of the turnpoint.
const TPos S = Base;
const TPos TP1 = Offset(Base, 30000, 90);
const TPos F = Offset(TP1, 30000, 0);
const TPos West = Offset(Base, 8000, 270);   // take-off
const TPos Climb = Offset(Base, 6000, 270);  // top of the climb, 9 km before the start exit
constexpr int T0 = 36000;                    // take-off time
constexpr int TClimb = T0 + 60 + 67;         // 2000 m at 30 m/s after 60 s on the ground

std::unique_ptr<TTask> RacingTask(int finishRadius = 985) {
  return CylinderTask({{S, 2985}, {TP1, 985}, {F, finishRadius}});
}

// Take-off, climb to 1000 m west of the start, then straight east.
TSynth Departure(int step = 1) {
  TSynth s(West, T0, 300, step);
  s.Ground(60).To(Climb, 30, 1000);
  return s;
}

void Land(TSynth& s) { s.Leg(3000, 0, 30, 300).Ground(120); }

struct TRun {
  TSynth synth{West, T0};
  std::unique_ptr<TFlight> flight;
  std::unique_ptr<TTask> task;
  TTaskEvalContext ctx = EvalCtx();
};

struct TCase {
  const char* name;
  std::function<void(TRun&)> build;   // flight (synth) and task options
  std::function<void(TRun&)> expect;  // after EvaluateFlight with FillFixes
};

const TStatPoint& Row(const TTask& t, int i) { return *t.Result->Row(i); }

// The whole day of a finisher through the start centre, the turnpoint and the finish.
void Finisher(TRun& r, int step = 1) {
  r.synth = Departure(step);
  r.synth.To(TP1, 30).To(F, 30);
  Land(r.synth);
}

int TimeOfLeg(const TRun& r, int index) { return r.flight->Fix(index).tsec; }

const TCase Cases[] = {
    {"start by exit, interpolated to the boundary",
     [](TRun& r) { Finisher(r); },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       // The exit lies 8985 m after the top of the climb: 299.5 s.
       const int exitFix = LastWithin(*r.flight, S, 2985, IndexAt(*r.flight, TClimb));
       EXPECT_EQ(Row(*r.task, 0).FixIndex, exitFix);
       EXPECT_EQ(TimeOfLeg(r, exitFix), TClimb + 299);
       EXPECT_EQ(Row(*r.task, 0).Time, TClimb + 299);
       // The turnpoint at its first fix inside (35015 m: 1167.2 s), not interpolated.
       EXPECT_EQ(Row(*r.task, 1).Time, TClimb + 1168);
       // The finish: 29015 m after the turnpoint (967.2 s), one second after the crossing.
       EXPECT_EQ(Row(*r.task, 2).Time, TClimb + 1200 + 968);
       EXPECT_EQ(Row(*r.task, 2).FixIndex, IndexAt(*r.flight, TClimb + 1200 + 968));
       EXPECT_NEAR(r.task->Result->Score, r.task->TotDis, 0.01);
       EXPECT_NEAR(Row(*r.task, 0).Speed, r.task->TotDis / (1200 + 968 - 299), 1e-3);
       EXPECT_EQ(r.flight->StartTimes(), std::vector<int32_t>{TClimb + 299});
       EXPECT_TRUE(r.task->IsFinished());
       EXPECT_EQ(r.task->EndPoint.Lat, -100);
     }},
    {"start by entry: the first fix inside, not interpolated",
     [](TRun& r) {
       Finisher(r);
       r.task->Setting.StartOnEntry = true;
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       // The entry lies 3015 m after the top of the climb: 100.5 s.
       EXPECT_EQ(Row(*r.task, 0).FixIndex, IndexAt(*r.flight, TClimb + 101));
       EXPECT_EQ(Row(*r.task, 0).Time, TClimb + 101);
     }},
    {"start line: the fix before the crossing, time interpolated",
     [](TRun& r) {
       Finisher(r);
       const TPos lineAt = Offset(Base, 15, 90);  // 6015 m after the climb: 200.5 s
       r.task->Point(0)->Lat = lineAt.lat;
       r.task->Point(0)->Lon = lineAt.lon;
       Line(r.task->Point(0)->Zone, 5000);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_EQ(Row(*r.task, 0).FixIndex, IndexAt(*r.flight, TClimb + 200));
       EXPECT_EQ(Row(*r.task, 0).Time, TClimb + 200);
     }},
    {"finish interpolated between 4-second fixes: one second after the crossing",
     [](TRun& r) {
       r.synth = Departure(4);
       r.synth.To(TP1, 30).To(F, 30);
       Land(r.synth);
       r.task = RacingTask(1030);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       // 28970 m after the turnpoint: 965.7 s; the first fix inside comes at 968 s.
       int atTP = -1;
       for (const TSample& s : r.synth.Samples())
         if (Dist(s.pos, TP1) < 1) atTP = s.tsec;
       ASSERT_GT(atTP, 0);
       EXPECT_EQ(Row(*r.task, 2).Time, atTP + 966);
       EXPECT_EQ(r.flight->Fix(Row(*r.task, 2).FixIndex).tsec, atTP + 968);
     }},
    {"finish without interpolation: the first fix inside",
     [](TRun& r) {
       r.synth = Departure(4);
       r.synth.To(TP1, 30).To(F, 30);
       Land(r.synth);
       r.task = RacingTask(1030);
       r.ctx.Eval.InterpolateFinishTime = false;
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_EQ(Row(*r.task, 2).Time, r.flight->Fix(Row(*r.task, 2).FixIndex).tsec);
     }},
    {"a near miss of the start after the real exit is removed",
     [](TRun& r) {
       r.synth = Departure();
       // Out of the start, then 300 m outside along its edge for a quarter circle.
       r.synth.To(Offset(S, 3285, 90), 30);
       for (int k = 1; k <= 10; ++k) r.synth.To(Offset(S, 3285, 90 - 9 * k), 30);
       r.synth.To(TP1, 30).To(F, 30);
       Land(r.synth);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_EQ(Row(*r.task, 0).FixIndex, LastWithin(*r.flight, S, 2985, IndexAt(*r.flight, TClimb)));
       EXPECT_EQ(r.flight->StartTimes().size(), 1u);
     }},
    {"a turnpoint missed by 300 m counts at the closest fix",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(Offset(TP1, 1285, 270), 30).To(F, 30);
       Land(r.synth);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       int closest = -1;
       double best = 1e9;
       for (int i = 0; i < r.flight->Count(); ++i) {
         const double d = DistM(r.flight->Fix(i), TP1);
         if (d <= best) {
           best = d;
           closest = i;
         }
       }
       EXPECT_GT(best, 985 + 250);
       EXPECT_EQ(Row(*r.task, 1).FixIndex, closest);
       EXPECT_TRUE(r.task->IsFinished());
     }},
    {"without tolerances the missed turnpoint ends the route: outlanding on the first leg",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(Offset(TP1, 1285, 270), 30).To(F, 30);
       Land(r.synth);
       r.task->Setting.NearDis = 0;
       r.task->Setting.NearAlt = 0;
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 2);
       EXPECT_EQ(Row(*r.task, 1).TaskPoint, &r.task->EndPoint);
       // Best progress towards the turnpoint: 30000 - 1285 m.
       EXPECT_NEAR(r.task->Result->Score, 30000 - 1285, 5);
     }},
    {"a turnpoint entered twice counts at its first visit",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(TP1, 30).Leg(3000, 90, 30).To(TP1, 30).To(F, 30);
       Land(r.synth);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_EQ(Row(*r.task, 1).FixIndex, FirstWithin(*r.flight, TP1, 985));
     }},
    {"two start exits: both are possible starts, the later one is scored",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(Offset(S, 4000, 90), 30).To(S, 30).To(TP1, 30).To(F, 30);
       Land(r.synth);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       const int first = LastWithin(*r.flight, S, 2985, IndexAt(*r.flight, TClimb));
       const int second = LastWithin(*r.flight, S, 2985, first + 2);
       ASSERT_GT(second, first);
       EXPECT_EQ(Row(*r.task, 0).FixIndex, second);
       EXPECT_EQ(r.flight->StartTimes().size(), 2u);
     }},
    {"never at the start: no route, no task values",
     [](TRun& r) {
       r.synth = TSynth(Offset(TP1, 2000, 270), T0);
       r.synth.Ground(60).To(Offset(TP1, 1000, 270), 30, 1000).To(TP1, 30).To(F, 30);
       Land(r.synth);
     },
     [](TRun& r) {
       EXPECT_EQ(r.task->Result->Count(), 0);
       for (int i = 0; i < r.flight->Count(); ++i) ASSERT_EQ(r.flight->Fix(i).dot, 0) << i;
       EXPECT_TRUE(r.flight->StartTimes().empty());
     }},
    {"landed on the second leg: outlanding at the landing",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(TP1, 30).Leg(12000, 0, 30, 300).Ground(120);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       const TStatPoint& end = Row(*r.task, 2);
       EXPECT_EQ(end.TaskPoint, &r.task->EndPoint);
       EXPECT_EQ(r.task->EndPoint.Name, QStringLiteral("Outlanding"));
       EXPECT_NEAR(end.Dis, 12000, 5);
       EXPECT_NEAR(r.task->Result->Score, r.task->Point(1)->LegDis + 12000, 5);
       EXPECT_FALSE(r.task->IsFinished());
     }},
    {"racing outlanding away from the next point: no progress counts",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(TP1, 30).Leg(12000, 90, 30, 300).Ground(120);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       // Within the rounding of the logged positions.
       EXPECT_NEAR(Row(*r.task, 2).Dis, 0, 3);
       EXPECT_NEAR(r.task->Result->Score, r.task->Point(1)->LegDis, 3);
     }},
    {"distance task: the farthest fix from the last point, any direction",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(TP1, 30).Leg(12000, 90, 30, 300).Ground(120);
       r.task->Setting.MinDis = false;
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_NEAR(Row(*r.task, 2).Dis, 12000, 5);
       EXPECT_NEAR(r.task->Result->Score, r.task->Point(1)->LegDis + 12000, 5);
     }},
    {"best point long before the landing: photo landing",
     [](TRun& r) {
       r.synth = Departure();
       r.synth.To(TP1, 30).Leg(15000, 0, 30).Leg(10000, 180, 30, 300).Ground(120);
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 3);
       EXPECT_EQ(r.task->EndPoint.Name, QStringLiteral("Photo Landing"));
       EXPECT_NEAR(Row(*r.task, 2).Dis, 15000, 5);
     }},
    {"turnpoint above the maximum altitude of its zone: no visit",
     [](TRun& r) {
       Finisher(r);
       r.task->Point(1)->Zone.MaxAlt = 500;
       r.task->Setting.NearAlt = 100;
     },
     [](TRun& r) {
       ASSERT_EQ(r.task->Result->Count(), 2);
       EXPECT_EQ(Row(*r.task, 1).TaskPoint, &r.task->EndPoint);
     }},
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

class SyntheticFlights : public testing::TestWithParam<TCase> {};

TEST_P(SyntheticFlights, Route) {
  const TCase& c = GetParam();
  TRun r;
  r.task = RacingTask();
  c.build(r);
  r.task->Recalc(r.ctx.Task);
  r.flight = r.synth.Build();
  r.task->EvaluateFlight(r.flight.get(), true, r.ctx);
  EXPECT_FALSE(r.ctx.Task.IgnoreFixedPositions);
  c.expect(r);
}

INSTANTIATE_TEST_SUITE_P(Racing, SyntheticFlights, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p && n.size() < 60; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// --- Values written into the fixes --------------------------------------------------

TEST(TaskValues, DistanceAndSpeedOnTask) {
  TRun r;
  r.task = RacingTask();
  Finisher(r);
  r.flight = r.synth.Build();
  r.task->EvaluateFlight(r.flight.get(), true, r.ctx);
  ASSERT_EQ(r.task->Result->Count(), 3);
  const TFlight& f = *r.flight;
  const int start = Row(*r.task, 0).FixIndex;
  const int finish = Row(*r.task, 2).FixIndex;
  // The task distance grows by the 30 m flown each second along the legs.
  EXPECT_NEAR(f.Fix(start + 101).dot - f.Fix(start + 100).dot, 30, 0.5);
  // At the finish fix: the task distance less what is left to the finish point.
  EXPECT_NEAR(f.Fix(finish).dot, r.task->TotDis - DistM(f.Fix(finish), F), 1);
  for (int i = finish + 1; i < f.Count(); ++i) ASSERT_EQ(f.Fix(i).dot, f.Fix(finish).dot);
  // The speed on task at the first fix after the start is the plain speed.
  EXPECT_NEAR(f.Fix(start + 1).sot, f.Fix(start + 1).dot - f.Fix(start).dot, 1e-3);
  EXPECT_NEAR(f.Fix(finish).sot, 30, 1);
  EXPECT_TRUE(f.ValuesVary() & 16);
  // The change of leg at the turnpoint adds a short jump of the task distance.
  EXPECT_GT(f.MaxFix().sot, 29);
  EXPECT_LT(f.MaxFix().sot, 33);
  EXPECT_EQ(f.MinFix().sot, 0);
}

TEST(TaskValues, ChangeEventAndShortTask) {
  TRun r;
  r.task = RacingTask();
  Finisher(r);
  r.flight = r.synth.Build();
  std::vector<int> codes;
  r.flight->SetOnChange([&](TFlight&, int code) { codes.push_back(code); });
  std::vector<float> dots;
  for (int i = 0; i < r.flight->Count(); ++i) dots.push_back(r.flight->Fix(i).dot);
  r.task->EvaluateFlight(r.flight.get(), false, r.ctx);
  EXPECT_EQ(codes, std::vector<int>{UM_FLIGHTSETTINGSCHANGED});
  // Without FillFixes the fixes keep their values.
  for (int i = 0; i < r.flight->Count(); ++i) ASSERT_EQ(r.flight->Fix(i).dot, dots[static_cast<size_t>(i)]);

  // A task of one point clears the flag and the route.
  TTask one;
  one.AddNewPoint(QStringLiteral("A"), S.lat, S.lon);
  one.Recalc(r.ctx.Task);
  codes.clear();
  one.EvaluateFlight(r.flight.get(), true, r.ctx);
  EXPECT_TRUE(codes.empty());
  EXPECT_FALSE(r.flight->ValuesVary() & 16);
  ASSERT_TRUE(one.Result);
  EXPECT_EQ(one.Result->Count(), 0);
  // No flight: nothing at all.
  one.EvaluateFlight(nullptr, true, r.ctx);
}

TEST(TaskValues, LegWind) {
  TRun r;
  r.task = RacingTask();
  Finisher(r);
  r.flight = r.synth.Build();
  for (int i = 0; i < r.flight->Count(); ++i) {
    r.flight->Fix(i).wx = -6;  // from the west at 6 m/s ...
    r.flight->Fix(i).wy = 8;   // ... and north: 10 m/s from 323°
  }
  r.task->EvaluateFlight(r.flight.get(), false, r.ctx);
  ASSERT_EQ(r.task->Result->Count(), 3);
  EXPECT_EQ(Row(*r.task, 0).WindSpeed, -16384);
  EXPECT_NEAR(Row(*r.task, 1).WindSpeed, 10, 1e-6);
  EXPECT_NEAR(Row(*r.task, 1).WindDir, std::atan2(-6.0, 8.0), 1e-9);
}

TEST(TaskValues, DeclaredTaskOfTheFlight) {
  TRun r;
  Finisher(r);
  r.flight = r.synth.Build();
  auto declared = std::make_unique<TDeclaredTask>(EvalCtx());
  TDeclaredTask& d = *declared;
  for (const TPos& p : {S, TP1, F}) d.Task().AddNewPoint(QStringLiteral("P"), p.lat, p.lon);
  Cylinder(d.Task().Point(0)->Zone, 2985);
  Cylinder(d.Task().Point(1)->Zone, 985);
  d.Task().Point(2)->Zone.Style = ozUnknown;  // takes the default zone
  EXPECT_EQ(d.PointCount(), 3);
  r.flight->SetDeclaredTask(std::move(declared));
  r.flight->DeclaredTask().RecalcAndEvaluate(*r.flight);
  ASSERT_TRUE(d.Task().Result);
  EXPECT_EQ(d.Task().Result->Count(), 3);
  EXPECT_NE(d.Task().Point(2)->Zone.Style, ozUnknown);
  EXPECT_GT(r.flight->Fix(r.flight->Count() - 1).dot, 0);
  QStringList lines;
  d.SaveToIGCStrings(lines, QStringLiteral("LQZ::C"), QStringLiteral("LVOLANTIS "));
  EXPECT_GT(lines.size(), 5);
  d.Clear();
  EXPECT_EQ(d.PointCount(), 0);
}

// --- Properties ------------------------------------------------------------------------

// Sampling the same flight every second or every other second changes the
// scored times by less than the step and the distance not at all.
TEST(TaskEvalProperties, FixRateInvariance) {
  TRun a, b;
  a.task = RacingTask();
  b.task = RacingTask();
  Finisher(a, 1);
  Finisher(b, 2);
  a.flight = a.synth.Build();
  b.flight = b.synth.Build();
  a.task->EvaluateFlight(a.flight.get(), true, a.ctx);
  b.task->EvaluateFlight(b.flight.get(), true, b.ctx);
  ASSERT_EQ(a.task->Result->Count(), 3);
  ASSERT_EQ(b.task->Result->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Row(*a.task, i).Time, Row(*b.task, i).Time, 2) << i;
  EXPECT_EQ(a.task->Result->Score, b.task->Result->Score);
}

// A worker thread with its own task and context finds the same route.
TEST(TaskEvalProperties, WorkerThreadGivesTheSameRoute) {
  TRun main;
  main.task = RacingTask();
  Finisher(main);
  main.flight = main.synth.Build();
  auto other = main.synth.Build();
  auto task2 = RacingTask();
  TTaskEvalContext ctx2 = EvalCtx();
  std::thread worker([&] { task2->EvaluateFlight(other.get(), true, ctx2); });
  main.task->EvaluateFlight(main.flight.get(), true, main.ctx);
  worker.join();
  ASSERT_EQ(task2->Result->Count(), main.task->Result->Count());
  for (int i = 0; i < main.task->Result->Count(); ++i) {
    EXPECT_EQ(task2->Result->Row(i)->FixIndex, Row(*main.task, i).FixIndex);
    EXPECT_EQ(task2->Result->Row(i)->Time, Row(*main.task, i).Time);
  }
  for (int i = 0; i < other->Count(); ++i) ASSERT_EQ(other->Fix(i).sot, main.flight->Fix(i).sot);
}

TEST(TaskEvalProperties, NoStartSkipsEarlierFixes) {
  TRun r;
  r.task = RacingTask();
  r.synth = Departure();
  r.synth.To(Offset(S, 4000, 90), 30).To(S, 30).To(TP1, 30).To(F, 30);
  Land(r.synth);
  r.flight = r.synth.Build();
  const int firstExit = LastWithin(*r.flight, S, 2985, IndexAt(*r.flight, TClimb));
  // Open after the first exit: only the second counts.
  r.task->Setting.NoStart = r.flight->Fix(firstExit).tsec + 60;
  r.task->EvaluateFlight(r.flight.get(), true, r.ctx);
  EXPECT_EQ(r.flight->StartTimes().size(), 1u);
  // With gates the whole flight is searched (gates belong to the timed section).
  r.task->Setting.GateCount = 1;
  r.task->EvaluateFlight(r.flight.get(), true, r.ctx);
  EXPECT_EQ(r.flight->StartTimes().size(), 2u);
}

}  // namespace
