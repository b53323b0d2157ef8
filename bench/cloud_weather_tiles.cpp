// The weather layer of the map on its hot paths: filling a tile with a PFD
// raster, 3 x 3 wind and height cells and 5 x 5 particle paths over cached
// grids (target < 20 ms), painting one animation frame (< 1 ms), and eight
// workers filling tiles at once (at least 0.75 x min(8, cores) x one
// worker's rate: compare items_per_second of threads:1 and threads:8).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/conversions.h"
#include "weather/virtual_canvas.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_tile.h"

namespace {

using namespace cloud;

constexpr double kDeg = 0.017453292519943295;

// One container over a cache of 600 x 400 SkySight grids of every field a
// tile reads, central Europe, the current hour.
class TileWeather {
 public:
  TileWeather() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-bench-tiles-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FDir = tmpl;
    double day = 0;
    EncodeDate(2024, 5, 1, day);
    wx.SetNow(day + 0.5, day + 0.5);
    wx.LoadFromFile(CString((FDir + "/WX.db").c_str()), false);
    wx.SetAreaRect(kWxSkySight, 0, CWxRect{0.0, 55 * kDeg, 20 * kDeg, 40 * kDeg});
    const struct {
      int32_t field;
      double base, scale;
    } fields[] = {{4, 5.0, 0.01}, {5, -3.0, 0.01}, {18, 400.0, 0.1}, {12, 2000.0, 1.0}, {23, 0.5, 0.01}};
    for (const auto& f : fields) {
      CWxGRID g(kWxSkySight, f.field, 0);
      g.valid = wx.Now();
      g.init = wx.Now() - 0.25;
      g.geometry = CWxGridGeometry{0.0, 55 * kDeg, 20 * kDeg, 40 * kDeg, 0, 0, 600, 400, f.scale, 0.0};
      g.values.resize(600 * 400);
      for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = g.EncodeValue(f.base * (1.0 + (i % 97) / 200.0));
      wx.SaveGrid(&g, 1);
    }
    config.Provider = kWxSkySight;
    config.WindType = 3;
    config.HeightType = 12;
    config.PfdType = 18;
    config.Transparency = 60;
    config.DrawPfd = config.DrawWind = config.AnimateWind = config.DrawHeight = 1;
  }
  ~TileWeather() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  CWxContainer wx;
  CWxConfig config;

 private:
  std::string FDir;
};

TileWeather& Weather() {
  static TileWeather weather;
  return weather;
}

// Zoom 8 tiles over the grids: x 132..139, y 88..91.
void FillOne(TileWeather& w, int32_t i) {
  WxTileData* tile = nullptr;
  w.wx.FillVectorTile(132 + i % 8, 88 + (i / 8) % 4, 8, w.config, tile);
  benchmark::DoNotOptimize(tile);
  CWxContainer::FreeVectorTile(tile);
}

void BM_FillVectorTile(benchmark::State& state) {
  TileWeather& w = Weather();
  FillOne(w, 0);  // the grids into memory
  int32_t i = 0;
  for (auto _ : state) FillOne(w, i++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillVectorTile)->Unit(benchmark::kMillisecond);

void BM_FillVectorTileWorkers(benchmark::State& state) {
  TileWeather& w = Weather();
  if (state.thread_index() == 0) FillOne(w, 0);
  int32_t i = state.thread_index();
  for (auto _ : state) {
    FillOne(w, i);
    i += state.threads();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillVectorTileWorkers)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PaintVectorTileFrame(benchmark::State& state) {
  TileWeather& w = Weather();
  WxTileData* tile = nullptr;
  w.wx.FillVectorTile(134, 89, 8, w.config, tile);
  CVirtualCanvas canvas(kCanvasPoints32, 80000, 1500);
  const WxTileBox box = WxTileBox::Of(134, 89, 8);
  const double kx = 256 / (box.east - box.west), ky = -256 / (box.north - box.south);
  int32_t frame = 0;
  for (auto _ : state) {
    canvas.Flush();
    w.wx.PaintVectorTileFrame(canvas, *tile, w.config, frame, 0x00423419u, kx, -box.west * kx, ky, -box.north * ky);
    frame = (frame + 1) % CWxContainer::GetFrameCount();
  }
  if (canvas.OperationsUsed() == 0) state.SkipWithError("nothing painted");
  CWxContainer::FreeVectorTile(tile);
}
BENCHMARK(BM_PaintVectorTileFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintVectorTile(benchmark::State& state) {
  TileWeather& w = Weather();
  WxTileData* tile = nullptr;
  w.wx.FillVectorTile(134, 89, 8, w.config, tile);
  CVirtualCanvas canvas(kCanvasPoints32, 80000, 1500);
  for (auto _ : state) {
    canvas.Flush();
    w.wx.PaintVectorTile(canvas, *tile, w.config, 0x00423419u, 0, 0, 256, 256);
  }
  CWxContainer::FreeVectorTile(tile);
}
BENCHMARK(BM_PaintVectorTile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
