// The flight exports and the replay output: a 36,000-fix flight as KML in
// line style (target < 5 s; the file size is reported as a counter), the
// writer alone with 11 colour folders of it (target < 1.5 s; bytes per fix
// reported, so growth with the output shows), and the three NMEA sentences
// of a fix (target >= 200,000 fixes/s).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "flights/nmea_output.h"
#include "long_flight.h"
#include "planning/flight_export.h"
#include "planning/declared_task.h"
#include "planning/kml_stream.h"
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

// Every fix changes colour every 50 fixes, so placemarks open and close as in
// a real colouring.
static void BM_KmlWriterElevenFolders(benchmark::State& state) {
  auto flight = LongBenchFlight(0);
  std::vector<TKmlFix> points;
  for (const TFix& f : flight->Fixes()) points.push_back({f.tsec, 0, double(f.aa), f.la, f.lo});
  QTemporaryDir dir;
  const QString path = dir.filePath("writer.kml");
  for (auto _ : state) {
    TKMLStream kml;
    kml.BeginKml22Doc(path, "bench");
    kml.BeginFlightsFolder();
    for (int folder = 0; folder < 11; ++folder) {
      kml.BeginFolder(QStringLiteral("F") + QString::number(folder), folder == 0);
      for (size_t i = 1; i < points.size(); ++i)
        kml.WriteTrackLine(points[i], points[i - 1], false, uint32_t((i / 50 + size_t(folder)) % 7) * 0x202020u);
      kml.EndFlight();
    }
    kml.EndFolder();
    kml.EndKmlDoc();
    if (!kml.SaveToFile(path, QStringConverter::Utf8)) state.SkipWithError("cannot save");
  }
  state.counters["fixes"] = double(points.size());
  state.counters["bytes_per_fix"] = double(QFileInfo(path).size()) / double(points.size() * 11);
}
BENCHMARK(BM_KmlWriterElevenFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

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
