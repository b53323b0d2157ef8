// The largest gain of height over a 40,000-fix soaring window, and the
// waypoint layer: 20,000 waypoints with labels into a 1920 x 1080 picture.
#include <QImage>
#include <QPainter>
#include <memory>
#include <numbers>

#include "flights/flight.h"
#include "planning/wp_container.h"
#include "qt_bench_main.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;

// 40,000 fixes climbing and sinking in turns, the whole flight the window.
std::unique_ptr<TFlight> SoaringFlight() {
  auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  constexpr int n = 40000;
  f->SetCapacity(n);
  for (int i = 0; i < n; ++i) {
    TFix fix = EmptyFix();
    fix.la = 46 * Deg;
    fix.lo = 15 * Deg + i * 1e-6;
    fix.tsec = 30000 + i;
    fix.aa = static_cast<float>(1500 + 800 * std::sin(i / 700.0) + 0.01 * i);
    fix.index = i;
    fix.status = {fsOk};
    f->AddFix(fix);
  }
  f->SetSoaringWindow(0, n - 1);
  return f;
}

void BM_MaxAltitudeGain(benchmark::State& state) {
  auto f = SoaringFlight();
  int toggle = 0;
  for (auto _ : state) {
    // A new window each time, so the cache never answers.
    f->SetSoaringWindow(toggle, f->Count() - 1);
    toggle ^= 1;
    benchmark::DoNotOptimize(f->GetMaxAltitudeGain());
  }
}
BENCHMARK(BM_MaxAltitudeGain)->Unit(benchmark::kMillisecond);

void BM_PaintWaypoints(benchmark::State& state) {
  TWpContainer wps;
  for (int i = 0; i < 20000; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("Waypoint %1").arg(i);
    wp->Lat = (45 + (i / 200) * 0.01) * Deg;
    wp->Lon = (12 + (i % 200) * 0.01) * Deg;
    wp->Style = static_cast<uint8_t>(i % 8);
    wp->RwDir = i % 36 * 10 * Deg;
    TDuplicateMode mode = dmAddAll;
    wps.AddWp(std::move(wp), mode);
  }
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // The 2° x 1° of the points across the picture.
  const double kx = 1920 / (2 * Deg), ky = -1080 / (1 * Deg);
  const double nx = -12 * Deg * kx, ny = -46 * Deg * ky;
  const TLoLaRect box{static_cast<float>(12 * Deg), static_cast<float>(46 * Deg), static_cast<float>(14 * Deg),
                      static_cast<float>(45 * Deg)};
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    wps.Paint(p, box, true, 400000, ny, ky, nx, kx, TWpDrawSettings{});
  }
}
BENCHMARK(BM_PaintWaypoints)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
