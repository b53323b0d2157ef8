// The flight window's pages: filling the phase list of a ten-hour flight
// with one fix per second, one cursor step over 30 parameter rows, and the
// three replay dials drawn for one fix.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "flightviews/instruments.h"
#include "flightviews/param_list.h"
#include "flightviews/phase_list.h"
#include "long_flight.h"

namespace {

void BM_PhaseListFill(benchmark::State& state) {
  auto flight = LongBenchFlight(0);
  TPhaseListModel model;
  for (auto _ : state) {
    model.Fill(flight.get());
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["phases"] = model.rowCount();
}
BENCHMARK(BM_PhaseListFill)->Unit(benchmark::kMillisecond);

// 30 flights: every flight's cursor moves one fix and all rows are painted.
void BM_ParamRowsCursorStep(benchmark::State& state) {
  std::vector<std::unique_ptr<TFlight>> owned;
  auto base = LongBenchFlight(1);
  TSettingValues settings;
  TFlightWin window(nullptr, settings);
  window.resize(1600, 900);
  for (int i = 0; i < 30; ++i) {
    owned.push_back(i == 0 ? std::move(base) : LongBenchFlight(i % 4));
    window.AddFlight(owned.back().get());
  }
  window.UpdateFlights();
  TParamListView& list = *window.ParamList();
  list.resize(1600, 30 * 22 + 40);
  QImage canvas(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int fix = 1000;
  for (auto _ : state) {
    ++fix;
    for (auto& f : owned) f->SetCurrentFix(fix);
    list.Model().RedrawAll();
    QPainter p(&canvas);
    list.viewport()->render(&p);
  }
}
BENCHMARK(BM_ParamRowsCursorStep)->Unit(benchmark::kMillisecond);

void BM_DrawDials(benchmark::State& state) {
  TCockpitPanel panel;
  panel.Instruments().SetUnits(1, 1, 3.6);
  TFix fix = EmptyFix();
  fix.gsp = 25;
  fix.tas = 30;
  int step = 0;
  for (auto _ : state) {
    fix.aa = static_cast<float>(500 + step % 3000);
    fix.w = static_cast<float>((step % 100) / 10.0 - 5);
    ++step;
    panel.Instruments().Draw(fix);
  }
}
BENCHMARK(BM_DrawDials)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
