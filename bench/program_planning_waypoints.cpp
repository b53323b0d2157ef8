// Hot paths of waypoint files: loading a 20,000-waypoint .qzp (with the
// neighbour search of every added waypoint), look-ups by name through the
// name index, writing and reading 20,000 waypoints in each flight-computer
// text format (the .grw format holds 200), and the GPX track reader.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "core/file_types.h"
#include "planning/gpx_stream.h"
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

// Arguments: the format code. Writing goes through the save dispatch.
void BM_WriteTextFormat20000(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  TWpContainer wps;
  TRteContainer rtes(&wps);
  Fill(wps);
  for (auto _ : state) wps.SaveToFile(dir.filePath(QStringLiteral("points.x")), code, true, false);
  state.SetLabel(QFileInfo(ChangeWpFileExt(QStringLiteral("points.x"), code)).suffix().toStdString());
}
BENCHMARK(BM_WriteTextFormat20000)->DenseRange(6, 14)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading through the load dispatch without the neighbour search (dmYesToAll).
void BM_ReadTextFormat20000(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  {
    TWpContainer wps;
    TRteContainer rtes(&wps);
    Fill(wps);
    wps.SaveToFile(dir.filePath(QStringLiteral("points.x")), code, true, false);
  }
  const QString path = ChangeWpFileExt(dir.filePath(QStringLiteral("points.x")), code);
  const int expected = code == wfkGrw ? 200 : WaypointCount;
  for (auto _ : state) {
    TWpContainer wps;
    TRteContainer rtes(&wps);
    wps.LoadFromFile(path, dmYesToAll);
    if (wps.Count() != expected) state.SkipWithError("waypoints lost");
  }
  state.SetLabel(QFileInfo(path).suffix().toStdString());
}
BENCHMARK(BM_ReadTextFormat20000)->DenseRange(6, 14)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);

// A day's track of 100,000 points, one flight converted to IGC lines.
void BM_GpxTrackReader(benchmark::State& state) {
  QByteArray gpx = "<?xml version=\"1.0\"?>\r\n<gpx version=\"1.0\">\r\n<trk><trkseg>\r\n";
  for (int i = 0; i < 100000; ++i) {
    const int t = 30000 + i;
    gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2023-07-01T%4:%5:%6Z</time></trkpt>\r\n")
               .arg(46 + i * 1e-5, 0, 'f', 6)
               .arg(14 + i * 1e-5, 0, 'f', 6)
               .arg(1000 + i % 500)
               .arg(t / 3600, 2, 10, QLatin1Char('0'))
               .arg(t % 3600 / 60, 2, 10, QLatin1Char('0'))
               .arg(t % 60, 2, 10, QLatin1Char('0'))
               .toLatin1();
  }
  gpx += "</trkseg></trk></gpx>\r\n";
  for (auto _ : state) {
    QStringList lines;
    TDuplicateMode mode = dmAddAll;
    TGPXStream::LoadData(gpx, mode, &lines, 0, nullptr);
    if (lines.size() != 100012) state.SkipWithError("fixes lost");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gpx.size());
}
BENCHMARK(BM_GpxTrackReader)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
