// The flight exports and the replay output: a 36,000-fix flight as KML in
// line style (target < 5 s; the file size is reported as a counter), and
// the three NMEA sentences of a fix (target >= 200,000 fixes/s).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "flights/nmea_output.h"
#include "long_flight.h"
#include "planning/flight_export.h"
#include "planning/declared_task.h"
#include "qt_bench_main.h"

static void BM_KmlLineStyle36000Fixes(benchmark::State& state) {
  auto flight = LongBenchFlight(0);
  flight->SetDeclaredTask(std::make_unique<TDeclaredTask>());
  QTemporaryDir dir;
  const QString base = dir.filePath("long");
  for (auto _ : state) ExportKml(*flight, base, ".kml", false, {});
  state.counters["fixes"] = flight->Count();
  state.counters["bytes"] = static_cast<double>(QFileInfo(base + ".kml").size());
}
BENCHMARK(BM_KmlLineStyle36000Fixes)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_NmeaSentencesPerFix(benchmark::State& state) {
  auto flight = LongBenchFlight(0);
  size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    const QString s = BuildNmeaSentences(flight->Fix(i));
    bytes += static_cast<size_t>(s.size());
    if (++i == flight->Count()) i = 0;
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NmeaSentencesPerFix);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
