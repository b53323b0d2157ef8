// A contest day of 500 entries: sorting by each column of the day list and
// ranking by points (the list is re-sorted by the user's column afterwards).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include "competition/contest.h"
#include "competition/data_utils.h"
#include "competition/file_kinds.h"

namespace {

// A class of 500 contestants with one day of varied results; seeded, so
// every run sorts the same day.
TContestDay& Day() {
  static TContest contest;
  static TContestDay* day = [] {
    QRandomGenerator random(500);
    const char* lasts[] = {"Müller", "Schmidt", "Novak", "Dubois", "Rossi", "Smith", "Kowalski", "Jensen"};
    for (int i = 0; i < 500; ++i) {
      auto c = std::make_unique<TContestant>();
      c->FirstPilot()->GivenName = QStringLiteral("Pilot%1").arg(i);
      c->FirstPilot()->LastName = QString::fromUtf8(lasts[random.bounded(8)]) + QString::number(random.bounded(60));
      c->Glider->CompId = QString::number(random.bounded(999), 36).toUpper();
      c->points_total = random.bounded(10000.0);
      c->not_competing = random.bounded(20) == 0;
      contest.Contestants().Append(std::move(c));
    }
    TContestDay* d = contest.NewDay();
    for (int i = 0; i < d->Count(); ++i) {
      TcdEntry& e = *d->GetEntry(i);
      e.calculated_start = e.scored_start = 36000 + random.bounded(7200);
      e.scored_finish = e.scored_start + random.bounded(14400);
      e.scored_distance = random.bounded(500000.0);
      e.scored_speed = random.bounded(45.0);
      e.points = random.bounded(5) == 0 ? 0 : random.bounded(1000);  // ties and zeros
    }
    return d;
  }();
  return *day;
}

void BM_SortEntries(benchmark::State& state) {
  TContestDay& day = Day();
  const int column = static_cast<int>(state.range(0));
  int direction = 1;
  for (auto _ : state) {
    day.SortEntries(column, direction);  // alternate, so each pass really reorders
    direction = -direction;
  }
  state.SetItemsProcessed(state.iterations() * day.Count());
}

void BM_RankEntries(benchmark::State& state) {
  TContestDay& day = Day();
  day.SortEntries(1, 1);
  for (auto _ : state) day.RankEntries();
  state.SetItemsProcessed(state.iterations() * day.Count());
}

// The names of the files a publish makes from a master file: one look-up in
// the scoring-service client's tables per name, through the cloud library.
void BM_FileNameForKind(benchmark::State& state) {
  int32_t kind = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FileNameForKind(QStringLiteral("C:\\Comp\\alps.qzb"), kind));
    kind = kind == 11 ? 2 : kind + 1;
  }
}

// The content hash of a 1 MB flight file, computed by the cloud library.
void BM_HashOfBytes(benchmark::State& state) {
  const QByteArray bytes(1 << 20, 'B');
  for (auto _ : state) benchmark::DoNotOptimize(HashOfBytes(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BM_FileNameForKind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashOfBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortEntries)->ArgName("column")->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankEntries)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
