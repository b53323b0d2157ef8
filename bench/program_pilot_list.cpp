// The personal pilot list: loading a 10,000-line "pilots.txt", every line
// through AddUnique (the duplicate check), and saving it again.
#include <benchmark/benchmark.h>

#include "qt_bench_main.h"

#include <QFile>
#include <QTemporaryDir>

#include "competition/pilot_list.h"

namespace {

// The file is written only on the first call: the function-local statics give one temporary folder
// and one path for the whole process, and the lambda runs only while path is being initialised. If
// the open for writing fails, the path is still returned and the loads read a missing file.
const QString& PilotsFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("pilots.txt"));
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) {
      const char* lasts[] = {"Berg", "Eck", "Novak", "Dubois", "Rossi", "Smith", "Kowalski", "Jensen"};
      // The surname field is one of eight names plus i % 300, so it repeats every 600 lines (the
      // least common multiple of 8 and 300); for example, i = 305 gives "Eck5". The given name
      // differs on every line.
      for (int i = 0; i < 10000; ++i)
        f.write(QStringLiteral("\"Given%1\",\"%2%3\",*%4,,\"LS%5\",\"D-%6\",\"%7\",\"Standard\",%8,\"DE\",,\"\",1\r\n")
                    .arg(i)
                    .arg(QString::fromLatin1(lasts[i % 8]))
                    .arg(i % 300)
                    .arg(25000 + i % 9000)
                    .arg(i % 10)
                    .arg(1000 + i)
                    .arg(i % 999)
                    .arg(98 + i % 20)
                    .toLatin1());
    }
    return p;
  }();
  return path;
}

void BM_LoadPilotsFile(benchmark::State& state) {
  const QString& path = PilotsFile();
  // A new list is made on each iteration, so every pass parses and checks all 10,000 lines
  // starting from empty.
  for (auto _ : state) {
    TPilotList list;
    list.LoadFromFile(path);
    benchmark::DoNotOptimize(list.Count());
  }
}

void BM_SavePilotsFile(benchmark::State& state) {
  // The list is loaded once, outside the timed loop, so only the writing is measured; each
  // iteration overwrites the same out.txt.
  TPilotList list;
  list.LoadFromFile(PilotsFile());
  static QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out.txt"));
  for (auto _ : state) benchmark::DoNotOptimize(list.SaveToFile(out));
}

}  // namespace

BENCHMARK(BM_LoadPilotsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePilotsFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
