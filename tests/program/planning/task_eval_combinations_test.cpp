// Combinations of zone visits: the row table, the ordered and the
// pilot-selected enumeration, the limit of combinations with its message,
// cancelling, and the scoring of pilot-selected sequences.
#include <gtest/gtest.h>

#include "core/app_error.h"
#include "core/prompt.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

const QString LimitText = QStringLiteral("Too many posibilites. Calculation will take too long.");

// A task of n points spread out, so that every two points differ.
std::unique_ptr<TTask> SpreadTask(int n) {
  auto t = std::make_unique<TTask>();
  for (int i = 0; i < n; ++i) {
    const TPos p = Offset(Base, 10000.0 * i, 90);
    t->AddNewPoint(QStringLiteral("P%1").arg(i), p.lat, p.lon);
  }
  t->Recalc(planning_test::Ctx());
  return t;
}

// Visits (point, first fix, last fix) added to a table in this order.
void AddVisits(TZoneTable& table, std::initializer_list<std::tuple<int, int, int>> visits, int lastPoint) {
  for (const auto& [p, first, last] : visits) {
    auto v = std::make_unique<TZoneListItem>();
    v->PointIndex = p;
    v->FirstFix = first;
    v->LastFix = last;
    v->Role = p == 0 ? 0 : p == lastPoint ? 2 : 1;
    table.Visits.push_back(std::move(v));
  }
}

std::vector<std::vector<int>> RowsAsFirstFixes(const TZoneTable& table, int count) {
  std::vector<std::vector<int>> out;
  for (int r = 0; r < count; ++r) {
    std::vector<int> row;
    for (const TZoneListItem* v : table.Rows[static_cast<size_t>(r)]) row.push_back(v ? v->FirstFix : -1);
    out.push_back(row);
  }
  return out;
}

// --- The table ------------------------------------------------------------------------------

TEST(ZoneTable, CommitGrowsByDoublingAndStopsAtTheLimit) {
  auto task = SpreadTask(3);
  TZoneTable t(task.get(), 3, 4);
  EXPECT_EQ(t.Count, 1);
  ASSERT_EQ(t.Rows.size(), 1u);
  TZoneListItem a;
  a.FirstFix = 7;
  t.CommitRow(1);  // nothing new
  EXPECT_EQ(t.Count, 1);
  for (int i = 0; i < 3; ++i) {
    t.WorkRow()[0] = &a;
    t.Dirty = true;
    t.CommitRow(1);
  }
  EXPECT_EQ(t.Count, 4);
  EXPECT_EQ(t.Rows.size(), 4u);  // 1, 2, 4
  EXPECT_EQ(t.Rows[0].size(), 1u);
  EXPECT_EQ(t.WorkRow().size(), 3u);  // the work row keeps the committed elements
  EXPECT_EQ(t.WorkRow()[0], &a);
  t.Dirty = true;
  try {
    t.CommitRow(1);
    FAIL() << "no limit";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), LimitText);
  }
  EXPECT_EQ(t.Count, 5);
  EXPECT_EQ(t.Rows.size(), 8u);
  t.DeleteRow(t.Count - 1);
  t.DeleteOpenRows();
  EXPECT_EQ(t.Count, 4);
  EXPECT_EQ(t.Rows.size(), 4u);
}

TEST(ZoneTable, KeepLongestRowsLatestStartFirst) {
  auto task = SpreadTask(3);
  TZoneTable t(task.get(), 3, 100);
  AddVisits(t, {{0, 10, 10}, {0, 30, 30}, {0, 20, 20}, {1, 40, 50}, {2, 60, 60}}, 2);
  const auto v = [&](int i) { return t.Visits[static_cast<size_t>(i)].get(); };
  t.Rows = {{v(0), v(3)}, {v(1), v(3), v(4)}, {v(0), v(3), v(4)}, {v(2), v(3), v(4)}, {v(1)}};
  t.Count = 5;
  t.KeepLongestRows();
  EXPECT_EQ(RowsAsFirstFixes(t, t.Count), (std::vector<std::vector<int>>{{30, 40, 60}, {20, 40, 60}, {10, 40, 60}}));
}

TEST(ZoneTable, OrderedPathsEachOnce) {
  auto task = SpreadTask(3);
  TZoneTable t(task.get(), 3, 100);
  // Two starts, two visits of the turnpoint, one finish; the turnpoint visit
  // at 5..8 ends before the second start's first fix.
  AddVisits(t, {{0, 4, 4}, {0, 12, 12}, {1, 5, 8}, {1, 20, 25}, {2, 30, 30}}, 2);
  t.BuildOrdered(0, 0, 0);
  t.DeleteRow(t.Count - 1);
  t.DeleteOpenRows();
  EXPECT_EQ(RowsAsFirstFixes(t, t.Count),
            (std::vector<std::vector<int>>{{4, 5, 30}, {4, 20, 30}, {12, 20, 30}}));
}

TEST(ZoneTable, SelectedSequencesKeepTheFixedPointsAndSkipRepeats) {
  auto task = SpreadTask(4);
  TZoneTable t(task.get(), 10, 100);
  t.MaxPoints = 4;
  t.FixedPoints = 1;
  // Time order: start, A, B, A, finish.
  AddVisits(t, {{0, 1, 1}, {1, 5, 6}, {2, 10, 11}, {1, 15, 16}, {3, 20, 20}}, 3);
  t.BuildSelected(0, 0);
  t.DeleteRow(t.Count - 1);
  t.DeleteOpenRows();
  // A after A is refused; A B A is refused (the point two back), except for
  // the finish; at most four points.
  EXPECT_EQ(RowsAsFirstFixes(t, t.Count), (std::vector<std::vector<int>>{
                                              {1, 5, 10, 20},
                                              {1, 5, 20},
                                              {1, 10, 15, 20},
                                              {1, 10, 20},
                                              {1, 15, 20},
                                              {1, 20},
                                          }));
}

// Cancels at the n-th question.
class TCountdown final : public TCancelToken {
 public:
  explicit TCountdown(int n) : FLeft(n) {}
  bool IsCancelled() const noexcept override { return --FLeft < 0; }

 private:
  mutable int FLeft;
};

TEST(ZoneTable, CancellingKeepsTheRowsBuilt) {
  auto task = SpreadTask(4);
  TZoneTable full(task.get(), 10, 100);
  full.MaxPoints = 4;
  full.FixedPoints = 1;
  AddVisits(full, {{0, 1, 1}, {1, 5, 6}, {2, 10, 11}, {1, 15, 16}, {3, 20, 20}}, 3);
  full.BuildSelected(0, 0);
  TZoneTable part(task.get(), 10, 100);
  part.MaxPoints = 4;
  part.FixedPoints = 1;
  AddVisits(part, {{0, 1, 1}, {1, 5, 6}, {2, 10, 11}, {1, 15, 16}, {3, 20, 20}}, 3);
  TCountdown cancel(6);
  part.Cancel = &cancel;
  part.BuildSelected(0, 0);
  EXPECT_TRUE(part.Cancelled);
  EXPECT_GT(part.Count - 1, 0);
  EXPECT_LT(part.Count, full.Count);
  // The rows built are the first rows of the whole enumeration.
  EXPECT_EQ(RowsAsFirstFixes(part, part.Count - 1), RowsAsFirstFixes(full, part.Count - 1));
}

// --- The limit through the route search ----------------------------------------------------

TEST(CombinationLimit, MessageOnceAndTheFirstRowsScored) {
  const TPos tp = Offset(Base, 30000, 90);
  const TPos fin = Offset(tp, 30000, 0);
  auto task = CylinderTask({{Base, 2985}, {tp, 985}, {fin, 985}});
  // Five exits of the start.
  TSynth s(Offset(Base, 8000, 270), 36000, 300);
  s.Ground(60).To(Offset(Base, 6000, 270), 30, 1000);
  for (int i = 0; i < 4; ++i) s.To(Offset(Base, 4000, 90), 30).To(Base, 30);
  s.To(tp, 30).To(fin, 30).Leg(3000, 0, 30, 300).Ground(120);
  auto flight = s.Build();

  TTaskEvalContext ctx = EvalCtx();
  task->EvaluateFlight(flight.get(), false, ctx);
  ASSERT_EQ(flight->StartTimes().size(), 5u);
  const int fifthExit = task->Result->Row(0)->FixIndex;

  TScriptedPrompt prompt;
  ctx.Prompt = &prompt;
  ctx.Eval.MaxCombTask = 3;
  task->EvaluateFlight(flight.get(), false, ctx);
  EXPECT_EQ(prompt.Messages, std::vector<QString>{LimitText});
  ASSERT_EQ(task->Result->Count(), 3);
  EXPECT_EQ(flight->StartTimes().size(), 3u);
  // The third exit is the latest start of the rows kept.
  EXPECT_LT(task->Result->Row(0)->FixIndex, fifthExit);
  EXPECT_EQ(task->Result->Row(0)->Time, flight->StartTimes()[2]);
}

// --- Pilot-selected tasks ---------------------------------------------------------------------

// Start at Base, turnpoints A (20 km east), B (20 km north of A), C (20 km
// north of Base, never flown), finish 5 km south of Base.
struct TPilotDay {
  TPos a = Offset(Base, 20000, 90);
  TPos b = Offset(a, 20000, 0);
  TPos c = Offset(Base, 20000, 0);
  TPos fin = Offset(Base, 5000, 180);
  std::unique_ptr<TTask> task;
  std::unique_ptr<TFlight> flight;

  explicit TPilotDay(double beyondFinishM = 3000) {
    task = CylinderTask({{Base, 2985}, {a, 985}, {b, 985}, {c, 985}, {fin, 985}});
    task->Setting.RandomOrder = true;
    task->Recalc(planning_test::Ctx());
    TSynth s(Offset(Base, 8000, 270), 36000, 300);
    s.Ground(60).To(Offset(Base, 6000, 270), 30, 1000).To(a, 30).To(b, 30).To(fin, 30);
    s.Leg(beyondFinishM, 180, 30, 300).Ground(120);
    flight = s.Build();
  }
  double Leg(const TPos& p, const TPos& q) const { return Dist(p, q); }
};

TEST(PilotSelected, FinishedSequenceWithinTheBonus) {
  TPilotDay d;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), true, ctx);
  ASSERT_EQ(d.task->Result->Count(), 4);
  EXPECT_EQ(d.task->Result->Row(1)->TaskPoint, d.task->Point(1));
  EXPECT_EQ(d.task->Result->Row(2)->TaskPoint, d.task->Point(2));
  EXPECT_EQ(d.task->Result->Row(3)->TaskPoint, d.task->Point(4));
  EXPECT_NEAR(d.task->Result->Score, d.Leg(Base, d.a) + d.Leg(d.a, d.b) + d.Leg(d.b, d.fin), 1);
  EXPECT_EQ(d.task->EndPoint.Lat, -100);  // no end row
  EXPECT_FALSE(ctx.Task.IgnoreFixedPositions);
}

TEST(PilotSelected, ExtensionBeyondTheBonusIsScored) {
  TPilotDay d(30000);  // 30 km on after the finish: more than 10 % of 72 km
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  ASSERT_EQ(d.task->Result->Count(), 5);
  EXPECT_EQ(d.task->Result->Row(4)->TaskPoint, &d.task->EndPoint);
  EXPECT_EQ(d.task->EndPoint.Name, QStringLiteral("Outlanding"));
  const double legs = d.Leg(Base, d.a) + d.Leg(d.a, d.b) + d.Leg(d.b, d.fin);
  EXPECT_NEAR(d.task->Result->Score, legs + 30000, 40);
}

TEST(PilotSelected, WithoutClosingPointsNeverCutAtTheFinish) {
  TPilotDay d;
  d.task->Setting.AfterPts = 0;
  TTaskEvalContext ctx = EvalCtx();
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  ASSERT_GE(d.task->Result->Count(), 2);
  EXPECT_EQ(d.task->Result->Rows.back()->TaskPoint, &d.task->EndPoint);
}

TEST(PilotSelected, CancellingScoresTheRowsBuilt) {
  TPilotDay d;
  TTaskEvalContext ctx = EvalCtx();
  TCountdown cancel(5);  // one question per depth: cancelled after the first full sequence
  ctx.Cancel = &cancel;
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  // The first sequence built is start, A, B, finish.
  ASSERT_EQ(d.task->Result->Count(), 4);
  TCancelToken cancelled;
  cancelled.Cancel();
  ctx.Cancel = &cancelled;
  d.task->EvaluateFlight(d.flight.get(), false, ctx);
  EXPECT_EQ(d.task->Result->Count(), 0);
}

TEST(PilotSelected, LandingTexts) {
  EXPECT_EQ(TTask::LandingText(1000, 1059), QStringLiteral("Outlanding"));
  EXPECT_EQ(TTask::LandingText(1000, 1060), QStringLiteral("Photo Landing"));
  EXPECT_EQ(TTask::LandingText(1060, 1000), QStringLiteral("Photo Landing"));
  EXPECT_EQ(TTask().LandingFixIndex(nullptr), -1);
}

}  // namespace
