// The statistics page as text: the declaration verdict, the task section in
// each state, the result table's labels and the gain line.
#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "../../support/scoped_locale.h"
#include "../flights/paint_recorder.h"
#include "../planning/task_eval_fixtures.h"
#include "contests/contest_flight_results.h"
#include "contests/flight_stat_page.h"
#include "flights/flight_stats.h"
#include "planning/declared_task.h"

using namespace eval_test;

namespace {

const TPos S = Base;
const TPos TP1 = Offset(Base, 30000, 90);
const TPos TP2 = Offset(TP1, 30000, 0);
const TPos F = Offset(TP2, 20000, 270);

struct TPage {
  std::unique_ptr<TFlight> flight;
  TDeclaredTask* declared = nullptr;

  // A flight over the four points, its declared task set (and scored when asked).
  explicit TPage(bool withTask = true, bool evaluate = true, bool climbs = true) {
    TSynth s(Offset(Base, 8000, 270), 36000, climbs ? 300 : 3000, 4);
    s.Ground(60).To(Offset(Base, 6000, 270), 30, climbs ? 1200 : 2900).To(TP1, 30, climbs ? 1000 : 2500);
    s.To(TP2, 30, climbs ? 1100 : 2000).To(F, 30, 1500).Leg(3000, 0, 30, 1000).Ground(120);
    flight = s.Build();
    auto d = std::make_unique<TDeclaredTask>(EvalCtx());
    declared = d.get();
    flight->SetDeclaredTask(std::move(d));
    if (!withTask) return;
    auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
    declared->Task().Assign(task.get(), declared->Context().Task);
    if (evaluate) declared->Task().EvaluateFlight(flight.get(), false, declared->Context());
  }

  QStringList Lines() {
    paint_test::TRecordingDevice device;
    TStatistics stats;
    {
      QPainter p(&device);
      int width = 1200, y = 0;
      DrawStatistics(*flight, stats, p, 0, width, y, TStatPageOptions{});
      EXPECT_EQ(width, -1200);
    }
    QStringList out;
    for (const auto& t : device.Engine.Texts) out << t.text;
    return out;
  }
};

bool Has(const QStringList& lines, const QString& part) {
  for (const QString& l : lines)
    if (l.contains(part)) return true;
  return false;
}

TEST(StatPage, DeclarationVerdict) {
  TPage page;
  TTask& task = page.declared->Task();
  const double takeoff = std::floor(page.flight->Header().FlightDate) + page.flight->TakeOff().tsec / 86400.0;
  task.DeclDate = takeoff + 1 / 86400.0;
  EXPECT_TRUE(Has(page.Lines(), QStringLiteral("Declaration is NOT VALID!")));
  task.DeclDate = takeoff - 60 / 86400.0;
  EXPECT_TRUE(Has(page.Lines(), QStringLiteral("Declaration is valid.")));
  task.DeclDate = 0;
  const QStringList lines = page.Lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("Date/Time: Unknown")));
  EXPECT_TRUE(Has(lines, QStringLiteral("Declaration is NOT VALID!")));
}

TEST(StatPage, TaskSectionStates) {
  EXPECT_TRUE(Has(TPage(false).Lines(), QStringLiteral("No task specified")));
  EXPECT_TRUE(Has(TPage(true, false).Lines(), QStringLiteral("No valid start found")));

  TPage page;
  ASSERT_EQ(page.declared->Task().Result->Count(), 4);
  QStringList lines = page.Lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("1) P0")));
  EXPECT_TRUE(lines.contains(QStringLiteral("4) P3")));
  EXPECT_TRUE(lines.contains(QStringLiteral("All reached turn points rounded ok. Task completed.")));
  EXPECT_FALSE(Has(lines, QStringLiteral("Speed section distance: ")));
  EXPECT_TRUE(Has(lines, QStringLiteral("Maximum altitude gained: ")));

  // A speed section inside the task labels its ends and adds its line.
  page.declared->Task().SSIndex = 1;
  page.declared->Task().ESIndex = 2;
  lines = page.Lines();
  for (const char* label : {"P) P0", "SS) P1", "ES) P2", "P) P3"})
    EXPECT_TRUE(lines.contains(QLatin1String(label))) << label;
  EXPECT_TRUE(Has(lines, QStringLiteral("Speed section distance: ")));
  EXPECT_TRUE(Has(lines, QStringLiteral(", Leading coefficient: ")));
}

// A pilot-selected task shows its task sheet: the mandatory points and the
// points to choose from, then its result below.
TEST(StatPage, PilotSelectedTaskShowsItsTaskSheet) {
  TPage page;
  TTask& task = page.declared->Task();
  task.Setting.RandomOrder = true;
  task.Setting.BeforePts = 1;
  task.Setting.AfterPts = 1;
  task.Setting.MaxPts = 4;
  const QStringList lines = page.Lines();
  const qsizetype random = lines.indexOf(QStringLiteral("Random points (Maximum: 2): P1, P2"));
  ASSERT_GE(random, 0) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines.value(random - 1), QStringLiteral("Mandatory points at the beginning: P0"));
  EXPECT_EQ(lines.value(random + 1), QStringLiteral("Mandatory points at the end: P3"));
  EXPECT_FALSE(Has(lines, QStringLiteral("Task distance")));
  // The result table follows the sheet.
  EXPECT_GT(lines.indexOf(QStringLiteral("1) P0")), random);
}

TEST(StatPage, NoGainLineForAFlightThatNeverClimbs) {
  TPage page(false, false, false);
  // The tow is outside the window: it starts at the highest fix.
  int top = 0;
  for (int i = 1; i < page.flight->Count(); ++i)
    if (page.flight->Fix(i).aa > page.flight->Fix(top).aa) top = i;
  page.flight->SetSoaringWindow(top, page.flight->Count() - 1);
  const QStringList lines = page.Lines();
  EXPECT_FALSE(Has(lines, QStringLiteral("Maximum altitude gained")));
  EXPECT_TRUE(Has(lines, QStringLiteral("Flight statistics")));
}

TEST(StatPage, TaskPointStepping) {
  TPage page;
  const TStatList& res = *page.declared->Task().Result;
  const int at1 = page.flight->FindFixByTime(res.Row(1)->Time);
  EXPECT_EQ(FindNextTaskPoint(*page.flight, at1), page.flight->FindFixByTime(res.Row(2)->Time));
  EXPECT_EQ(FindPreviousTaskPoint(*page.flight, at1), page.flight->FindFixByTime(res.Row(0)->Time));
  EXPECT_EQ(FindPreviousTaskPoint(*page.flight, 0), 0);
  const int last = page.flight->Count() - 1;
  EXPECT_EQ(FindNextTaskPoint(*page.flight, last), last);
}

TEST(StatPage, SelectionStatisticsBetweenTheMarkers) {
  TPage page;
  const TStatList& res = *page.declared->Task().Result;
  TFlight& f = *page.flight;
  const auto draw = [&] {
    paint_test::TRecordingDevice device;
    QStringList out;
    {
      QPainter p(&device);
      int width = 1200, top = 0;
      DrawSelectionStatistics(f, p, 0, width, top);
    }
    for (const auto& t : device.Engine.Texts) out << t.text;
    return out;
  };
  // Both markers on one fix: nothing.
  f.SetMarker1(100);
  f.SetMarker2(100);
  EXPECT_TRUE(draw().isEmpty());

  // From before the first turnpoint to after the second: the markers and
  // the two points between them, with the flown distances.
  const int before = f.FindFixByTime(res.Row(1)->Time) - 30;
  const int after = f.FindFixByTime(res.Row(2)->Time) + 30;
  f.SetMarker1(after);  // in either order
  f.SetMarker2(before);
  f.SelectionStatsStale = true;
  const QStringList lines = draw();
  EXPECT_TRUE(lines.contains(QStringLiteral("Marker1 - P1 - P2 - Marker2"))) << lines.join(u'|').toStdString();
  TTask& sel = page.declared->SelectionTask();
  ASSERT_EQ(sel.Result->Count(), 4);
  EXPECT_EQ(sel.Result->Row(0)->Time, f.Fix(before).tsec);
  EXPECT_EQ(sel.Result->Row(3)->Time, f.Fix(after).tsec);
  EXPECT_NEAR(sel.Result->Row(2)->Dis, res.Row(2)->Dis, 1);
  EXPECT_NEAR(sel.Result->Row(0)->Dis,
              sel.Result->Row(1)->Dis + sel.Result->Row(2)->Dis + sel.Result->Row(3)->Dis, 1);
  EXPECT_GT(sel.Result->Row(1)->Dis, 0);
  EXPECT_FALSE(f.SelectionStatsStale);
}

TEST(StatPage, BadgeLinesFollowTheGainOfHeight) {
  TSynth s(Offset(Base, 8000, 270), 36000, 300, 4);
  s.Ground(60).To(Offset(Base, 7000, 270), 30, 1600).To(Offset(Base, 1000, 270), 30, 400).Ground(120);
  auto flight = s.Build();
  const auto draw = [&] {
    paint_test::TRecordingDevice device;
    QStringList out;
    {
      QPainter p(&device);
      int y = 0;
      DrawBadgeLines(*flight, p, 0, 800, y);
    }
    for (const auto& t : device.Engine.Texts) out << t.text;
    return out;
  };
  EXPECT_TRUE(draw().isEmpty()) << "no contest results attached";
  flight->SetResults(std::make_unique<TContestResults>());
  flight->Results().FindMaxGain(*flight);
  flight->Results().EvaluateBadges(*flight);
  const QStringList lines = draw();
  EXPECT_TRUE(Has(lines, QStringLiteral("Gain of height"))) << lines.join(u'|').toStdString();
}

// Under a German locale the page shows decimal commas (the task's distances,
// speeds and coordinates and the statistics tables), while the task's text as
// task files hold it keeps ".".
TEST(StatPage, NumbersInTheUsersLocaleFilesWithTheDot) {
  TPage page;
  const TScopedLocale german(TScopedLocale::German());
  const QStringList lines = page.Lines();
  const QRegularExpression dotNumber(QStringLiteral("\\d\\.\\d"));
  const QRegularExpression commaNumber(QStringLiteral("\\d,\\d"));
  int withComma = 0;
  for (const QString& l : lines) {
    if (l.startsWith(QStringLiteral("Date of flight"))) continue;  // the date's own dots
    EXPECT_FALSE(l.contains(dotNumber)) << l.toStdString();
    withComma += l.contains(commaNumber) ? 1 : 0;
  }
  EXPECT_GT(withComma, 10) << lines.join(u'|').toStdString();
  TTask& task = page.declared->Task();
  task.Setting.NearDis = 1300;
  const QString fileText = task.Setting.GetFullText();
  EXPECT_TRUE(fileText.contains(QStringLiteral("NearDis=1.3km"))) << fileText.toStdString();
}

}  // namespace
