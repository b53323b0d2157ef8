// The competition window's hot paths: the line difference of the save
// question's comparison (20,000 lines, 1 % changed) and re-sorting a day of
// 2,000 entries with the visible rows drawn again.
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <random>

#include "competition/contest.h"
#include "competitionviews/comp_diff.h"
#include "competitionviews/contest_win.h"
#include "core/setting.h"

namespace {

void BM_DiffTwentyThousandLines(benchmark::State& state) {
  QStringList a;
  for (int i = 0; i < 20000; ++i) a << QStringLiteral("key_%1: value %2").arg(i).arg(i * 7 % 1000);
  QStringList b = a;
  std::mt19937 rng(3);
  for (int k = 0; k < 200; ++k) {
    const int i = static_cast<int>(rng() % 20000);
    b[i] = b[i] + QStringLiteral(" changed");
  }
  const std::vector<uint32_t> ha = LineHashes(a), hb = LineHashes(b);
  TDiff diff;
  for (auto _ : state) {
    diff.Execute(ha, hb);
    benchmark::DoNotOptimize(diff.Rows().data());
  }
  state.counters["modifies"] = diff.Stats().Modifies;
}
BENCHMARK(BM_DiffTwentyThousandLines)->Unit(benchmark::kMillisecond);

void BM_ResortTwoThousandEntries(benchmark::State& state) {
  TSettingValues settings;
  auto db = std::make_unique<TRPDB>();
  auto* c = new TContest(db.get());
  c->Header.Id = 1;
  c->ClassName = QStringLiteral("Open");
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    auto contestant = std::make_unique<TContestant>();
    contestant->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(rng() % 100000);
    contestant->Glider->CompId = QString::number(i);
    c->Contestants().Append(std::move(contestant));
  }
  auto day = std::make_unique<TContestDay>(c);
  for (int i = 0; i < 2000; ++i) {
    auto e = std::make_unique<TcdEntry>(c->Contestants().GetContestant(i));
    e->points = rng() % 1000;
    e->scored_start = 36000 + rng() % 3600;
    e->scored_finish = e->scored_start + 7200 + rng() % 3600;
    e->scored_speed = 20 + rng() % 20;
    day->AddEntry(std::move(e));
  }
  c->AddDay(std::move(day));
  TContestWin window(settings);
  window.resize(1200, 800);
  window.ShowDatabase(std::move(db), 1);
  window.show();
  QApplication::processEvents();
  int column = 0;
  const int columns[] = {1, 2, 3, 6, 7, 9};  // CN, Pilot, Start, Duration, Speed, Points (shown indexes)
  for (auto _ : state) {
    window.DayColumnClick(columns[column++ % 6]);
    window.DayList()->viewport()->repaint();
  }
}
BENCHMARK(BM_ResortTwoThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
