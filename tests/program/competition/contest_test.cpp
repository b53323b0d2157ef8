// The competition class: what a final day refuses, the questions before a
// deletion, day order, valid days, the active day and new days.
#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>

#include "competition/contest.h"
#include "competition_fixture.h"
#include "core/prompt.h"
#include "planning/task.h"

namespace {

constexpr double July24 = 44401;  // 2021-07-24

// A class of three contestants with two days: a final one (index 0, its
// first entry scored) and a preliminary one.
class FinalDay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* last : {"Alder", "Birch", "Cedar"}) contest.AddContestant(MakeContestant("Ann", last));
    final_ = AddTaskDay(contest, July24);
    open_ = AddTaskDay(contest, July24 + 1);
    final_->GetEntry(0)->points = 900;
    final_->GetEntry(0)->scored_distance = 300000;
    final_->GetEntry(0)->SetFlightFile(QStringLiteral("a.igc"));
    final_->SetStatus(TContestDay::dsFinal);
    scope.Scoring = {};
  }
  TModelScope scope;
  TContest contest;
  TContestDay* final_ = nullptr;
  TContestDay* open_ = nullptr;
};

// What a day holds that a refused change must leave alone.
struct TDayState {
  explicit TDayState(const TContestDay& d)
      : task(d.GetTask().Count()), script(d.GetScriptIndex()), takeoff(d.GetTakeoffAlt()), qnh(d.GetQnh()),
        date(d.GetDate()), tag(d.GetTag()), fixRate(d.GetWarnings().FixRate), entries(d.Count()),
        points(d.GetEntry(0)->points), distance(d.GetEntry(0)->scored_distance) {}
  bool operator==(const TDayState&) const = default;
  int task, script;
  double takeoff, qnh, date;
  QString tag;
  int fixRate, entries;
  double points, distance;
};

TEST_F(FinalDay, EveryChangeIsRefusedOnceAndChangesNothing) {
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), 0.87, 0.17);
  TCnWarnings warnings;
  warnings.FixRate = 4;
  const struct {
    const char* message;
    std::function<void()> change;
  } cases[] = {
      {"Task can not be assigned to contest day,\rbecause results are already final.",
       [&] { final_->SetTask(task, true); }},
      {"Scoring script can not be changed,\rbecause results are already final.", [&] { final_->SetScript(2); }},
      {"Takeoff altitude can not be changed,\rbecause results are already final.",
       [&] { final_->SetTakeoffAlt(450); }},
      {"QNH can not be changed,\rbecause results are already final.", [&] { final_->SetQnh(1020); }},
      {"Warnings can not be modified,\rbecause results are already final.", [&] { final_->SetWarnings(warnings); }},
      {"Date of contest day can not be changed,\rbecause results are already final.",
       [&] { final_->SetDate(July24 + 5); }},
      {"Contest day tag can not be changed,\rbecause results are already final.",
       [&] { final_->SetTag(QStringLiteral("windy")); }},
      {"Can not add a pilot,\rbecause some results are already final.",
       [&] { contest.AddContestant(MakeContestant("Dan", "Dogwood")); }},
      {"Can not delete selected pilot,\rbecause some results are already final.",
       [&] { contest.DeleteContestant(contest.Contestants().GetContestant(1)); }},
      {"Can not delete selected contest day,\rbecause results are already final.",
       [&] { contest.DeleteDay(final_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TScriptedPrompt prompt({mrOk});
    TPromptScope installed(&prompt);
    const TDayState before(*final_);
    c.change();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0], QString::fromLatin1(c.message));
    EXPECT_TRUE(prompt.Questions.empty());
    EXPECT_TRUE(before == TDayState(*final_));
    EXPECT_EQ(contest.Count(), 2);
    EXPECT_EQ(contest.Contestants().Count(), 3);
    EXPECT_EQ(open_->Count(), 3);
    EXPECT_EQ(scope.Scoring.Scripts, 0);
  }
}

TEST_F(FinalDay, TheDaysOwnQnhResetsNothingAndADuplicateAddsNoEntries) {
  open_->GetEntry(0)->points = 500;
  open_->AssignStored(open_->GetStatus(), open_->GetDate(), open_->GetTakeoffAlt(), 1013, open_->GetScriptIndex());
  TScriptedPrompt prompt;
  TPromptScope installed(&prompt);
  open_->SetQnh(1013);
  EXPECT_EQ(open_->GetEntry(0)->points, 500);
  open_->SetQnh(1020);
  EXPECT_EQ(open_->GetQnh(), 1020);
  EXPECT_EQ(open_->GetEntry(0)->points, 0) << "another QNH resets the results";

  final_->SetStatus(TContestDay::dsUnofficial);
  auto again = MakeContestant("", "BIRCH");
  again->Glider->CompId = QString();
  EXPECT_EQ(contest.AddContestant(std::move(again)), -1);
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], QStringLiteral("Pilot Ann Birch already exists!"));
  EXPECT_EQ(contest.Contestants().Count(), 3);
  EXPECT_EQ(final_->Count(), 3);
  EXPECT_EQ(open_->Count(), 3);
}

TEST_F(FinalDay, AnAddedPilotGetsAnEntryOnEveryDayAndEachDayScoresAgain) {
  final_->SetStatus(TContestDay::dsUnofficial);
  scope.Scoring = {};
  EXPECT_EQ(contest.AddContestant(MakeContestant("Dan", "Dogwood")), 3);
  for (TContestDay* day : {final_, open_}) {
    ASSERT_EQ(day->Count(), 4);
    EXPECT_EQ(day->FindEntry(contest.Contestants().GetContestant(3))->contestant->GetName(),
              QStringLiteral("Dan Dogwood"));
  }
  EXPECT_EQ(scope.Scoring.Scripts, 2);
}

TEST_F(FinalDay, DeletingAsksFirstAndNoKeepsEverything) {
  final_->SetStatus(TContestDay::dsUnofficial);
  TContestant* birch = contest.Contestants().GetContestant(1);
  open_->GetEntry(2)->status = TcdEntry::stManual;

  const struct {
    const char* question;
    std::function<bool()> remove;
    std::function<bool()> gone;
  } cases[] = {
      {"Do you really want to delete\rselected pilot?", [&] { return contest.DeleteContestant(birch); },
       [&] { return contest.Contestants().Count() == 2 && !final_->FindEntry(birch) && !open_->FindEntry(birch); }},
      {"Do you really want to delete\rselected contest day?", [&] { return contest.DeleteDay(open_); },
       [&] { return contest.Count() == 1 && contest.GetDay(0) == final_; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    for (int answer : {mrCancel, mrNo, mrNone, mrOk}) {
      TScriptedPrompt prompt({answer});
      TPromptScope installed(&prompt);
      EXPECT_EQ(c.remove(), answer == mrOk);
      ASSERT_EQ(prompt.Questions.size(), 1u);
      EXPECT_EQ(prompt.Questions[0], QString::fromLatin1(c.question));
      EXPECT_EQ(prompt.Buttons[0], pbOk | pbCancel);
      EXPECT_EQ(c.gone(), answer == mrOk);
    }
  }
}

TEST_F(FinalDay, ADayWithoutStatusFlagsGoesWithoutAQuestion) {
  TScriptedPrompt prompt;
  TPromptScope installed(&prompt);
  scope.Scoring = {};
  EXPECT_TRUE(contest.DeleteDay(open_));
  EXPECT_TRUE(prompt.Questions.empty());
  EXPECT_EQ(contest.Count(), 1);
  EXPECT_EQ(scope.Scoring.Totals, 1);
  EXPECT_FALSE(contest.DeleteDay(nullptr));
}

TEST(ContestDays, PracticeFirstThenDateThenNumberThenCreation) {
  TModelScope scope;
  TContest contest;
  // Made in this order; the clock makes each later than the one before.
  TContestDay* taskNumber2 = contest.NewDay();
  TContestDay* taskNumber0 = contest.NewDay();
  TContestDay* practice = contest.NewDay();
  TContestDay* dayBefore = contest.NewDay();
  taskNumber2->task_number = 2;
  for (TContestDay* d : {taskNumber2, taskNumber0, practice})
    d->AssignStored(TContestDay::dsPreliminary, July24, -16384, -16384, -1);
  practice->AssignStored(TContestDay::dsPractice, July24, -16384, -16384, -1);
  dayBefore->AssignStored(TContestDay::dsPreliminary, July24 - 1, -16384, -16384, -1);
  contest.SortDays();
  ASSERT_EQ(contest.Count(), 4);
  EXPECT_EQ(contest.GetDay(0), practice);
  EXPECT_EQ(contest.GetDay(1), dayBefore);
  EXPECT_EQ(contest.GetDay(2), taskNumber2) << "one number 0: creation order";
  EXPECT_EQ(contest.GetDay(3), taskNumber0);

  // SetDate re-sorts; a new day lands at its date.
  taskNumber0->SetDate(July24 - 2);
  EXPECT_EQ(contest.GetDay(1), taskNumber0);
  TContestDay* made = contest.NewDay();
  made->SetDate(July24 - 3);
  EXPECT_EQ(contest.GetDay(1), made);
}

TEST(ContestDays, ValidDaysAndTheActiveDay) {
  TModelScope scope;
  TContest contest;
  for (uint8_t status : {1, 0, 3, 4}) {
    auto day = std::make_unique<TContestDay>(&contest);
    day->AssignStored(status, July24, -16384, -16384, -1);
    contest.AddDay(std::move(day));
  }
  EXPECT_EQ(contest.GetActiveDay(), -1);
  EXPECT_EQ(contest.CountValidDays(), 2);
  contest.SetActiveDay(1);
  EXPECT_EQ(scope.Scoring.Totals, 1);
  EXPECT_EQ(contest.CountValidDays(), 1);
  for (int ignored : {1, -2, contest.Count()}) {
    contest.SetActiveDay(ignored);
    EXPECT_EQ(contest.GetActiveDay(), 1);
  }
  EXPECT_EQ(scope.Scoring.Totals, 1) << "nothing recomputed";
  contest.ValidDayCount = 7;
  EXPECT_EQ(contest.CountValidDays(), 7);
  contest.TotalsSuspended = true;
  contest.SetActiveDay(-1);
  EXPECT_EQ(scope.Scoring.Totals, 1) << "suspended totals";
}

TEST(ContestDays, TheActiveDayFollowsItsDay) {
  TModelScope scope;
  TContest contest;
  TContestDay* first = AddTaskDay(contest, July24);
  TContestDay* second = AddTaskDay(contest, July24 + 1);
  contest.SetActiveDay(1);
  first->SetDate(July24 + 2);
  EXPECT_EQ(contest.GetDay(contest.GetActiveDay()), second);
  contest.RemoveDay(0);
  EXPECT_EQ(contest.GetDay(contest.GetActiveDay()), first);
  contest.RemoveDay(0);
  EXPECT_EQ(contest.GetActiveDay(), -1);
}

TEST(ContestDays, ANewClassAndItsNewDays) {
  TModelScope scope;
  TRPDB db;
  db.FCategory = 3;
  auto* contest = new TContest(&db);
  EXPECT_EQ(db.GetClass(0), contest);
  EXPECT_EQ(contest->Count(), 0);
  EXPECT_EQ(contest->GetActiveDay(), -1);
  contest->TakeoffAlt = 420;
  contest->Warnings().FixRate = 5;
  contest->ExcludedAirspaceTemplate = QStringList{QStringLiteral("TMA X")};
  auto script = std::make_unique<TScoringScript>();
  script->Id = 3;
  contest->Scripts.Add(std::make_unique<TScoringScript>());
  contest->Scripts.Add(std::move(script));

  TContestDay* day = contest->NewDay();
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->Count(), 0) << "no contestants, no entries";
  EXPECT_EQ(day->Header.Id, 0);
  EXPECT_EQ(day->Header.Revision, -1);
  EXPECT_GT(day->Header.Created, 0);
  EXPECT_EQ(day->GetStatus(), TContestDay::dsPreliminary);
  EXPECT_EQ(day->GetScriptIndex(), 1);
  EXPECT_EQ(day->GetTakeoffAlt(), 420);
  EXPECT_EQ(day->GetWarnings().FixRate, 5);
  EXPECT_EQ(day->excluded_airspaces, QStringList{QStringLiteral("TMA X")});
  EXPECT_EQ(day->info, QStringList(4, QString()));
  EXPECT_TRUE(day->GetTask().Setting.Short) << "paragliding: shortest route";
  EXPECT_EQ(day->GetTask().Setting.GateCount, 1);

  day->AssignStored(day->GetStatus(), day->GetDate(), 420, -16384, 0);
  EXPECT_EQ(contest->NewDay()->GetScriptIndex(), 0) << "the last day's script";
}

TEST(ContestDays, UtcOffsetOfTheComputerAndOfTheSite) {
  TModelScope scope;
  TContest contest;
  EXPECT_EQ(contest.UtcOffsetSec, QDateTime::currentDateTime().offsetFromUtc());
  contest.SetUtcOffsetFromZone(QStringLiteral("Asia/Kolkata"), July24);
  EXPECT_EQ(contest.UtcOffset, 6);
  EXPECT_EQ(contest.UtcOffsetSec, 19800);
}

}  // namespace
