// Map window hot paths: the after-paint pass (grid, hints, temporary figures)
// over a buffered full-HD map, and the hover handling of a mouse move over
// a large waypoint file.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <memory>

#include "core/setting.h"
#include "mapviews/map_form.h"
#include "planning/wp_container.h"
#include "widgets/paint_win.h"

namespace {

// The centre 0.8 / 0.2 is the position that ManyWaypoints gives waypoint 0, which puts that
// waypoint in the middle of the view.
std::unique_ptr<TMapForm> ShownMap(TSettingValues& settings, QSize size) {
  settings.ZoomFixLat = 0.8;
  settings.ZoomFixLon = 0.2;
  settings.MapMouseMode = 0;
  auto form = std::make_unique<TMapForm>(settings);
  form->resize(size);
  form->show();
  // The loop waits at most 200 rounds of 5 ms for the window to become exposed, so that paints and
  // geometry act on a real native window, and stops early once it is exposed.
  for (int i = 0; i < 200 && !(form->windowHandle() && form->windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  // The view and zoom are set after showing, so they apply to the final window size.
  form->SetView(kMapView);
  form->SetZoom(QStringLiteral("1:500000"), false);
  return form;
}

void Send(TPaintWin* pb, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods) {
  // The global position comes from the paint window, so the event carries both local and screen
  // coordinates, as a real mouse event would.
  QMouseEvent e(type, QPointF(p), QPointF(pb->mapToGlobal(p)), button, buttons, mods);
  QCoreApplication::sendEvent(pb, &e);
}

// 50,000 waypoints spread over 2 x 2 degrees around the view.
std::unique_ptr<TWpContainer> ManyWaypoints(int n) {
  auto wps = std::make_unique<TWpContainer>();
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < n; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(i);
    // The first at the view's centre.
    wp->Lat = 0.8 + (i == 0 ? 0 : ((i * 7919) % 1000 - 500) * 3.5e-5);
    wp->Lon = 0.2 + (i == 0 ? 0 : ((i * 104729) % 1000 - 500) * 3.5e-5);
    wps->AddWp(std::move(wp), mode);
  }
  return wps;
}

void BM_RepaintOverlays(benchmark::State& state) {
  TSettingValues settings;
  auto form = ShownMap(settings, QSize(1920, 1080));
  auto wps = ManyWaypoints(100);
  // The form asks this lambda for its active waypoint container, and the lambda captures wps by
  // reference.
  form->FActiveWpContainer = [&] { return wps.get(); };
  TPaintWin* pb = form->PaintWindow();
  // A waypoint hint and a measuring line over the map.
  const TWp* wp = wps->GetWp(0);
  const TMapTransformNumbers v = form->Numbers();
  // Waypoint 0 is converted to screen pixels through the form's own transform, so the click lands
  // on it.
  const QPoint at(static_cast<int>(v.X(wp->Lon)), static_cast<int>(v.Y(wp->Lat)));
  Send(pb, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  Send(pb, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // The Alt-modified press and the move with the left button held set up the measuring line that
  // the counter below reports.
  Send(pb, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
  Send(pb, QEvent::MouseMove, QPoint(1500, 900), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
  // The map is one flat colour, so each iteration costs only a picture copy plus the overlays.
  QImage map(1920, 1080, QImage::Format_RGB32);  // the buffered map picture
  map.fill(QColor(181, 131, 55));
  QImage screen(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&screen);
    painter.drawImage(0, 0, map);
    form->PaintOverlays(painter, screen.rect());
    benchmark::DoNotOptimize(screen.constBits());
  }
  // These counters show whether the hint and the measuring line were actually set up, so a run
  // without them stands out.
  state.counters["hint_lines"] = form->WpHint().Count();
  state.counters["measuring"] = form->Measuring();
  state.counters["width"] = form->ClientSize().width();
}
BENCHMARK(BM_RepaintOverlays)->Unit(benchmark::kMillisecond);

void BM_HoverMove(benchmark::State& state) {
  TSettingValues settings;
  auto form = ShownMap(settings, QSize(1000, 700));
  auto wps = ManyWaypoints(static_cast<int>(state.range(0)));
  form->FActiveWpContainer = [&] { return wps.get(); };
  TPaintWin* pb = form->PaintWindow();
  int i = 0;
  for (auto _ : state) {
    // The steps of 37 and 53 cycle the pointer over 100..899 × 100..599, so consecutive moves land
    // on different spots.
    const QPoint p(100 + (i * 37) % 800, 100 + (i * 53) % 500);
    Send(pb, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    ++i;
  }
}
BENCHMARK(BM_HoverMove)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
