// The competition database of a large competition: 4 classes of 80
// contestants and 15 days (4,800 results with 5 legs each, 24,000 leg rows)
// saved into a new database and read back, and the change check over it.
#include <benchmark/benchmark.h>

#include <memory>

#include "binding/sqlite_database.h"
#include "competition/contest.h"
#include "competition/rp_db.h"
#include "planning/task.h"
#include "qt_bench_main.h"

namespace {

TRPDB& Competition() {
  static TRPDB db;
  static const bool made = [] {
    db.FHeader.Id = 7;
    db.FName = QStringLiteral("Bench");
    db.FStartDate = 45474;
    db.FEndDate = 45490;
    auto aircraft = std::make_unique<TRPAircraft>();
    aircraft->Header.Id = 1;
    aircraft->Category = QStringLiteral("glider");
    TRPAircraft* type = aircraft.get();
    db.FAircraftTypes.emplace(1, std::move(aircraft));
    for (int k = 0; k < 4; ++k) {
      auto* c = new TContest(&db);
      c->Header.Id = k + 1;
      c->ClassName = QStringLiteral("Class %1").arg(k);
      c->AircraftType = type;
      c->TakeoffAlt = 400;
      c->TotalsSuspended = true;  // the totals are not what is measured
      for (int i = 0; i < 80; ++i) {
        auto p = std::make_unique<TContestant>();
        p->FirstPilot()->GivenName = QStringLiteral("Pilot");
        p->FirstPilot()->LastName = QStringLiteral("Number%1").arg(i);
        p->FirstPilot()->Country = QStringLiteral("DE");
        p->Glider->CompId = QString::number(i);
        p->Recorders = {QStringLiteral("R%1").arg(i)};
        c->Contestants().Append(std::move(p));
      }
      TTask task;
      task.AddNewPoint(QStringLiteral("A"), 0.87, 0.2);
      task.AddNewPoint(QStringLiteral("B"), 0.872, 0.21);
      task.AddNewPoint(QStringLiteral("C"), 0.87, 0.22);
      task.AddNewPoint(QStringLiteral("D"), 0.87, 0.2);
      for (int d = 0; d < 15; ++d) {
        auto day = std::make_unique<TContestDay>(c);
        day->AssignStored(TContestDay::dsPreliminary, 45474 + d, 400, 1013, -1);
        day->StoredTask().Assign(&task, TTaskContext::Current());
        for (int i = 0; i < 80; ++i) {
          auto e = std::make_unique<TcdEntry>(c->Contestants().GetContestant(i));
          e->SetFlightFile(QStringLiteral("flights/%1_%2.igc").arg(d).arg(i));
          e->calculated_start = e->scored_start = 36000 + i * 10;
          e->calculated_finish = e->scored_finish = 46000 + i * 17;
          e->calculated_distance = e->scored_distance = 300000 - i * 100;
          e->points = 1000 - i * 3;
          e->status = TcdEntry::stEvaluated;
          for (int l = 0; l < 5; ++l) e->legs.push_back({{}, 60000.0f, 1.0f, 36000.0f + l * 2000, 38000.0f + l * 2000, 0});
          day->AddEntry(std::move(e));
        }
        c->AddDay(std::move(day));
      }
    }
    return true;
  }();
  (void)made;
  return db;
}

std::unique_ptr<TCSQLiteDatabase> Saved() {
  auto out = std::make_unique<TCSQLiteDatabase>(15);
  out->LoadFromFile(QStringLiteral(":memory:"));
  QString errors;
  if (!Competition().SaveToDB(*out, errors)) return nullptr;
  return out;
}

void BM_SaveToDB(benchmark::State& state) {
  TRPDB& db = Competition();
  for (auto _ : state) {
    TCSQLiteDatabase out(15);
    out.LoadFromFile(QStringLiteral(":memory:"));
    QString errors;
    if (!db.SaveToDB(out, errors)) state.SkipWithError(qPrintable(errors));
  }
}

void BM_LoadFromDB(benchmark::State& state) {
  std::unique_ptr<TCSQLiteDatabase> saved = Saved();
  if (!saved) return state.SkipWithError("not saved");
  for (auto _ : state) {
    TRPDB db;
    QString errors;
    if (!db.LoadFromDB(*saved, errors)) state.SkipWithError(qPrintable(errors));
    state.PauseTiming();
    {
      TRPDB discard;  // freeing the loaded competition is not measured
    }
    state.ResumeTiming();
  }
}

void BM_CompetitionChanged(benchmark::State& state) {
  TContest& c = *Competition().GetClass(0);
  for (auto _ : state) benchmark::DoNotOptimize(c.CompetitionChanged());
}

}  // namespace

BENCHMARK(BM_SaveToDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompetitionChanged)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
