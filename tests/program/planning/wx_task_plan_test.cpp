// Which weather-plan points the plan views list.
#include "planning/wx_task_plan.h"
#include "planning/wx_plan_details.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class PointsPlan final : public IWxTaskPlan {
 public:
  explicit PointsPlan(std::vector<TWxPlanPoint> points, int selStart = -1)
      : FPoints(std::move(points)), FSelStart(selStart) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override {
    return std::make_unique<PointsPlan>(FPoints, FSelStart);
  }
  int GetPlanPointCount() const override { return static_cast<int>(FPoints.size()); }
  TWxPlanPoint GetPlanPoint(int i) const override { return FPoints[i]; }
  int GetSelStart() const override { return FSelStart; }

 private:
  std::vector<TWxPlanPoint> FPoints;
  int FSelStart;
};

TWxPlanPoint Point(bool atTaskPoint, bool atHour, int next = 0) {
  TWxPlanPoint p;
  p.IsAtTaskPoint = atTaskPoint;
  p.IsAtHour = atHour;
  p.NextTaskPointIndex = next;
  return p;
}

TEST(WxPlanRows, PlainPointsListOnlyTheLast) {
  const PointsPlan plan(std::vector<TWxPlanPoint>(10, Point(false, false)));
  EXPECT_EQ(PlanRowCount(&plan, false, false, false), 1);
  EXPECT_EQ(PlanRowIndex(&plan, 0, false, false, false), 9);
  EXPECT_EQ(PlanRowIndex(&plan, 1, false, false, false), -1);
  EXPECT_EQ(PlanRowCount(&plan, false, false, true), 10);
}

TEST(WxPlanRows, ChoicesSelectTaskPointsAndHours) {
  // 0 task point, 1 hour, 2 both, 3 neither, 4 last
  const PointsPlan plan({Point(true, false), Point(false, true), Point(true, true),
                         Point(false, false), Point(false, false)});
  struct Case {
    bool atHours, atTaskPoints;
    std::vector<int> rows;
  };
  for (const Case& c : {Case{false, true, {0, 2, 4}}, Case{true, false, {1, 2, 4}},
                        Case{true, true, {0, 1, 2, 4}}}) {
    ASSERT_EQ(PlanRowCount(&plan, c.atHours, c.atTaskPoints, false), static_cast<int>(c.rows.size()));
    for (size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(PlanRowIndex(&plan, static_cast<int>(r), c.atHours, false, c.atTaskPoints), c.rows[r]);
  }
}

TEST(WxPlanRows, NoPlanOrNoPoints) {
  const PointsPlan empty({});
  EXPECT_EQ(PlanRowCount(nullptr, true, true, true), 0);
  EXPECT_EQ(PlanRowCount(&empty, true, true, true), 0);
  EXPECT_EQ(PlanRowIndex(&empty, 0, true, true, true), -1);
  EXPECT_EQ(PlanNextTaskPointIndex(nullptr), 0);
}

TEST(WxPlanRows, NextTaskPointFollowsTheSelectedStart) {
  const std::vector<TWxPlanPoint> pts{Point(true, false, 1), Point(false, false, 2),
                                      Point(true, false, 3)};
  for (auto [sel, next] : {std::pair{-1, 0}, std::pair{1, 2}, std::pair{3, 0}}) {
    const PointsPlan plan(pts, sel);
    EXPECT_EQ(PlanNextTaskPointIndex(&plan), next) << sel;
  }
}

}  // namespace

// Durations: only the time of day counts; minutes alone under an hour.
TEST(WxPlanDurations, HoursAndMinutesAndClock) {
  struct Case {
    int minutes;
    const char* hm;
    const char* clock;
  };
  for (const Case& c : {Case{30, "30min", "30"}, Case{125, "2h 5min", " 2:05"}, Case{24 * 60 + 10, "10min", "10"},
                        Case{0, "0min", "0"}, Case{23 * 60 + 59, "23h 59min", "23:59"}}) {
    const double days = c.minutes / 1440.0;
    EXPECT_EQ(FormatDurationHM(days), QLatin1String(c.hm)) << c.minutes;
    EXPECT_EQ(FormatDurationClock(days), QLatin1String(c.clock)) << c.minutes;
  }
}
