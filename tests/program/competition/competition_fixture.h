// Small competitions for the model's tests: contestants by name, a class
// with days, a clock that moves one minute per reading, and a scoring that
// counts what it is asked to do.
#pragma once

#include <QString>
#include <memory>

#include "competition/competition_hooks.h"
#include "competition/contest.h"

// Counts the scoring the model asks for.
class TCountingScoring final : public IContestScoring {
 public:
  void RunDayScript(TContestDay&) override { ++Scripts; }
  void ComputeTotals(TContest&) override { ++Totals; }
  int Scripts = 0;
  int Totals = 0;
};

// Installs the counting scoring and a clock that starts on 2024-07-01 and
// moves one minute each time it is read, for the scope's life.
class TModelScope {
 public:
  TModelScope() : FPrevious(SetContestScoring(&Scoring)) {
    SetContestClock([this] { return 45474.5 + FTicks++ / 1440.0; });
  }
  ~TModelScope() {
    SetContestClock(nullptr);
    SetContestScoring(FPrevious);
  }
  TModelScope(const TModelScope&) = delete;
  TModelScope& operator=(const TModelScope&) = delete;

  TCountingScoring Scoring;

 private:
  IContestScoring* FPrevious;
  int FTicks = 0;
};

inline std::unique_ptr<TContestant> MakeContestant(const QString& given, const QString& last,
                                                   const QString& compId = QString()) {
  auto c = std::make_unique<TContestant>();
  c->FirstPilot()->GivenName = given;
  c->FirstPilot()->LastName = last;
  c->Glider->CompId = compId;
  return c;
}

// A task day of the class with one entry per contestant.
inline TContestDay* AddTaskDay(TContest& contest, double date) {
  TContestDay* day = contest.NewDay();
  day->AssignStored(TContestDay::dsPreliminary, date, day->GetTakeoffAlt(), day->GetQnh(), day->GetScriptIndex());
  contest.SortDays();
  return day;
}
