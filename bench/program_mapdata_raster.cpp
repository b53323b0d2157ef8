// Raster maps: converting a large scanned chart (JPEG) into a CMR pyramid,
// and painting a very large CMR map zoomed out, which must decode tiles of
// one coarse layer only.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <numbers>

#include "mapdata/raster_formats.h"
#include "mapdata/raster_map.h"

namespace {

// Radians per degree.
constexpr double kDeg = std::numbers::pi / 180;

// Encodes the image as JPEG at the given quality into memory.
QByteArray Jpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return bytes;
}

// A chart-like picture: areas of colour with lines and grain.
QImage Chart(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int grain = (x * 7 + y * 13) % 17;
      line[x] = (x % 400 < 2 || y % 300 < 2) ? qRgb(40, 40, 160)
                                              : qRgb(200 + grain, 220 - (x / 100) % 30, 180 + (y / 100) % 40);
    }
  }
  return image;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kilobytes on Linux, so this gives megabytes. It is a peak over the whole
  // process, so the value taken before the loop already includes building the source chart.
  return usage.ru_maxrss / 1024.0;
}

void BM_ConvertJpeg8000x6000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("chart.jpg"));
  {
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    f.write(Jpeg(Chart(8000, 6000), 85));
  }
  const double before = PeakRssMb();
  int n = 0;
  for (auto _ : state) {
    // A fresh map each iteration with bounds 10..14 degrees east and 48..46 degrees north. The
    // output name is numbered so no run overwrites an earlier file.
    TMapItem map;
    map.FileName = source;
    map.Bounds = {float(10 * kDeg), float(48 * kDeg), float(14 * kDeg), float(46 * kDeg)};
    map.Load();
    ConvertToCmr(map, dir.filePath(QStringLiteral("chart%1.cmr").arg(n++)), InitMapConvOptions(), nullptr);
    benchmark::DoNotOptimize(map.LayerCount());
  }
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["peak_rss_before_MB"] = before;
}
BENCHMARK(BM_ConvertJpeg8000x6000)->Unit(benchmark::kMillisecond)->Iterations(1);

template <typename T>
void Put(QByteArray& data, qsizetype pos, T v) {
  // Stores v little-endian at pos. The caller must have sized data so that pos + sizeof v fits.
  v = qToLittleEndian(v);
  std::memcpy(data.data() + pos, &v, sizeof v);
}

// A CMR file of a 20,000 x 15,000 picture in 512-pixel tiles (six layers),
// every tile record pointing at one 512 x 512 JPEG.
QByteArray LargeCmr(const TLoLaRect& b, int& layers) {
  struct TLayerSize {
    int w, h;
  };
  std::vector<TLayerSize> sizes;
  // Halves both sides until one of them is 512 or less, pushing that last size too. This gives
  // 20000 x 15000, 10000 x 7500, 5000 x 3750, 2500 x 1875, 1250 x 937 and 625 x 468: six layers.
  for (int w = 20000, h = 15000;; w /= 2, h /= 2) {
    sizes.push_back({w, h});
    if (!(w > 512 && h > 512)) break;
  }
  layers = static_cast<int>(sizes.size());
  qsizetype tables = 0;
  // Each layer takes 12 bytes plus 25 per tile. The first layer has 40 x 30 = 1200 tiles, which is
  // 30,012 bytes.
  for (const auto& s : sizes) tables += 12 + 25 * ((s.w + 511) / 512) * ((s.h + 511) / 512);
  const QByteArray tile = Jpeg(Chart(512, 512), 60);
  // A 169-byte head comes first, then the tables. The single tile JPEG is appended at the end.
  QByteArray f(169 + tables, '\0');
  std::memcpy(f.data(), "QZMAP", 5);
  Put<int32_t>(f, 105, 2);
  Put<float>(f, 137, b.l);
  Put<float>(f, 141, b.t);
  Put<float>(f, 145, b.r);
  Put<float>(f, 149, b.b);
  // The tables start at 169, right after the head. The 12 and 25 written next match the layer-head
  // and record sizes used below.
  Put<int32_t>(f, 153, 169);
  Put<int32_t>(f, 157, 12);
  Put<int32_t>(f, 161, 25);
  Put<int32_t>(f, 165, layers);
  // The tile JPEG begins right after the tables, so every record points at the same offset.
  const int32_t data = static_cast<int32_t>(f.size());
  qsizetype pos = 169;
  for (const auto& s : sizes) {
    const int cols = (s.w + 511) / 512, rows = (s.h + 511) / 512;
    // Pixels per unit of latitude for this layer.
    Put<double>(f, pos, s.h / double(b.t - b.b));
    Put<int32_t>(f, pos + 8, cols * rows);
    pos += 12;
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r, pos += 25) {
        const double lonStep = double(b.r - b.l) / s.w, latStep = double(b.t - b.b) / s.h;
        Put<float>(f, pos, float(b.l + lonStep * c * 512));
        Put<float>(f, pos + 4, float(b.t - latStep * r * 512));
        // The last column and row are cut at the picture edge. In the first layer, c = 39 gives
        // min(20000, 20480), which ends exactly at b.r.
        Put<float>(f, pos + 8, float(b.l + lonStep * std::min(s.w, (c + 1) * 512)));
        Put<float>(f, pos + 12, float(b.t - latStep * std::min(s.h, (r + 1) * 512)));
        Put<int32_t>(f, pos + 16, data);
        Put<int32_t>(f, pos + 20, static_cast<int32_t>(tile.size()));
        f[pos + 24] = 1;
      }
  }
  return f + tile;
}

void BM_PaintLargeCmrZoomedOut(benchmark::State& state) {
  QTemporaryDir dir;
  const TLoLaRect bounds{float(10 * kDeg), float(48 * kDeg), float(14 * kDeg), float(46 * kDeg)};
  int layers = 0;
  {
    QFile f(dir.filePath(QStringLiteral("big.cmr")));
    f.open(QIODevice::WriteOnly);
    f.write(LargeCmr(bounds, layers));
  }
  TMapContainer maps;
  auto map = std::make_unique<TMapItem>();
  map->FileName = dir.filePath(QStringLiteral("big.cmr"));
  // m is taken before the unique_ptr moves into maps. Moving the pointer leaves the object in
  // place, and maps keeps it alive.
  map->Load();
  TMapItem* m = map.get();
  maps.Add(std::move(map));
  // The whole map in a 1000 x 800 view.
  QImage canvas(1000, 800, QImage::Format_RGB32);
  // The 2-degree latitude span maps to 700 pixels, negative because y grows downward. The width is
  // scaled by cos 47 degrees, so the 4 degrees of longitude take about 955 pixels. The top-left
  // corner lands at (100, 50).
  const double ky = -700 / double(bounds.t - bounds.b), kx = -ky * std::cos(47 * kDeg);
  const double nx = 100 - kx * bounds.l, ny = 50 - ky * bounds.t;
  int layersDecoded = 0, tilesDecoded = 0;
  for (auto _ : state) {
    // Every tile is unloaded first, so each paint starts with no decoded tiles.
    for (auto& layer : m->Layers)
      for (auto& t : layer->Tiles) t->Unload();
    QPainter p(&canvas);
    maps.Paint(p, canvas.rect(), kx, nx, ky, ny);
    p.end();
    layersDecoded = tilesDecoded = 0;
    for (auto& layer : m->Layers) {
      int n = 0;
      // A tile whose State is 2 is counted as decoded, and a layer counts if it has at least one
      // such tile.
      for (auto& t : layer->Tiles) n += t->State == 2;
      layersDecoded += n > 0;
      tilesDecoded += n;
    }
  }
  state.counters["layers"] = layers;
  state.counters["layers_decoded"] = layersDecoded;
  state.counters["tiles_decoded"] = tilesDecoded;
}
BENCHMARK(BM_PaintLargeCmrZoomedOut)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
