// The print engine: counting a flight printout and drawing its route page
// at 600 dpi on A4 (a ten-hour flight of 36,000 fixes), and counting and
// drawing the statistics section of a flight with its phase pages.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "core/setting.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/phase_list.h"
#include "long_flight.h"
#include "options/print_processor.h"

namespace {

struct TPrintBench {
  std::unique_ptr<TFlight> flight = LongBenchFlight(0);
  TSettingValues settings;
  TPageSettings page;
  TFixedPrinter printer;  // A4 at 600 dpi
  std::unique_ptr<TFlightWin> window;
  std::unique_ptr<TPrintProcessor> processor;
  explicit TPrintBench(uint16_t set) {
    page.PrintSet = set;
    window = std::make_unique<TFlightWin>(nullptr, settings);
    window->resize(1200, 800);
    window->AddFlight(flight.get());
    window->UpdateFlights();
    window->UpdatePhaseList();
    processor = std::make_unique<TPrintProcessor>(page, settings, printer, window.get());
  }
};

void BM_RoutePage(benchmark::State& state) {
  TPrintBench b(1);
  QImage sheet(4961, 7016, QImage::Format_RGB32);
  for (auto _ : state) {
    const int pages = b.processor->PreparePages();
    b.processor->PreparePage(1);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    b.processor->DrawPage(painter, b.processor->Printable(), 1, 0, 0, 1, true);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["fixes"] = b.flight->Count();
}
BENCHMARK(BM_RoutePage)->Unit(benchmark::kMillisecond);

void BM_StatisticsSection(benchmark::State& state) {
  TPrintBench b(2);
  QImage sheet(4961, 7016, QImage::Format_RGB32);
  int pages = 0;
  for (auto _ : state) {
    pages = b.processor->PreparePages();
    for (int p = 1; p <= pages; ++p) {
      b.processor->PreparePage(p);
      sheet.fill(Qt::white);
      QPainter painter(&sheet);
      b.processor->DrawPage(painter, b.processor->Printable(), p, 0, 0, 1, true);
    }
  }
  state.counters["pages"] = pages;
  state.counters["phases"] = b.window->StatView()->PhaseList()->Model().rowCount();
}
BENCHMARK(BM_StatisticsSection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
