// The competition window's hot paths: the line difference of the save
// question's comparison (20,000 lines, 1 % changed) and re-sorting a day of
// 2,000 entries with the visible rows drawn again; a penalty typed into the
// day performance dialog of a day of 150 entries (the day script runs over
// all of them and the dialog is filled again).
#include "qt_bench_main.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <random>

#include "competition/contest.h"
#include "competition/competition_hooks.h"
#include "competition/script_scoring.h"
#include "competitionviews/cn_entry_dlg.h"
#include "competitionviews/comp_diff.h"
#include "competitionviews/contest_win.h"
#include "core/setting.h"

namespace {

// Builds 20,000 distinct lines and appends " changed" to 200 randomly drawn ones, then times only
// the diff of their hash lists. Repeated draws hit the same line again, so at most 200 lines
// differ.
void BM_DiffTwentyThousandLines(benchmark::State& state) {
  QStringList a;
  // Keys are unique, so no two lines are equal. For example, i = 300 gives "key_300: value 100",
  // because 2100 % 1000 = 100.
  for (int i = 0; i < 20000; ++i) a << QStringLiteral("key_%1: value %2").arg(i).arg(i * 7 % 1000);
  QStringList b = a;
  // The fixed seed picks the same changed positions on every run, so timings stay comparable.
  std::mt19937 rng(3);
  for (int k = 0; k < 200; ++k) {
    const int i = static_cast<int>(rng() % 20000);
    b[i] = b[i] + QStringLiteral(" changed");
  }
  // Hashing happens once, before the loop, so the time covers only Execute.
  const std::vector<uint32_t> ha = LineHashes(a), hb = LineHashes(b);
  // One diff object is reused for every iteration, and each Execute call works on the same pair of
  // hash lists.
  TDiff diff;
  for (auto _ : state) {
    diff.Execute(ha, hb);
    benchmark::DoNotOptimize(diff.Rows().data());
  }
  // Read after the last iteration, so the counter reports the final run's count of modified rows.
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
    // Names are drawn from 100,000 values, so duplicate pilot names can occur and sorting by pilot
    // meets ties. The CompId below is the loop index and stays unique.
    contestant->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(rng() % 100000);
    contestant->Glider->CompId = QString::number(i);
    c->Contestants().Append(std::move(contestant));
  }
  auto day = std::make_unique<TContestDay>(c);
  for (int i = 0; i < 2000; ++i) {
    auto e = std::make_unique<TcdEntry>(c->Contestants().GetContestant(i));
    e->points = rng() % 1000;
    // Starts fall between 36,000 and 39,599 s, and finishes come 7,200 to 10,799 s after the
    // start.
    e->scored_start = 36000 + rng() % 3600;
    e->scored_finish = e->scored_start + 7200 + rng() % 3600;
    e->scored_speed = 20 + rng() % 20;
    day->AddEntry(std::move(e));
  }
  // The day is added before ShowDatabase, so the window finds it when it loads the contest.
  c->AddDay(std::move(day));
  TContestWin window(settings);
  window.resize(1200, 800);
  // The database is moved into the window here, and the 1 matches the Header.Id set above.
  window.ShowDatabase(std::move(db), 1);
  window.show();
  // Lets the show and first layout finish before timing starts.
  QApplication::processEvents();
  int column = 0;
  const int columns[] = {1, 2, 3, 6, 7, 9};  // CN, Pilot, Start, Duration, Speed, Points (shown indexes)
  for (auto _ : state) {
    // Cycles through the six columns in the order 1, 2, 3, 6, 7, 9 and then repeats, so each click
    // sorts by a different column than the one before.
    window.DayColumnClick(columns[column++ % 6]);
    // repaint draws at once instead of scheduling a paint, so the drawing time falls inside the
    // iteration.
    window.DayList()->viewport()->repaint();
  }
}
BENCHMARK(BM_ResortTwoThousandEntries)->Unit(benchmark::kMillisecond);

void BM_PenaltyEditOfADayOf150Entries(benchmark::State& state) {
  TSettingValues settings;
  TScriptScoring scoring;
  // The previous scoring is kept so it can be restored after the window and dialog are gone.
  IContestScoring* previous = SetContestScoring(&scoring);
  auto db = std::make_unique<TRPDB>();
  auto* c = new TContest(db.get());
  c->Header.Id = 1;
  for (int i = 0; i < 150; ++i) {
    auto contestant = std::make_unique<TContestant>();
    contestant->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(i);
    contestant->Glider->CompId = QString::number(i);
    c->Contestants().Append(std::move(contestant));
  }
  auto script = std::make_unique<TScoringScript>();
  script->Lines = QStringList{
      QStringLiteral("Program Bench;"), QStringLiteral("var i, n: Integer; vmax: Double;"), QStringLiteral("begin"),
      QStringLiteral("  vmax := 1; n := GetArrayLength(Pilots);"),
      QStringLiteral("  for i := 0 to n - 1 do if Pilots[i].sSpeed > vmax then vmax := Pilots[i].sSpeed;"),
      QStringLiteral("  for i := 0 to n - 1 do Pilots[i].Points := Round(1000 * Pilots[i].sSpeed / vmax - Pilots[i].Penalty);"),
      QStringLiteral("end.")};
  const int scriptIndex = c->Scripts.Add(std::move(script));
  auto day = std::make_unique<TContestDay>(c);
  // Marks the day preliminary and ties it to the script through the index returned by Scripts.Add.
  day->AssignStored(TContestDay::dsPreliminary, 45474, -16384, -16384, scriptIndex);
  for (int i = 0; i < 150; ++i) {
    auto e = std::make_unique<TcdEntry>(c->Contestants().GetContestant(i));
    e->takeoff = 35000;
    e->calculated_start = e->scored_start = 36000 + i;
    e->calculated_finish = e->scored_finish = 45000 + 13 * i;
    // The last entry has speed 25 + 0.05 × 149 = 32.45, the highest. Under the script, speed 25
    // with penalty 7 scores Round(1000 × 25 / 32.45 − 7) = Round(763.4) = 763.
    e->calculated_speed = e->scored_speed = 25 + 0.05 * i;
    e->calculated_distance = e->scored_distance = 300000;
    day->AddEntry(std::move(e));
  }
  // The raw pointer is taken before the move, because day is empty after AddDay.
  TContestDay* shown = day.get();
  c->AddDay(std::move(day));
  {
    // The inner block destroys the dialog and window before the scoring is restored.
    TContestWin window(settings);
    window.ShowDatabase(std::move(db), 1);
    TCnEntryDlg dialog(*shown->GetEntry(0), *shown, window);
    // The edit field is looked up by its object name.
    QLineEdit* penalty = dialog.findChild<QLineEdit*>(QStringLiteral("EditPenalty"));
    int k = 0;
    for (auto _ : state) {
      // ++k % 50 cycles the penalty through 1 to 49 and then 0, so each iteration enters a
      // different value from the last.
      penalty->setText(QString::number(++k % 50));
      dialog.EditPenaltyChange();
    }
  }
  SetContestScoring(previous);
}
BENCHMARK(BM_PenaltyEditOfADayOf150Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
