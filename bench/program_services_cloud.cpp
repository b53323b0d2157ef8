// The cloud panel: one result page of 50 flights with its facets shown
// (list rows, facet bar and page buttons refilled) and the panel painted once.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "services/cloud_frame.h"
#include "services/cloud_itf.h"

namespace {

// The canvas takes the frame's 346 × 900 size, so render paints the whole frame into it.
void BM_CloudPageRefillAndPaint(benchmark::State& state) {
  TCloudItf cloud;
  TCloudFrame frame(cloud, nullptr, nullptr);
  frame.resize(346, 900);
  QImage canvas(frame.size(), QImage::Format_ARGB32_Premultiplied);
  // There are 50 flights held through shared const pointers. FlightDate decreases by one per
  // flight, and Duration grows by 300 s, from 3600 s up to 18300 s for i = 49.
  std::vector<TFlightRef> page;
  for (int i = 0; i < 50; ++i) {
    TFlightData d;
    d.Name = QStringLiteral("2026-07-%1-ada.igc").arg(i % 28 + 1);
    d.Pilot = QStringLiteral("Ada Glide");
    d.Glider = QStringLiteral("LS8");
    d.CompetitionNumber = QStringLiteral("AG");
    d.TakeoffLocationName = QStringLiteral("EU/DE/HE/wasserkuppe");
    d.FlightDate = 46214 - i;
    d.Duration = 3600 + 300 * i;
    page.push_back(std::make_shared<const TFlightItf>(d));
  }
  TFacetGroupMap facets;
  const char* const names[] = {"country", "location", "year", "month", "distance", "duration"};
  // There are six facet groups, each with eight facets covering the ranges v·50000 to (v+1)·50000.
  // Their counts fall from 10 to 3.
  for (const char* name : names) {
    TFacetGroupItf group(QString::fromLatin1(name), QString::fromLatin1(name));
    for (int v = 0; v < 8; ++v)
      group.Facets.emplace_back(QString::fromLatin1(name), QString::number(v * 50000), QString::number((v + 1) * 50000),
                                0, 10 - v);
    facets[group.Name] = group;
  }
  const TFlightCountItf count{1, 12, 600};
  for (auto _ : state) {
    // Both the page and the facets are copied inside the timed loop, so every pass gets the same
    // input; the cost of copying is part of the measured time.
    std::vector<TFlightRef> flights = page;
    TFacetGroupMap groups = facets;
    frame.ShowFlights(flights, groups, count);
    QPainter painter(&canvas);
    frame.render(&painter);
  }
}
BENCHMARK(BM_CloudPageRefillAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
