// The flight search and the open dialog's preview: a first scan of one-hour
// logs (thinned parse, cache filled), a fully cached search over 10,000 files
// (no file read) and the preview of a ten-hour log.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../tests/program/flights/igc_test_support.h"
#include "flights/find_cache.h"
#include "flights/flight_search.h"
#include "flightviews/open_flight_dialog.h"

namespace {

// Builds a track of seconds / 600 legs, each made of two Fly calls of 300; for example, 3600 gives
// 6 legs. Variant shifts the start longitude by 0.01° per step and changes the pilot header line.
QByteArray Log(int seconds, int variant) {
  flight_test::TTrackWriter w(36000, 46.5, 15.0 + 0.01 * variant, 600);
  for (int leg = 0; leg < seconds / 600; ++leg) {
    w.Fly(300, 22, 0, 1.5, 12);
    w.Fly(300, 38, 90 + leg * 7, -1.5);
  }
  const QStringList head{"AXXX001", "HFDTE310719", QStringLiteral("HFPLTPILOTINCHARGE:Pilot %1").arg(variant)};
  return (head + w.Lines).join("\r\n").toLatin1();
}

// Every file gets the same bytes, because the log is built once before the loop; a file that
// cannot be opened is skipped.
void Fill(const QString& dir, int files, int seconds) {
  const QByteArray log = Log(seconds, 0);
  for (int i = 0; i < files; ++i) {
    QFile f(QStringLiteral("%1/f%2.igc").arg(dir).arg(i));
    if (f.open(QIODevice::WriteOnly)) f.write(log);
  }
}

void BM_FirstScanOfOneHourLogs(benchmark::State& state) {
  QTemporaryDir dir;
  Fill(dir.path(), 200, 3600);
  for (auto _ : state) {
    // A new cache each iteration makes every run a first scan that must read all 200 files.
    TFindCache cache;
    TFlightSearch search(cache);
    TFlightSearchQuery q;
    q.Path = dir.path();
    std::atomic<bool> on{true};
    benchmark::DoNotOptimize(search.Run(q, on, {}));
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_FirstScanOfOneHourLogs)->Unit(benchmark::kMillisecond);

void BM_CachedSearchOf10000Files(benchmark::State& state) {
  QTemporaryDir dir;
  Fill(dir.path(), 10000, 600);
  TFindCache cache;
  TFlightSearch search(cache);
  TFlightSearchQuery q;
  q.Path = dir.path();
  std::atomic<bool> on{true};
  // This warm-up run fills the cache before the reader is replaced, so the timed runs should find
  // every file cached.
  search.Run(q, on, {});
  int reads = 0;
  // The replacement reader only counts calls; any call during the timed runs means a file was
  // read, and the benchmark is marked as failed afterwards.
  search.SetReader([&](TIgcStringList&, const QString&, int) { ++reads; });
  for (auto _ : state) benchmark::DoNotOptimize(search.Run(q, on, {}));
  if (reads != 0) state.SkipWithError("a cached search read a file");
}
BENCHMARK(BM_CachedSearchOf10000Files)->Unit(benchmark::kMillisecond);

void BM_PreviewTenHourLog(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("long.igc");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(Log(36000, 0));
  f.close();
  TFilePreview preview(1);
  preview.FileName = path;
  for (auto _ : state) {
    // The same preview object reloads the same file on every iteration.
    preview.LoadPreview();
    if (!preview.Loaded()) state.SkipWithError("not previewed");
  }
}
BENCHMARK(BM_PreviewTenHourLog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform must be set before QApplication is built, so widgets work without a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
