// Hot paths of the task model: the zone test run for every fix and zone of a
// flight evaluation, and the recalculation of a paraglider task with its
// shortest route.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "planning/task.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;

struct TPos {
  double lat, lon;
};

TPos Offset(const TPos& p, double distM, double bearingDeg) {
  TPos r = p;
  DestinationPoint(p.lat, p.lon, distM, bearingDeg * Deg, r.lat, r.lon, dfWgs84);
  return r;
}

const TPos Home{46 * Deg, 14 * Deg};

TTaskContext Context(int formula) {
  TTaskContext c;
  c.DistFormula = formula;
  return c;
}

// Fix positions around a turnpoint, as a flight passes it.
std::vector<TPos> Fixes(const TPos& centre, size_t n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> dist(0, 6000), brg(0, 360);
  std::vector<TPos> fixes(n);
  for (TPos& f : fixes) f = Offset(centre, dist(rng), brg(rng));
  return fixes;
}

void InZone(benchmark::State& state, int formula, bool sector) {
  TTask task;
  const TPos b = Offset(Home, 30000, 0), c = Offset(b, 30000, 100);
  task.AddNewPoint("A", Home.lat, Home.lon);
  task.AddNewPoint("B", b.lat, b.lon);
  task.AddNewPoint("C", c.lat, c.lon);
  const TTaskContext ctx = Context(formula);
  task.Recalc(ctx);
  TTaskPoint& tp = *task.Point(1);
  if (!sector) {
    tp.Zone.a1 = std::numbers::pi;
    tp.Zone.r1 = 3000;
  }
  const std::vector<TPos> fixes = Fixes(b, 4096);
  for (auto _ : state) {
    int inside = 0;
    for (const TPos& f : fixes) inside += task.InZone(tp, f.lat, f.lon, ctx) > 0;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixes.size()));
}
BENCHMARK_CAPTURE(InZone, Wgs84Sector, dfWgs84, true);
BENCHMARK_CAPTURE(InZone, Wgs84Cylinder, dfWgs84, false);
BENCHMARK_CAPTURE(InZone, SphereSector, dfSphere, true);

// Ten points of a paraglider task with 400 m cylinders (some larger, one
// turnpoint inside the start cylinder), recalculated with its shortest route.
void BM_RecalcShortTenPoints(benchmark::State& state) {
  const TTaskContext ctx = Context(dfWgs84);
  TTask task;
  const TObsZoneScheme civl = BuiltInObsZoneSchemes()[4].second;
  const double legs[][2] = {{0, 0},       {2000, 10},  {15000, 40}, {12000, 95}, {9000, 150},
                            {14000, 200}, {8000, 250}, {11000, 300}, {7000, 20}, {6000, 120}};
  TPos p = Home;
  for (const auto& leg : legs) {
    p = Offset(p, leg[0], leg[1]);
    task.AddNewPoint("P", p.lat, p.lon, civl);
  }
  task.Point(0)->Zone.r1 = 5000;
  task.Point(4)->Zone.r1 = 2000;
  task.Point(7)->Zone.r1 = 3000;
  task.Setting.Short = true;
  for (auto _ : state) {
    task.Recalc(ctx);
    // A copy: DoNotOptimize on a float member may clobber it (GCC, "+m,r").
    double total = task.TotDis;
    benchmark::DoNotOptimize(total);
  }
  state.counters["TotDisKm"] = task.TotDis / 1000;
}
BENCHMARK(BM_RecalcShortTenPoints)->Unit(benchmark::kMillisecond);

// The same points as a racing task of FAI sectors (no shortest route).
void BM_RecalcSectorsTenPoints(benchmark::State& state) {
  const TTaskContext ctx = Context(dfWgs84);
  TTask task;
  TPos p = Home;
  for (int i = 0; i < 10; ++i) {
    p = Offset(p, 15000, 36.0 * i);
    task.AddNewPoint("P", p.lat, p.lon);
  }
  for (auto _ : state) {
    task.Recalc(ctx);
    // A copy: DoNotOptimize on a float member may clobber it (GCC, "+m,r").
    double total = task.TotDis;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_RecalcSectorsTenPoints)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
