// Tile layer hot paths: the paint list of a full-HD view whose tiles are all
// in memory, and cached JPEG tiles read from tiles.db and decoded.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <random>

#include "core/projection.h"
#include "mapdata/tile_container.h"

namespace {

// Multiplying by kDeg turns degrees into radians, so 11 * kDeg is about 0.192 and 47 * kDeg about
// 0.820.
constexpr double kDeg = std::numbers::pi / 180;

// A tile of shaded terrain-like colours with some grain: about 20 KB as JPEG.
QByteArray JpegTile(uint32_t seed) {
  // The tile is 256 × 256 pixels, the same edge as the 256 in the view's zoom-12 scale below.
  QImage image(256, 256, QImage::Format_RGB32);
  // A fixed seed makes each tile the same on every run, while different seeds give each of the 200
  // cached tiles in the read benchmark its own grain.
  std::mt19937 random(seed);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Grain runs from 0 to 23 and is added to every channel, and & 255 wraps the gradients: x =
      // 250 with grain 10 gives red (260 & 255) = 4.
      const int grain = static_cast<int>(random() % 24);
      image.setPixel(x, y, qRgb((x + grain) & 255, (y * 2 + grain) & 255, (x + y + grain) / 2 & 255));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The image is encoded at quality 75 into the in-memory buffer, so no file is written.
  image.save(&buffer, "JPEG", 75);
  return bytes;
}

void BM_PaintListFullHdInMemory(benchmark::State& state) {
  // The directory starts empty, so every run begins with no stored tiles, and the database is
  // removed with the directory when the function returns.
  QTemporaryDir dir;
  TTileContainer tiles(0);
  tiles.LoadFromFile(dir.filePath(QStringLiteral("tiles.db")));
  // The first argument is 256 · 2^12 = 1,048,576, and the centre is passed in radians.
  const TMercTransform view(std::ldexp(256.0, 12), 11 * kDeg, 47 * kDeg, 1920, 1080, 96);
  // The screen's corners (0, 0) and (1920, 1080) give the box's left/top and right/bottom edges,
  // narrowed to float for LoLaRect.
  const TLoLaRect box = LoLaRect(static_cast<float>(view.ScreenToLo(0)), static_cast<float>(view.ScreenToLa(0)),
                                 static_cast<float>(view.ScreenToLo(1920)), static_cast<float>(view.ScreenToLa(1080)));
  const QByteArray jpeg = JpegTile(1);
  // The inclusive bounds store every zoom-12 tile that touches the box, including tiles that are
  // only partly on screen.
  for (int64_t x = TileXAt(box.l, 12); x <= TileXAt(box.r, 12); ++x)
    for (int64_t y = TileYAt(box.t, 12); y <= TileYAt(box.b, 12); ++y) {
      TRawTile raw(tsSatellite, x, y, 12);
      // Every tile holds the same JPEG bytes, so the timing reflects the list's work rather than
      // differences in content.
      raw.Data = jpeg;
      tiles.StoreTile(raw);
    }
  int count = 0;
  // This untimed first call does the loading, so the loop below times only tiles already in
  // memory.
  tiles.GetPaintList(box, view, tsSatellite, false, false, false, true, false, count);  // loads them all
  size_t listed = 0;
  for (auto _ : state) {
    const auto list = tiles.GetPaintList(box, view, tsSatellite, false, false, false, true, false, count);
    listed = list.size();
    // Passing the list's data to DoNotOptimize keeps the compiler from dropping the timed call.
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["tiles"] = static_cast<double>(listed);
}
BENCHMARK(BM_PaintListFullHdInMemory)->Unit(benchmark::kMicrosecond);

void BM_CachedJpegTilesReadAndDecoded(benchmark::State& state) {
  QTemporaryDir dir;
  TTileContainer tiles(0);
  tiles.LoadFromFile(dir.filePath(QStringLiteral("tiles.db")));
  constexpr int kTiles = 200;
  int64_t bytes = 0;
  for (int i = 0; i < kTiles; ++i) {
    TRawTile raw(tsSatellite, i, 7, 10);
    raw.Data = JpegTile(static_cast<uint32_t>(i));
    bytes += raw.Data.size();
    tiles.StoreTile(raw);
  }
  int i = 0;
  for (auto _ : state) {
    double date = 0;
    bool ok = false, found = false;
    auto tile = tiles.LoadTileFromDatabase(tsSatellite, date, ok, found, i++ % kTiles, 7, 10);
    if (!tile || tile->Bitmap.isNull()) state.SkipWithError("tile not decoded");
    benchmark::DoNotOptimize(tile.get());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["tile_bytes"] = static_cast<double>(bytes / kTiles);
}
BENCHMARK(BM_CachedJpegTilesReadAndDecoded)->Unit(benchmark::kMicrosecond);

// The decoding alone, for comparison with the read above.
void BM_JpegTileDecoded(benchmark::State& state) {
  const QByteArray jpeg = JpegTile(3);
  for (auto _ : state) {
    const QImage image = DecodeTileGraphic(jpeg);
    if (image.isNull()) state.SkipWithError("tile not decoded");
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegTileDecoded)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
