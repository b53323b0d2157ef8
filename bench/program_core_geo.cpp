// Hot paths of the geodesy: the flat angular distance of the optimisation
// loops and the ellipsoid inverse and direct problems.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/distance.h"

namespace {

// All coordinates here are in radians.
constexpr double Deg = std::numbers::pi / 180;

struct TPair {
  double la1, lo1, la2, lo2;
};

// Pairs of points within about 40 km around 46° N, as in a flight.
std::vector<TPair> NearPairs(size_t n) {
  std::mt19937_64 rng(42);
  // Each coordinate varies by ±0.15°. At 46° N the widest spread of 0.3° is about 33 km in
  // latitude and 23 km in longitude, roughly 40 km corner to corner.
  std::uniform_real_distribution<double> d(-0.15 * Deg, 0.15 * Deg);
  std::vector<TPair> pairs(n);
  // Both points are centred on 46° N, 15° E.
  for (TPair& p : pairs) p = {46 * Deg + d(rng), 15 * Deg + d(rng), 46 * Deg + d(rng), 15 * Deg + d(rng)};
  return pairs;
}

// Pairs anywhere on the globe (none nearly antipodal).
std::vector<TPair> GlobalPairs(size_t n) {
  std::mt19937_64 rng(7);
  // Latitudes are kept within ±80°.
  std::uniform_real_distribution<double> la(-80 * Deg, 80 * Deg), lo(-180 * Deg, 180 * Deg);
  std::vector<TPair> pairs;
  while (pairs.size() < n) {
    TPair p{la(rng), lo(rng), la(rng), lo(rng)};
    // remainder folds the longitude difference into ±180°, so 170° and −170° give −20° and are
    // kept. Pairs 150° or more apart in longitude are dropped.
    if (std::fabs(std::remainder(p.lo1 - p.lo2, 2 * std::numbers::pi)) < 150 * Deg) pairs.push_back(p);
  }
  return pairs;
}

void BM_FastAngularDistance(benchmark::State& state) {
  const std::vector<TPair> pairs = NearPairs(4096);
  // Both arguments match the 46° centre of NearPairs.
  const TFastDistance fd(46 * Deg, 46 * Deg);
  for (auto _ : state) {
    double sum = 0;
    for (const TPair& p : pairs) sum += fd.Angle(p.la1, p.lo1, p.la2, p.lo2);
    benchmark::DoNotOptimize(sum);
  }
  // Counting each pair as an item makes the report per distance, not per sweep of 4,096 pairs.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_FastAngularDistance);

void BM_FastDistanceValue(benchmark::State& state) {
  const std::vector<TPair> pairs = NearPairs(4096);
  const TFastDistance fast(46 * Deg, 46 * Deg);
  for (auto _ : state) {
    double sum = 0;
    for (const TPair& p : pairs) sum += fast.Angle(p.la1, p.lo1, p.la2, p.lo2);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_FastDistanceValue);

void BM_EllipsoidInverse(benchmark::State& state) {
  // Argument 1 selects pairs spread over the globe, and 0 selects nearby pairs.
  const std::vector<TPair> pairs = state.range(0) ? GlobalPairs(1024) : NearPairs(1024);
  for (auto _ : state) {
    double sum = 0;
    for (const TPair& p : pairs) {
      double d = 0, c = 0;
      GetDistanceBearingEx(p.la1, p.lo1, p.la2, p.lo2, d, c, dfWgs84);
      sum += d + c;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_EllipsoidInverse)->ArgName("global")->Arg(0)->Arg(1);

void BM_EllipsoidDestinationPoint(benchmark::State& state) {
  const std::vector<TPair> pairs = NearPairs(1024);
  // Distances up to 2000 km (global) or 50 km, courses all round.
  const double scale = state.range(0) ? 2e6 : 5e4;
  for (auto _ : state) {
    double sum = 0;
    for (const TPair& p : pairs) {
      double la = 0, lo = 0;
      // Distance and course come from the pair's own coordinates, so each call gets different
      // input without a second random source.
      DestinationPoint(p.la1, p.lo1, std::fabs(p.la2 - p.la1) / (0.15 * Deg) * scale, p.lo2 * 20, la, lo, dfWgs84);
      // The results are summed so the calls cannot be dropped.
      sum += la + lo;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_EllipsoidDestinationPoint)->ArgName("long")->Arg(0)->Arg(1);

void BM_SphereInverse(benchmark::State& state) {
  // The sphere is timed only on global pairs, for comparison with the global case of the ellipsoid
  // inverse.
  const std::vector<TPair> pairs = GlobalPairs(1024);
  for (auto _ : state) {
    double sum = 0;
    for (const TPair& p : pairs) {
      double d = 0, c = 0;
      GetSphereDistanceBearingEx(p.la1, p.lo1, p.la2, p.lo2, d, c);
      sum += d + c;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}
BENCHMARK(BM_SphereInverse);

}  // namespace

BENCHMARK_MAIN();
