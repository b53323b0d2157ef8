// The recorder wizard's own work on texts: signing a 40,000-line IGC file
// (target < 20 ms) and parsing a 1,000-flight list from a driver (target
// < 10 ms).
#include <benchmark/benchmark.h>

#include <QStringList>

#include "devices/device_interface.h"
#include "devices/igc_signature.h"
#include "qt_bench_main.h"

// SignIgc gets a fixed 40,000-line list and a fixed time, so every run does the same work.
static void BM_SignIgc40000Lines(benchmark::State& state) {
  // The four header lines, the 39,994 generated lines and the two closing G lines add up to 4 +
  // 39,994 + 2 = 40,000.
  QStringList base{"AFIL01460FLIGHT:1", "HFDTE110811", "HFPLTPILOT:Jan Novak", "HOSITSite:Somewhere"};
  for (int i = 0; i < 40000 - 6; ++i)
    base << (i % 50 == 0 ? QStringLiteral("LFILNOTE%1").arg(i)
                         : QStringLiteral("B%1%2N01547420EA0030000300").arg(100000 + i % 86400, 6, 10, QLatin1Char('0'))
                               .arg(5053750 + i));
  base << "G100920010128BFF614242BB49DF47D174CBFE3D4ADA996DCD2DB2" << "G2";
  const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
  for (auto _ : state) {
    // Each iteration signs its own copy, so every run starts from the same unsigned text.
    QStringList lines = base;
    SignIgc(lines, now);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = base.size();
}
BENCHMARK(BM_SignIgc40000Lines)->Unit(benchmark::kMillisecond);

static void BM_FlightList1000(benchmark::State& state) {
  // The text is a header row followed by 1,000 comma-separated rows ending in CRLF; the day field
  // cycles through 1..28, and the two times count up from 30000 and 40000.
  QString text = QStringLiteral("file,flid,date,tkf,lnd,plt\r\n");
  for (int i = 0; i < 1000; ++i)
    text += QStringLiteral("f%1.igc,%1,%2.06.21,%3,%4,Pilot %1\r\n").arg(i).arg(1 + i % 28).arg(30000 + i).arg(40000 + i);
  for (auto _ : state) benchmark::DoNotOptimize(ParseFlightList(text));
}
BENCHMARK(BM_FlightList1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
