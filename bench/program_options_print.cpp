// The print engine: counting a flight printout and drawing its route page
// at 600 dpi on A4 (a ten-hour flight of 36,000 fixes), and counting and
// drawing the statistics section of a flight with its phase pages; counting
// a 10,000-waypoint list and drawing its first page; printing a 150-entry
// competition day to PDF.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <memory>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/pilot.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

#include "core/setting.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/phase_list.h"
#include "long_flight.h"
#include "options/print_processor.h"

namespace {

// This struct gathers everything one printout needs. The processor is built last in the
// constructor, from the page settings, settings, printer and a window that already holds the
// flight.
struct TPrintBench {
  std::unique_ptr<TFlight> flight;
  TSettingValues settings;
  TPageSettings page;
  TFixedPrinter printer;  // A4 at 600 dpi
  std::unique_ptr<TFlightWin> window;
  std::unique_ptr<TPrintProcessor> processor;
  // The flight, the flights view and the phase list are all brought up to date before the
  // processor is created, so it starts from prepared data.
  explicit TPrintBench(uint16_t set, int phases = 120) : flight(LongBenchFlight(0, phases)) {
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
  // At 600 dpi, A4's 210 × 297 mm becomes 210 / 25.4 · 600 ≈ 4961 by 297 / 25.4 · 600 ≈ 7016
  // pixels.
  QImage sheet(4961, 7016, QImage::Format_RGB32);
  for (auto _ : state) {
    // Counting the pages is part of every iteration, together with preparing and drawing page 1.
    const int pages = b.processor->PreparePages();
    b.processor->PreparePage(1);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Page 1 is drawn at offset (0, 0) with a factor of 1.
    b.processor->DrawPage(painter, b.processor->Printable(), 1, 0, 0, 1, true);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["fixes"] = b.flight->Count();
}
BENCHMARK(BM_RoutePage)->Unit(benchmark::kMillisecond);

// Arg: the phases of the flight (the phase list's rows).
void BM_StatisticsSection(benchmark::State& state) {
  // Print set 2 is used here, with the argument as the flight's phase count.
  TPrintBench b(2, static_cast<int>(state.range(0)));
  QImage sheet(4961, 7016, QImage::Format_RGB32);
  int pages = 0;
  for (auto _ : state) {
    pages = b.processor->PreparePages();
    // Page numbers start at 1, and every counted page is prepared and drawn.
    for (int p = 1; p <= pages; ++p) {
      b.processor->PreparePage(p);
      sheet.fill(Qt::white);
      QPainter painter(&sheet);
      b.processor->DrawPage(painter, b.processor->Printable(), p, 0, 0, 1, true);
    }
  }
  state.counters["pages"] = pages;
  // The phase counter reads the phase list's rows, which shows how many phases actually reached
  // the list.
  state.counters["phases"] = b.window->StatView()->PhaseList()->Model().rowCount();
}
BENCHMARK(BM_StatisticsSection)->Arg(45)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_WaypointListFirstPage(benchmark::State& state) {
  TSettingValues settings;
  TPageSettings page;
  page.WpListSet = 0x3FF;
  TFixedPrinter printer;
  auto* wps = new TWpContainer;
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < 10000; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(i, 5, 10, QLatin1Char('0'));
    // Positions step by 1e-5 rad per waypoint, and styles cycle through 1 to 5.
    wp->Lat = 0.8 + i * 1e-5;
    wp->Lon = 0.2 + i * 1e-5;
    wp->Style = static_cast<uint8_t>(1 + i % 5);
    wps->AddWp(std::move(wp), mode);
  }
  TWpTaskWin window(settings, QStringLiteral("bench.cup"), new TRteContainer(wps), wps);
  window.SetPageKind(1);
  window.SetView(2);
  // Arg 0: on a 600-dpi sheet picture; 1: printed to PDF, as a printer gets it.
  QTemporaryDir dir;
  // The PDF output goes into the temporary directory, which is removed when the function ends.
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(dir.filePath(QStringLiteral("list.pdf")));
  TQPrinterDevice pdfDevice(pdf);
  const bool toPdf = state.range(0) == 1;
  // The argument chooses the device: the PDF device when it is 1, the fixed 600-dpi printer when
  // it is 0.
  TPrintProcessor processor(page, settings, toPdf ? static_cast<IPrinterDevice&>(pdfDevice) : printer, &window);
  // The PDF path never draws on the sheet, so it gets a 1 × 1 picture.
  QImage sheet(toPdf ? 1 : 4961, toPdf ? 1 : 7016, QImage::Format_RGB32);
  int pages = 0;
  for (auto _ : state) {
    pages = processor.PreparePages();
    if (toPdf) {
      // Only page 1 is printed, to match the first-page drawing of the sheet path, and continue
      // skips that drawing.
      processor.PrintPages(pdf, 1, 1);
      continue;
    }
    processor.PreparePage(1);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    processor.DrawPage(painter, processor.Printable(), 1, 0, 0, 1, true);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_WaypointListFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResultPrintoutToPdf(benchmark::State& state) {
  TSettingValues settings;
  TPageSettings page;
  TContest contest;
  auto made = std::make_unique<TContestDay>(&contest);
  // The raw pointer is taken before ownership moves into the contest, so entries can be added to
  // the day afterwards.
  TContestDay* day = made.get();
  contest.AddDay(std::move(made));
  for (int i = 0; i < 150; ++i) {
    auto c = std::make_unique<TContestant>();
    c->FirstPilot()->GivenName = QStringLiteral("Pilot");
    c->FirstPilot()->LastName = QString::number(i + 1);
    c->Glider->CompId = QString::number(i + 1);
    // The contestant's pointer is kept before it moves into the list, so the entry can refer to
    // it.
    TContestant* added = c.get();
    contest.Contestants().Add(std::move(c));
    auto entry = std::make_unique<TcdEntry>(added);
    // Start is 12:00 plus i seconds and finish is 16:00 plus 7i seconds: i = 10 gives 43,210 and
    // 57,670, so durations differ by 6 s per entry.
    entry->scored_start = 12 * 3600 + i;
    entry->scored_finish = 16 * 3600 + i * 7;
    day->AddEntry(std::move(entry));
  }
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("results.pdf")));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TQPrinterDevice device(printer);
  // No window is passed; the contest source set below supplies the content instead.
  TPrintProcessor processor(page, settings, device, nullptr);
  processor.ContestWindow = true;
  processor.ContestSource = {&contest, day, false, nullptr};
  int pages = 0;
  for (auto _ : state) {
    pages = processor.PreparePages();
    // Every counted page is printed, from the first to the last.
    processor.PrintPages(printer, 1, pages);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ResultPrintoutToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
