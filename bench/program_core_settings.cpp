// Loading and saving the full option set, as the options dialog and the
// start do.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include "core/setting.h"

static void BM_SettingLoadSave(benchmark::State& state) {
  QTemporaryDir dir;
  QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
  TSetting s(store);
  s.Save();  // a full store to read
  for (auto _ : state) {
    s.Load();
    s.Save();
  }
}
BENCHMARK(BM_SettingLoadSave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
