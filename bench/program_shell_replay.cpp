// The replay clock's tick over 20 flights with the single NMEA output and
// FLARM traffic; the tile label rules over 10,000 labels.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_view_state.h"
#include "mapdata/vm2_labels.h"
#include "shell/ani_clock.h"
#include "shell/tile_labels_shell.h"

namespace {

// Fixes are one second apart from 10:00:00. The minute fields depend on index, so the 20 flights
// differ; for example, index 1 and i = 0 give latitude "4700013N". 20,000 fixes end at 36000 +
// 19999 s.
std::unique_ptr<TFlight> Flight(int index, int fixes) {
  auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  f->SetFilePath(QStringLiteral("bench.igc"));
  f->Lines().append(QStringLiteral("AXXX%1").arg(index, 3, 10, QLatin1Char('0')));
  for (int i = 0; i < fixes; ++i) {
    const int t = 36000 + i;
    f->Lines().append(QString::asprintf("B%02d%02d%02d47%05dN011%05dEA%05d%05d", t / 3600, t / 60 % 60, t % 60,
                                        (i * 7 + index * 13) % 60000, (i * 5 + index * 11) % 60000, 1000 + i % 500,
                                        1000 + i % 500));
  }
  f->ParseIgc({});
  return f;
}

// This is the smallest window the clock needs: it hands back State, and synchronising or animating
// does nothing.
struct TWindow : IAniWindow {
  TFlightViewState State;
  const TFlightViewState& AniState() const override { return State; }
  void AniSynchronize() override {}
  void SetAnimated(bool) override {}
};

void BM_ReplayTick20Flights(benchmark::State& state) {
  TSettingValues settings;
  settings.NmeaEnable = true;
  settings.SingleNmea = true;
  settings.AniSpeed = 1000;
  std::vector<std::unique_ptr<TFlight>> flights;
  TWindow window;
  for (int i = 0; i < 20; ++i) {
    flights.push_back(Flight(i, 20000));
    window.State.Flights.push_back(flights.back().get());
  }
  window.State.ActiveIndex = 0;
  TAniClock clock(settings);
  int64_t now = 0;
  size_t bytes = 0;
  // The clock reads its time from now, which the loop advances by 40 ms per tick. Output is only
  // counted, never written.
  clock.TickMs = [&] { return now; };
  clock.WriteOutput = [&](const QByteArray& b) {
    bytes += static_cast<size_t>(b.size());
    return true;
  };
  clock.LogLine = [](const QString&) {};
  clock.SetMode(kAniPlay, &window);
  for (auto _ : state) {
    now += 40;
    clock.Tick();
    // Once past 55,000 s, the clock is set back to 36,000 s, so the ticks stay within the flights'
    // fixes, which end at 55,999 s.
    if (clock.Clock() > 36000 + 19000) clock.SetClock(36000);
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReplayTick20Flights)->Unit(benchmark::kMillisecond);

void BM_TileLabelRules10000(benchmark::State& state) {
  // The flags cycle through 16, 4 and 1, the size classes through 0 to 3, and the importance
  // through 0 to 96.
  std::vector<TVM2Label> labels(10000);
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i].Name = QStringLiteral("Place %1").arg(i);
    labels[i].Flags = static_cast<uint8_t>(i % 3 == 0 ? 16 : i % 3 == 1 ? 4 : 1);
    labels[i].SizeClass = static_cast<uint8_t>(i % 4);
    labels[i].Importance = static_cast<int32_t>(i % 97);
  }
  for (auto _ : state) {
    int shown = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
      bool show = false, replace = false;
      // Each label is compared with the one at (i * 7) % 10000, and the third argument cycles
      // through 0 to 11.
      TileLabelCompare(&labels[i], &labels[(i * 7) % labels.size()], static_cast<int>(i % 12), 0, show, replace);
      const TTileLabelLook look = TileLabelInfo(&labels[i], 250000, true);
      shown += show ? look.Size : 0;
    }
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_TileLabelRules10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The Qt application object is created before any benchmark runs.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
