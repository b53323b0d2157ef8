// Scoring a competition: the day script over 100 entries (compile cached),
// with 100 x 18,000 fixes exposed through the fixes cache, the class totals
// of 80 contestants over 15 days with a total script, and one pass of the
// automatic flight search over 80 entries and three folders of 5,000 files.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "competition/contest.h"
#include "competition/script_scoring.h"
#include "flights/flight.h"
#include "qt_bench_main.h"

namespace {

const QStringList DayScript{
    QStringLiteral("Program Bench;"),
    QStringLiteral("var i, n, finishers: Integer; vmax, pv, p: Double;"),
    QStringLiteral("begin"),
    QStringLiteral("  vmax := 0; finishers := 0; n := GetArrayLength(Pilots);"),
    QStringLiteral("  for i := 0 to n - 1 do if Pilots[i].sFinish > 0 then begin"),
    QStringLiteral("    finishers := finishers + 1; if Pilots[i].sSpeed > vmax then vmax := Pilots[i].sSpeed; end;"),
    QStringLiteral("  pv := 1000 * 2 / 3 * finishers / n;"),
    QStringLiteral("  for i := 0 to n - 1 do begin"),
    QStringLiteral("    if Pilots[i].sFinish > 0 then p := 1000 - pv + pv * Pilots[i].sSpeed / vmax"),
    QStringLiteral("    else p := (1000 - pv) * Pilots[i].sDis / 300000;"),
    QStringLiteral("    if Length(Pilots[i].Fixes) > 0 then p := p + Pilots[i].Fixes[Length(Pilots[i].Fixes) - 1].AltQnh * 0;"),
    QStringLiteral("    Pilots[i].Points := Round(p); Pilots[i].PointString := FormatFloat('0', p);"),
    QStringLiteral("  end;"),
    QStringLiteral("end."),
};

// A class with one day of the given entries; with fixes, each entry's flight
// of 18,000 fixes is in the fixes cache.
struct TBenchClass {
  explicit TBenchClass(int entries, bool withFixes) {
    for (int i = 0; i < entries; ++i) {
      auto c = std::make_unique<TContestant>();
      c->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(i);
      c->Glider->CompId = QString::number(i);
      contest.Contestants().Append(std::move(c));
    }
    day = contest.NewDay();
    auto script = std::make_unique<TScoringScript>();
    script->Lines = DayScript;
    day->AssignStored(TContestDay::dsPreliminary, 44400, -16384, -16384, contest.Scripts.Add(std::move(script)));
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    if (withFixes) {
      flight.SetCapacity(18000);
      for (int k = 0; k < 18000; ++k) {
        TFix f;
        f.tsec = 36000 + k;
        f.la = 0.8 + k * 1e-6;
        f.lo = 0.2;
        f.aa = 1000;
        flight.AddFix(f);
      }
      contest.UseCache = true;
    }
    for (int i = 0; i < day->Count(); ++i) {
      TcdEntry& e = *day->GetEntry(i);
      e.calculated_start = 36000 + i;
      e.calculated_finish = i % 3 ? 50000 + 17 * i : -1;
      e.calculated_distance = 300000 - (i % 3 ? 0 : 1000 * i);
      e.calculated_speed = 25 + i * 0.05;
      e.SetFlightFile(QStringLiteral("f%1.igc").arg(i));
      if (withFixes) contest.FixesCache().Put(e.GetFlightFile(), &flight);
    }
  }
  TContest contest;
  TContestDay* day = nullptr;
};

void RunDayScript(benchmark::State& state, bool withFixes) {
  TScriptScoring scoring;
  TBenchClass c(100, withFixes);
  scoring.RunDayScript(*c.day);  // compiled once
  for (auto _ : state) scoring.RunDayScript(*c.day);
  if (scoring.CacheHits() < 1) state.SkipWithError("the compile was not cached");
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_RunDayScript(benchmark::State& state) { RunDayScript(state, false); }
void BM_RunDayScriptWithFixes(benchmark::State& state) { RunDayScript(state, true); }

void BM_ComputeTotals(benchmark::State& state) {
  TScriptScoring scoring;
  TContest contest;
  for (int i = 0; i < 80; ++i) {
    auto c = std::make_unique<TContestant>();
    c->Glider->CompId = QString::number(i);
    contest.Contestants().Append(std::move(c));
  }
  for (int d = 0; d < 15; ++d) {
    TContestDay* day = contest.NewDay();
    day->AssignStored(TContestDay::dsPreliminary, 44400 + d, -16384, -16384, -1);
    day->AvailableTaskPoints = 1000;
    for (int i = 0; i < day->Count(); ++i) day->GetEntry(i)->points = (i * 37 + d * 11) % 1000;
  }
  contest.SortDays();
  // The worst day of each contestant is discarded.
  contest.TotalScript = QStringList{
      QStringLiteral("var i, d, worst: Integer;"), QStringLiteral("begin"),
      QStringLiteral("  for i := 0 to High(Pilots) do begin worst := 0; Pilots[i].Total := 0;"),
      QStringLiteral("    for d := 0 to High(Pilots[i].DayPts) do if Pilots[i].DayPts[d] < Pilots[i].DayPts[worst] then worst := d;"),
      QStringLiteral("    for d := 0 to High(Pilots[i].DayPts) do begin"),
      QStringLiteral("      if d <> worst then Pilots[i].DayPtsDiscarded[d] := Pilots[i].DayPts[d];"),
      QStringLiteral("      Pilots[i].Total := Pilots[i].Total + Pilots[i].DayPtsDiscarded[d]; end;"),
      QStringLiteral("    Pilots[i].TotalString := FormatFloat('0', Pilots[i].Total); end;"),
      QStringLiteral("end.")};
  for (auto _ : state) scoring.ComputeTotals(contest);
  state.SetItemsProcessed(state.iterations() * 80 * 15);
}

// Three search folders of 5,000 flight files each, none of them the
// contestants': every entry is tried with every mask.
void BM_SearchDayFlights(benchmark::State& state) {
  static QTemporaryDir dir;
  TRPDB db;
  db.FFileName = dir.filePath(QStringLiteral("c.qzcx"));
  auto* contest = new TContest(&db);
  contest->AvtoSaveFlight = false;
  for (int f = 0; f < 3; ++f) {
    const QString folder = dir.filePath(QStringLiteral("search%1").arg(f));
    QDir().mkpath(folder);
    contest->SearchPaths << folder;
    for (int k = 0; k < 5000; ++k) {
      QFile file(folder + QStringLiteral("/85U%1%2.igc").arg(f).arg(k, 4, 10, QLatin1Char('0')));
      if (file.open(QIODevice::WriteOnly)) file.write("AXXX");
    }
  }
  for (int i = 0; i < 80; ++i) {
    auto c = std::make_unique<TContestant>();
    c->Recorders = QStringList{QStringLiteral("Q%1").arg(i), QStringLiteral("Z%1").arg(i)};
    contest->Contestants().Append(std::move(c));
  }
  TContestDay* day = contest->NewDay();
  day->AssignStored(TContestDay::dsPreliminary, 43250, -16384, -16384, -1);
  for (auto _ : state)
    if (contest->SearchDayFlights(day)) state.SkipWithError("nothing should match");
  state.SetItemsProcessed(state.iterations() * 80);
}

}  // namespace

BENCHMARK(BM_RunDayScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunDayScriptWithFixes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDayFlights)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
