// The planning interfaces over the library's planner: a server plan read
// through IWxTaskPlan, its copies, and a processor's plan refusal.
#include "planning/wx_plan_binding.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#include "binding/weather.h"
#include "binding/wx_tasks.h"
#include "core/owned_results.h"
#include "stream_from_start.h"

namespace {

constexpr char kPlans[] =
    R"({"forecast":{"providers":["SkySight"],"days":{"today":{"plans":{"SkySight":[)"
    R"({"provider":"skysight","is_possible":true,"done_distance":300000,"min_alt":12,"max_alt":21.5,)"
    R"("landing":7.5,"sunset":45413.8,"task_points":[{"name":"A","longitude":14.0,"latitude":46.0}],)"
    R"("plan_points":[{"time":45413.5,"description":"A @12:00","snap_longitude":14.0,"snap_latitude":46.0,)"
    R"("current_distance_from_start":1000,"current_speed":80,"wind_speed":20,"wind_dir":270,)"
    R"("time_util_sunset":0.2,"next_task_point":1,"is_at_task_point":true,"is_at_hour":false},)"
    R"({"time":45413.6,"description":"@14:24"}]}]}}}}})";

constexpr double kDeg = 3.14159265358979323846 / 180.0;

}  // namespace

TEST(WxPlanBinding, AServerPlanReadsThroughThePlanInterfaceAndCopiesApart) {
  TCWxContainer container;
  TCWxConfig config;
  auto document = StreamFromStart(kPlans);
  auto processor = ProcessServerPlansOwned(&container, document.get(), &config);
  ASSERT_NE(processor, nullptr);
  auto plan = WxTaskPlanOver(GetServerPlanOwned(processor.get(), 0, 0, 0));
  processor.reset();  // the copy is the caller's alone
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(plan->GetPossible());
  EXPECT_EQ(plan->GetProvider(), 1);
  EXPECT_EQ(plan->GetDistance(), 300000.0);
  EXPECT_EQ(plan->GetMinAlt(), 12.0);
  EXPECT_EQ(plan->GetMaxAlt(), 21.5);
  EXPECT_EQ(plan->GetFinish(), 7.5);
  EXPECT_EQ(plan->GetSunset(), 45413.8);
  ASSERT_EQ(plan->GetPlanPointCount(), 2);
  const TWxPlanPoint p = plan->GetPlanPoint(0);
  EXPECT_EQ(p.Desc, QStringLiteral("A @12:00"));
  EXPECT_NEAR(p.SnapLongitude, 14.0 * kDeg, 1e-12);
  EXPECT_NEAR(p.SnapLatitude, 46.0 * kDeg, 1e-12);
  EXPECT_EQ(p.DistanceMade, 1000.0);
  EXPECT_EQ(p.SpeedLastHour, 80.0);
  EXPECT_EQ(p.ConvWindSpeed, 20.0);
  EXPECT_EQ(p.ConvWindDir, 270.0) << "degrees, as the views expect";
  EXPECT_EQ(p.Sunset, 0.2);
  EXPECT_EQ(p.NextTaskPointIndex, 1);
  EXPECT_TRUE(p.IsAtTaskPoint);
  EXPECT_FALSE(p.IsAtHour);
  EXPECT_EQ(plan->GetPlanPoint(2).Desc, QString()) << "outside the plan: an empty point";

  auto copy = CopyWxPlanOwned(plan.get());
  ASSERT_NE(copy, nullptr);
  copy->SetSelStart(0);
  copy->SetSelEnd(1);
  EXPECT_EQ(copy->GetSelEnd(), 1);
  EXPECT_NE(plan->GetSelEnd(), 1) << "the copy has a library object of its own";
  plan.reset();
  EXPECT_EQ(copy->GetPlanPoint(1).Desc, QStringLiteral("@14:24"));
  EXPECT_EQ(CopyWxPlanOwned(nullptr), nullptr);
}

TEST(WxPlanBinding, NilStaysNilAndARefusedPlanKeepsItsReason) {
  EXPECT_EQ(WxTaskPlanOver(nullptr), nullptr);
  EXPECT_EQ(WxTaskProcessorOver(nullptr), nullptr);

  TCWxContainer container;
  TCWxConfig config;
  auto text = StreamFromStart("name,lat,lon\nHome,4600.000N,01400.000E\n-----Related Tasks-----\n");
  auto processor = WxTaskProcessorOver(ProcessWxTasksOwned(&container, text.get(), &config));
  ASSERT_NE(processor, nullptr);
  processor->AddPointByLocation(QByteArrayLiteral("Home"), 0.8, 0.25);
  processor->AddPointByLocation(QByteArrayLiteral("A"), 0.81, 0.26);
  QString error;
  EXPECT_EQ(processor->GetPlan(0, true, error, 0.0), nullptr);
  EXPECT_EQ(error, QStringLiteral("No zero hour")) << "no forecast area under the task";
  processor->Clear();
}
