// Loading a flight: IGC parsing plus the full recalculation (no terrain) of
// a long synthetic flight with one fix per second, and the parsing rate on
// the largest log of the shared data folder.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cmath>
#include <cstdio>

#include "flights/flight.h"

namespace {

// Factor that converts degrees to radians for the trigonometry below.
constexpr double Deg = 3.14159265358979323846 / 180;

// Thermals and glides, `seconds` fixes; with ENL, GSP and an unknown extension.
QByteArray SyntheticLog(int seconds) {
  QByteArray text =
      "AXXXABC bench\r\nHFDTE150719\r\nHFPLTPILOTINCHARGE:Bench Pilot\r\nHFGTYGLIDERTYPE:LS 8\r\n"
      "I043638FXA3941ENL4246GSP4750RPM\r\n";
  double la = 46.5, lo = 15.0, alt = 800, course = 0;
  // Time starts at 8 * 3600 = 28,800 s, that is 08:00:00.
  int t = 8 * 3600;
  char buf[96];
  for (int i = 0; i < seconds; ++i, ++t) {
    // Each 900 s cycle has 600 s of circling, turning 12° and climbing 1.2 m per second, then 300
    // s of straight glide sinking 2.2 m per second. The net gain per cycle is 600 * 1.2 - 300 *
    // 2.2 = +60 m.
    const int phase = i % 900;  // 10 minutes circling, 5 minutes gliding
    const bool circling = phase < 600;
    const double speed = circling ? 22 : 35;
    course += circling ? 12 : 0;
    alt += circling ? 1.2 : -2.2;
    // Each step moves speed metres along the course; the step is divided by the Earth radius of
    // 6,371,000 m, and the longitude step also by cos(latitude).
    la += speed * std::cos(course * Deg) / 6371000 / Deg;
    lo += speed * std::sin(course * Deg) / (6371000 * std::cos(la * Deg)) / Deg;
    // Coordinates are in thousandths of a minute: 46.5° gives 2,790,000, printed as degrees 46 and
    // 30000, that is 30.000 minutes.
    const int laM = static_cast<int>(std::lround(la * 60000)), loM = static_cast<int>(std::lround(lo * 60000));
    // The time wraps at midnight, so logs longer than 16 hours run past 24:00 back to 00:00.
    const int s = t % 86400;
    // After the two altitudes, which are 30 m apart, come the extension values: 25, 15..21, speed
    // * 360 (7,920 when circling at 22) and 2400..2499.
    std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d%03d%03d%05d%04d\r\n", s / 3600,
                  s / 60 % 60, s % 60, laM / 60000, laM % 60000, loM / 60000, loM % 60000, static_cast<int>(alt),
                  static_cast<int>(alt) + 30, 25, 15 + i % 7, static_cast<int>(speed * 360), 2400 + i % 100);
    text += buf;
  }
  text += "GABCDEF0123456789\r\n";
  return text;
}

// A fresh flight on every call means each load starts empty; DoNotOptimize keeps the fix count, so
// the work cannot be dropped.
void Load(const QByteArray& text, TFlightFlags flags) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(QStringLiteral("bench.igc"));
  flight.Lines().SetIgcText(text);
  flight.ParseIgc(flags);
  benchmark::DoNotOptimize(flight.Count());
}

constexpr TFlightFlags FullLoad = ffNetto | ffAltCorrection | ffBoundsWind | ffSun | ffMaxGain | ffTask | ffValidate;

// Arguments: hours of flight.
void BM_ParseAndRecalculate(benchmark::State& state) {
  // Hours become one fix per second: an argument of 6 gives 21,600 fixes.
  const QByteArray text = SyntheticLog(static_cast<int>(state.range(0)) * 3600);
  for (auto _ : state) Load(text, FullLoad);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
  state.counters["fixes"] = static_cast<double>(state.range(0) * 3600);
}
BENCHMARK(BM_ParseAndRecalculate)->Arg(6)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

// Walks the shared folder recursively and returns the largest log, or an empty string if none is
// found. Because bestSize starts at -1, even a zero-byte file can be picked; on equal sizes the
// first file met is kept.
QString LargestSharedLog() {
  const QString root = QStringLiteral(VOLANTIS_SHARED_DATA);
  QString best;
  qint64 bestSize = -1;
  QDirIterator it(root, {QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (it.fileInfo().size() > bestSize) {
      bestSize = it.fileInfo().size();
      best = path;
    }
  }
  return best;
}

void SharedLog(benchmark::State& state, TFlightFlags flags) {
  const QString path = LargestSharedLog();
  QFile file(path);
  // The benchmark is skipped when no log exists or the file cannot be opened.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    state.SkipWithError("no shared flight logs");
    return;
  }
  const QByteArray text = file.readAll();
  // QDir::dirName gives the last part of the path, so the label is the file name.
  state.SetLabel(QDir(path).dirName().toStdString());
  for (auto _ : state) Load(text, flags);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// Reading the lines and parsing the records only.
void BM_ParseLargestSharedLog(benchmark::State& state) { SharedLog(state, ffNoRecalc); }
BENCHMARK(BM_ParseLargestSharedLog)->Unit(benchmark::kMillisecond);

// Same file as above but with the full recalculation, so the difference between the two is the
// cost of recalculating.
void BM_LoadLargestSharedLog(benchmark::State& state) { SharedLog(state, FullLoad); }
BENCHMARK(BM_LoadLargestSharedLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
