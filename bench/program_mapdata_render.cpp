// Vector-map rendering hot paths over synthetic cells (a block of 3 x 6
// cells with a fine altitude grid, terrain levels, lakes, roads, railways
// and forests): one 256 x 256 tile on one core, and a full-HD screen paint
// at 1:500,000.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "../tests/support/cit_writer.h"
#include "core/projection.h"
#include "mapdata/tile_types.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_render.h"

namespace {

using citwriter::Rad;

// A closed ring of n points around (cx, cy) with a ragged radius, in cell units.
std::vector<TIsoData> Ring(std::mt19937& rng, double cx, double cy, double radius, int n, uint8_t lastFlags) {
  // Point i sits at angle 2*pi*i/n with the radius scaled by a random 0.7..1.0. The y offset is
  // halved, and coordinates are clamped to 0..65535 across and 0..32767 down. Only the last point
  // gets lastFlags; all others get 0x61.
  std::uniform_real_distribution<double> jitter(0.7, 1.0);
  std::vector<TIsoData> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * i / n, r = radius * jitter(rng);
    ring.push_back({static_cast<uint8_t>(i + 1 == n ? lastFlags : 0x61),
                    static_cast<uint16_t>(std::clamp(cx + r * std::cos(a), 0.0, 65535.0)),
                    static_cast<uint16_t>(std::clamp(cy + r * std::sin(a) / 2, 0.0, 32767.0))});
  }
  return ring;
}

// A wandering line of n points, ending as class A.
std::vector<TIsoData> Line(std::mt19937& rng, int n) {
  // Starts up to 15,000 units across and 7,500 down from the cell centre. It then walks up to 1500
  // units across and 750 down per point, within the same clamps as Ring.
  std::uniform_real_distribution<double> step(-1500, 1500);
  double x = 32768 + step(rng) * 10, y = 16384 + step(rng) * 5;
  std::vector<TIsoData> line;
  for (int i = 0; i < n; ++i) {
    x = std::clamp(x + step(rng), 0.0, 65535.0);
    y = std::clamp(y + step(rng) / 2, 0.0, 32767.0);
    line.push_back({static_cast<uint8_t>(i + 1 == n ? 0xA1 : 0x61), static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
  }
  return line;
}

// The map file is written inside the temporary directory, and only then is the container built on
// it and loaded. The directory lives as long as the container.
struct TMaps {
  QTemporaryDir dir;
  std::unique_ptr<TVM2Container> c;

  TMaps() {
    for (const char* sub : {"data/hgt", "maps", "cache"}) QDir().mkpath(dir.filePath(QLatin1String(sub)));
    citwriter::File f;
    f.AltDx = Rad(1.0) / 200;
    f.AltDy = Rad(0.5) / 100;
    f.AltWidth = 201;
    f.AltSize = 201 * 101;
    std::mt19937 rng(3);
    // Rows 12 to 14 and columns 90 to 95 give 18 cells. Altitudes are 900 plus or minus 700, so
    // they lie within 200..1600.
    for (int row = 12; row < 15; ++row)
      for (int col = 90; col < 96; ++col) {
        auto& cell = f.AddCell(row, col);
        cell.Alt.resize(static_cast<size_t>(f.AltSize));
        for (int j = 0; j < 101; ++j)
          for (int i = 0; i < 201; ++i)
            cell.Alt[static_cast<size_t>(j * 201 + i)] =
                static_cast<int16_t>(900 + 700 * std::sin(i * 0.11 + row) * std::cos(j * 0.13 + col));
        // Layer 0 begins with a 0x81 record and an outer ring. Then, for each level from 100 to
        // 1500, it has a 0x81 record carrying the level and four rings. The ring radius is 6000 +
        // 20000 / (level / 100) with integer division: 26000 at level 100 and 7333 at level 1500.
        // The layer ends with a 0x81 record at 1600.
        std::vector<TIsoData> base = {{0x81, 0, 0}};
        for (const TIsoData& p : Ring(rng, 32768, 16384, 40000, 400, 0x61)) base.push_back(p);
        for (int level = 100; level <= 1500; level += 100) {
          base.push_back({0x81, 0, static_cast<uint16_t>(level)});
          for (int k = 0; k < 4; ++k)
            for (const TIsoData& p : Ring(rng, 8000 + 16000 * k, 16384, 6000.0 + 20000.0 / (level / 100), 120, 0x61))
              base.push_back(p);
        }
        base.push_back({0x81, 0, 1600});
        cell.Layers[0] = base;
        for (int k = 0; k < 6; ++k) {
          // Six lakes go into layer 3 and six forests into layer 9, each ring closed with 0xC1.
          const auto lake = Ring(rng, 5000 + 10000 * k, 9000 + 2000 * k, 1500, 60, 0xC1);
          cell.Layers[3].insert(cell.Layers[3].end(), lake.begin(), lake.end());
          const auto forest = Ring(rng, 6000 + 10000 * k, 24000, 3000, 80, 0xC1);
          cell.Layers[9].insert(cell.Layers[9].end(), forest.begin(), forest.end());
        }
        // Twelve roads of 300 points go into layer 4, and four railway lines of 200 points into
        // layer 5.
        for (int k = 0; k < 12; ++k) {
          const auto road = Line(rng, 300);
          cell.Layers[4].insert(cell.Layers[4].end(), road.begin(), road.end());
        }
        for (int k = 0; k < 4; ++k) {
          const auto rail = Line(rng, 200);
          cell.Layers[5].insert(cell.Layers[5].end(), rail.begin(), rail.end());
        }
      }
    f.Write(dir.filePath(QStringLiteral("maps/a.cit")));
    TVM2ContainerPlaces p;
    p.DataDir = dir.filePath(QStringLiteral("data/"));
    p.CacheDir = dir.filePath(QStringLiteral("cache/"));
    p.NoWorldDownload = true;
    c = std::make_unique<TVM2Container>(p);
    c->FoldersFromStore = false;
    c->SetFolders({dir.filePath(QStringLiteral("maps"))});
    c->Load(true);
  }
};

TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  // The top-left corner of child tile (2x+1, 2y+1) at z+1 is the centre of tile (x, y) at z. The
  // scale is 256 * 2^z, which is 262,144 at z = 10.
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}

// Terrain colours, slope shading (zoom 10) and every line layer.
void BM_VectorTile(benchmark::State& state) {
  TMaps maps;
  const int z = 10;
  const TMercTransform view = TileView(TileXAt(Rad(13.6), z), TileYAt(Rad(46.1), z), z);
  TVM2PaintFrame* frame = nullptr;
  QImage tile;
  // This first, untimed paint loads the layers and fills frame, which is reused by every timed
  // paint and released with FreeFrame at the end.
  maps.c->PaintVectorTile(tile, view, frame, false);  // loads the layers
  for (auto _ : state) {
    maps.c->PaintVectorTile(tile, view, frame, false);
    benchmark::DoNotOptimize(tile.constBits());
  }
  TVM2Container::FreeFrame(frame);
}
BENCHMARK(BM_VectorTile)->Unit(benchmark::kMillisecond);

void BM_ScreenPaint500k(benchmark::State& state) {
  TMaps maps;
  // Earth radius / 500,000 * 96 / 0.0254 gives about 48,157 pixels per radian at 1:500,000 on a
  // 96-dpi screen. It is negative because y grows downward, and x is scaled by cos 46.4 degrees.
  // nx and ny put 13.6 degrees east, 46.4 degrees north at the centre of the 1920 x 1080 screen.
  const double ky = -6370775.0198391363 / 500000 * 96 / 0.0254, kx = -ky * std::cos(Rad(46.4));
  const double nx = 960 - kx * Rad(13.6), ny = 540 - ky * Rad(46.4);
  QImage screen(1920, 1080, QImage::Format_RGB32);
  {
    QPainter p(&screen);
    // This untimed paint loads the layers before the loop.
    maps.c->Paint(p, screen.rect(), false, 500000, nx, kx, ny, ky);
  }
  for (auto _ : state) {
    QPainter p(&screen);
    maps.c->Paint(p, screen.rect(), false, 500000, nx, kx, ny, ky);
    // Painting is ended before the pixels are touched, so the whole paint falls inside the timed
    // iteration.
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_ScreenPaint500k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
