// Result documents of a class: the HTML total page (class XML with the
// totals of every day, through the shipped "ttotal.xsl"), the day pages and
// the legacy text, for 80 contestants over 15 days.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "competition/contest.h"
#include "competition/script_scoring.h"
#include "qt_bench_main.h"

namespace {

struct TBenchClass {
  TBenchClass() : scope(scoring) {
    db.FFileName = dir.filePath(QStringLiteral("c.qzcx"));
    db.FName = QStringLiteral("Bench Cup");
    contest = new TContest(&db);
    contest->ClassName = QStringLiteral("Open");
    for (int i = 0; i < 80; ++i) {
      auto c = std::make_unique<TContestant>();
      c->FirstPilot()->GivenName = QStringLiteral("Given%1").arg(i);
      c->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(i);
      c->Glider->CompId = QString::number(i);
      c->Glider->ModelType = QStringLiteral("Glider %1").arg(i % 7);
      contest->Contestants().Append(std::move(c));
    }
    for (int d = 0; d < 15; ++d) {
      TContestDay* day = contest->NewDay();
      day->AssignStored(TContestDay::dsPreliminary, 44400 + d, 400, 1013, -1);
      for (int i = 0; i < day->Count(); ++i) {
        TcdEntry& e = *day->GetEntry(i);
        e.points = (i * 37 + d * 11) % 1000;
        e.takeoff = 36000 + i;
        e.scored_start = 40000 + i * 7;
        e.scored_finish = 52000 + i * 13;
        e.scored_speed = 30 + i % 10;
        e.scored_distance = 300000;
      }
    }
    contest->SortDays();
    contest->SetActiveDay(14);
  }
  QTemporaryDir dir;
  TScriptScoring scoring;
  TScriptScoringScope scope;
  TRPDB db;
  TContest* contest = nullptr;  // owned by db
};

void BM_ClassHtml(benchmark::State& state) {
  TBenchClass b;
  const QString page = b.dir.filePath(QStringLiteral("total.htm"));
  for (auto _ : state)
    if (!b.contest->SaveToHtml(page)) state.SkipWithError("no page");
  state.SetItemsProcessed(state.iterations() * 80 * 15);
}

void BM_DayHtml(benchmark::State& state) {
  TBenchClass b;
  const QString page = b.dir.filePath(QStringLiteral("day.htm"));
  for (auto _ : state)
    if (!b.contest->GetDay(14)->SaveToHtml(page)) state.SkipWithError("no page");
  state.SetItemsProcessed(state.iterations() * 80);
}

void BM_LegacyText(benchmark::State& state) {
  TBenchClass b;
  for (auto _ : state) {
    QStringList lines;
    b.contest->WriteLegacyText(lines);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * 80 * 15);
}

}  // namespace

BENCHMARK(BM_ClassHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
