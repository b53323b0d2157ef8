// Loading every kind of flight log: the file becomes IGC lines (reading or
// converting it), and for two kinds the whole load with parsing and
// recalculation. Fixtures are built in a temporary folder; long logs hold
// 36,000 fixes (ten hours at one per second), the memory dumps a full ring.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file_types.h"
#include "flights/flight.h"
#include "flights/flight_loader.h"
#include "long_flight.h"

namespace {

// 36,000 fixes are ten hours at one per second.
constexpr int Fixes = 36000;

// Writes the low 16 bits, most significant byte first.
void Put16(QByteArray& d, int v) {
  d.append(static_cast<char>(v >> 8));
  d.append(static_cast<char>(v));
}
// Writes the low 32 bits of v, most significant byte first.
void Put32(QByteArray& d, int64_t v) {
  for (int s = 24; s >= 0; s -= 8) d.append(static_cast<char>(v >> s));
}
// Overwrites four bytes at a given offset instead of appending, so d must already hold at + 4
// bytes. The float's bits are written least significant byte first.
void PutFloat(QByteArray& d, qsizetype at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(bits >> (8 * i));
}

// Position of fix i: a slow spiral, degrees.
double LatAt(int i) { return 46.5 + 0.01 * std::sin(i / 300.0) + i * 1e-6; }
double LonAt(int i) { return 15.0 + 0.01 * std::cos(i / 300.0) + i * 1e-6; }
// The altitude swings between 400 and 1,200 m.
int AltAt(int i) { return 800 + static_cast<int>(400 * std::sin(i / 900.0)); }

// Time runs from 36,000 s (10:00:00) for 36,000 seconds. Each B line carries two altitudes 20 m
// apart, and no G line closes the log.
QByteArray IgcLog() {
  QByteArray t = "AXXXABC bench\r\nHFDTE150719\r\n";
  char buf[64];
  for (int i = 0; i < Fixes; ++i) {
    const int s = 36000 + i;
    const int la = static_cast<int>(std::lround(LatAt(i) * 60000));
    const int lo = static_cast<int>(std::lround(LonAt(i) * 60000));
    std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", s / 3600, s / 60 % 60, s % 60,
                  la / 60000, la % 60000, lo / 60000, lo % 60000, AltAt(i), AltAt(i) + 20);
    t += buf;
  }
  return t;
}

// A binary log in which each fix stores 16-bit differences from the latest origin record, followed
// by a second record with the values 25 and i % 200. The log ends with a single marker byte and
// 256 zero bytes.
QByteArray LxnLog() {
  QByteArray d;
  d.append('\x80').append(8, 'x').append('\x01');
  d.append('\xfb').append('\x0f').append('\x07');
  Put16(d, 2019);
  d.append('\xf6').append("FILBENCH", 8).append('\0');
  d.append('\xff');
  Put16(d, 0);
  Put16(d, 0x2001);  // FXA and ENL
  int64_t originLat = 0, originLon = 0, originTime = 0;
  for (int i = 0; i < Fixes; ++i) {
    // A new origin every 1,000 fixes keeps each difference within 16 bits; for example, the time
    // difference is at most 999 s.
    if (i % 1000 == 0) {
      originTime = 36000 + i;
      originLat = std::lround(LatAt(i) * 60000);
      originLon = std::lround(LonAt(i) * 60000);
      d.append('\xa0');
      Put32(d, originTime);
      Put32(d, originLat);
      Put32(d, originLon);
    }
    d.append('\xbf');
    Put16(d, static_cast<int>(36000 + i - originTime));
    Put16(d, static_cast<int>(std::lround(LatAt(i) * 60000) - originLat));
    Put16(d, static_cast<int>(std::lround(LonAt(i) * 60000) - originLon));
    Put16(d, AltAt(i));
    Put16(d, AltAt(i) + 20);
    d.append('\xf9');
    Put16(d, 25);
    Put16(d, i % 200);
  }
  d.append('\x40');
  return d + QByteArray(256, '\0');
}

// A ring full of one flight; LO4 times in seconds, LOG in HHMMS.
QByteArray Dump(bool lo4, qsizetype size) {
  // The ring holds count records of 16 bytes at the end of the dump. For lo4, 6,144 * 16 = 98,304
  // fills the whole file and the ring starts at 0. For log, 4,096 * 16 = 65,536 out of 74,236
  // bytes puts the ring at 8,700.
  const int count = lo4 ? 6144 : 4096;
  QByteArray d(size, '\0');
  const qsizetype ring = size - qsizetype(count) * 16;
  for (int i = 0; i < count - 1; ++i) {  // the last record stays empty: the data end
    const qsizetype at = ring + qsizetype(i) * 16;
    // The first record gets its own leading byte, the rest share another.
    d[at] = static_cast<char>(i == 0 ? 0x81 : 0x83);
    // Longitude sits at +1 and latitude at +5 as floats, altitude at +9 as two bytes with the high
    // byte first, and time at +11.
    PutFloat(d, at + 1, static_cast<float>(LonAt(i)));
    PutFloat(d, at + 5, static_cast<float>(LatAt(i)));
    d[at + 9] = static_cast<char>(AltAt(i) >> 8);
    d[at + 10] = static_cast<char>(AltAt(i));
    // Fixes here are 10 s apart, unlike the other fixtures.
    const int s = 36000 + 10 * i;
    if (lo4) {
      // Lo4 stores the seconds as a 32-bit value with the high byte first.
      for (int k = 0; k < 4; ++k) d[at + 11 + k] = static_cast<char>(s >> (24 - 8 * k));
    } else {
      char buf[8];
      // Log stores five characters: hours, minutes and the tens of seconds. For example, i = 0
      // gives s = 36,000, written as "10000", and i = 1 gives "10001". Only 5 bytes are copied, so
      // the terminating NUL stays out.
      std::snprintf(buf, sizeof buf, "%02d%02d%01d", s / 3600 % 24, s / 60 % 60, s % 60 / 10);
      std::memcpy(d.data() + at + 11, buf, 5);
    }
  }
  return d;
}

QByteArray CouTraCiTrack() {
  QByteArray d("\0CouTraCi\0\0\0\0\0\0\0", 16);
  for (int i = 0; i < Fixes; ++i) {
    QByteArray r(16, '\0');
    r[0] = '\x88';
    const int32_t la = -static_cast<int32_t>(std::lround(LatAt(i) / 180 * 2147483648.0));
    const int32_t lo = -static_cast<int32_t>(std::lround(LonAt(i) / 180 * 2147483648.0));
    const uint32_t t = 900000000u + static_cast<uint32_t>(i);
    std::memcpy(r.data() + 1, &la, 4);
    std::memcpy(r.data() + 5, &lo, 4);
    std::memcpy(r.data() + 9, &t, 4);
    const int16_t alt = static_cast<int16_t>(AltAt(i));
    std::memcpy(r.data() + 13, &alt, 2);
    d += r;
  }
  return d;
}

// A text track with two header lines, then one line per fix giving degrees and decimal minutes;
// 46.5° prints as N46 and 30.000.
QByteArray GarminTrack() {
  QByteArray t = "M  G  WGS 84\r\nU  LAT LON DM\r\n";
  char buf[96];
  for (int i = 0; i < Fixes; ++i) {
    const int s = 36000 + i;
    const double la = LatAt(i), lo = LonAt(i);
    std::snprintf(buf, sizeof buf, "T  N%02d%06.3f E%03d%06.3f 15-JUL-19 %02d:%02d:%02d %d\r\n", int(la),
                  (la - int(la)) * 60, int(lo), (lo - int(lo)) * 60, s / 3600, s / 60 % 60, s % 60, AltAt(i));
    t += buf;
  }
  return t;
}

// Builds all six files in one temporary folder when constructed. Write returns the path even when
// the file could not be written.
struct TFixtures {
  QTemporaryDir Dir;
  QString Igc, Lxn, Lo4, Log, Ctc, Trk;

  TFixtures() {
    Igc = Write("bench.igc", IgcLog());
    Lxn = Write("bench.fil", LxnLog());
    Lo4 = Write("bench.lo4", Dump(true, 98304));
    Log = Write("bench.log", Dump(false, 74236));
    Ctc = Write("bench.ctc", CouTraCiTrack());
    Trk = Write("bench.trk", GarminTrack());
  }
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = Dir.filePath(QLatin1String(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
  }
};

// A function-local static builds the fixtures on first use and shares them with every benchmark.
// Fixture() is evaluated before the timed loop starts, so building the files is not timed.
TFixtures& Fixture() {
  static TFixtures f;
  return f;
}

// The same list is reused on every iteration; the counter reports the size left by the last load.
void Lines(benchmark::State& state, const QString& path) {
  TIgcStringList lines;
  for (auto _ : state) {
    LoadFlightLog(lines, path, 0);
    benchmark::DoNotOptimize(lines.size());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_LinesIgc(benchmark::State& s) { Lines(s, Fixture().Igc); }
void BM_LinesLxn(benchmark::State& s) { Lines(s, Fixture().Lxn); }
void BM_LinesLo4(benchmark::State& s) { Lines(s, Fixture().Lo4); }
void BM_LinesLog(benchmark::State& s) { Lines(s, Fixture().Log); }
void BM_LinesCouTraCi(benchmark::State& s) { Lines(s, Fixture().Ctc); }
void BM_LinesGarmin(benchmark::State& s) { Lines(s, Fixture().Trk); }

// The whole load as the flight container does it (no terrain, no services).
void Load(benchmark::State& state, const QString& path) {
  for (auto _ : state) {
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.LoadFromFile(path, 0, TFlightFlags::fromInt(255));
    benchmark::DoNotOptimize(flight.Count());
  }
}
void BM_LoadIgc(benchmark::State& s) { Load(s, Fixture().Igc); }
void BM_LoadLxn(benchmark::State& s) { Load(s, Fixture().Lxn); }

// The ten-hour 1 Hz bench flight written once as an IGC file: reading the
// file, parsing and the full recalculation, and each of the three alone.
struct TLongIgc {
  QTemporaryDir Dir;
  QString Path;
  qint64 Bytes = 0;
  TLongIgc() {
    const auto flight = LongBenchFlight(0);
    QByteArray text = "AXXXABC bench\r\nHFDTE150719\r\n";
    for (const QString& line : flight->Lines())
      if (line.startsWith(u'B')) text += line.toLatin1() + "\r\n";
    Path = Dir.filePath(QStringLiteral("long.igc"));
    QFile f(Path);
    if (f.open(QIODevice::WriteOnly)) Bytes = f.write(text);
  }
};

TLongIgc& LongIgc() {
  static TLongIgc f;
  return f;
}

// The count kept from the last iteration feeds the fixes counter.
void BM_LoadLongIgc(benchmark::State& state) {
  const TLongIgc& igc = LongIgc();
  int count = 0;
  for (auto _ : state) {
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.LoadFromFile(igc.Path, 0, ffOpenAll);
    count = flight.Count();
    benchmark::DoNotOptimize(count);
  }
  state.counters["fixes"] = count;
  state.SetBytesProcessed(state.iterations() * igc.Bytes);
}

void BM_LongIgcRead(benchmark::State& state) {
  const TLongIgc& igc = LongIgc();
  for (auto _ : state) {
    TIgcStringList lines;
    lines.LoadIgcFile(igc.Path);
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetBytesProcessed(state.iterations() * igc.Bytes);
}

// The lines are read once outside the timed loop, so only the parsing is timed, repeated on the
// same flight.
void BM_LongIgcParse(benchmark::State& state) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(LongIgc().Path);
  flight.Lines().LoadIgcFile(LongIgc().Path);
  for (auto _ : state) {
    flight.ParseIgc(ffNoRecalc);
    benchmark::DoNotOptimize(flight.Count());
  }
}

// The flight is parsed once with ffOpenAll; only the recalculation with the four flags is timed.
void BM_LongIgcRecalculate(benchmark::State& state) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(LongIgc().Path);
  flight.Lines().LoadIgcFile(LongIgc().Path);
  flight.ParseIgc(ffOpenAll);
  for (auto _ : state) {
    flight.Recalculate(ffNetto | ffAltCorrection | ffBoundsWind | ffSun);
    benchmark::DoNotOptimize(flight.Count());
  }
}

// Benchmarks run in the order they are registered, so the long-IGC set comes first.
BENCHMARK(BM_LoadLongIgc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongIgcRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongIgcParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongIgcRecalculate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesIgc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesLxn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesLo4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesCouTraCi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesGarmin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIgc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLxn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
