// The planning map's weather views: one tick of the wind animation on a
// 1920 × 1080 map with a stand-in frame painter (target < 10 ms, and no map
// layer drawn again), and painting the timetable of a 60-row plan (target
// < 5 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QWindow>
#include <cmath>
#include <numbers>

#include "../tests/support/fake_weather.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "mapviews/map_layers.h"
#include "mapviews/task_timetable.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "qt_bench_main.h"
#include "widgets/paint_win.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// A frame of wind flags: one barb every 40 pixels over the whole map,
// turned by the frame, as the weather container's recorded frames draw them.
class TFrameStandIn final : public IMapLayerPainter {
 public:
  void Paint(const TMapPaintContext& c) override {
    QPainter& p = *c.Canvas;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 160), 1.5));
    const double turn = c.WeatherFrame * 0.15;
    for (int y = 20; y < c.Rect.height(); y += 40)
      for (int x = 20; x < c.Rect.width(); x += 40) {
        const double a = turn + (x + y) * 0.01;
        const QPointF tip(x + 14 * std::cos(a), y + 14 * std::sin(a));
        p.drawLine(QPointF(x, y), tip);
        p.drawLine(tip, tip + QPointF(6 * std::cos(a + 2.2), 6 * std::sin(a + 2.2)));
      }
    p.restore();
    ++Frames;
  }
  int Frames = 0;
};

// Counts how often a map layer is drawn.
class TLayerCount final : public IMapLayerPainter {
 public:
  void Paint(const TMapPaintContext&) override { ++Paints; }
  int Paints = 0;
};

void BM_WindTick1920x1080(benchmark::State& state) {
  fake_weather::TFakeWxContainer container;
  container.FrameCount = 20;
  fake_weather::TFakeWxManager manager;
  fake_weather::TWxScope wx(&container, &manager);
  TFrameStandIn frames;
  TLayerCount points, tiles;
  TMapPainterScope frameScope(mlWindFrame, &frames), pointScope(mlWaypoints, &points),
      tileScope(mlBaseTiles, &tiles);
  TSettingValues settings;
  settings.WpTskViewStyle = kMapView;
  settings.WpHint = settings.AsHint = false;
  settings.ZoomFixLat = 46 * kDeg;
  settings.ZoomFixLon = 14 * kDeg;
  settings.DrawRouteV3[0] = 1;
  settings.DrawRouteV3[2] = 1;
  settings.DrawRouteV3[60] = 1;
  settings.WxConfig.SetAnimateWind(true);
  auto* wps = new TWpContainer;
  auto* rtes = new TRteContainer(wps);
  QMainWindow host;
  auto* win = new TWpTaskWin(settings, QString(), rtes, wps);
  host.setCentralWidget(win);
  host.resize(1920, 1080);
  host.show();
  for (int i = 0; i < 200 && !(host.windowHandle() && host.windowHandle()->isExposed()); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  win->SetView(kMapView);
  TPaintWin* map = win->PaintWindow();
  map->repaint();
  QApplication::processEvents();
  const int layerPaints = points.Paints + tiles.Paints;
  win->FWindFrameInterval = 0;  // every tick a new frame
  frames.Frames = 0;
  for (auto _ : state) {
    win->WindTimerTick();
    map->repaint();
  }
  state.counters["map_px"] = map->width() * map->height();
  state.counters["frames"] = frames.Frames;
  state.counters["map_layer_repaints"] = points.Paints + tiles.Paints - layerPaints;
}
BENCHMARK(BM_WindTick1920x1080)->Unit(benchmark::kMillisecond);

void BM_Timetable60Rows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TTask task;
  const double pts[][2] = {{46.0, 14.0}, {46.3, 14.5}, {45.8, 14.9}, {45.7, 14.3}, {46.0, 14.0}};
  for (const auto& p : pts) task.AddNewPoint(QStringLiteral("TP"), p[0] * kDeg, p[1] * kDeg);
  task.Recalc(TTaskContext::Current());
  std::vector<TWxPlanPoint> points;
  for (int i = 0; i < rows; ++i) {
    TWxPlanPoint p;
    p.Desc = QStringLiteral("Point %1").arg(i);
    p.Hour = 10 + i * 0.1;
    p.DistanceMade = i * 5000.0;
    p.SpeedLastHour = 80;
    p.ConvWindSpeed = 12;
    p.ConvWindDir = 270;
    p.Sunset = 0.2;
    p.NextTaskPointIndex = i % 5;
    p.IsAtTaskPoint = true;
    p.IsAtHour = true;
    points.push_back(p);
  }
  auto plan = std::make_unique<fake_weather::TFakeWxPlan>(points, true, rows * 5000.0);
  for (TWxPointDetails& d : plan->Details) {
    d.NearPoint = QStringLiteral("Near");
    d.NearDistance = 3000;
    d.NearCourse = 1;
    d.NextTaskPointDistance = 12000;
    d.NextTaskPointCourse = 2;
  }
  task.Plan = std::move(plan);
  const TUnitSettings units;
  const int width = 300;
  int height = 0;
  {
    // The picture as tall as the timetable, as the window sizes it.
    QImage probe(width, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&probe);
    TTimetableHit hit;
    PaintTimetable(p, task, probe.rect(), hit, QPoint(-1, -1), height, width, units);
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  int blocks = 0;
  for (auto _ : state) {
    QPainter p(&image);
    TTimetableHit hit;
    int y = 0;
    // The pointer over a block in the middle: the highlight is drawn too.
    PaintTimetable(p, task, image.rect(), hit, QPoint(50, height / 2), y, width, units);
    blocks = hit.Row;
  }
  state.counters["rows"] = static_cast<double>(TimetableBlocks(task, units).size());
  state.counters["height_px"] = height;
  benchmark::DoNotOptimize(blocks);
}
BENCHMARK(BM_Timetable60Rows)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
