// The waypoints-and-tasks window's hot paths: binding and sorting a large
// waypoint list (only the visible rows are drawn), one move of the map
// selection rectangle, and drawing the edited task with its weather plan.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>
#include <memory>
#include <random>

#include "core/setting.h"
#include "mapviews/list_frames.h"
#include "mapviews/task_drawing.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "planning/wx_task_plan.h"
#include "widgets/paint_win.h"

namespace {

// This converts degrees to radians.
constexpr double kDeg = 3.14159265358979323846 / 180;

// Names are "WP" plus a zero-padded six-digit number below 1,000,000 (42 gives "WP000042"), and
// positions lie within ±spreadDeg of 46° N 14° E.
void Fill(TWpContainer& wps, int n, double spreadDeg) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> d(-spreadDeg, spreadDeg);
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < n; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(random() % 1000000, 6, 10, QLatin1Char('0'));
    wp->Lat = (46 + d(random)) * kDeg;
    wp->Lon = (14 + d(random)) * kDeg;
    wp->Style = 1;
    wps.AddWp(std::move(wp), mode);
  }
}

// The function waits up to 200 rounds of 5 ms for exposure, then makes a final processEvents call
// so that pending layout and paint events are handled.
void WaitExposed(QWidget& w) {
  w.show();
  for (int i = 0; i < 200 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
}

// A new list bound to the container, sorted by a column other than the last one, and drawn.
void BM_BindAndSortWaypoints(benchmark::State& state) {
  // The waypoints are filled once and only the list frame is rebuilt in each iteration, so the
  // timing covers binding, sorting and drawing.
  TWpContainer wps;
  Fill(wps, static_cast<int>(state.range(0)), 2);
  TSettingValues settings;
  int column = 1;
  for (auto _ : state) {
    TFrameWpList frame(settings);
    frame.resize(1000, 700);
    // The sort style is reset before binding, so every iteration starts binding from the same
    // state.
    settings.WpSortStyle = 0;
    frame.SetContainer(&wps);
    // The column alternates between 1 and 2, so each sort really reorders the list instead of
    // finding it already sorted from the previous iteration.
    frame.lv->SetSortState(column, 1);
    frame.SortByColumn();
    column = column == 1 ? 2 : 1;
    // The frame is shown and repainted after sorting, so drawing the visible rows is part of the
    // timing.
    WaitExposed(frame);
    frame.lv->viewport()->repaint();
    benchmark::DoNotOptimize(frame.lv->ItemCount());
  }
}
// The iteration count is fixed at five because each iteration builds a whole list over 100,000
// waypoints.
BENCHMARK(BM_BindAndSortWaypoints)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The container's sort alone, by name (collation keys) and by latitude, each
// run reversing the last order.
void BM_SortWaypoints(benchmark::State& state) {
  TWpContainer wps;
  Fill(wps, 100000, 2);
  const int kind = static_cast<int>(state.range(0));
  int dir = 1;
  for (auto _ : state) {
    // dir alternates between 1 and -1, so each sort reverses the order left by the previous
    // iteration.
    wps.SortBy(kind, dir);
    dir = -dir;
  }
}
BENCHMARK(BM_SortWaypoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SelectionRectangleMove(benchmark::State& state) {
  TSettingValues settings;
  // View style 4 is the same value that SetView receives below.
  settings.WpTskViewStyle = 4;
  settings.WpHint = settings.AsHint = false;
  settings.ZoomFixLat = 46 * kDeg;
  settings.ZoomFixLon = 14 * kDeg;
  auto* wps = new TWpContainer;
  auto* rtes = new TRteContainer(wps);
  Fill(*wps, static_cast<int>(state.range(0)), 0.5);
  QMainWindow host;
  auto* win = new TWpTaskWin(settings, QString(), rtes, wps);
  host.setCentralWidget(win);
  host.resize(1000, 700);
  WaitExposed(host);
  win->SetView(4);
  // The centre is set directly to 46° N 14° E, the middle of the 0.5° spread of waypoints, and the
  // zoom follows.
  win->FCenter.la = 46 * kDeg;
  win->FCenter.lo = 14 * kDeg;
  win->SetZoom(QStringLiteral("1:500000"), false);
  TPaintWin* pb = win->PaintWindow();
  // Moves carry NoButton as the changed button while press and release carry LeftButton, and every
  // event has Shift held.
  const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(pb->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::ShiftModifier);
    QApplication::sendEvent(pb, &e);
  };
  // The press at (200, 150) anchors the rectangle, and each move alternates its far corner between
  // (500, 400) and (700, 500).
  send(QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, QPoint(500 + (step % 2) * 200, 400 + (step % 2) * 100), Qt::LeftButton);
    ++step;
  }
  // The release ends the drag, so the window is not left in the middle of a selection.
  send(QEvent::MouseButtonRelease, QPoint(500, 400), Qt::NoButton);
}
BENCHMARK(BM_SelectionRectangleMove)->Arg(50000)->Unit(benchmark::kMillisecond);

// This plan is always possible and serves the given points. Clone copies the point vector into a
// new plan.
class TBenchPlan final : public IWxTaskPlan {
 public:
  explicit TBenchPlan(std::vector<TWxPlanPoint> points) : FPoints(std::move(points)) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TBenchPlan>(FPoints); }
  bool GetPossible() const override { return true; }
  int GetPlanPointCount() const override { return static_cast<int>(FPoints.size()); }
  TWxPlanPoint GetPlanPoint(int i) const override { return FPoints[static_cast<size_t>(i)]; }

 private:
  std::vector<TWxPlanPoint> FPoints;
};

void BM_DrawEditedTaskWithPlan(benchmark::State& state) {
  TTask task;
  const double pts[][2] = {{46.0, 14.0}, {46.3, 14.5}, {45.8, 14.9}, {45.7, 14.3}, {46.0, 14.0}};
  for (const auto& p : pts) task.AddNewPoint(QStringLiteral("TP"), p[0] * kDeg, p[1] * kDeg);
  task.Recalc(TTaskContext::Current());
  std::vector<TWxPlanPoint> plan;
  for (int i = 0; i < state.range(0); ++i) {
    TWxPlanPoint p;
    // t runs from 0 to 1 across the plan: with 40 points, i = 39 gives 39 / 39 = 1.
    const double t = static_cast<double>(i) / (state.range(0) - 1);
    // The latitude is a sine wave of ±0.3° around 46° N, and the longitude climbs from 14.0° E to
    // 14.9° E.
    p.SnapLatitude = (46.0 + 0.3 * std::sin(6 * t)) * kDeg;
    p.SnapLongitude = (14.0 + 0.9 * t) * kDeg;
    // Descriptions run "12:00", "12:01" and so on, each padded to two digits.
    p.Desc = QStringLiteral("12:%1").arg(i, 2, 10, QLatin1Char('0'));
    // Every tenth point is a task point and every fourth is an hour mark.
    p.IsAtTaskPoint = i % 10 == 0;
    p.IsAtHour = i % 4 == 0;
    plan.push_back(p);
  }
  task.Plan = std::make_unique<TBenchPlan>(plan);
  TRouteDrawRecord layers = DefaultDrawRoute();
  layers[60] = 1;
  TMapTransformNumbers view;
  // Ky is negative so that north is up, and it is stretched by 1/cos(46°) to about -8637.
  view.Kx = 6000;
  view.Ky = -6000 / std::cos(46 * kDeg);
  // Nx and Ny place 14.4° E 46° N at pixel (500, 350), the middle of the 1000 × 700 image.
  view.Nx = 500 - view.Kx * 14.4 * kDeg;
  view.Ny = 350 - view.Ky * 46 * kDeg;
  QImage image(1000, 700, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    // The clip rectangle reaches one pixel beyond each edge of the image.
    DrawTask(painter, &task, QRect(-1, -1, 1001, 701), view, layers, true);
  }
}
BENCHMARK(BM_DrawEditedTaskWithPlan)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
