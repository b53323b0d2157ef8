// Log writing: every line opens, appends and closes its file, so a line is on
// disk when the call returns. Target: at least 5,000 lines per second.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_paths.h"
#include "core/log_writer.h"

namespace {

class TLogFolder {
 public:
  TLogFolder() {
    SetDataRootOverride(FDir.path());
    QDir().mkpath(GetLogsDir());
  }
  ~TLogFolder() { SetDataRootOverride(QString()); }

 private:
  QTemporaryDir FDir;
};

void BM_AppendToLog(benchmark::State& state) {
  TLogFolder folder;
  const QString line = QStringLiteral("2024-05-01 10:00:00.123: StartDownloadWind ENTER area=3 day=1 wind=2");
  for (auto _ : state) AppendToLog(QStringLiteral("bench.log"), line);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendToLog)->Unit(benchmark::kMicrosecond);

void BM_WriteLog(benchmark::State& state) {
  TLogFolder folder;
  for (auto _ : state) WriteLog(QStringLiteral("bench.log"), QStringLiteral("StartDownloadWind ENTER area=3 day=1"));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMicrosecond);

// Two writers on one file, serialised by the process-wide lock.
void BM_WriteLogTwoThreads(benchmark::State& state) {
  static TLogFolder* folder = nullptr;
  if (state.thread_index() == 0) folder = new TLogFolder();
  for (auto _ : state) WriteLog(QStringLiteral("shared.log"), QStringLiteral("tile 12/2197/1434 painted"));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) {
    delete folder;
    folder = nullptr;
  }
}
BENCHMARK(BM_WriteLogTwoThreads)->Threads(2)->Unit(benchmark::kMicrosecond);

// A logs folder that does not exist: every call is a cheap no-op.
void BM_WriteLogNoFolder(benchmark::State& state) {
  QTemporaryDir dir;
  SetDataRootOverride(dir.path());
  for (auto _ : state) WriteLog(QStringLiteral("none.log"), QStringLiteral("dropped"));
  SetDataRootOverride(QString());
}
BENCHMARK(BM_WriteLogNoFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
