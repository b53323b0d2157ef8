// The airspace selection frame over a large container: filling its lists
// and search list, and one key of the incremental search.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "mapviews/airspace_select_frame.h"
#include "planning/airspace_container.h"

namespace {

// This converts degrees to radians.
constexpr double kDeg = 3.14159265358979323846 / 180;

void Fill(TAirspaceContainer& c, int n) {
  // A fixed seed gives the same names and positions on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> d(-20, 20);
  static const char* const kWords[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"};
  for (int i = 0; i < n; ++i) {
    auto item = std::make_unique<TAirspaceItem>();
    // A random word and a number below 100,000 give names such as "Delta 4821 CTR", and duplicate
    // names can occur.
    item->Name = QStringLiteral("%1 %2 CTR").arg(QLatin1String(kWords[random() % 8])).arg(random() % 100000);
    item->AsType = atCtr;
    // Centres fall within ±20° of 45° N 10° E.
    const float la = static_cast<float>((45 + d(random)) * kDeg), lo = static_cast<float>((10 + d(random)) * kDeg);
    const float h = 0.001f;
    // The ring is closed: the first corner is repeated at the end, and each side is 2h = 0.002
    // rad.
    item->Points = {{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}, {lo - h, la - h}};
    c.AddItem(std::move(item));
  }
}

// Member order matters: dir must exist before the settings file inside it, and store before the
// container that takes its address. They are destroyed in reverse order.
struct TBenchContainer {
  QTemporaryDir dir;
  QSettings store{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
  TAirspaceContainer container{&store};
};

void BM_FillSelectionFrame(benchmark::State& state) {
  TBenchContainer c;
  Fill(c.container, static_cast<int>(state.range(0)));
  const QStringList excluded{QStringLiteral("Alpha 1 CTR"), QStringLiteral("Bravo 2 CTR")};
  for (auto _ : state) {
    TFrameExAirspace frame;
    // The frame is built and filled inside the loop, so the timing includes construction as well
    // as filling the lists.
    frame.SetAirspace(excluded, &c.container);
    benchmark::DoNotOptimize(&frame);
  }
}
BENCHMARK(BM_FillSelectionFrame)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SearchKey(benchmark::State& state) {
  TBenchContainer c;
  Fill(c.container, static_cast<int>(state.range(0)));
  TFrameExAirspace frame;
  frame.SetAirspace({}, &c.container);
  const QStringList keys{QStringLiteral("D"), QStringLiteral("De"), QStringLiteral("Del"), QStringLiteral("Delt"),
                         QStringLiteral("Delta 1")};
  // The search box is found by its object name.
  QLineEdit* search = frame.findChild<QLineEdit*>(QStringLiteral("ComboAirspace"));
  size_t k = 0;
  // Each setText emits textChanged, so cycling through the growing prefixes of "Delta 1" runs one
  // step of the incremental search per iteration.
  for (auto _ : state) search->setText(keys[k++ % static_cast<size_t>(keys.size())]);
}
BENCHMARK(BM_SearchKey)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
