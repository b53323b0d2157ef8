// Flight photos: placing 200 photos by time on a 40,000-fix flight (target
// < 50 ms), and an .igcx of 20 photos of 4000 × 3000 resized to 640 × 480
// (target < 5 s).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include "core/app_paths.h"
#include "flights/flight_pics.h"
#include "flights/flight_settings.h"
#include "flights/igcx_writer.h"
#include "core/prompt.h"
#include "qt_bench_main.h"
#include "../tests/program/flights/igc_test_support.h"

namespace {

// 67 legs, each made of two Fly calls of 300, give the roughly 40,000 fixes. The photo list is
// attached before the flight is parsed.
std::unique_ptr<TFlight> FortyThousandFixes() {
  flight_test::TTrackWriter w(28800, 46.5, 15.0, 600);
  for (int leg = 0; leg < 67; ++leg) {
    w.Fly(300, 22, 0, 1.5, 12);
    w.Fly(300, 38, 90 + leg * 7, -1.5);
  }
  auto f = flight_test::MakeFlight(QStringList{"AXXX001", "HFDTE140526"} + w.Lines);
  f->SetPhotos(std::make_unique<TFlightPics>(*f));
  f->ParseIgc(TFlightFlags());
  return f;
}

// Photos placed by time, the list re-placed as a new camera offset does.
void BM_SetOffset200Photos(benchmark::State& state) {
  auto flight = FortyThousandFixes();
  // A dynamic_cast to a reference throws std::bad_cast if Photos() is not a TFlightPics.
  TFlightPics& pics = dynamic_cast<TFlightPics&>(flight->Photos());
  QTemporaryDir dir;
  const QString path = dir.filePath("p.jpg");
  // One tiny JPEG is reused for all 200 entries.
  QImage(8, 8, QImage::Format_RGB32).save(path, "JPEG");
  const int first = flight->Fix(0).tsec, span = flight->Fix(flight->Count() - 1).tsec - first;
  for (int i = 0; i < 200; ++i) {
    // Times spread over the flight, set after the file gave none.
    pics.Add(path, false, false);
    auto& p = *pics.Items().back();
    // Photo i is placed at first + span * i / 200, so i = 100 lands in the middle of the flight.
    // FixIndex is reset so that the placement has to be worked out again.
    p.Time = first + span * i / 200;
    p.FixIndex = TFlightPicData::Unset;
  }
  int offset = 0;
  for (auto _ : state) {
    // The offset cycles through 0..59, so every iteration uses a different offset from the one
    // before.
    pics.SetTimeOffset(offset++ % 60);
    benchmark::DoNotOptimize(pics.Items().front()->FixIndex);
  }
  state.counters["fixes"] = flight->Count();
  state.counters["photos"] = pics.Count();
}
BENCHMARK(BM_SetOffset200Photos)->Unit(benchmark::kMillisecond);

void BM_Igcx20LargePhotos(benchmark::State& state) {
  QTemporaryDir dir;
  // The data root points into the temporary folder for the whole run and is restored at the end.
  SetDataRootOverride(dir.filePath("data"));
  auto flight = FortyThousandFixes();
  TFlightPics& pics = dynamic_cast<TFlightPics&>(flight->Photos());
  QImage image(4000, 3000, QImage::Format_RGB32);
  // A pattern that changes with every pixel gives the JPEG encoder real content to compress.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256));
  for (int i = 0; i < 20; ++i) {
    const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    image.save(path, "JPEG", 90);
    pics.Add(path, false, false);
  }
  FlightSettings().IgcXImageWidth = 640;
  FlightSettings().IgcXImageHeight = 480;
  // The resize question is always answered yes, so the save runs without a prompt; the handler is
  // cleared afterwards.
  SetIgcxResizeQuestion([](int&, int&) { return int(mrYes); });
  for (auto _ : state) benchmark::DoNotOptimize(SaveFlightAsIgcx(*flight, dir.filePath("big.igcx")));
  SetIgcxResizeQuestion({});
  SetDataRootOverride(QString());
}
// Only two iterations are run because each save of 20 large photos is slow.
BENCHMARK(BM_Igcx20LargePhotos)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
