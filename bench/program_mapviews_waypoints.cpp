// Waypoint layer hot path: a full-HD map at 1:500,000 holding 20,000
// waypoints, every one labelled, painted through the map's waypoint painter.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <numbers>
#include <random>

#include "mapviews/waypoint_painter.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

void BM_PaintLabelledWaypoints(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080;
  // 1:500,000 at 96 ppi around 46 N 14 E.
  const double ky = -6370775.0198391363 / 500000 * 96 / 0.0254;
  const double kx = -ky * std::cos(46 * kDeg);
  TMapTransformNumbers view{kx, ky, kWidth / 2.0 - kx * 14 * kDeg, kHeight / 2.0 - ky * 46 * kDeg};
  TWpContainer wps;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("Waypoint %1").arg(i);
    wp->Lon = view.Lon(x(random));
    wp->Lat = view.Lat(y(random));
    wp->Style = static_cast<int>(random() % 8);
    wps.AddWp(std::move(wp), mode);
  }
  TWaypointPainter painter;
  painter.Containers = [&] { return std::vector<const TWpContainer*>{&wps}; };
  const bool declutter = state.range(1) != 0;
  // Labels are shaped once and kept; a third argument of 1 changes the
  // font size every paint, so that every paint shapes its labels afresh.
  const bool fresh = state.range(2) != 0;
  int paints = 0;
  painter.Settings = [declutter, fresh, &paints] {
    TWpDrawSettings s;
    s.WpDeclutter = declutter;
    if (fresh) s.WpFontSize = 8 + paints++ % 2;
    return s;
  };
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  TMapPaintContext c;
  c.Rect = image.rect();
  c.Numbers = view;
  c.Scale = 500000;
  c.Box = LoLaRect(static_cast<float>(view.Lon(0)), static_cast<float>(view.Lat(0)),
                   static_cast<float>(view.Lon(kWidth)), static_cast<float>(view.Lat(kHeight)));
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    c.Canvas = &p;
    painter.Paint(c);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PaintLabelledWaypoints)
    ->Args({20000, 1, 0})
    ->Args({20000, 0, 0})
    ->Args({20000, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
