// The contest search on a 36,000-fix flight (ten hours at one fix a second:
// a 600 km triangle flown with a thermal every 12 km): each result kind on
// its own, then the whole run over every default rule set, side by side and
// in order. Counters give the largest distance table of the run.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "contests/contest_results.h"
#include "contests/optimise_pool.h"
#include "contests/optimise_search.h"
#include "contests/optimise_thread.h"
#include "core/app_error.h"
#include "flights/flight.h"
#include "../tests/support/shared_flights.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr int FixCount = 36000;

struct TPos {
  double lat, lon;
};

TPos Offset(const TPos& p, double distM, double courseRad) {
  TPos r = p;
  DestinationPoint(p.lat, p.lon, distM, courseRad, r.lat, r.lon, dfSphere);
  return r;
}

const TOptRunInput& Input() {
  static const TOptRunInput in = [] {
    TOptRunInput r;
    const TPos a{50 * Deg, 10 * Deg};
    const TPos corners[] = {a, Offset(a, 200000, 20 * Deg), Offset(a, 200000, 80 * Deg), a};
    TPos pos = a;
    double alt = 1200, track = 0;
    int leg = 1, t = 36000, sinceThermal = 0;
    while (static_cast<int>(r.Fixes.size()) < FixCount) {
      TOptFix f;
      f.index = static_cast<int>(r.Fixes.size());
      f.tsec = t++;
      f.lat = pos.lat;
      f.lon = pos.lon;
      f.alt = alt;
      f.track = track;
      r.Fixes.push_back(f);
      if (sinceThermal >= 400 && sinceThermal < 400 + 240) {
        // Circling 150 m radius, 30 s a turn, 2 m/s.
        const double ang = 2 * std::numbers::pi * (sinceThermal - 400) / 30.0;
        pos = Offset(pos, 2 * std::numbers::pi * 150 / 30, ang);
        alt += 2;
      } else {
        double d = 0, c = 0;
        GetSphereDistanceBearingEx(pos.lat, pos.lon, corners[leg].lat, corners[leg].lon, d, c);
        if (d < 40) leg = leg % 3 + 1;
        pos = Offset(pos, 30, c);
        alt -= 30.0 / 40;
        track += 30;
      }
      sinceThermal = (sinceThermal + 1) % 640;
    }
    r.Settings.DistFormula = dfWgs84;
    return r;
  }();
  return in;
}

std::unique_ptr<TOpt> Make(TOptKind kind) {
  auto list = CreateOptList(TContestSettings{});
  for (int g = 0; g < list->Count(); ++g)
    for (int i = 0; i < list->GetItem(g)->Count(); ++i)
      if (list->GetItem(g)->GetItem(i)->Kind() == kind) return list->GetItem(g)->GetItem(i)->Clone();
  return std::make_unique<TOptOLCsix>(TContestSettings{});
}

void BM_Kind(benchmark::State& state) {
  const auto kind = static_cast<TOptKind>(state.range(0));
  size_t peak = 0;
  for (auto _ : state) {
    TOptimizeSearch search(Input(), [](int) { return true; });
    auto r = Make(kind);
    search.Optimize(*r);
    benchmark::DoNotOptimize(r->Distance);
    peak = std::max(peak, search.PeakTableBytes());
    state.counters["km"] = r->Distance / 1000;
  }
  state.counters["tableMB"] = static_cast<double>(peak) / 1e6;
}

// A 36,000-fix flight out 540 km along a great circle and back on a line
// 300 m beside it: in longitude and latitude the tracks bend, so thousands of
// fixes are corners of the hull that the triangle search walks.
const TOptRunInput& StraightInput() {
  static const TOptRunInput in = [] {
    TOptRunInput r;
    const TPos a{47 * Deg, 6 * Deg};
    const TPos turn = Offset(a, 540000, 70 * Deg), back = Offset(a, 300, 160 * Deg);
    for (int k = 0; k < FixCount; ++k) {
      const bool out = k < FixCount / 2;
      const TPos from = out ? a : Offset(turn, 300, 160 * Deg);
      const TPos to = out ? turn : back;
      const double share = (out ? k : k - FixCount / 2) / (FixCount / 2.0);
      double d = 0, c = 0;
      GetSphereDistanceBearingEx(from.lat, from.lon, to.lat, to.lon, d, c);
      const TPos pos = Offset(from, d * share, c);
      TOptFix f;
      f.index = k;
      f.tsec = 36000 + k;
      f.lat = pos.lat;
      f.lon = pos.lon;
      f.alt = 1500;
      f.track = 30.0 * k;
      r.Fixes.push_back(f);
    }
    r.Settings.DistFormula = dfWgs84;
    return r;
  }();
  return in;
}

void BM_TriangleOfStraightFlight(benchmark::State& state) {
  for (auto _ : state) {
    TOptimizeSearch search(StraightInput(), [](int) { return true; });
    auto r = Make(TOptKind::OLCtriangle);
    search.Optimize(*r);
    benchmark::DoNotOptimize(r->Distance);
    state.counters["km"] = r->Distance / 1000;
  }
}

// The run as the optimisation thread does it: the kinds side by side on
// every core (run under taskset for one core).
void BM_WholeRun(benchmark::State& state) {
  for (auto _ : state) {
    auto list = CreateOptList(TContestSettings{});
    RunOptimisePool(Input(), *list, [](int) { return true; }, {}, {});
    benchmark::DoNotOptimize(list->GetItem(0)->GetItem(0)->Distance);
  }
}

// One search after the other on one thread.
void BM_WholeRunInOrder(benchmark::State& state) {
  size_t peak = 0;
  for (auto _ : state) {
    TOptimizeSearch search(Input(), [](int) { return true; });
    auto list = CreateOptList(TContestSettings{});
    search.Run(*list, {});
    peak = std::max(peak, search.PeakTableBytes());
  }
  state.counters["tableMB"] = static_cast<double>(peak) / 1e6;
}

// Every glider flight of the shared data through all default rule sets, once:
// prints the distance (km) of each result in list order and the run time.
void BM_SharedFlights(benchmark::State& state) {
  const QStringList files = SharedGliderFlights();
  if (files.isEmpty()) {
    state.SkipWithError("no shared data");
    return;
  }
  for (auto _ : state) {
    std::fprintf(stderr, "%-28s %6s %7s | OLC+ Goal O&R FAI3TP FAItri HGtri HGfai HGfree DMfree DMfai DMdecl SIS (km)\n",
                 "file", "fixes", "ms");
    double totalMs = 0;
    for (const QString& path : files) {
      TFlight flight(TFlightSettings{}, TFlightServices::None());
      flight.SetFilePath(path);
      flight.Lines().LoadIgcFile(path);
      try {
        flight.ParseIgc(ffMaxGain | ffTask);
      } catch (const EAppError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(e.Message()));
        continue;
      }
      const TContestSettings settings;
      auto list = CreateOptList(settings);
      QElapsedTimer timer;
      timer.start();
      const auto input = MakeOptRunInput(flight, settings, true);
      TOptimizeSearch search(*input, [](int) { return true; });
      search.Run(*list, {});
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      totalMs += ms;
      std::fprintf(stderr, "%-28s %6zu %7.1f |", qPrintable(QFileInfo(path).fileName()), input->Fixes.size(), ms);
      for (int g = 0; g < list->Count(); ++g)
        for (int i = 0; i < list->GetItem(g)->Count(); ++i) {
          const TOpt* r = list->GetItem(g)->GetItem(i);
          if (r->State == osFound)
            std::fprintf(stderr, " %.1f", r->Distance / 1000);
          else
            std::fprintf(stderr, " -");
        }
      std::fprintf(stderr, "\n");
    }
    state.counters["flights"] = static_cast<double>(files.size());
    state.counters["totalMs"] = totalMs;
  }
}

}  // namespace

BENCHMARK(BM_SharedFlights)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind)
    ->ArgName("kind")
    ->Arg(static_cast<int>(TOptKind::OLCplus))
    ->Arg(static_cast<int>(TOptKind::FaiGoal))
    ->Arg(static_cast<int>(TOptKind::FaiOutAndReturn))
    ->Arg(static_cast<int>(TOptKind::FaiFree))
    ->Arg(static_cast<int>(TOptKind::FaiTriangle))
    ->Arg(static_cast<int>(TOptKind::OLCtriangle))
    ->Arg(static_cast<int>(TOptKind::OLCtriangleFAI))
    ->Arg(static_cast<int>(TOptKind::OLCfree))
    ->Arg(static_cast<int>(TOptKind::DMSTfree))
    ->Arg(static_cast<int>(TOptKind::DMSTtriangleFAI))
    ->Arg(static_cast<int>(TOptKind::Sis))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleOfStraightFlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeRunInOrder)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
