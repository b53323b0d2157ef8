// The optimisation thread through the flight's result container: results
// and progress arrive on the main thread in order, a stop ends the run
// without its last messages, and changing or freeing the flight while the
// thread runs touches nothing freed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "contests/contest_flight_results.h"
#include "flights/flight.h"
#include "optimise_test_support.h"
#include "pump_until.h"

using namespace optimise_test;

namespace {

const TPos A{50 * Deg, 10 * Deg};

std::unique_ptr<TFlight> TriangleFlight(double legM) {
  const TPos b = Offset(A, legM, 30), c = Offset(A, legM, 90);
  TSynth s(A, 36000, 300);
  s.Ground(60).To(Offset(A, 500, 0), 30, 1000).To(b, 30, 1200).To(c, 30, 1200).To(A, 30, 400).Ground(60);
  return s.Build();
}

struct TWatch {
  std::vector<int> progress;
  int finished = 0;
};

TContestResults& Install(TFlight& flight, TWatch& watch) {
  auto owned = std::make_unique<TContestResults>(SphereSettings());
  TContestResults& r = *owned;
  flight.SetResults(std::move(owned));
  r.Attach(&flight);
  r.OnProgress = [&watch](int v) { watch.progress.push_back(v); };
  r.OnFinished = [&watch] { ++watch.finished; };
  return r;
}

}  // namespace

TEST(OptimiseThread, ResultsAndProgressArriveInOrder) {
  auto flight = TriangleFlight(30000);
  TWatch watch;
  TContestResults& results = Install(*flight, watch);
  results.StartOptimization(0);
  ASSERT_TRUE(PumpUntil([&] { return watch.finished > 0; }));
  EXPECT_TRUE(results.Optimized());
  EXPECT_FALSE(results.Running());

  ASSERT_FALSE(watch.progress.empty());
  EXPECT_EQ(watch.progress.back(), OptimizeProgressDone);
  for (size_t i = 1; i < watch.progress.size(); ++i) EXPECT_NE(watch.progress[i], watch.progress[i - 1]);
  // The kind codes in the order of the default list.
  std::vector<int> kinds;
  for (int v : watch.progress)
    if (v <= -3) kinds.push_back(v);
  EXPECT_EQ(kinds, (std::vector<int>{-16, -14, -11, -12, -13, -3, -4, -5, -8, -7, -9, -15}));
  for (int v : watch.progress) EXPECT_TRUE(v >= -16 && v <= 100) << v;

  // Every result is complete; the triangle kinds found the 90 km triangle.
  const TOptList& list = results.List();
  for (int g = 0; g < list.Count(); ++g)
    for (int i = 0; i < list.GetItem(g)->Count(); ++i) EXPECT_NE(list.GetItem(g)->GetItem(i)->State, osNone);
  const TOpt* faiTriangle = list.GetItem(1)->GetItem(3);
  ASSERT_EQ(faiTriangle->State, osFound);
  EXPECT_NEAR(faiTriangle->Distance, 90000, 3000);
  EXPECT_EQ(list.GetItem(3)->Hidden()->State, osFound);  // the DMSt group's OLC result came along
}

TEST(OptimiseThread, StopGivesNoEndAndNoLateResults) {
  auto flight = TriangleFlight(100000);
  TWatch watch;
  TContestResults& results = Install(*flight, watch);
  results.StartOptimization(0);
  ASSERT_TRUE(PumpUntil([&] { return !watch.progress.empty(); }));
  results.StopOptimization();
  const size_t seen = watch.progress.size();
  RunEventsFor(200);
  EXPECT_EQ(watch.progress.size(), seen);  // nothing of the stopped run arrives later
  EXPECT_EQ(watch.finished, 0);
  EXPECT_FALSE(results.Optimized());
  for (int v : watch.progress) EXPECT_NE(v, OptimizeProgressDone);
}

TEST(OptimiseThread, MarkerChangesRestartAndFreeingTheFlightIsSafe) {
  auto flight = TriangleFlight(30000);
  TWatch watch;
  TContestResults& results = Install(*flight, watch);
  results.StartOptimization(0);
  ASSERT_TRUE(PumpUntil([&] { return watch.progress.size() > 3; }));
  // Markers move while the thread runs: the list is replaced, the run restarts.
  flight->SetMarker1(100);
  flight->SetMarker2(flight->Count() - 100);
  flight->SetMarker1(120);
  EXPECT_EQ(results.List().GetItem(0)->GetItem(0)->State, osNone);
  ASSERT_TRUE(PumpUntil([&] { return watch.finished > 0; }));
  EXPECT_EQ(watch.finished, 1);
  EXPECT_TRUE(results.Optimized());

  // Freed in the middle of a run: the destructor stops and waits; queued
  // calls to the freed receiver are dropped.
  auto second = TriangleFlight(30000);
  TWatch watch2;
  Install(*second, watch2).StartOptimization(0);
  ASSERT_TRUE(PumpUntil([&] { return !watch2.progress.empty(); }));
  second.reset();
  for (int k = 0; k < 50; ++k) QCoreApplication::processEvents();
  EXPECT_EQ(watch2.finished, 0);
}
