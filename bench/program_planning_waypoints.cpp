// Hot paths of waypoint files: loading a 20,000-waypoint .qzp (with the
// neighbour search of every added waypoint) and look-ups by name through the
// name index.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "planning/route.h"
#include "planning/wp_container.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr int WaypointCount = 20000;

// A grid of waypoints about 1.5 to 2.2 km apart: no two are close enough to
// ask about.
void Fill(TWpContainer& c) {
  for (int i = 0; i < WaypointCount; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("Waypoint %1").arg(i);
    wp->Code = QStringLiteral("W%1").arg(i);
    wp->Country = i % 3 ? QStringLiteral("SI") : QStringLiteral("AT");
    wp->Lat = (45 + (i / 200) * 0.02) * Deg;
    wp->Lon = (12 + (i % 200) * 0.02) * Deg;
    wp->Elev = i % 2500;
    wp->Style = static_cast<uint8_t>(i % 18);
    wp->Description = QStringLiteral("Point number %1").arg(i);
    TDuplicateMode mode = dmAddAll;
    c.AddWp(std::move(wp), mode);
  }
}

struct TFile {
  QTemporaryDir dir;
  QString path = dir.filePath("points.qzp");
  TFile() {
    TWpContainer c;
    Fill(c);
    c.SaveQzp(path);
  }
};

void BM_LoadQzp20000(benchmark::State& state) {
  static TFile file;
  for (auto _ : state) {
    TWpContainer wps;
    TRteContainer rtes(&wps);
    TDuplicateMode mode = dmAsk;
    wps.LoadQzp(file.path, mode);
    if (wps.Count() != WaypointCount) state.SkipWithError("waypoints lost");
    benchmark::DoNotOptimize(wps.Count());
  }
}
BENCHMARK(BM_LoadQzp20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindByName100000(benchmark::State& state) {
  TWpContainer c;
  Fill(c);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, WaypointCount - 1);
  std::vector<QString> names;
  for (int i = 0; i < 100000; ++i) {
    QString n = QStringLiteral("Waypoint %1").arg(pick(rng));
    names.push_back(i % 2 ? n.toUpper() : n);
  }
  c.FindByName(names[0]);  // the one index rebuild
  for (auto _ : state) {
    int found = 0;
    for (const QString& n : names) found += c.FindByName(n) != nullptr;
    if (found != 100000) state.SkipWithError("look-up failed");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindByName100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
