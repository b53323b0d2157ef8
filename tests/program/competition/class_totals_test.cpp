// Class totals: sums over the valid days up to the current day, the total
// script (matched back by the identity each element carries, whatever
// order the script leaves) and the total ranks.
#include <gtest/gtest.h>

#include "pascalscript/interpreter.h"
#include "scoring_fixture.h"

namespace {

// A class of contestants with days of the given statuses and, per day, the
// points of each contestant.
struct TTotals : TScoredCompetition {
  TTotals(std::initializer_list<const char*> names, std::initializer_list<uint8_t> statuses) {
    for (const char* n : names) AddContestant(QString::fromLatin1(n), QString::fromLatin1(n).left(2));
    contest->TotalsSuspended = true;  // while the days are made
    double date = 44400;
    for (const uint8_t status : statuses) {
      TContestDay* day = contest->NewDay();
      day->AssignStored(status, date++, -16384, -16384, -1);
    }
    contest->SortDays();
    contest->TotalsSuspended = false;
  }
  void SetPoints(int day, std::initializer_list<double> points) {
    int i = 0;
    for (const double p : points) contest->GetDay(day)->FindEntry(Contestant(i++))->points = p;
  }
  TContestant* Contestant(int i) const { return contest->Contestants().GetContestant(i); }
  std::vector<double> Totals() const {
    std::vector<double> t;
    for (int i = 0; i < contest->Contestants().Count(); ++i) t.push_back(Contestant(i)->points_total);
    return t;
  }
  std::vector<int> Ranks() const {
    std::vector<int> r;
    for (int i = 0; i < contest->Contestants().Count(); ++i) r.push_back(Contestant(i)->rank_total);
    return r;
  }

  TScoringScope scope;
};

TEST(ClassTotals, ValidDaysUpToTheCurrentDayCount) {
  TTotals t({"Alder", "Birch"}, {TContestDay::dsPractice, TContestDay::dsPreliminary, TContestDay::dsCanceled,
                                 TContestDay::dsFinal, TContestDay::dsPreliminary});
  for (int d = 0; d < 5; ++d) t.SetPoints(d, {100.0 * (d + 1), 10.0 * (d + 1)});
  t.contest->AssignActiveDay(3);
  t.contest->ComputeTotals();
  EXPECT_EQ(t.Totals(), (std::vector<double>{200 + 400, 20 + 40}));
  EXPECT_EQ(t.Ranks(), (std::vector<int>{1, 2}));
  t.contest->SetActiveDay(4);
  EXPECT_EQ(t.Totals(), (std::vector<double>{200 + 400 + 500, 20 + 40 + 50}));
}

TEST(ClassTotals, EqualTotalsShareARankAndHorsConcoursShiftsNobody) {
  TTotals t({"Alder", "Birch", "Cedar", "Dogwood"}, {TContestDay::dsPreliminary});
  t.Contestant(3)->not_competing = true;
  t.SetPoints(0, {500, 700, 700, 900});
  t.contest->Contestants().SortBy(1, 1);
  t.contest->ComputeTotals();
  EXPECT_EQ(t.Ranks(), (std::vector<int>{3, 1, 1, -1}));
  EXPECT_EQ(t.contest->Contestants().SortColumn(), 1) << "the list's sort comes back";
  EXPECT_EQ(t.Contestant(0)->FirstPilot()->LastName, QStringLiteral("Alder"));
}

const QStringList SortingTotalScript{
    QStringLiteral("Program Totals;"),
    QStringLiteral("var i, j: Integer; t: TPilot;"),
    QStringLiteral("begin"),
    QStringLiteral("  for i := 0 to High(Pilots) do Pilots[i].Total := Pilots[i].Total + Length(Pilots[i].CompID);"),
    QStringLiteral("  for i := 0 to High(Pilots) - 1 do"),
    QStringLiteral("    for j := i + 1 to High(Pilots) do"),
    QStringLiteral("      if Pilots[j].Total > Pilots[i].Total then begin t := Pilots[i]; Pilots[i] := Pilots[j]; Pilots[j] := t; end;"),
    QStringLiteral("  for i := 0 to High(Pilots) do Pilots[i].TotalString := IntToStr(i + 1) + '. ' + Pilots[i].CompID;"),
    QStringLiteral("end."),
};

// The script sorts Pilots by their totals; each contestant still gets its own.
TEST(ClassTotals, ASortingTotalScriptGivesEachContestantItsOwnTotal) {
  TTotals t({"Alder", "Birch", "Cedar"}, {TContestDay::dsPreliminary});
  t.Contestant(1)->Glider->CompId = QStringLiteral("B12");
  t.SetPoints(0, {100, 300, 200});
  t.contest->TotalScript = SortingTotalScript;
  t.contest->ComputeTotals();
  ASSERT_TRUE(t.scope.Errors.Shown.empty());
  EXPECT_EQ(t.Totals(), (std::vector<double>{102, 303, 202}));
  EXPECT_EQ(t.Contestant(1)->TotalText, QStringLiteral("1. B12"));
  EXPECT_EQ(t.Contestant(0)->TotalText, QStringLiteral("3. Al"));
  EXPECT_EQ(t.Ranks(), (std::vector<int>{3, 1, 2}));
}

// The day values the script gives back reach the entries of their days.
TEST(ClassTotals, DayPointsAndDiscardsComeBack) {
  TTotals t({"Alder", "Birch"}, {TContestDay::dsPreliminary, TContestDay::dsPreliminary});
  t.SetPoints(0, {100, 300});
  t.SetPoints(1, {500, 50});
  t.contest->TotalScript = QStringList{
      QStringLiteral("var i, d: Integer;"), QStringLiteral("begin"),
      QStringLiteral("  for i := 0 to High(Pilots) do begin Pilots[i].Total := 0;"),
      QStringLiteral("    for d := 0 to High(Pilots[i].DayPts) do begin"),
      QStringLiteral("      Pilots[i].DayPtsDiscarded[d] := Pilots[i].DayPts[d] * Pilots[i].DayRank[d];"),
      QStringLiteral("      Pilots[i].DayPtsStr[d] := FloatToStr(Pilots[i].DayPts[d]) + '!';"),
      QStringLiteral("      Pilots[i].Total := Pilots[i].Total + Pilots[i].DayPtsDiscarded[d]; end; end;"),
      QStringLiteral("end.")};
  t.contest->GetDay(0)->RankEntries();
  t.contest->GetDay(1)->RankEntries();
  t.contest->ComputeTotals();
  ASSERT_TRUE(t.scope.Errors.Shown.empty()) << t.scope.Errors.Shown[0].Message.toStdString();
  const TcdEntry* alderDay0 = t.contest->GetDay(0)->FindEntry(t.Contestant(0));
  EXPECT_DOUBLE_EQ(alderDay0->DayPtsDiscarded, 200);  // rank 2
  EXPECT_EQ(alderDay0->PointString, QStringLiteral("100!"));
  EXPECT_EQ(t.Totals(), (std::vector<double>{200 + 500, 300 + 100}));
}

// Practice days are no valid days: the first element of AvailableTaskPoints
// is the first task day's.
TEST(ClassTotals, AvailableTaskPointsOfTheValidDays) {
  TTotals t({"Alder"}, {TContestDay::dsPractice, TContestDay::dsPreliminary, TContestDay::dsPreliminary});
  t.contest->GetDay(0)->AvailableTaskPoints = 111;
  t.contest->GetDay(1)->AvailableTaskPoints = 800;
  t.contest->GetDay(2)->AvailableTaskPoints = 1000;
  t.contest->TotalScript = QStringList{
      QStringLiteral("begin"),
      QStringLiteral("  Pilots[0].TotalString := FloatToStr(AvailableTaskPoints[0]) + ' ' + IntToStr(Length(AvailableTaskPoints)) +"
                     " ' ' + FloatToStr(FTVFactor);"),
      QStringLiteral("end.")};
  t.contest->FTV_Factor = 0.25;
  t.contest->ComputeTotals();
  EXPECT_EQ(t.Contestant(0)->TotalText, QStringLiteral("800 2 0.25"));
}

TEST(ClassTotals, ZeroTotalsAllRankFirst) {
  TTotals t({"Alder", "Birch", "Cedar"}, {TContestDay::dsPreliminary});
  t.SetPoints(0, {100, 300, 200});
  t.contest->TotalScript = QStringList{QStringLiteral("var i: Integer;"), QStringLiteral("begin"),
                                       QStringLiteral("for i := 0 to High(Pilots) do Pilots[i].Total := 0;"),
                                       QStringLiteral("end.")};
  t.contest->ComputeTotals();
  EXPECT_EQ(t.Totals(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(t.Ranks(), (std::vector<int>{1, 1, 1}));
}

// A failing total script leaves the sums; hidden errors open nothing.
TEST(ClassTotals, AFailingScriptLeavesTheSums) {
  TTotals t({"Alder", "Birch"}, {TContestDay::dsPreliminary});
  t.SetPoints(0, {100, 300});
  t.contest->TotalScript = QStringList{QStringLiteral("begin"), QStringLiteral("  Pilots[5].Total := 1;"),
                                       QStringLiteral("end.")};
  t.contest->ComputeTotals();
  ASSERT_EQ(t.scope.Errors.Shown.size(), 1u);
  EXPECT_EQ(t.scope.Errors.Shown[0].Line, 2);
  EXPECT_EQ(t.Totals(), (std::vector<double>{100, 300}));
  t.contest->ShowScriptErrors = false;
  t.contest->ComputeTotals();
  EXPECT_EQ(t.scope.Errors.Shown.size(), 1u);
  EXPECT_EQ(t.Ranks(), (std::vector<int>{2, 1}));
}

// Hang gliding and paragliding: after the script the totals are summed again
// from the day points after discards, and the script runs once more over
// every day (the active day moved to the last one for that pass).
TEST(ClassTotals, ParaglidingTotalsComeFromTheDiscardedDayPoints) {
  TTotals t({"Alder", "Birch"}, {TContestDay::dsPreliminary, TContestDay::dsPreliminary});
  t.db.FCategory = 3;
  t.SetPoints(0, {100, 300});
  t.SetPoints(1, {200, 100});
  t.contest->TotalScript = QStringList{
      QStringLiteral("var i, d: Integer;"), QStringLiteral("begin"),
      QStringLiteral("  for i := 0 to High(Pilots) do begin"),
      QStringLiteral("    for d := 0 to High(Pilots[i].DayPts) do Pilots[i].DayPtsDiscarded[d] := Pilots[i].DayPts[d] / 2;"),
      QStringLiteral("    Pilots[i].TotalString := IntToStr(Length(AvailableTaskPoints)); end;"),
      QStringLiteral("end.")};
  t.contest->AssignActiveDay(0);
  t.contest->ComputeTotals();
  EXPECT_EQ(t.Totals(), (std::vector<double>{50, 150}));
  EXPECT_EQ(t.Contestant(0)->TotalText, QStringLiteral("2"));
  EXPECT_EQ(t.contest->GetActiveDay(), 0);
}

}  // namespace
