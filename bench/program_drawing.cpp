// Hot paths of the drawing facade: the polygon filler, the replay of a
// recorded weather tile, a weather tile through the library's exports, and
// the strip scroll of the paint window.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "../tests/support/weather_grids.h"
#include "binding/virtual_canvas.h"
#include "binding/weather.h"
#include "core/drawing_replay.h"
#include "core/paint_builder.h"
#include "core/polygon_fill.h"
#include "widgets/paint_win.h"

namespace {

// n vertices around the centre of a side x side picture; the radius waves
// (airspace-like outline) or jumps at random (a spiky star).
TPoints Outline(int n, int side, bool spiky) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jump(0.2, 0.95);
  TPoints pts(static_cast<size_t>(n));
  const double c = side / 2.0;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double r = spiky ? c * jump(rng) : c * (0.85 + 0.08 * std::sin(40 * a));
    pts[i] = QPoint(static_cast<int>(c + r * std::cos(a)), static_cast<int>(c + r * std::sin(a)));
  }
  return pts;
}

void BM_PolygonFill(benchmark::State& state) {
  const bool spiky = state.range(0) != 0;
  const TPoints pts = Outline(10000, 1024, spiky);
  QImage img(1024, 1024, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (auto _ : state) {
    PolygonFill32(img, pts, 0x8020A040);
    benchmark::ClobberMemory();
  }
  state.SetLabel(spiky ? "10000 vertices, spiky star" : "10000 vertices, wavy outline");
}
BENCHMARK(BM_PolygonFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The spiky star with the inner loops of each instruction set (0 plain,
// 1 AVX2, 2 AVX-512); sets this processor lacks are skipped.
void BM_PolygonFillIsa(benchmark::State& state) {
  const auto isa = static_cast<TPolygonFillIsa>(state.range(0));
  const TPolygonFillIsa before = PolygonFillIsa();
  if (!SetPolygonFillIsa(isa)) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  const TPoints pts = Outline(10000, 1024, true);
  QImage img(1024, 1024, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (auto _ : state) {
    PolygonFill32(img, pts, 0x8020A040);
    benchmark::ClobberMemory();
  }
  SetPolygonFillIsa(before);
}
BENCHMARK(BM_PolygonFillIsa)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A recording laid out as the library writes it, with 32-bit points.
class TRecording {
 public:
  void Shape(TCanvasOpKind kind, uint32_t color, const TPoints& pts) {
    const size_t at = FBytes.size();
    for (const QPoint& p : pts) {
      Put(p.x());
      Put(p.y());
    }
    FOps.push_back({at, static_cast<int32_t>(pts.size()), color, static_cast<uint32_t>(kind)});
  }
  void Bitmap() {
    const size_t at = FBytes.size();
    for (int v : {0, 0, 256, 256}) Put(v);
    std::mt19937 rng(3);
    for (size_t i = 0; i < CanvasBitmapPixelBytes / 4; ++i) Put(static_cast<int32_t>(rng() | 0x80000000u));
    FOps.push_back({at, static_cast<int32_t>((FBytes.size() - at) / 8), uint32_t(-16384), 4});
  }
  void Text(QPoint p, const char* text) {
    const size_t at = FBytes.size();
    for (int v : {p.x(), p.y(), 0x909BD0, 7}) Put(v);
    FBytes.insert(FBytes.end(), text, text + std::strlen(text) + 1);
    while ((FBytes.size() - at) % 8) FBytes.push_back(0);
    FOps.push_back({at, static_cast<int32_t>((FBytes.size() - at) / 8), uint32_t(-16384), 5});
  }
  TVirtualCanvasRecording View() const {
    return {FOps.data(), static_cast<int>(FOps.size()), 8, FBytes.data(), FBytes.size()};
  }
  size_t Slots() const { return FBytes.size() / 8; }
  size_t Ops() const { return FOps.size(); }

 private:
  void Put(int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    FBytes.insert(FBytes.end(), b, b + 4);
  }
  std::vector<uint8_t> FBytes;
  std::vector<TCanvasOperation> FOps;
};

TPoints Squiggle(std::mt19937& rng, int n) {
  std::uniform_int_distribution<int> start(0, 255), step(-4, 4);
  TPoints pts(static_cast<size_t>(n));
  QPoint p(start(rng), start(rng));
  for (QPoint& q : pts) q = p += QPoint(step(rng), step(rng));
  return pts;
}

// kind 0: 1,500 polylines with 80,000 points; kind 1: a weather tile of a
// colour raster, wind barbs, a few filled areas and labels (1,500 operations).
TRecording Tile(bool mixed) {
  TRecording rec;
  std::mt19937 rng(5);
  if (!mixed) {
    for (int i = 0; i < 1500; ++i) rec.Shape(TCanvasOpKind::Polyline, 0xC0204080, Squiggle(rng, i < 500 ? 54 : 53));
    return rec;
  }
  rec.Bitmap();
  for (int i = 0; i < 1400; ++i) rec.Shape(TCanvasOpKind::Polyline, 0xFF303030, Squiggle(rng, 30));
  for (int i = 0; i < 60; ++i) rec.Shape(TCanvasOpKind::Polygon, 0x00A0C0E0, Squiggle(rng, 50));
  for (int i = 0; i < 39; ++i) rec.Text(QPoint(i * 6, i * 6), "2400");
  return rec;
}

void BM_ReplayRecording(benchmark::State& state) {
  const TRecording rec = Tile(state.range(0) != 0);
  QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
  QPainter g(&img);
  for (auto _ : state) {
    TPaintBuilder::PaintVirtualCanvas(g, rec.View(), 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["ops"] = static_cast<double>(rec.Ops());
  state.counters["points"] = static_cast<double>(rec.Slots());
}
BENCHMARK(BM_ReplayRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A weather tile as the map gets it: filled from a container of small grids,
// painted by the library into the canvas, its buffers read through the
// exports and replayed onto a 256 x 256 picture.
void BM_WeatherTileThroughExports(benchmark::State& state) {
  QTemporaryDir dir;
  TCWxContainer wx;
  const QString failure = weather_grids::FillContainer(wx, dir.path());
  if (!failure.isEmpty()) {
    state.SkipWithError(failure.toStdString().c_str());
    return;
  }
  TCWxConfig config;
  weather_grids::DrawAllThree(config);
  TCVirtualCanvas canvas(1, 80000, 1500);
  QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
  int32_t ops = 0;
  for (auto _ : state) {
    HostObj tile = nullptr;
    wx.FillVectorTile(weather_grids::kTileX, weather_grids::kTileY, weather_grids::kTileZoom, &config, tile);
    wx.PaintVectorTile(&canvas, tile, &config, 0x00423419, 0, 0, 256, 256);
    const TVirtualCanvasRecording rec = CanvasRecording(canvas);
    ops = rec.OpCount;
    {
      QPainter g(&img);
      TPaintBuilder::PaintVirtualCanvas(g, rec, 0, 0);
    }
    canvas.Flush();
    wx.FreeVectorTile(tile);
  }
  state.counters["ops"] = ops;
}
BENCHMARK(BM_WeatherTileThroughExports)->Unit(benchmark::kMillisecond);

// The cost of crossing the boundary: a status cell read through its export.
void BM_TrivialExport(benchmark::State& state) {
  TCWxContainer wx;
  const HostObj container = CObjPtrOf(&wx);
  for (auto _ : state) benchmark::DoNotOptimize(Host_CWxContainer_Status(container, 0, 0, 0));
}
BENCHMARK(BM_TrivialExport);

// Scrolls a full-HD paint window sideways by arg pixels per step; the owner
// draws a cell pattern, but only what ClipPos asks for reaches the buffer.
void BM_PaintWinScroll(benchmark::State& state) {
  const int step = static_cast<int>(state.range(0));
  TPaintWin win;
  win.resize(1920, 1080);
  int64_t rendered = 0, paints = 0;
  QPoint view;
  win.OnScroll = [&](TPaintWin*, int& dx, int& dy) { view -= QPoint(dx, dy); };
  win.OnPaint = [&](TPaintWin* w) {
    const QRect clip = w->ClipPos();
    rendered += int64_t{clip.width()} * clip.height();
    ++paints;
    QPainter& p = *w->Canvas();
    for (int y = clip.top() - (clip.top() + view.y()) % 16 - 16; y <= clip.bottom(); y += 16)
      for (int x = clip.left() - (clip.left() + view.x()) % 16 - 16; x <= clip.right(); x += 16)
        p.fillRect(x, y, 16, 16, QColor::fromRgb(((x + view.x()) * 7) & 0xFF, ((y + view.y()) * 5) & 0xFF, 128));
  };
  win.show();
  for (int i = 0; i < 200 && !(win.windowHandle() && win.windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  win.repaint();
  rendered = paints = 0;
  for (auto _ : state) win.ScrollBy(step, 0);
  state.counters["rendered_px_per_scroll"] = paints ? static_cast<double>(rendered) / paints : 0;
}
BENCHMARK(BM_PaintWinScroll)->Arg(8)->Arg(64)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
