// Golden plans of the weather task planner over synthetic forecasts stored
// in a temporary WX.db: constant PFD, wind and convection height per hour,
// a flat terrain, tasks along a meridian. Every expected figure follows by
// hand from the planner's rules (speed = pilot factor x PFD, quarter-hour
// steps, the final glide's 500 m reserve and glide ratio).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "core/conversions.h"
#include "core/threads.h"
#include "weather/geodesy.h"
#include "weather/wx_task_processor.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

constexpr int32_t kPfdField = 13;  // glide ratio 35 at 120 km/h
constexpr double kLon = 0.25, kLat = 0.78;

double FlatTerrain(double, double) { return 0.0; }

struct Hourly {
  double pfdKm = 100;       // km in the hour
  double heightM = 2000;
  double windKmh = 0;       // TopMeteo: speed; SkySight: the u component (m/s)
  double windDir = 270;     // TopMeteo: 270 - the direction it comes from; SkySight: v (m/s)
  bool height = true;       // store the height grid
};

class WxPlanning : public ::testing::Test {
 protected:
  void SetUp() override { Open(At(2024, 5, 1, 10, 5)); }

  // The clock at utc with local time two hours ahead, and a fresh cache.
  void Open(double utc) {
    wx.SetNow(utc, utc + 2 / 24.0);
    ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
    const CWxRect box{0.1, 0.9, 0.4, 0.7};
    for (int32_t provider : {0, 1})
      for (int32_t area = 0; area < CWxContainer::AreaCount(provider); ++area)
        wx.SetAreaRect(provider, area, area == 0 ? box : CWxRect::Empty());
    wx.Callbacks().SetGetAltAt(&FlatTerrain);
  }

  void Store(int32_t provider, int32_t field, int32_t hour, double value) {
    CWxGRID g(provider, field, 0);
    g.valid = wx.Now() + hour / 24.0;
    g.init = wx.Now();
    g.geometry.west = 0.1;
    g.geometry.east = 0.4;
    g.geometry.south = 0.7;
    g.geometry.north = 0.9;
    g.geometry.width = 4;
    g.geometry.height = 3;
    g.geometry.scale = g.geometry.offset = -16384.0;  // tenths
    g.values.assign(12, g.EncodeValue(value));
    ASSERT_TRUE(wx.SaveGrid(&g, 1));
  }
  void Weather(int32_t from, int32_t to, const Hourly& h, int32_t provider = 0) {
    for (int32_t hour = from; hour <= to; ++hour) {
      Store(provider, kPfdField, hour, h.pfdKm);
      if (h.height) Store(provider, 12, hour, h.heightM);
      Store(provider, 0, hour, h.windKmh);
      Store(provider, 1, hour, h.windDir);
    }
  }

  // Task points north of (kLon, kLat), each the given distance (m) after the one before.
  std::unique_ptr<CWxTaskProcessor> Task(std::initializer_list<double> legsM, int32_t provider = 0,
                                         CWpContainer* wps = nullptr) {
    auto p = std::make_unique<CWxTaskProcessor>(&wx, wps, nullptr, provider, kPfdField, 1.0, 1000.0);
    double lon = kLon, lat = kLat;
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    p->AddPointByLocation(CString("A"), lon, lat);
    int32_t i = 1;
    for (double leg : legsM) {
      double nlon = 0, nlat = 0;
      GeoDestination(lon, lat, leg, 0.0, nlon, nlat);
      lon = nlon;
      lat = nlat;
      p->AddPointByLocation(CString(names[i++]), lon, lat);
    }
    return p;
  }

  std::unique_ptr<CWxTaskPlan> Plan(CWxTaskProcessor& p, int32_t hour = 0, double declared = 0) {
    errors = "old";
    return std::unique_ptr<CWxTaskPlan>(p.GetPlan(hour, true, errors, declared));
  }

  TempFolder dir;
  CWxContainer wx;
  CString errors;
};

}  // namespace

TEST_F(WxPlanning, APossiblePlan) {
  Weather(0, 1, Hourly{.pfdKm = 0});
  Weather(2, 13, Hourly{});
  auto p = Task({61000, 50000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(plan->Possible, 1);
  EXPECT_EQ(plan->Start, 2);
  EXPECT_EQ(plan->SelStart, -1);
  EXPECT_NEAR(plan->Finish, 3.11, 1e-6);
  EXPECT_NEAR(plan->Distance, 111000, 1);
  EXPECT_EQ(plan->Desc, "01:06");
  EXPECT_DOUBLE_EQ(plan->MinAlt, 2000);
  EXPECT_DOUBLE_EQ(plan->MaxAlt, 2000);

  const double hours[] = {2, 2.25, 2.5, 2.61, 2.75, 3.0, 3.11};
  const char* descs[] = {"A @14:00", "@14:15", "@14:30", "B @14:36", "@14:45", "@15:00", "C @15:06"};
  const int atTaskPoint[] = {1, 0, 0, 1, 0, 0, 1};
  const int atHour[] = {1, 0, 0, 0, 0, 0, 0};  // 3:00 lies within a quarter hour of C
  const int next[] = {1, 1, 1, 2, 2, 2, -16384};
  const double made[] = {0, 25000, 50000, 61000, 75000, 100000, 111000};
  ASSERT_EQ(plan->PointCount(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const CWxTaskPlanPoint* pt = plan->Point(i);
    EXPECT_NEAR(pt->Hour, hours[i], 1e-6);
    EXPECT_EQ(pt->Desc, descs[i]);
    EXPECT_EQ(pt->IsAtTaskPoint, atTaskPoint[i]);
    EXPECT_EQ(pt->IsAtHour, atHour[i]);
    EXPECT_EQ(pt->NextTaskPointIndex, next[i]);
    EXPECT_NEAR(pt->DistanceMade, made[i], 1);
    EXPECT_NEAR(pt->SnapLongitude, kLon, 1e-9);
    EXPECT_EQ(pt->Outlanding, 0);
    if (i > 0) {
      EXPECT_NEAR(pt->SpeedLastHour, 100, 1e-3);
    }
    if (i < 6) {
      EXPECT_DOUBLE_EQ(pt->Pfd, 100000);
      EXPECT_DOUBLE_EQ(pt->TermHeight, 2000);
      EXPECT_DOUBLE_EQ(pt->ConvWindSpeed, 0);
    }
    EXPECT_GT(pt->Sunset, 0);
  }
  // Sunset: the UTC second of sunset at the goal, as a local date-time of the start day.
  EXPECT_GT(plan->Sunset, At(2024, 5, 1, 19, 0));
  EXPECT_LT(plan->Sunset, At(2024, 5, 1, 21, 30));
  EXPECT_NEAR(plan->Point(0)->Sunset, plan->Sunset - At(2024, 5, 1, 14, 0), 1e-9);
}

TEST_F(WxPlanning, AZeroLengthLegIsDoneByTheFirstStep) {
  Weather(2, 13, Hourly{});
  auto p = Task({0, 30000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Possible, 1);
  ASSERT_GE(plan->PointCount(), 2);
  const CWxTaskPlanPoint* again = plan->Point(1);
  EXPECT_DOUBLE_EQ(again->Hour, 2);
  EXPECT_EQ(again->IsAtTaskPoint, 1);
  EXPECT_EQ(again->Desc, "B @14:00");
  EXPECT_DOUBLE_EQ(again->SpeedLastHour, 0);  // no point lies before it: made 0 over 2 hours
  EXPECT_DOUBLE_EQ(again->SnapLatitude, kLat);
  EXPECT_NEAR(plan->Finish, 2.3, 1e-6);
}

TEST_F(WxPlanning, AHeadwindStrongerThanThePfdMovesTheStart) {
  // From the north at 150 km/h against 100 km/h of PFD until hour 4.
  Weather(2, 3, Hourly{.windKmh = 150, .windDir = 270});
  Weather(4, 13, Hourly{});
  auto p = Task({50000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Start, 4);
  EXPECT_EQ(plan->Point(0)->Desc, "A @16:00");
  EXPECT_DOUBLE_EQ(plan->Point(0)->Hour, 4);
  EXPECT_NEAR(plan->Finish, 4.5, 1e-6);
  EXPECT_EQ(plan->Possible, 1);
}

TEST_F(WxPlanning, ATailwindAddsItsAlongTrackPart) {
  // From the south at 40 km/h: 35 km a quarter hour northwards.
  Weather(2, 13, Hourly{.windKmh = 40, .windDir = 90});
  auto p = Task({80000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_NEAR(plan->Finish, 2.5 + 0.25 * 10 / 35, 1e-6);
  EXPECT_NEAR(plan->Point(1)->DistanceMade, 35000, 1);
  EXPECT_DOUBLE_EQ(plan->Point(0)->ConvWindSpeed, 40);
  EXPECT_DOUBLE_EQ(plan->Point(0)->ConvWindDir, 360);  // where it blows to, as the planner counts it
  EXPECT_EQ(plan->Point(0)->Debug, "delta_a: 0, windadd: 40.000000");
  // The last point holds the wind's km in its shortened step, not km/h.
  EXPECT_NEAR(plan->LastPoint()->ConvWindSpeed, 10.0 * 10 / 35, 1e-4);
}

TEST_F(WxPlanning, NoLiftAfterTheStartEndsInAFinalGlide) {
  Weather(2, 3, Hourly{});
  Weather(4, 13, Hourly{.pfdKm = 0});
  auto p = Task({300000});
  for (double declared : {0.0, 300000.0}) {
    auto plan = Plan(*p, 0, declared);
    ASSERT_TRUE(plan);
    EXPECT_EQ(errors, "No pfd at current hour");
    EXPECT_EQ(plan->Possible, 0);
    // From 2000 m, 500 m above the flat goal, at 35: 52.5 km in 0.4375 h at 120 km/h.
    const CWxTaskPlanPoint* last = plan->LastPoint();
    EXPECT_EQ(last->Outlanding, 1);
    EXPECT_NEAR(last->Hour, 4.4375, 1e-9);
    EXPECT_NEAR(last->DistanceMade, 252500, 1);
    EXPECT_NEAR(plan->Finish, 4.4375, 1e-9);
    EXPECT_EQ(plan->Desc, "@02:26");
    EXPECT_NEAR(plan->Distance, declared > 0 ? 300000 : 252500, 1);
  }
}

TEST_F(WxPlanning, NoGlideWithoutHeightAboveTheReserve) {
  Weather(2, 3, Hourly{.heightM = 1200});
  Weather(4, 13, Hourly{.pfdKm = 0, .heightM = 1200});
  wx.Callbacks().SetGetAltAt(+[](double, double) { return 800.0; });  // 1200 m is 100 m short of the reserve
  auto p = Task({300000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(errors, "No pfd at current hour");
  EXPECT_NEAR(plan->LastPoint()->Hour, 4, 1e-9);  // no point of a glide
  EXPECT_EQ(plan->LastPoint()->Outlanding, 0);
  EXPECT_NEAR(plan->Distance, 200000, 1);
}

TEST_F(WxPlanning, TheGlideIsCutAtSunset) {
  Open(At(2024, 5, 1, 16, 5));  // a new hour: 16:00 UTC, 18:00 local
  Weather(0, 1, Hourly{.heightM = 3000});
  Weather(2, 7, Hourly{.pfdKm = 0, .heightM = 3000});
  auto p = Task({400000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Start, 0);
  const CWxTaskPlanPoint* last = plan->LastPoint();
  ASSERT_EQ(last->Outlanding, 1);
  // The uncut glide: 2500 m x 35 = 87.5 km in 87.5 / 120 h; it would land
  // after sunset, so it stops there and flies that share of the distance.
  const double glideHours = 87500 / (120 / 3.6) / 3600;
  const double arrival = wx.LocalNow() + (2 + glideHours) / 24;
  ASSERT_GT(arrival, plan->Sunset);
  const double cut = glideHours - 24 * (arrival - plan->Sunset);
  EXPECT_NEAR(last->Hour, 2 + cut, 1e-9);
  EXPECT_NEAR(last->DistanceMade, 200000 + 87500 * cut / glideHours, 1e-3);
  EXPECT_NEAR(last->Sunset, 0, 1e-9);
  EXPECT_EQ(errors, "No pfd at current hour");
}

TEST_F(WxPlanning, APointAfterSunsetEndsThePlan) {
  Open(At(2024, 5, 1, 16, 5));
  Weather(0, 7, Hourly{.pfdKm = 40});
  auto p = Task({500000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(errors, "No pfd at current hour");
  const CWxTaskPlanPoint* last = plan->LastPoint();
  EXPECT_EQ(last->Sunset, 0);
  // The first quarter hour after sunset (UTC offset 2 hours).
  const double sunsetHour = (plan->Sunset - wx.LocalNow()) * 24;
  EXPECT_DOUBLE_EQ(last->Hour, std::floor(sunsetHour * 4) / 4 + 0.25);
  int32_t h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(wx.LocalNow() + last->Hour / 24, h, m, s, ms);
  EXPECT_EQ(last->Desc, CString::Formatted("Sunset @%.2d:%.2d", h, m));
  EXPECT_GT(plan->Point(plan->PointCount() - 2)->Sunset, 0);
}

TEST_F(WxPlanning, AMissingGridEndsThePlan) {
  Weather(2, 3, Hourly{});
  Weather(4, 4, Hourly{.height = false});
  auto p = Task({300000});
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  EXPECT_EQ(errors, "Grid missing: 1 1 1 0 (hour offset 4)");
  EXPECT_EQ(plan->Possible, 0);
  EXPECT_NEAR(plan->Distance, 200000, 1);
  EXPECT_DOUBLE_EQ(plan->Finish, 4);
}

TEST_F(WxPlanning, WithoutTwoTaskPointsThereIsNoPlan) {
  Weather(2, 3, Hourly{});
  auto one = Task({});
  EXPECT_FALSE(Plan(*one));
  EXPECT_EQ(errors, "No zero hour");
  CWxTaskProcessor empty;
  EXPECT_FALSE(empty.AddPointByLocation(CString("A"), kLon, kLat));
  EXPECT_FALSE(Plan(empty));
  EXPECT_EQ(errors, "No zero hour");
  // No area under the task.
  CWxTaskProcessor away(&wx, nullptr, nullptr, 0, kPfdField, 1, 1000);
  away.AddPointByLocation(CString("X"), 2.0, 0.1);
  away.AddPointByLocation(CString("Y"), 2.1, 0.1);
  EXPECT_FALSE(Plan(away));
  EXPECT_EQ(errors, "No zero hour");
}

TEST_F(WxPlanning, TheNextDayRunsFromMidnightUtcForTwentyFourHours) {
  // 10:05 UTC in area group 0: base 14 (midnight UTC), window 24 hours.
  auto p = Task({50000});
  Weather(13, 13, Hourly{});
  Weather(38, 38, Hourly{});
  auto plan = Plan(*p, -1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Start, 38);  // the last hour of the window; 13 lies before it
  EXPECT_EQ(plan->PointCount(), 1);
  EXPECT_EQ(errors, "Pfd too short at current hour");
}

TEST_F(WxPlanning, NoSoaringHourInTheWindow) {
  auto p = Task({50000});
  Weather(39, 39, Hourly{});
  Weather(20, 20, Hourly{.pfdKm = 0.5});
  Weather(21, 21, Hourly{.heightM = 900});  // below the minimum convection height
  auto plan = Plan(*p, -1, 300000);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Start, -16384);
  EXPECT_EQ(plan->PointCount(), 0);
  EXPECT_EQ(plan->Possible, 0);
  EXPECT_DOUBLE_EQ(plan->Distance, 300000);
  EXPECT_EQ(errors, "Pfd too short at current hour");
}

TEST_F(WxPlanning, ASkySightPlanForTomorrowStartsTwoHoursLater) {
  // 09:00 local tomorrow is 07:00 UTC, hour 21; SkySight's wind comes as components.
  Weather(21, 30, Hourly{.windKmh = 0, .windDir = 0}, 1);
  auto p = Task({50000}, 1);
  auto plan = Plan(*p, -1);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Provider, 1);
  EXPECT_EQ(plan->Start, 23);
  EXPECT_EQ(plan->Point(0)->Desc, "A @11:00");
  EXPECT_EQ(plan->Possible, 1);
}

TEST_F(WxPlanning, NearWaypointsSkipTaskPointNamesAndEmptySlots) {
  CHostThrd registered;  // the per-object locks of the waypoints are asked for this thread
  Weather(2, 13, Hourly{});
  CHeldRef<CWpContainer> wps(new CWpContainer());
  auto add = [&](const char* name, double eastM) {
    double lon = 0, lat = 0;
    GeoDestination(kLon, kLat, eastM, 3.141592653589793 / 2, lon, lat);
    auto* wp = new CWp();
    wp->Name = name;
    wp->Longitude = lon;
    wp->Latitude = lat;
    wps->Add(wp);
  };
  wps->Add(nullptr);
  add("b", 1000);       // a task point's name
  add("Near", 10000);
  add("Far", 40000);
  wps->AddRef();  // the processor takes one reference
  auto p = Task({50000}, 0, wps.Get());
  auto plan = Plan(*p);
  ASSERT_TRUE(plan);
  const CWxTaskPlanPoint* takeoff = plan->Point(0);
  EXPECT_EQ(takeoff->NearPoint, "Near");
  EXPECT_NEAR(takeoff->NearDistance, 10000, 1);
  EXPECT_NEAR(takeoff->NearCourse, 3.141592653589793 / 2, 1e-3);
  const CWxTaskPlanPoint* goal = plan->LastPoint();  // 50 km north: nothing within 30 km
  EXPECT_EQ(goal->NearPoint, "");
  EXPECT_DOUBLE_EQ(goal->NearDistance, -16384);
}

// The planner keeps sampling grids while the hourly clock drops the
// in-memory grid list (ASan and ThreadSanitizer).
TEST_F(WxPlanning, PlansWhileTheClockMoves) {
  Weather(0, 13, Hourly{});
  auto p = Task({61000, 50000});
  std::atomic<bool> done{false};
  std::atomic<int> plans{0};
  std::thread planner([&] {
    for (int i = 0; i < 20; ++i) {
      CString err;
      std::unique_ptr<CWxTaskPlan> plan(p->GetPlan(0, true, err, 0));
      if (plan && plan->Possible) ++plans;
    }
    done = true;
  });
  const double utc = wx.Now() + 5 / 1440.0;
  while (!done) {
    wx.SetNow(utc, utc + 2 / 24.0);  // the same hour: every plan stays possible
    wx.ClearGrid();
  }
  planner.join();
  EXPECT_EQ(plans, 20);
}
