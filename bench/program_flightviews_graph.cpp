// Rebuilding the flight graph picture: five flights of 36,000 fixes (ten
// hours at one fix per second) drawn into a 1920-pixel-wide graph.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "long_flight.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_graph.h"

namespace {

struct TFixture {
  std::vector<std::unique_ptr<TFlight>> Owned;
  TFlightViewState State;
  TColorScale Scale;
  TFixture() {
    for (int i = 0; i < 5; ++i) Owned.push_back(LongBenchFlight(i));
    for (auto& f : Owned) State.Flights.push_back(f.get());
    State.ActiveIndex = 0;
    State.UpdateBounds();
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// Arg: the colouring mode (2 altitude, adaptive; 1 one colour per flight).
void BM_GraphRebuild(benchmark::State& state) {
  TFixture& fx = Fixture();
  fx.Scale.SetColorScale(static_cast<int>(state.range(0)), fx.State);
  TFlightGraph graph(fx.State, fx.Scale);
  const QSize size(1920, 300);
  QImage picture(size, QImage::Format_RGB32);
  graph.SetGraphZoom(QStringLiteral("100%"), true, {size.width(), size.height(), 12, 0});
  for (auto _ : state) {
    picture.fill(Qt::white);
    QPainter p(&picture);
    graph.DrawGraph(p, picture.rect(), fx.State.Settings.DrawGraph, graph.Ny, graph.Ky, graph.Nx, graph.Kx);
    graph.DrawOverlay(p, size, graph.Nx);
  }
  state.counters["fixes"] = static_cast<double>(fx.State.Flights.front()->Count());
}
BENCHMARK(BM_GraphRebuild)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
