// The main window's start-up with fakes for the subsystems it does not build
// itself, and its shutdown (saving the user's waypoints, winds, recent files
// and settings, then freeing everything), over a private data folder.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/wind.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/main_form.h"

namespace {

// The members are built before the constructor body runs, so dir already exists when the overrides
// point the data root and program folder into it. store follows dir because its path uses dir, and
// scope follows prompt because it takes prompt's address. The destructor clears both overrides.
struct TBenchRoot {
  TBenchRoot() {
    SetDataRootOverride(dir.path() + QStringLiteral("/data"));
    SetProgramDirOverride(dir.path() + QStringLiteral("/program"));
    QDir().mkpath(GetLogsDir());
    store.setValue(QStringLiteral("Settings/WellBehavedApp"), true);
  }
  ~TBenchRoot() {
    SetDataRootOverride(QString());
    SetProgramDirOverride(QString());
  }
  // The environment has five fake modules, each whose create step is its own name. ExitProcess
  // does nothing, so closing the form cannot end the benchmark process, and AskTerms always
  // accepts.
  TShellEnvironment Env(TSetting& setting) {
    TShellEnvironment env;
    env.FullLifeCycle = true;
    env.Store = &store;
    env.Setting = &setting;
    env.ExitProcess = [](int) {};
    env.AskTerms = [] { return true; };
    for (const char* step : {"Airspaces", "Secondary Containers", "Container creation", "SRTM", "Weather"}) {
      TShellModule fake;
      fake.Name = QString::fromLatin1(step);
      fake.CreateStep = fake.Name;
      env.Modules.push_back(fake);
    }
    return env;
  }
  QTemporaryDir dir;
  QSettings store{dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat};
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

// A user's data: 2000 waypoints and 3000 wind estimates.
void FillUserData(TMainForm& form) {
  // Waypoint names count down from WP2000 to WP1, and dmAddAll adds every waypoint.
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < 2000; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(2000 - i);
    wp->Lat = 0.8 + i * 1e-4;
    wp->Lon = 0.2 + i * 1e-4;
    form.Waypoints()->AddWp(std::move(wp), mode);
  }
  for (int i = 0; i < 3000; ++i) {
    auto item = std::make_unique<TWindItem>();
    item->Time = 45000 + i;
    // The wind estimates lie on a 50 × 60 grid: i % 50 varies the latitude and i / 50 the
    // longitude.
    item->Lat = 0.8f + 0.001f * static_cast<float>(i % 50);
    item->Lon = 0.2f + 0.001f * static_cast<float>(i / 50);
    item->Alt = 500 + 10 * (i % 100);
    item->Wx = item->Wy = 2;
    form.Winds()->AddMerged(std::move(item));
  }
}

// The first block acts as the previous run. Its form is destroyed at the end of the block, writing
// its data into the temporary folder that the timed start-ups then read.
void BM_StartupWithFakes(benchmark::State& state) {
  TBenchRoot root;
  {
    // The data of the previous run.
    TSetting setting(root.store);
    setting.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(setting, root.Env(setting));
    FillUserData(form);
  }
  // The closing flag is cleared after each form is destroyed, so the next construction starts with
  // it false. The destruction and this reset are paused and left out of the timing.
  SetApplicationClosing(false);
  for (auto _ : state) {
    TSetting setting(root.store);
    auto form = std::make_unique<TMainForm>(setting, root.Env(setting));
    benchmark::DoNotOptimize(form.get());
    state.PauseTiming();
    form.reset();
    SetApplicationClosing(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupWithFakes)->Unit(benchmark::kMillisecond);

// Before each form is built, the saved points and .qzw files are deleted, so every timed shutdown
// writes them anew. Only form.reset() runs while timing is on.
void BM_Shutdown(benchmark::State& state) {
  TBenchRoot root;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(GetPointsJsonPath());
    QFile::remove(GetQzwFilePath());
    TSetting setting(root.store);
    setting.FixBits = 0x2DEF9 | 0x100;
    auto form = std::make_unique<TMainForm>(setting, root.Env(setting));
    FillUserData(*form);
    state.ResumeTiming();
    form.reset();
    state.PauseTiming();
    SetApplicationClosing(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Shutdown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
