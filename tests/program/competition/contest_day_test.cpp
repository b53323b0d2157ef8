// A contest day: ranks, entry order, day numbers and titles, and the
// resets of its scoring inputs.
#include <gtest/gtest.h>

#include "competition/contest.h"
#include "competition_fixture.h"
#include "core/prompt.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

constexpr double July24 = 44401;

// A class with a day of one entry per (last name, points, hors concours).
struct TRankedDay {
  struct TRow {
    const char* last;
    double points;
    bool hc;
  };
  explicit TRankedDay(std::initializer_list<TRow> rows) {
    for (const TRow& r : rows) {
      auto c = MakeContestant(QStringLiteral("Ann"), QString::fromLatin1(r.last), QString::fromLatin1(r.last).left(2));
      c->not_competing = r.hc;
      contest.Contestants().Append(std::move(c));
    }
    day = contest.NewDay();
    for (int i = 0; i < day->Count(); ++i) day->GetEntry(i)->points = rows.begin()[i].points;
  }
  TcdEntry* EntryOf(const char* last) const {
    for (int i = 0; i < day->Count(); ++i)
      if (day->GetEntry(i)->contestant->FirstPilot()->LastName == QLatin1String(last)) return day->GetEntry(i);
    return nullptr;
  }
  int RankOf(const char* last) const { return EntryOf(last)->rank; }
  QStringList Order() const {
    QStringList names;
    for (int i = 0; i < day->Count(); ++i) names << day->GetEntry(i)->contestant->FirstPilot()->LastName;
    return names;
  }
  TModelScope scope;
  TContest contest;
  TContestDay* day = nullptr;
};

TEST(DayRanks, EqualPointsShareARankAndHorsConcoursShiftsNobody) {
  TRankedDay d{{"Cedar", 90, false}, {"Alder", 100, false}, {"Elm", 80, false},
               {"Birch", 90, false}, {"Dogwood", 95, true}};
  d.day->SortEntries(1, 1);  // by last name
  const QStringList before = d.Order();
  d.day->RankEntries();
  EXPECT_EQ(d.RankOf("Alder"), 1);
  EXPECT_EQ(d.RankOf("Birch"), 2);
  EXPECT_EQ(d.RankOf("Cedar"), 2);
  EXPECT_EQ(d.RankOf("Elm"), 4);
  EXPECT_EQ(d.RankOf("Dogwood"), -1);
  EXPECT_EQ(d.Order(), before) << "the previous sort comes back";
  EXPECT_EQ(d.day->SortColumn(), 1);
  EXPECT_EQ(TContestDay::SortDirection(), 1);
}

TEST(DayRanks, ADescendingSortComesBackToo) {
  TRankedDay d{{"Alder", 10, false}, {"Birch", 20, false}, {"Cedar", 30, false}};
  d.day->SortEntries(0, -5);
  EXPECT_EQ(d.Order(), (QStringList{"Cedar", "Birch", "Alder"}));
  d.day->RankEntries();
  EXPECT_EQ(d.Order(), (QStringList{"Cedar", "Birch", "Alder"}));
  EXPECT_EQ(TContestDay::SortDirection(), -1);
  EXPECT_EQ(d.RankOf("Cedar"), 1);
  d.day->SortEntries(0, 1);
}

TEST(DayOrder, EachColumnAndItsFallbacks) {
  TRankedDay d{{"Cedar", 0, false}, {"Alder", 0, false}, {"Birch", 0, false}};
  TcdEntry& cedar = *d.day->GetEntry(0);
  TcdEntry& alder = *d.day->GetEntry(1);
  TcdEntry& birch = *d.day->GetEntry(2);
  cedar.scored_start = 36000.4;   // rounds to 36000
  alder.scored_start = 36000.6;   // 36001
  birch.scored_start = 35999.5;   // ties to even: 36000
  cedar.scored_finish = 1000;     // after midnight: the longest flight
  alder.scored_finish = 50000;
  birch.scored_finish = 40000;
  cedar.scored_distance = 300000.4;
  alder.scored_distance = 300000.2;
  birch.scored_distance = 100000;
  cedar.scored_speed = 25;
  alder.scored_speed = 30;
  birch.scored_speed = 20;
  alder.calculated_start = 36000;
  cedar.contestant->points_total = 3;
  alder.contestant->points_total = 1;
  birch.contestant->points_total = 2;
  const struct {
    int column;
    QStringList ascending;
  } cases[] = {
      {0, {"Alder", "Birch", "Cedar"}},  // competition ids "Al", "Bi", "Ce"
      {1, {"Alder", "Birch", "Cedar"}},
      {2, {"Birch", "Cedar", "Alder"}},  // Birch and Cedar tie at 36000: by name
      {3, {"Cedar", "Birch", "Alder"}},
      {4, {"Birch", "Alder", "Cedar"}},
      {5, {"Birch", "Alder", "Cedar"}},  // Alder and Cedar tie at 300000 m
      {6, {"Birch", "Cedar", "Alder"}},
      {7, {"Alder", "Cedar", "Birch"}},  // no points: faster first, whatever the direction
      {8, {"Alder", "Birch", "Cedar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    d.day->SortEntries(c.column, 1);
    EXPECT_EQ(d.Order(), c.ascending);
    d.day->SortEntries(c.column, 0);
    if (c.column != 7) {
      EXPECT_EQ(d.Order(), (QStringList{"Alder", "Birch", "Cedar"})) << "direction 0: by name";
    }
  }
  d.day->SortEntries(3, 1);
  d.day->SortEntries(9, -1);
  EXPECT_EQ(d.Order(), (QStringList{"Cedar", "Birch", "Alder"})) << "no column: unchanged";
  d.day->SortEntries(0, 1);
}

TEST(DayTitles, NumbersCountPracticeAndTaskDaysApart) {
  TModelScope scope;
  TContest contest;
  const uint8_t statuses[] = {TContestDay::dsPractice, TContestDay::dsPreliminary, TContestDay::dsPractice,
                              TContestDay::dsCanceled, TContestDay::dsFinal};
  for (uint8_t status : statuses) {
    auto day = std::make_unique<TContestDay>(&contest);
    day->AssignStored(status, July24, -16384, -16384, -1);
    day->StoredTask().AddNewPoint(QStringLiteral("A"), 0.87, 0.17);
    contest.AddDay(std::move(day));
  }
  const struct {
    int number;
    const char* title;
    const char* status;
  } expected[] = {{-1, "Practice 1", "Practice day"},
                  {1, "Task 1", "Preliminary results"},
                  {-2, "Practice 2", "Practice day"},
                  {2, "Task 2 (canceled)", "Day canceled"},
                  {3, "Task 3", "Final results"}};
  for (int i = 0; i < contest.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(contest.GetDay(i)->GetDayNumber(), expected[i].number);
    EXPECT_EQ(contest.GetDay(i)->GetTitle(), QLatin1String(expected[i].title));
    EXPECT_EQ(contest.GetDay(i)->GetTitleText(), QLatin1String(expected[i].title));
    EXPECT_EQ(contest.GetDay(i)->GetStatusText(), QLatin1String(expected[i].status));
  }
  contest.GetDay(4)->StoredTask().Clear();
  EXPECT_EQ(contest.GetDay(4)->GetTitle(), QStringLiteral("No task"));
  TContestDay loose;
  EXPECT_EQ(loose.GetDayNumber(), 0);
  EXPECT_EQ(loose.GetTitle(), QString());
  EXPECT_EQ(loose.GetScriptName(), QStringLiteral("Unknown script"));
}

TEST(DayTitles, TaskPictureNameAndScriptName) {
  TModelScope scope;
  TRPDB db;
  db.FFileName = QStringLiteral("/data/comps/alps.v2.qzcx");
  auto* contest = new TContest(&db);
  auto script = std::make_unique<TScoringScript>();
  script->Lines << QStringLiteral("Program Club_2020;");
  contest->Scripts.Add(std::move(script));
  TContestDay* day = contest->NewDay();
  day->AssignStored(day->GetStatus(), July24, -16384, -16384, 0);
  EXPECT_EQ(day->GetTaskImageName(), QStringLiteral("17O_alps.v2_tsk.jpg"));
  EXPECT_EQ(day->GetScriptName(), QStringLiteral("Club 2020"));
}

TEST(DayInputs, ResetsLeaveManualAndFixedEntriesAlone) {
  TRankedDay d{{"Alder", 100, false}, {"Birch", 200, false}, {"Cedar", 300, false}};
  TcdEntry& alder = *d.day->GetEntry(0);
  TcdEntry& birch = *d.day->GetEntry(1);
  TcdEntry& cedar = *d.day->GetEntry(2);
  for (TcdEntry* e : {&alder, &birch, &cedar}) {
    e->penalty = 50;
    e->SetFlightFile(QStringLiteral("f.igc"));
    e->igc_public_show = false;
  }
  alder.status = TcdEntry::stEvaluated | TcdEntry::stAirspaceViolation;
  birch.status = TcdEntry::stEvaluated | TcdEntry::stManual;
  cedar.status = TcdEntry::stFixedPoints;
  d.day->ResetEntries(true, true, true);
  EXPECT_EQ(alder.status, TcdEntry::stAirspaceViolation);
  EXPECT_EQ(alder.points, 0);
  EXPECT_EQ(alder.penalty, 0);
  EXPECT_EQ(alder.GetFlightFile(), QString());
  EXPECT_TRUE(alder.igc_public_show);
  for (TcdEntry* kept : {&birch, &cedar}) {
    EXPECT_NE(kept->points, 0);
    EXPECT_EQ(kept->penalty, 50);
    EXPECT_EQ(kept->GetFlightFile(), QStringLiteral("f.igc"));
  }

  // Another threshold set resets; an equal one does not.
  alder.points = 7;
  TCnWarnings same;
  d.day->SetWarnings(same);
  EXPECT_EQ(alder.points, 7);
  same.ValFailed = false;
  d.day->SetWarnings(same);
  EXPECT_EQ(alder.points, 0);
  EXPECT_FALSE(d.day->GetWarnings().ValFailed);
}

TEST(DayInputs, ATaskKeepsTheDaysStartsOrBringsItsOwnOrTheClasss) {
  TModelScope scope;
  TContest contest;
  contest.StartPoints.Add(std::make_unique<TTaskPoint>());
  contest.StartPoints.GetStart(0)->Name = QStringLiteral("ClassStart");
  TContestDay* day = contest.NewDay();
  TTask task;
  task.AddNewPoint(QStringLiteral("A"), 0.87, 0.17);
  task.AddNewPoint(QStringLiteral("B"), 0.88, 0.18);
  day->SetTask(task, true);
  ASSERT_EQ(day->GetTask().Count(), 2);
  ASSERT_EQ(day->GetTask().Starts.Count(), 1);
  EXPECT_EQ(day->GetTask().Starts.GetStart(0)->Name, QStringLiteral("ClassStart"));

  TTask other;
  other.AddNewPoint(QStringLiteral("C"), 0.87, 0.17);
  other.Starts.Add(std::make_unique<TTaskPoint>());
  other.Starts.GetStart(0)->Name = QStringLiteral("OwnStart");
  day->SetTask(other, false);
  EXPECT_EQ(day->GetTask().GetTaskPoint(0)->Name, QStringLiteral("C"));
  EXPECT_EQ(day->GetTask().Starts.GetStart(0)->Name, QStringLiteral("ClassStart")) << "the day's starts stay";
  day->SetTask(other, true);
  EXPECT_EQ(day->GetTask().Starts.GetStart(0)->Name, QStringLiteral("OwnStart"));
}

TEST(DayInputs, TheScriptRunsOnlyOnDaysThatAreNotFinal) {
  TRankedDay d{{"Alder", 100, false}, {"Birch", 200, false}};
  d.scope.Scoring = {};
  d.day->SetScript(0);
  EXPECT_EQ(d.scope.Scoring.Scripts, 1);
  EXPECT_EQ(d.scope.Scoring.Totals, 1);
  EXPECT_EQ(d.RankOf("Birch"), 1);
  d.day->SetStatus(TContestDay::dsFinal);
  d.scope.Scoring = {};
  d.EntryOf("Alder")->points = 500;
  d.day->RunScript();
  EXPECT_EQ(d.scope.Scoring.Scripts, 0);
  EXPECT_EQ(d.scope.Scoring.Totals, 0);
  EXPECT_EQ(d.RankOf("Alder"), 1) << "a final day still ranks";
}

TEST(DayInputs, TaskPointsTakeTheElevationsOfTheActiveWaypoints) {
  TModelScope scope;
  TContest contest;
  TContestDay* day = contest.NewDay();
  TTask& task = day->StoredTask();
  task.AddNewPoint(QStringLiteral("Alpha"), 0.87, 0.17)->Elev = 1;
  task.AddNewPoint(QStringLiteral("Nowhere"), 0.88, 0.18)->Elev = 2;
  task.Starts.Add(std::make_unique<TTaskPoint>());
  task.Starts.GetStart(0)->Name = QStringLiteral("alpha");
  TWpContainer wps;
  auto alpha = std::make_unique<TWp>();
  alpha->Name = QStringLiteral("ALPHA");
  alpha->Elev = 812;
  TDuplicateMode mode = dmAddAll;
  ASSERT_NE(wps.AddWp(std::move(alpha), mode), nullptr);

  SetActiveWpContainerSource([] { return static_cast<TWpContainer*>(nullptr); });
  day->UpdateTaskPoints();
  EXPECT_EQ(task.GetTaskPoint(0)->Elev, 1) << "no waypoints, nothing changes";
  SetActiveWpContainerSource([&] { return &wps; });
  day->UpdateTaskPoints();
  SetActiveWpContainerSource(nullptr);
  EXPECT_EQ(task.GetTaskPoint(0)->Elev, 812);
  EXPECT_EQ(task.GetTaskPoint(1)->Elev, 2);
  EXPECT_EQ(task.Starts.GetStart(0)->Elev, 812);
}

}  // namespace
