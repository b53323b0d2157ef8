// Terrain look-ups of the vector map: cell altitude grids, SRTM cells (the
// look-up and the first read of a cell), loading the headers of many
// container files, cell updates and the export of an area.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <mutex>
#include <random>

#include "../tests/support/cit_writer.h"
#include "core/image_utils.h"
#include "mapdata/srtm_data.h"
#include "mapdata/vm2_container.h"

namespace {

using citwriter::Rad;

// Owns a temporary directory that is removed with the object. Places() creates data/hgt, maps and
// cache inside it and returns those places with world download turned off. The maps folder is not
// part of the places: each benchmark passes it through SetFolders.
struct TPlace {
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }
  TVM2ContainerPlaces Places() const {
    // mkpath also creates missing parents and succeeds if the folder exists, so Places() may be
    // called more than once.
    QDir().mkpath(Path(QStringLiteral("data/hgt")));
    QDir().mkpath(Path(QStringLiteral("maps")));
    QDir().mkpath(Path(QStringLiteral("cache")));
    TVM2ContainerPlaces p;
    // The trailing slashes matter because callers append names directly, as in DataDir +
    // "hgt/N46E014.hgt.zip".
    p.DataDir = Path(QStringLiteral("data/"));
    p.CacheDir = Path(QStringLiteral("cache/"));
    p.NoWorldDownload = true;
    return p;
  }
};

// Builds 4096 positions in radians inside the box, kept 2 % in from each edge. For example, lon0
// 10.1 and dLon 3.8 give longitudes from 10.176 to 13.824 degrees. The fixed seed makes every run
// use the same points, and the count is a power of two so callers can wrap with i & 4095.
std::vector<std::pair<double, double>> Positions(double lon0, double lat0, double dLon, double dLat) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.02, 0.98);
  std::vector<std::pair<double, double>> p(4096);
  for (auto& q : p) q = {Rad(lon0 + dLon * u(rng)), Rad(lat0 + dLat * u(rng))};
  return p;
}

// A zip holding one hgt entry whose samples follow 500 + (r + c) % 300, so every value lies in
// 500..799.
QByteArray SrtmArchive() {
  return ZipListToStream(
      {{QStringLiteral("N46E014.hgt"), citwriter::HgtSamples(1201, [](int r, int c) { return int16_t(500 + (r + c) % 300); })}});
}

void BM_Vm2GetElevation(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  citwriter::File f;
  // Grid steps of 1/200 degree across and 1/200 degree down, with 201 x 101 samples. That covers 1
  // degree of longitude by 0.5 degree of latitude per cell.
  f.AltDx = Rad(1.0) / 200;
  f.AltDy = Rad(0.5) / 100;
  f.AltWidth = 201;
  f.AltSize = 201 * 101;
  // Four cells, rows 10 to 13 in column 92, each filled with k % 2000 (0..1999).
  for (int row = 10; row < 14; ++row) {
    auto& cell = f.AddCell(row, 92);
    cell.Alt.resize(static_cast<size_t>(f.AltSize));
    for (size_t k = 0; k < cell.Alt.size(); ++k) cell.Alt[k] = static_cast<int16_t>(k % 2000);
  }
  f.Write(place.Path(QStringLiteral("maps/a.cit")));
  TVM2Container c(places);
  c.FoldersFromStore = false;
  c.SetFolders({place.Path(QStringLiteral("maps"))});
  c.Load(true);
  const auto pos = Positions(10.1, 46.0, 3.8, 0.45);
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps through the 4096 positions.
    const auto& [lon, lat] = pos[i++ & 4095];
    benchmark::DoNotOptimize(c.GetElevation(false, false, lon, lat));
  }
  // Reports look-ups per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vm2GetElevation);

void BM_SrtmGetAltAt(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  QFile file(places.DataDir + QStringLiteral("hgt/N46E014.hgt.zip"));
  file.open(QIODevice::WriteOnly);
  file.write(SrtmArchive());
  file.close();
  // One TSRTMData serves every iteration here. BM_SrtmCellRead builds a fresh one per iteration,
  // so each of its timed look-ups includes the first read of the cell.
  TSRTMData srtm(places.DataDir + QStringLiteral("hgt"));
  const auto pos = Positions(14, 46, 1, 1);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [lon, lat] = pos[i++ & 4095];
    benchmark::DoNotOptimize(srtm.GetAltAt(lon, lat));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SrtmGetAltAt);

void BM_SrtmCellRead(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  QFile file(places.DataDir + QStringLiteral("hgt/N46E014.hgt.zip"));
  file.open(QIODevice::WriteOnly);
  file.write(SrtmArchive());
  file.close();
  for (auto _ : state) {
    TSRTMData srtm(places.DataDir + QStringLiteral("hgt"));
    benchmark::DoNotOptimize(srtm.GetAltAt(Rad(14.5), Rad(46.5)));
  }
}
BENCHMARK(BM_SrtmCellRead)->Unit(benchmark::kMillisecond);

void BM_Vm2Load1000Headers(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  for (int k = 0; k < 1000; ++k) {
    citwriter::File f;
    // k % 360 - 180 runs from -180 to 179 and k / 360 * 10 gives 0, 10 or 20. For example, k = 725
    // gives row 5, column 20.
    f.AddCell(k % 360 - 180, k / 360 * 10).Alt = std::vector<int16_t>(9, 100);
    f.Write(place.Path(QStringLiteral("maps/m%1.cit").arg(k)));
  }
  TVM2Container c(places);
  c.FoldersFromStore = false;
  c.SetFolders({place.Path(QStringLiteral("maps"))});
  // Every iteration reloads all 1000 headers.
  for (auto _ : state) c.Load(true);
  state.counters["cells"] = c.CellCount();
}
BENCHMARK(BM_Vm2Load1000Headers)->Unit(benchmark::kMillisecond);

// 100 cell updates (a layer of 2,000 points each, half of them larger than
// their slot) written into a cache file of 10 x 10 cells.
void BM_Vm2Apply100CellUpdates(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  citwriter::File base, cache;
  // The cache holds the same 100 cells as the base, each with 1500 points in layer 3 at version 2.
  cache.Cache = true;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      base.AddCell(10 + r, 90 + c).Alt = std::vector<int16_t>(9, 100);
      cache.AddCell(10 + r, 90 + c).Layers[3] = std::vector<TIsoData>(1500, TIsoData{1, 2, 3});
      cache.Cells.back().Versions[3] = 2;
    }
  base.Write(place.Path(QStringLiteral("maps/base.cit")));
  cache.Write(place.Path(QStringLiteral("cache/base.ccc")));
  TVM2Container c(places);
  c.FoldersFromStore = false;
  c.SetFolders({place.Path(QStringLiteral("maps"))});
  c.Load(true);
  // An 18-byte head plus 5 bytes per point, room for 2000 points. The first two bytes are
  // overwritten with the version before each use.
  QByteArray update(18 + 2000 * 5, '\x01');
  int16_t version = 3;
  int applied = 0;
  for (auto _ : state) {
    // The container's lock is held across all 100 updates of one round.
    std::unique_lock lock(c.Lock());
    for (int r = 0; r < 10; ++r)
      for (int col = 0; col < 10; ++col) {
        std::memcpy(update.data(), &version, 2);
        // Cells with an odd r + col get 2000 points, more than the 1500 in their slot, and the
        // others get 1000. The return values are summed into applied.
        applied += c.ApplyLayerUpdate(10 + r, 90 + col, update.left(18 + ((r + col) % 2 ? 2000 : 1000) * 5), 3);
      }
    // Each round carries a version one higher than the last (3, 4, 5, and so on), all above the
    // cached 2.
    ++version;
  }
  state.counters["applied"] = applied;
}
// Each run rewrites the cache file, so the run count is fixed at five.
BENCHMARK(BM_Vm2Apply100CellUpdates)->Unit(benchmark::kMillisecond)->Iterations(5);

// Export of a 10 x 10-cell area with every layer (2,000 points each, a
// names block) and deflated altitude grids of 201 x 101 samples, from the
// selection to the finished file; the layers are loaded before the first run.
void BM_Vm2Export10x10Cells(benchmark::State& state) {
  TPlace place;
  const TVM2ContainerPlaces places = place.Places();
  citwriter::File f;
  f.AltDx = Rad(1.0) / 200;
  f.AltDy = Rad(0.5) / 100;
  f.AltWidth = 201;
  f.AltSize = 201 * 101;
  std::mt19937 rng(3);
  for (int r = 0; r < 10; ++r)
    for (int col = 0; col < 10; ++col) {
      citwriter::Cell& cell = f.AddCell(10 + r, 90 + col);
      // Layers 0 to 6 each get 2000 random points with flags 0x61 or 0xA0.
      for (int l = 0; l <= 6; ++l) {
        cell.Layers[static_cast<size_t>(l)].resize(2000);
        for (TIsoData& p : cell.Layers[static_cast<size_t>(l)])
          p = {static_cast<uint8_t>(rng() % 2 ? 0x61 : 0xA0), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
      }
      for (int k = 0; k < 50; ++k) {
        const char rec[] = "\x10\x01\x00\x02\x00\x05Place";
        // sizeof rec - 1 leaves out the terminating NUL of the literal.
        cell.Names.append(rec, sizeof rec - 1);
      }
      cell.Alt.resize(static_cast<size_t>(f.AltSize));
      // Altitudes run from 500 to 1399.
      for (size_t i = 0; i < cell.Alt.size(); ++i) cell.Alt[i] = static_cast<int16_t>(500 + (i * 7 + static_cast<size_t>(r)) % 900);
    }
  f.Write(place.Path(QStringLiteral("maps/area.cit")));
  TVM2Container c(places);
  c.FoldersFromStore = false;
  c.SetFolders({place.Path(QStringLiteral("maps"))});
  c.Load(true);
  // The rectangle is given as left, top, right, bottom: 11.5 to 19.9 degrees of longitude and 49.9
  // down to 45.6 of latitude.
  const TLoLaRect area{static_cast<float>(Rad(11.5)), static_cast<float>(Rad(49.9)), static_cast<float>(Rad(19.9)),
                       static_cast<float>(Rad(45.6))};
  const QString out = place.Path(QStringLiteral("mVolantis.cit"));
  constexpr int32_t kFlags = 0x7F | 0x100 | 0x10000;
  c.SelectExportArea(area, kFlags);
  // This untimed first export loads the layers, so the timed runs start with them in memory.
  c.ExportToFile(out);  // loads the layers
  int64_t estimate = 0;
  for (auto _ : state) {
    // Each run repeats the selection and the export, and the last estimate is kept for the
    // counter.
    estimate = c.SelectExportArea(area, kFlags);
    c.ExportToFile(out);
  }
  state.counters["estimate"] = static_cast<double>(estimate);
  // The size of the file written by the last run.
  state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_Vm2Export10x10Cells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
