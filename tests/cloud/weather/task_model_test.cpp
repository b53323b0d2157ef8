// Task options, observation zones, tasks and their task point entries.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "weather/obs_zone.h"
#include "weather/rte.h"
#include "weather/task_settings.h"

using namespace cloud;

namespace {

constexpr double kPi = std::numbers::pi;

CTaskSettings Options(const char* line) {
  CTaskSettings s;
  EXPECT_TRUE(s.ParseOptions(CString(line)));
  return s;
}

CWp* NewWp(const char* name, double lat, double lon) {
  auto* wp = new CWp();
  wp->Name = name;
  wp->Latitude = lat;
  wp->Longitude = lon;
  return wp;
}

// A task of entries over the given waypoints (one reference each taken).
CRte* NewTask(const char* name, std::initializer_list<CWp*> wps, bool zones = false) {
  auto* task = new CRte();
  task->Name = name;
  for (CWp* wp : wps) {
    CHeldRef<CWpOz> entry(new CWpOz());
    if (wp) wp->AddRef();
    entry->SetWp(wp);
    if (zones) entry->SetZone(new CObsZone());
    task->Points.Add(entry.Detach());
  }
  return task;
}

}  // namespace

TEST(TaskSettings, OptionItemsSetTheirFields) {
  const CTaskSettings defaults;
  const CTaskSettings a = Options("Options,TaskTime=02:30:00,WpDis=False");
  EXPECT_EQ(a.TaskTime, 9000);
  EXPECT_EQ(a.WpDis, 0);
  EXPECT_EQ(a.NoWpDis, 1);
  EXPECT_EQ(defaults.WpDis, 1);
  EXPECT_EQ(defaults.NoWpDis, 0);

  EXPECT_DOUBLE_EQ(Options("Options,NoStart=12:00:00").NoStart, 0.5);
  EXPECT_NEAR(Options("OPTIONS,GateTime=12:30").NoStart, 0.5208333, 1e-7);
  EXPECT_NEAR(Options("Options,NoStart=10:00:00,GATETIME=12:30").NoStart, 0.5208333, 1e-7);

  EXPECT_DOUBLE_EQ(Options("Options,Bonus=5").Bonus, 0.05);
  EXPECT_DOUBLE_EQ(Options("Options,Bonus=lots").Bonus, 0.1);
  EXPECT_EQ(Options("Options,NearDis=0.5km").NearDistance, 500);
  EXPECT_EQ(Options("Options,NearDis=far").NearDistance, 500);
  EXPECT_NEAR(Options("Options,MaxGsp=100km/h").MaxGroundSpeed, 27.78, 0.005);
  EXPECT_EQ(Options("Options,GateInterval=5,GateCount=3").GateInterval, 300);
  EXPECT_EQ(Options("Options,GateInterval=5,GateIntSec=40").GateInterval, 40);
  EXPECT_EQ(Options("Options,Tops=1").StartOnTop, 1);
  // Unknown keys and items without "=" change nothing.
  EXPECT_TRUE(Options("Options,Colour=red,WpDis").IsEqual(defaults));
}

TEST(TaskSettings, EqualityAllowsTinyDoubleDifferencesAndCopyKeepsEverything) {
  CTaskSettings a = Options("Options,MaxAlt=2000m,TaskTime=1:00:00");
  CTaskSettings b;
  b.CopyFrom(a);
  EXPECT_TRUE(b.IsEqual(a));
  b.MaxAltitude += 5e-9;
  EXPECT_TRUE(b.IsEqual(a));
  b.MaxAltitude += 1e-6;
  EXPECT_FALSE(b.IsEqual(a));
  b.CopyFrom(a);
  b.GateCount = 2;
  EXPECT_FALSE(b.IsEqual(a));
}

TEST(ObsZone, ZoneItemsSetTheirFields) {
  CObsZone z;
  EXPECT_TRUE(z.ParseZone(CString("ObsZone=1,Style=2,R1=500m,A1=45,Line=1")));
  EXPECT_EQ(z.Style, 2);
  EXPECT_EQ(z.R1, 500);
  EXPECT_NEAR(z.A1, kPi / 4, 1e-12);
  EXPECT_EQ(z.Line, 1);
  EXPECT_EQ(z.Defaults, 0);

  CObsZone alt;
  alt.ParseZone(CString("ObsZone=0,MaxAltitude=1500m"));
  EXPECT_DOUBLE_EQ(alt.MaxAltitude, 1500);
  alt.ParseZone(CString("ObsZone=0,MAXA=900"));
  EXPECT_DOUBLE_EQ(alt.MaxAltitude, 900);

  CObsZone aat;
  EXPECT_TRUE(aat.ParseZone(CString("ObsZone=2,AATLat=4530.000N,Lat=4530.000N,AAT=1,SpeedStyle=1")));
  EXPECT_NEAR(aat.Latitude, 45.5 * kPi / 180, 1e-9);
  EXPECT_DOUBLE_EQ(aat.Longitude, -16384.0);  // AATLon would not set it either
  EXPECT_EQ(aat.Aat, 1);
  EXPECT_EQ(aat.SpeedStyle, 1);
  EXPECT_EQ(aat.Style, 5);  // SPEEDSTYLE is not STYLE

  CObsZone onlyAat;
  onlyAat.ParseZone(CString("ObsZone=2,AATLat=4630.000N"));
  EXPECT_DOUBLE_EQ(onlyAat.Latitude, -16384.0);

  CObsZone bad;
  EXPECT_FALSE(bad.ParseZone(CString("ObsZone=0,A12=wide")));
  EXPECT_DOUBLE_EQ(bad.A12, 0);
}

TEST(ObsZone, Equality) {
  CObsZone a, b;
  a.R1 = 99999;  // both still carry the defaults flag
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_TRUE(a.IsEqual(a));

  a.ParseZone(CString("ObsZone=0,R1=1000"));
  b.ParseZone(CString("ObsZone=0,R1=1009"));
  EXPECT_TRUE(a.IsEqual(b));  // radii within 10 m
  b.R1 = 1011;
  EXPECT_FALSE(a.IsEqual(b));
  b.R1 = 1000;
  b.A12 = 1;  // compared for style 0 only
  EXPECT_TRUE(a.IsEqual(b));
  a.Style = b.Style = 0;
  EXPECT_FALSE(a.IsEqual(b));
}

TEST(Rte, ACopySharesWaypointsAndZones) {
  CHeldRef<CWp> a(NewWp("A", 0.8, 0.2)), b(NewWp("B", 0.81, 0.21));
  CHeldRef<CRte> task(NewTask("Task", {a.Get(), b.Get()}, true));
  CHeldRef<CRte> copy(new CRte());
  copy->CopyFrom(*task.Get());
  ASSERT_EQ(copy->Points.GetSize(), 2);
  CHeldRef<CWpOz> original(task->Points.GetAddRef(1)), copied(copy->Points.GetAddRef(1));
  EXPECT_EQ(copied->Wp(), original->Wp());
  EXPECT_EQ(copied->Zone(), original->Zone());
  copied->Wp()->Latitude = 0.9;  // moved through the copy
  EXPECT_DOUBLE_EQ(original->Wp()->Latitude, 0.9);
  EXPECT_EQ(copy->Name, "Task");
  EXPECT_EQ(copy->Value1, task->Value1);
}

TEST(Rte, EqualityLooksAtPointsOptionsAndStartsNotNames) {
  CHeldRef<CWp> a(NewWp("A", 0.8, 0.2)), b(NewWp("B", 0.81, 0.21));
  CHeldRef<CWp> a2(NewWp("Other name", 0.8, 0.2));
  CHeldRef<CRte> one(NewTask("One", {a.Get(), b.Get()}));
  CHeldRef<CRte> two(NewTask("Two", {a2.Get(), b.Get()}));
  two->Value1 = 7;
  EXPECT_TRUE(one->IsEqual(*two.Get()));

  CHeldRef<CRte> zoned(NewTask("One", {a.Get(), b.Get()}, true));
  EXPECT_FALSE(one->IsEqual(*zoned.Get()));  // a zone against none

  CHeldRef<CRte> shorter(NewTask("One", {a.Get()}));
  EXPECT_FALSE(one->IsEqual(*shorter.Get()));

  two->Options.ParseOptions(CString("Options,MinDis=False"));
  EXPECT_FALSE(one->IsEqual(*two.Get()));

  CHeldRef<CRte> started(NewTask("One", {a.Get(), b.Get()}));
  started->Starts.Add(new CTaskPoint());
  EXPECT_FALSE(one->IsEqual(*started.Get()));
}

TEST(Rte, ClearResetsValuesOptionsPointsAndStarts) {
  CHeldRef<CWp> a(NewWp("A", 0.8, 0.2));
  CHeldRef<CRte> task(NewTask("T", {a.Get(), a.Get()}));
  task->Value1 = 0;
  task->Value2 = 3;
  task->Options.ParseOptions(CString("Options,TaskTime=1:00:00,Bonus=20"));
  task->Starts.Add(new CTaskPoint());
  const int32_t changes = task->Points.ChangeCount();
  task->Clear();
  EXPECT_EQ(task->Value1, -1);
  EXPECT_EQ(task->Value2, 0);
  EXPECT_TRUE(task->Name.IsEmpty());
  EXPECT_TRUE(task->Options.IsEqual(CTaskSettings()));
  EXPECT_EQ(task->Points.GetSize(), 0);
  EXPECT_EQ(task->Points.ChangeCount(), changes + 1);
  EXPECT_EQ(task->Starts.GetSize(), 0);
  EXPECT_EQ(a->RefCount(), 1);  // the entries gave their references back
  EXPECT_EQ(CTaskStarts().ChangeCount(), 2);
}

TEST(TaskPoint, ClearEqualityAndCopy) {
  CTaskPoint p;
  EXPECT_DOUBLE_EQ(p.Latitude, -16384.0);
  p.Name = "S";
  p.Latitude = 0.7;
  p.Longitude = 0.1;
  p.Elevation = 300;
  p.Zone.ParseZone(CString("ObsZone=0,R1=3km"));
  p.Zone.Extra1 = 4;
  CTaskPoint copy;
  copy.CopyFrom(p);
  EXPECT_EQ(copy.Name, "S");
  EXPECT_EQ(copy.Zone.Defaults, 0);
  EXPECT_DOUBLE_EQ(copy.Zone.Extra1, 4);
  copy.Name = "Another";
  EXPECT_TRUE(copy.IsEqual(p));
  copy.Elevation = 301;
  EXPECT_FALSE(copy.IsEqual(p));
}
