// Hot paths of airspace: reading a national OpenAir file (the shared data's
// australia-daa.txt, 662 airspaces; skipped when absent), writing and reading
// it back as .qzb, and checking a 40,000-fix flight against 300 candidates.
#include <benchmark/benchmark.h>

#include <QFile>
#include <cmath>
#include <numbers>

#include "flights/flight.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;

// The folder comes from the VOLANTIS_SHARED_DATA environment variable, or else from the
// compile-time macro of the same name. A file that cannot be opened yields an empty array, which
// the callers treat as absent data and skip.
QByteArray SharedFile(const char* name) {
  QFile f(qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
          QStringLiteral("/airspace/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_ReadOpenAirAustralia(benchmark::State& state) {
  const QByteArray bytes = SharedFile("australia-daa.txt");
  if (bytes.isEmpty()) {
    state.SkipWithError("no shared data");
    return;
  }
  // A new container is built on each iteration, so loading, marking and sorting are all timed from
  // empty. The count of 662 confirms that no airspace was dropped along the way.
  for (auto _ : state) {
    TAirspaceContainer c(nullptr);
    c.LoadOpenAir(bytes, QStringLiteral("australia-daa.txt"));
    c.MarkGliderSectors();
    c.Sort();
    if (c.Count() != 662) state.SkipWithError("airspaces lost");
  }
}
BENCHMARK(BM_ReadOpenAirAustralia)->Unit(benchmark::kMillisecond);

void BM_QzbWriteReadAustralia(benchmark::State& state) {
  const QByteArray bytes = SharedFile("australia-daa.txt");
  if (bytes.isEmpty()) {
    state.SkipWithError("no shared data");
    return;
  }
  // The file is parsed once, outside the loop, so the timing covers only the save to .qzb bytes
  // and the load back into a second container.
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(bytes, QStringLiteral("australia-daa.txt"));
  for (auto _ : state) {
    QByteArray qzb;
    SaveToQzbBytes(c, qzb);
    TAirspaceContainer back(nullptr);
    LoadQzbBytes(back, qzb);
    if (back.Count() != c.Count()) state.SkipWithError("airspaces lost");
  }
}
BENCHMARK(BM_QzbWriteReadAustralia)->Unit(benchmark::kMillisecond);

// A 40,000-fix flight zig-zagging over a 1° square, and 300 circular
// airspaces of 3 km radius (182 points each) spread over the same square.
struct TFlightCase {
  std::unique_ptr<TFlight> Flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  TAirspaceContainer Airspace{nullptr};
  TFlightCase() {
    Flight->SetFilePath(QStringLiteral("bench.igc"));
    Flight->Lines() << QStringLiteral("AXXXBEN") << QStringLiteral("HFDTE010723");
    // Degrees become thousandths of a minute. For example, lat 47.5 gives 2,850,000, which splits
    // into 47 degrees and 30000, written as "4730000N". Time 28800 s prints as 080000.
    const auto b = [](int tsec, double lat, double lon, int alt) {
      char buf[96];
      const long la = std::lround(lat * 60000), lo = std::lround(lon * 60000);
      std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02ld%05ldN%03ld%05ldEA%05d%05d", tsec / 3600, tsec / 60 % 60,
                    tsec % 60, la / 60000, la % 60000, lo / 60000, lo % 60000, alt, alt);
      return QString::fromLatin1(buf);
    };
    const int start = 28800;
    for (int i = 0; i < 40000; ++i) {
      const double u = i / 40000.0;
      // Latitude rises linearly from 47 to 48 degrees. Because u * 40π spans 20 full sine periods,
      // the longitude swings 20 times between 8 and 9 degrees.
      const double lat = 47 + u, lon = 8 + 0.5 + 0.5 * std::sin(u * 40 * std::numbers::pi);
      // The first 100 and last 99 fixes sit at 400 m, as if on the ground. All others lie between
      // 1000 and 2000 m.
      const int alt = i < 100 || i > 39900 ? 400 : 1500 + static_cast<int>(500 * std::sin(u * 7));
      Flight->Lines() << b(start + i, lat, lon, alt);
    }
    Flight->ParseIgc({});
    QByteArray text;
    for (int k = 0; k < 300; ++k) {
      // The centres lie on a 15 × 20 grid: k / 20 steps latitude by 1/15 degree, and k % 20 steps
      // longitude by 0.05 degree. They are rounded to whole minutes, so k = 21 gives "47:04:00 N
      // 008:03:00 E". DC is the OpenAir circle radius in nautical miles.
      const double lat = 47 + (k / 20) / 15.0, lon = 8 + (k % 20) / 20.0;
      text += QStringLiteral("AC R\nAN R%1\nAL 1000m\nAH FL100\nV X=%2:%3:00 N %4:%5:00 E\nDC 1.6\n")
                  .arg(k)
                  .arg(static_cast<int>(lat), 2, 10, QLatin1Char('0'))
                  .arg(static_cast<int>(std::lround((lat - std::floor(lat)) * 60)), 2, 10, QLatin1Char('0'))
                  .arg(static_cast<int>(lon), 3, 10, QLatin1Char('0'))
                  .arg(static_cast<int>(std::lround((lon - std::floor(lon)) * 60)), 2, 10, QLatin1Char('0'))
                  .toLatin1();
    }
    Airspace.LoadOpenAir(text, QStringLiteral("bench.txt"));
  }
};

void BM_ListFlightInfringements40000x300(benchmark::State& state) {
  // The fixture is static, so the flight and airspaces are built only once for all runs. The count
  // check stops the run if parsing lost fixes or zones.
  static TFlightCase c;
  if (c.Flight->Count() != 40000 || c.Airspace.Count() != 300) {
    state.SkipWithError("fixture incomplete");
    return;
  }
  QStringList lines;
  for (auto _ : state) {
    c.Airspace.ListFlightInfringements(*c.Flight, &lines);
    benchmark::DoNotOptimize(lines.size());
  }
  // The counter reports the size of lines after the last timed call.
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ListFlightInfringements40000x300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
