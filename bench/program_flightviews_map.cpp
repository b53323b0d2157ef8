// Drawing flight tracks on the map: five flights of 36,000 fixes (ten hours
// at one fix per second) redrawn into a 1920 x 1080 picture, and the
// after-paint layer a cursor move repaints.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "long_flight.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_map_view.h"

namespace {

struct TFixture {
  std::vector<std::unique_ptr<TFlight>> Owned;
  TFlightViewState State;
  TColorScale Scale;
  TMapTransformNumbers View;
  const QSize Size{1920, 1080};
  TFixture() {
    for (int i = 0; i < 5; ++i) Owned.push_back(LongBenchFlight(i));
    for (auto& f : Owned) State.Flights.push_back(f.get());
    State.ActiveIndex = 0;
    State.UpdateBounds();
    // "Fit Flights": the box of all flights plus 10 %.
    const TFix& lo = State.Bounds.Low;
    const TFix& hi = State.Bounds.High;
    const double c = std::cos((lo.la + hi.la) / 2);
    const double span = std::max((hi.la - lo.la) * 1.1 * Size.width() / Size.height(), (hi.lo - lo.lo) * c * 1.1);
    View.Ky = -Size.width() / span;
    View.Kx = -c * View.Ky;
    View.Nx = Size.width() / 2.0 - View.Kx * (lo.lo + hi.lo) / 2;
    View.Ny = Size.height() / 2.0 - View.Ky * (lo.la + hi.la) / 2;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// Arg: the colouring mode (2 altitude, adaptive; 1 one colour per flight).
void BM_MapTracks(benchmark::State& state) {
  TFixture& fx = Fixture();
  fx.Scale.SetColorScale(static_cast<int>(state.range(0)), fx.State);
  TFlightMapView view(fx.State, fx.Scale);
  view.Options.RouteTick = true;
  QImage picture(fx.Size, QImage::Format_RGB32);
  int drawn = 0;
  for (auto _ : state) {
    picture.fill(Qt::white);
    QPainter p(&picture);
    drawn = view.DrawTracks(p, view.VisibleBox(picture.rect(), fx.View), false, fx.View);
  }
  state.counters["points"] = drawn;
}
BENCHMARK(BM_MapTracks)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The after-paint layer of a cursor move: the buffered picture copied, then
// markers, wind arrow and position symbols.
void BM_CursorMove(benchmark::State& state) {
  TFixture& fx = Fixture();
  fx.Scale.SetColorScale(1, fx.State);
  TFlightMapView view(fx.State, fx.Scale);
  QImage buffer(fx.Size, QImage::Format_RGB32);
  buffer.fill(Qt::white);
  QImage screen(fx.Size, QImage::Format_RGB32);
  int fix = 0;
  for (auto _ : state) {
    for (auto& f : fx.Owned) f->SetCurrentFix(fix % f->Count());
    fix += 17;
    QPainter p(&screen);
    p.drawImage(0, 0, buffer);
    int m1 = 0, m2 = 0;
    view.DrawMarkerCircles(p, fx.View, m1, m2);
    view.DrawWindArrowBox(p, fx.Size);
    for (int i = 0; i < fx.State.Count(); ++i) view.DrawPositionMarker(p, i, fx.View);
  }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
