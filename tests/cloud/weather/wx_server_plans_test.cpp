// Server plans: the weather service's plans document, its labels, matching
// plans to the tasks of a .qzp text, and handing plans out.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>

#include "core/conversions.h"
#include "core/streams.h"
#include "weather/wx_task_processor.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The stream is rewound after writing so that readers start at its first byte; callers keep the
// returned pointer in a CHeldRef.
CStreamMemory* StreamOf(const std::string& text) {
  auto* s = new CStreamMemory();
  if (!text.empty()) s->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
  s->Seek(0, 0, nullptr);
  return s;
}

// A processor whose clock reads utc, with local time offsetH hours ahead.
std::unique_ptr<CWxTaskProcessor> Processor(double utc, int32_t offsetH = 2) {
  // The clock callback fills both UTC and local time in days, so offsetH hours become offsetH /
  // 24.
  auto p = std::make_unique<CWxTaskProcessor>();
  p->SetClock([utc, offsetH](double& u, double& l) {
    u = utc;
    l = utc + offsetH / 24.0;
  });
  return p;
}

bool Load(CWxTaskProcessor& p, const std::string& json) {
  CHeldRef<CStreamMemory> s(StreamOf(json));
  return p.LoadServerPlans(s.Get());
}

std::string Document(const std::string& providers, const std::string& todayPlans, const std::string& more = "") {
  // Builds {"forecast":{"providers":P,"days":{"today":{"plans":T}M}}}, where M is spliced in after
  // today's object. This lets a test add "tomorrow" or other days next to it.
  return R"({"forecast":{"providers":)" + providers + R"(,"days":{"today":{"plans":)" + todayPlans + "}" + more +
         "}}}";
}

const double kNow = At(2024, 5, 1, 10, 20);  // 10:20 UTC

// A plan of three task points B, C, D (degrees) with points at 23:30 UTC.
std::string PlanWithPoints(const std::string& points) {
  // The task points here are named A, B and C, given in degrees; the loader is expected to turn
  // them into radians. Landing and sunset are day-number times.
  return R"({"provider":"SkySight","description":"300 km","is_possible":true,"done_distance":"300000",)"
         R"("min_alt":1200,"max_alt":2100.5,"landing":45413.7,"sunset":45413.8,)"
         R"("task_points":[{"name":"A","longitude":14.0,"latitude":46.0},)"
         R"({"name":"B","longitude":14.5,"latitude":46.5},{"name":"C","longitude":15.0,"latitude":46.0}],)"
         R"("plan_points":[)" + points + "]}";
}

// A JSON number, "." whatever the locale the tests run under.
std::string Number(double value) {
  char buf[64];
  // to_chars does not depend on the locale, so the decimal separator is always "." with ten fixed
  // digits.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 10).ptr;
  return std::string(buf, end);
}

std::string PointAt(double time, const std::string& extra) {
  return std::string(R"({"time":)") + Number(time) + (extra.empty() ? "" : "," + extra) + "}";
}

}  // namespace

TEST(WxServerPlans, ProvidersAndPlansPerDay) {
  auto p = Processor(kNow);
  const std::string doc =
      Document(R"(["TopMeteo","SkySight"])", R"({"SkySight":[{"description":"a"},{"description":"b"}],"Other":[{}]})",
               R"(,"tomorrow":{"plans":{"TopMeteo":[{"description":"t"}]}},"day_after_tomorrow":{"no":1})");
  ASSERT_TRUE(Load(*p, doc));
  // Two providers are listed. Today's plans under the first, TopMeteo, are none, so the plan count
  // of that provider is 0.
  EXPECT_EQ(p->GetServerProviderCount(), 2);
  EXPECT_EQ(p->GetServerPlanCount(), 0);  // none of the first provider today
  // Provider codes follow the list order: SkySight at position 1 gives 1, TopMeteo gives 0, and
  // position 2, past the end, also gives 0.
  EXPECT_EQ(p->GetServerProvider(1), 1);
  EXPECT_EQ(p->GetServerProvider(0), 0);
  EXPECT_EQ(p->GetServerProvider(2), 0);
  ASSERT_NE(p->ServerPlan(0, 1, 1), nullptr);
  // Arguments are day, provider position and plan index: today, SkySight, second plan "b". "Other"
  // is not among the providers.
  EXPECT_EQ(p->ServerPlan(0, 1, 1)->Desc, "b");
  EXPECT_EQ(p->ServerPlan(1, 0, 0)->Desc, "t");
  EXPECT_EQ(p->ServerPlan(0, 1, 2), nullptr);
  EXPECT_EQ(p->GetServerPlan(0, 0, -1), nullptr);
  EXPECT_EQ(p->GetServerPlan(3, 0, 0), nullptr);

  // No plan of the first provider today: nothing to match, the stream unread.
  CHeldRef<CStreamMemory> qzp(StreamOf("name,lat,lon\n"));
  EXPECT_FALSE(p->MatchServerPlans(0.001 * kDeg, qzp.Get()));
  // The stream position is still 0, showing that MatchServerPlans returned before reading it.
  EXPECT_EQ(qzp->Seek(0, 1, nullptr), 0);
}

TEST(WxServerPlans, DocumentsThatDoNotRead) {
  // Each of these fails to load: empty text, an array, non-JSON, a forecast that is not an object,
  // providers without days, and today's plans given as an array instead of an object.
  const char* bad[] = {"", "[1]", "not json", R"({"forecast":[]})", R"({"forecast":{"providers":["SkySight"]}})",
                       R"({"forecast":{"days":{"today":{"plans":[]}}}})"};
  for (const char* doc : bad) {
    auto p = Processor(kNow);
    EXPECT_FALSE(Load(*p, doc)) << doc;
  }
  auto p = Processor(kNow);
  EXPECT_TRUE(Load(*p, R"({"forecast":{"days":{"today":{"plans":{}}}}})"));  // no providers: still read
  EXPECT_EQ(p->GetServerPlanCount(), 0);
}

TEST(WxServerPlans, PlanFields) {
  auto p = Processor(kNow);
  const std::string plans = std::string("{\"SkySight\":[") + PlanWithPoints(PointAt(kNow, R"("longitude":"14.25")")) +
                            R"(,{"provider":"skysight","takeoff":)" + Number(At(2024, 5, 1, 9, 59)) +
                            R"(},{"provider":"TopMeteo","takeoff":)" + Number(At(2024, 5, 1, 11, 30)) +
                            R"(},{"provider":"Other"}]})";
  ASSERT_TRUE(Load(*p, Document(R"(["SkySight"])", plans)));
  // All four entries under the SkySight key are kept, whatever their own "provider" field says.
  ASSERT_EQ(p->GetServerPlanCount(), 4);
  const CWxTaskPlan* first = p->ServerPlan(0, 0, 0);
  EXPECT_EQ(first->Provider, 1);
  EXPECT_EQ(first->Possible, 1);
  EXPECT_DOUBLE_EQ(first->Distance, 300000);  // a number given as text
  EXPECT_DOUBLE_EQ(first->MaxAlt, 2100.5);
  EXPECT_DOUBLE_EQ(first->Finish, 45413.7);
  // With no takeoff given, Start keeps -16384.
  EXPECT_EQ(first->Start, -16384);
  ASSERT_EQ(first->TaskPoints.size(), 3u);
  EXPECT_EQ(first->TaskPoints[1].Name, "B");
  EXPECT_NEAR(first->TaskPoints[1].Latitude, 46.5 * kDeg, 1e-12);
  ASSERT_EQ(first->PointCount(), 1);
  // A longitude given as the text "14.25" is read as a number and converted to radians.
  EXPECT_NEAR(first->Point(0)->Longitude, 14.25 * kDeg, 1e-12);
  EXPECT_DOUBLE_EQ(first->Point(0)->Latitude, 0);  // absent: stays 0

  EXPECT_EQ(p->ServerPlan(0, 0, 1)->Provider, 1);  // "skysight" in any case
  // Start is an hour index counted from the current clock hour, 10:00. A 09:59 takeoff falls
  // before that hour and gives 0.
  EXPECT_EQ(p->ServerPlan(0, 0, 1)->Start, 0);     // before the current hour
  EXPECT_EQ(p->ServerPlan(0, 0, 2)->Provider, 0);
  EXPECT_EQ(p->ServerPlan(0, 0, 2)->Start, 1);  // 90 minutes after 10:00
  EXPECT_EQ(p->ServerPlan(0, 0, 3)->Provider, 0);  // an unknown name leaves it
}

TEST(WxServerPlans, PointLabels) {
  const double late = At(2024, 5, 1, 23, 30);
  const std::string points =
      PointAt(late, R"("is_at_task_point":true,"next_task_point":1,"time_util_sunset":0.1)") + "," +
      PointAt(late, R"("is_at_task_point":true,"next_task_point":3,"time_util_sunset":0.1)") + "," +
      PointAt(late, R"("next_task_point":1,"time_util_sunset":0)") + "," +
      PointAt(late, R"("time_util_sunset":0.2,"is_at_hour":true,"is_outlanding":false,"pfd":140)") + "," +
      PointAt(late, R"("description":"given","is_at_task_point":true,"next_task_point":1)");
  // 23:30 UTC plus the two-hour local offset gives the 01:30 shown in every label.
  auto p = Processor(kNow, 2);
  ASSERT_TRUE(Load(*p, Document(R"(["SkySight"])", "{\"SkySight\":[" + PlanWithPoints(points) + "]}")));
  const CWxTaskPlan* plan = p->ServerPlan(0, 0, 0);
  ASSERT_EQ(plan->PointCount(), 5);
  // At a task point with next_task_point 1 the label takes TaskPoints[1], "B". With next 3, past
  // the three task points, only the time remains.
  EXPECT_EQ(plan->Point(0)->Desc, "B @01:30");
  EXPECT_EQ(plan->Point(1)->Desc, "@01:30");
  // A time_util_sunset of 0 gives the "Sunset" prefix.
  EXPECT_EQ(plan->Point(2)->Desc, "Sunset @01:30");
  EXPECT_EQ(plan->Point(3)->Desc, "@01:30");
  EXPECT_EQ(plan->Point(3)->IsAtHour, 1);
  EXPECT_DOUBLE_EQ(plan->Point(3)->Pfd, 140);
  // A description in the document is used as is, with no time appended.
  EXPECT_EQ(plan->Point(4)->Desc, "given");
}

// The system clock with the zone of the system time-zone database.
TEST(WxServerPlans, LabelsUseTheSystemZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // In the POSIX Etc zone names the sign is reversed, so GMT-2 is UTC+2.
  setenv("TZ", "Etc/GMT-2", 1);  // two hours ahead of UTC
  tzset();
  // No SetClock here, so the processor reads the system clock and zone.
  CWxTaskProcessor p;
  // 23:30 UTC of today, which shows as 01:30 in the zone set above.
  const double late = std::floor(NowUtc()) + 23.5 / 24;
  const std::string doc = Document(R"(["SkySight"])", "{\"SkySight\":[" + PlanWithPoints(PointAt(late, R"("time_util_sunset":0.1)")) + "]}");
  const bool loaded = Load(p, doc);
  // TZ is restored before the ASSERT below, because a failing ASSERT returns at once and would
  // leave the changed zone for later tests.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(p.ServerPlan(0, 0, 0)->Point(0)->Desc, "@01:30");
}

TEST(WxServerPlans, MatchingPlansToTasks) {
  auto p = Processor(kNow);
  ASSERT_TRUE(Load(*p, Document(R"(["SkySight"])", "{\"SkySight\":[" + PlanWithPoints("") + "," +
                                                       PlanWithPoints("") + "]}")));
  // Task 0 has 4 points, tasks 1 and 2 five whose inner points lie within
  // 0.001 degree of the plan's three.
  const std::string qzp =
      "name,lat,lon\n"
      "Home,4600.000N,01400.000E\n"
      "A,4600.000N,01400.030E\n"
      "B,4630.000N,01430.000E\n"
      "C,4600.000N,01500.000E\n"
      "Far,4000.000N,01000.000E\n"
      "-----Related Tasks-----\n"
      "Four,Home,A,B,Home\n"
      "Five,Far,A,B,C,Far\n"
      "Again,Home,A,B,C,Home\n";
  CHeldRef<CStreamMemory> s(StreamOf(qzp));
  // Only tasks whose inner points number three and each lie within the tolerance of the plan's A,
  // B, C match. "Four" has two inner points. "Five" (index 1) and "Again" (index 2) both fit,
  // since the end points such as Far are not compared. Both plans get 1, the first matching task.
  EXPECT_TRUE(p->MatchServerPlans(0.001 * kDeg, s.Get()));
  EXPECT_EQ(p->ServerPlan(0, 0, 0)->ContainerIndex, 1);
  EXPECT_EQ(p->ServerPlan(0, 0, 1)->ContainerIndex, 1);

  auto tight = Processor(kNow);
  ASSERT_TRUE(Load(*tight, Document(R"(["SkySight"])", "{\"SkySight\":[" + PlanWithPoints("") + "]}")));
  CHeldRef<CStreamMemory> again(StreamOf(qzp));
  // A is at 14°00.030': 0.03' / 60 = 0.0005°, inside 0.001° but outside 0.0001°. With no match,
  // ContainerIndex keeps -16384.
  EXPECT_FALSE(tight->MatchServerPlans(0.0001 * kDeg, again.Get()));  // A lies 0.03' = 0.0005 degree off
  EXPECT_EQ(tight->ServerPlan(0, 0, 0)->ContainerIndex, -16384);
}

TEST(WxServerPlans, FetchedPlansAreCopiesTheCallerOwns) {
  auto p = Processor(kNow);
  ASSERT_TRUE(Load(*p, Document(R"(["SkySight"])", "{\"SkySight\":[" +
                                                       PlanWithPoints(PointAt(kNow, R"("pfd":5)")) + "]}")));
  CWxTaskPlan* one = p->GetServerPlan(0, 0, 0);
  CWxTaskPlan* two = p->GetServerPlan(0, 0, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Each GetServerPlan call returns a new plan with its own points, which the caller deletes.
  EXPECT_NE(one, two);
  EXPECT_NE(one->Point(0), two->Point(0));
  EXPECT_EQ(one->Point(0)->Desc, two->Point(0)->Desc);
  EXPECT_EQ(one->TaskPoints.size(), 3u);
  delete one;
  delete two;
  EXPECT_EQ(p->ServerPlan(0, 0, 0)->PointCount(), 1);  // the processor's own plan lives on
}

TEST(WxTaskPlan, CopyAndClone) {
  CWxTaskPlan plan;
  EXPECT_EQ(plan.Start, -16384);
  EXPECT_EQ(plan.PointCount(), 0);
  auto* point = new CWxTaskPlanPoint();
  point->Desc = "X @10:00";
  point->NearPoint = "Near";
  point->Debug = "d";
  point->Hour = 2.5;
  point->NextTaskPointIndex = -16384;
  point->Outlanding = 1;
  plan.AddPoint(point);
  plan.Distance = 12345;
  plan.TaskPoints.push_back({CString("B"), 0.1, 0.2});
  std::unique_ptr<CWxTaskPlan> copy(plan.Copy());
  EXPECT_DOUBLE_EQ(copy->Distance, 12345);
  ASSERT_EQ(copy->PointCount(), 1);
  EXPECT_NE(copy->Point(0), point);
  // The copied point is a new object held once, not the original point shared.
  EXPECT_EQ(copy->Point(0)->RefCount(), 1);
  EXPECT_EQ(copy->Point(0)->NearPoint, "Near");
  EXPECT_EQ(copy->Point(0)->NextTaskPointIndex, -16384);
  EXPECT_EQ(copy->Point(0)->Outlanding, 1);
  EXPECT_EQ(copy->TaskPoints[0].Name, "B");
}
