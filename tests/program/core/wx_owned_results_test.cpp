// The task-planning wrappers and their ownership helpers against the real
// library: a planner over a task text and over the weather service's plans,
// owned copies of server plans, counted plan points, and nil results that
// stay nil.
#include "core/owned_results.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#include "binding/weather.h"
#include "binding/wx_tasks.h"
#include "stream_from_start.h"

namespace {

constexpr char kQzp[] =
    "name,lat,lon\nHome,4600.000N,01400.000E\nA,4630.000N,01430.000E\n-----Related Tasks-----\nT,Home,A,Home\n";

constexpr char kPlans[] =
    R"({"forecast":{"providers":["SkySight"],"days":{"today":{"plans":{"SkySight":)"
    R"([{"provider":"skysight","done_distance":250000,"task_points":[{"name":"A","longitude":14.5,)"
    R"("latitude":46.5}],"plan_points":[{"time":45413.5,"description":"A @12:00","pfd":140}]}]}}}}})";

struct WxTaskWrappers : ::testing::Test {
  TCWxContainer container;
  TCWxConfig config;
  WxTaskWrappers() { config.SetPfdType(18); }
};

}  // namespace

TEST_F(WxTaskWrappers, NilResultsStayNilThroughTheOwnershipHelpers) {
  auto text = StreamFromStart(kQzp);
  QString errors = QStringLiteral("before");
  EXPECT_EQ(ProcessWxTasksOwned(nullptr, text.get(), &config), nullptr);
  EXPECT_EQ(ProcessServerPlansOwned(nullptr, text.get(), &config), nullptr);
  EXPECT_EQ(GetWxPlanOwned(nullptr, 0, true, errors, 0.0), nullptr);
  EXPECT_EQ(errors, QStringLiteral("before")) << "no processor, no call";
  EXPECT_EQ(GetServerPlanOwned(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(ProcessWxTasksOwned(&container, text.get(), nullptr), nullptr) << "no settings";
  EXPECT_EQ(ProcessServerPlansOwned(&container, nullptr, &config), nullptr) << "no plans document";

  auto processor = ProcessWxTasksOwned(&container, text.get(), &config);
  ASSERT_NE(processor, nullptr);
  EXPECT_TRUE(processor->OwnCObjPtr());
  EXPECT_TRUE(processor->AddPointByLocation(0.25, 0.8, QStringLiteral("Home")));
  EXPECT_TRUE(processor->AddPointByLocation(0.26, 0.81, QStringLiteral("A")));
  EXPECT_EQ(GetWxPlanOwned(processor.get(), 0, true, errors, 0.0), nullptr);
  EXPECT_EQ(errors, QStringLiteral("No zero hour")) << "no forecast area under the task";
  EXPECT_EQ(GetServerPlanOwned(processor.get(), 0, 0, -1), nullptr);
  processor->Clear();

  const TCWxTaskPlan orphan(nullptr, false);
  EXPECT_EQ(orphan.Copy(), nullptr);
  EXPECT_EQ(orphan.GetPlanPoints(), nullptr);
}

TEST_F(WxTaskWrappers, ServerPlansComeOutAsOwnedCopiesWithCountedPoints) {
  auto document = StreamFromStart(kPlans);
  auto processor = ProcessServerPlansOwned(&container, document.get(), &config);
  ASSERT_NE(processor, nullptr);
  EXPECT_TRUE(processor->OwnCObjPtr());
  EXPECT_EQ(processor->GetServerProviderCount(), 1);
  EXPECT_EQ(processor->GetServerPlanCount(), 1);
  auto tasks = StreamFromStart(kQzp);
  EXPECT_TRUE(processor->MatchServerPlans(tasks.get(), 0.001 * 3.14159265358979 / 180.0));

  // Each fetch is a copy of its own; both are freed by their wrappers, and
  // the processor frees its own plans (ASan reports a double free or leak).
  auto plan = GetServerPlanOwned(processor.get(), 0, 0, 0);
  auto again = GetServerPlanOwned(processor.get(), 0, 0, 0);
  ASSERT_NE(plan, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(plan->GetCObjPtr(), again->GetCObjPtr());
  EXPECT_TRUE(plan->OwnCObjPtr());
  EXPECT_EQ(plan->GetProvider(), 1);
  EXPECT_EQ(plan->GetDistance(), 250000.0);
  EXPECT_EQ(plan->GetContainerIndex(), 0);

  auto points = plan->GetPlanPoints();
  ASSERT_NE(points, nullptr);
  EXPECT_FALSE(points->OwnCObjPtr()) << "the plan's own array";
  ASSERT_EQ(points->GetSize(), 1);
  EXPECT_EQ(points->GetPlanPoint(1), nullptr);
  auto point = points->GetPlanPoint(0);
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(point->OwnCObjPtr()) << "one reference of the caller's";
  EXPECT_EQ(point->GetDesc(), QStringLiteral("A @12:00"));
  EXPECT_EQ(point->GetPfd(), 140.0);

  std::unique_ptr<TCWxTaskPlan> copy(plan->Copy());
  ASSERT_NE(copy, nullptr);
  copy->SetOwnCObjPtr(true);
  copy->SetDesc(QStringLiteral("copied"));
  EXPECT_EQ(copy->GetDesc(), QStringLiteral("copied"));
  EXPECT_NE(plan->GetDesc(), QStringLiteral("copied")) << "the copy is apart";

  // The point outlives its plan on its own reference.
  points.reset();
  plan.reset();
  point->SetIsAtTaskPoint(true);
  EXPECT_TRUE(point->GetIsAtTaskPoint());
  processor.reset();
  EXPECT_EQ(again->GetPlanPoints()->GetSize(), 1) << "a copy outlives its processor";
}
