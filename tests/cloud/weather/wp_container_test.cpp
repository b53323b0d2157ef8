// The library's reader of waypoint and task files (.qzp text).
#include "weather/wp_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/streams.h"
#include "wx_test_util.h"

using namespace cloud;

namespace {

// Degrees-to-radians factor. The reader stores angles in radians, so the tests scale their degree
// values by it.
constexpr double kDeg = std::numbers::pi / 180;
// The reader finds each field's column by its header name, so the data lines below must follow
// this order for the fields to land where the tests expect.
const char* const kHeader = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";

// Rewinding after the write makes LoadQzp read from the first byte. Empty text skips the write and
// leaves an empty stream. The caller wraps the result in CHeldRef.
CStreamMemory* StreamOf(const std::string& text) {
  auto* s = new CStreamMemory();
  if (!text.empty()) s->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
  s->Seek(0, 0, nullptr);
  return s;
}

// Loads one text into fresh containers in its constructor and keeps LoadQzp's answer for the test
// to inspect.
struct Loaded {
  CHeldRef<CWpContainer> wps{new CWpContainer()};
  CHeldRef<CRteContainer> tasks{new CRteContainer()};
  bool result = false;

  // With withTasks false the task container is never linked, and the waypoints must still load.
  // value starts at 7 so that the check for 0 shows LoadQzp writes it.
  explicit Loaded(const std::string& text, bool withTasks = true) {
    if (withTasks) wps->SetRteContainer(tasks.Get());
    CHeldRef<CStreamMemory> s(StreamOf(text));
    int32_t value = 7;
    result = wps->LoadQzp(s.Get(), value);
    EXPECT_EQ(value, 0);
  }
  // Returns a raw pointer so tests can compare object identity with task entries. The local
  // CHeldRef holds the reference from GetAddRef only for this call.
  CWp* Wp(int32_t i) {
    CHeldRef<CWp> wp(wps->GetAddRef(i));
    return wp.Get();  // the container keeps it alive
  }
  CRte* Task(int32_t i) {
    CHeldRef<CRte> t(tasks->GetAddRef(i));
    return t.Get();
  }
  // A missing entry, as an empty item in a task line makes, gives nullptr.
  static CWp* EntryWp(CRte* task, int32_t i) {
    CHeldRef<CWpOz> entry(task->Points.GetAddRef(i));
    return entry ? entry->Wp() : nullptr;
  }
  static CObsZone* EntryZone(CRte* task, int32_t i) {
    CHeldRef<CWpOz> entry(task->Points.GetAddRef(i));
    return entry ? entry->Zone() : nullptr;
  }
};

// Angles are ddmm.mmm with a hemisphere letter: 4530.000 is 45 + 30/60 = 45.5 degrees. Alpha's
// lower-case n, Bravo's feet, the escaped newline, Charlie-2's dash and Delta's 91.5-degree
// latitude each exercise one rule checked below.
const std::string kPoints = std::string(kHeader) +
                            "\"Alpha\",A,SI,4530.000n,01400.000E,500m,2,130,900m,123.500,\"North\\nface\"\r\n"
                            "\"Bravo\",B,SI,4530.000S,01430.000W,1000ft,1,,,,\r\n"
                            "\"Charlie-2\",C,SI,4600.000N,01500.000E,0,1,,,,\r\n"
                            "\"Delta\",D,SI,9130.000N,01500.000E,0,1,,,,\r\n";

}  // namespace

TEST(QzpReader, WaypointLines) {
  Loaded f(kPoints);
  ASSERT_TRUE(f.result);
  ASSERT_EQ(f.wps->GetSize(), 3);  // Delta lies beyond 90 degrees
  CWp* a = f.Wp(0);
  EXPECT_EQ(a->Name, "Alpha");
  EXPECT_NEAR(a->Latitude, 45.5 * kDeg, 1e-9);
  EXPECT_NEAR(a->Longitude, 14.0 * kDeg, 1e-9);
  EXPECT_DOUBLE_EQ(a->Elevation, 500);
  EXPECT_EQ(a->GetStyle(), 2);
  // The runway direction is in degrees in the file but in radians on the waypoint.
  EXPECT_NEAR(a->RunwayDirection, 130 * kDeg, 1e-12);
  EXPECT_DOUBLE_EQ(a->RunwayLength, 900);
  EXPECT_EQ(a->Frequency, "123.500");
  // The two characters backslash and n in the file become a CR LF pair.
  EXPECT_EQ(a->Description, "North\r\nface");
  EXPECT_EQ(a->ReadMarker, 0);
  CWp* b = f.Wp(1);
  // S and W make the angles negative: 01430.000W is -(14 + 30/60) = -14.5 degrees.
  EXPECT_NEAR(b->Latitude, -45.5 * kDeg, 1e-9);
  EXPECT_NEAR(b->Longitude, -14.5 * kDeg, 1e-9);
  // 1000ft converts at 0.3048 m per foot to 304.8 m.
  EXPECT_NEAR(b->Elevation, 304.8, 1e-9);
  EXPECT_EQ(f.Wp(2)->Name, "Charlie-2");  // a "-" without the marker is a waypoint
}

TEST(QzpReader, HeaderLine) {
  // The first line is the header, whatever it holds: Alpha is lost, and
  // with no known column the next line is a waypoint of nothing.
  Loaded lost("\"Alpha\",A,SI,4530.000N,01400.000E,500m\r\n\"Bravo\",B,SI,4530.000N,01400.000E,500m\r\n");
  // -16384.0 is the latitude a waypoint keeps when no latitude column was found.
  ASSERT_EQ(lost.wps->GetSize(), 1);
  EXPECT_EQ(lost.Wp(0)->Name, "");
  EXPECT_DOUBLE_EQ(lost.Wp(0)->Latitude, -16384.0);

  // Header names decide the fields, not positions. Name is the second column here, so Echo becomes
  // the name, and the unknown Extra column is ignored.
  Loaded extra("Extra,Name,Lat,Lon\nx,Echo,4600.000N,01500.000E\n");
  ASSERT_EQ(extra.wps->GetSize(), 1);
  EXPECT_EQ(extra.Wp(0)->Name, "Echo");

  // A header with no data lines succeeds with both lists empty.
  Loaded headerOnly(kHeader);
  EXPECT_TRUE(headerOnly.result);
  EXPECT_EQ(headerOnly.wps->GetSize(), 0);
  EXPECT_EQ(headerOnly.tasks->GetSize(), 0);

  // Empty text and a null stream both count as success, and LoadQzp still sets the out value to 0.
  Loaded empty("");
  EXPECT_TRUE(empty.result);
  CHeldRef<CWpContainer> wps(new CWpContainer());
  int32_t value = 3;
  EXPECT_TRUE(wps->LoadQzp(nullptr, value));
  EXPECT_EQ(value, 0);
}

TEST(QzpReader, TaskSection) {
  // The marker is matched without regard to case, since the next test spells it with capitals.
  // Option and zone lines apply to the last task read, so those before the first task line leave
  // no mark. ObsZone=9 reaches no entry, and the blank line is skipped.
  const std::string text = kPoints +
                           "-----related tasks-----\r\n"
                           "OPTIONS,TaskTime=01:00:00\r\n"  // before any task: nothing
                           "ObsZone=0,Style=1\r\n"
                           "\"My Options Task\",Alpha,Bravo,Zulu,,Alpha\r\n"
                           "Options,TaskTime=02:00:00,WpDis=False\r\n"
                           "ObsZone=0,Style=2,R1=500m\r\n"
                           "ObsZone=9,Style=3\r\n"
                           "STARTS=bravo,Charlie-2,Nowhere\r\n"
                           "\r\n"
                           "Point=0,\"Alpha moved\",A,SI,4600.000N,01400.000E,700m\r\n"
                           "\"Second\",alpha,bravo\r\n";
  Loaded f(text);
  ASSERT_EQ(f.tasks->GetSize(), 2);
  CRte* t = f.Task(0);
  EXPECT_EQ(t->Name, "My Options Task");
  EXPECT_EQ(t->Value1, 0);
  ASSERT_EQ(t->Points.GetSize(), 5);
  // 02:00:00 is read as 2 × 3600 = 7200 seconds, and False as 0.
  EXPECT_EQ(t->Options.TaskTime, 7200);
  EXPECT_EQ(t->Options.WpDis, 0);

  // Entry 1 (Bravo) took the zone of ObsZone=0; the others have none.
  ASSERT_NE(Loaded::EntryZone(t, 1), nullptr);
  EXPECT_EQ(Loaded::EntryZone(t, 1)->Style, 2);
  EXPECT_EQ(Loaded::EntryZone(t, 1)->R1, 500);
  EXPECT_EQ(Loaded::EntryZone(t, 0), nullptr);

  // An unknown name: a name-only waypoint outside the list; an empty item: none.
  CWp* zulu = Loaded::EntryWp(t, 2);
  ASSERT_NE(zulu, nullptr);
  EXPECT_EQ(zulu->Name, "Zulu");
  EXPECT_DOUBLE_EQ(zulu->Latitude, -16384.0);
  // Zulu is not added to the list, which still holds only Alpha, Bravo and Charlie-2.
  EXPECT_EQ(f.wps->GetSize(), 3);
  EXPECT_EQ(Loaded::EntryWp(t, 3), nullptr);

  // Point=0 re-read entry 0 into its own waypoint; the list and the last
  // entry, which share the listed Alpha, keep it.
  CWp* moved = Loaded::EntryWp(t, 0);
  EXPECT_EQ(moved->Name, "Alpha moved");
  EXPECT_NEAR(moved->Latitude, 46 * kDeg, 1e-9);
  EXPECT_EQ(f.Wp(0)->Name, "Alpha");
  EXPECT_NEAR(f.Wp(0)->Latitude, 45.5 * kDeg, 1e-9);
  // This compares identity, not fields: the last entry holds the very object at list index 0.
  EXPECT_EQ(Loaded::EntryWp(t, 4), f.Wp(0));

  // Start points by name (any case), unknown names skipped.
  ASSERT_EQ(t->Starts.GetSize(), 2);
  // Nowhere matched nothing, so two start points remain. The lower-case bravo takes the listed
  // waypoint's spelling.
  CHeldRef<CTaskPoint> s0(t->Starts.GetAddRef(0));
  EXPECT_EQ(s0->Name, "Bravo");
  EXPECT_NEAR(s0->Latitude, -45.5 * kDeg, 1e-9);
  // The start point's zone is placed at the point itself.
  EXPECT_NEAR(s0->Zone.Latitude, -45.5 * kDeg, 1e-9);

  // Names match without regard to case and share the listed waypoints.
  CRte* second = f.Task(1);
  EXPECT_EQ(Loaded::EntryWp(second, 0), f.Wp(0));
  EXPECT_EQ(Loaded::EntryWp(second, 1), f.Wp(1));
}

TEST(QzpReader, TasksNeedTheMarkerAndATaskContainer) {
  const std::string tasks = "-----Related Tasks-----\nT,Alpha,Bravo\n";
  // Without a task container, the lines after the marker leave the three waypoints as they were.
  Loaded noContainer(kPoints + tasks, false);
  EXPECT_EQ(noContainer.wps->GetSize(), 3);
  // Without the marker the line is not read as a task.
  Loaded noMarker(kPoints + "T,Alpha,Bravo\n");
  EXPECT_EQ(noMarker.tasks->GetSize(), 0);
  Loaded both(kPoints + tasks);
  EXPECT_EQ(both.tasks->GetSize(), 1);
}

TEST(QzpReader, FindByNameIgnoresCaseAndTakesTheFirst) {
  // A second waypoint named ALPHA is kept as a fourth entry, so duplicates are not merged.
  Loaded f(kPoints + "\"ALPHA\",X,SI,4000.000N,01000.000E,0,1,,,,\n");
  ASSERT_EQ(f.wps->GetSize(), 4);
  // The match ignores case and takes the first in list order, so it finds the original Alpha and
  // not ALPHA.
  CHeldRef<CWp> found(f.wps->FindByName(CString("alpha")));
  EXPECT_EQ(found.Get(), f.Wp(0));
  EXPECT_EQ(CHeldRef<CWp>(f.wps->FindByName(CString("Nobody"))).Get(), nullptr);
}

// A file written by the program's own waypoint writer (the fixture is the
// writer's output; tests/program/planning holds the writer's side).
TEST(QzpReader, AFileOfTheProgramsWriter) {
  // An empty fixture stops the test before loading.
  const std::string text = wx_test::Fixture("program_written.qzp");
  ASSERT_FALSE(text.empty());
  Loaded f(text);
  ASSERT_EQ(f.wps->GetSize(), 6);
  struct Row {
    const char* name;
    double lat, lon, elev;
  } rows[] = {{"Zell", 47.2950, 12.7878, 753.5},     {"Feltre", 46.0230, 11.9075, 330},
              {"Ajdovscina", 45.8897, 13.8869, 116},  {"Kamnik, \"Grad\"", 46.2253, 14.6117, 380},
              {"Lesce", 46.3578, 14.1736, 504},       {"Stol", 46.3986, 14.1786, 2236}};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].name);
    CWp* wp = f.Wp(i);
    // The Kamnik row checks that a comma and quotes inside a quoted name survive.
    EXPECT_EQ(wp->Name, rows[i].name);
    // The tolerance is a thousandth of an arc minute, the finest step of ddmm.mmm.
    EXPECT_NEAR(wp->Latitude, rows[i].lat * kDeg, 0.001 / 60 * kDeg);
    EXPECT_NEAR(wp->Longitude, rows[i].lon * kDeg, 0.001 / 60 * kDeg);
    EXPECT_NEAR(wp->Elevation, rows[i].elev, 0.1);
  }
  EXPECT_EQ(f.Wp(5)->Description, "Summit, north face");
  EXPECT_EQ(f.Wp(3)->UserData, "user");
  EXPECT_EQ(f.Wp(4)->Frequency, "123.500");
  ASSERT_EQ(f.tasks->GetSize(), 2);
  CRte* triangle = f.Task(0);
  EXPECT_EQ(triangle->Name, "Triangle");
  ASSERT_EQ(triangle->Points.GetSize(), 6);
  EXPECT_EQ(Loaded::EntryWp(triangle, 0), f.Wp(4));
  EXPECT_EQ(Loaded::EntryWp(triangle, 2), f.Wp(5));
  // TaskTime is in seconds, so three hours are 10800.
  EXPECT_EQ(triangle->Options.TaskTime, 3 * 3600);
  EXPECT_EQ(triangle->Options.WpDis, 0);
  ASSERT_NE(Loaded::EntryZone(triangle, 2), nullptr);
  EXPECT_EQ(Loaded::EntryZone(triangle, 2)->Style, 2);
  EXPECT_EQ(Loaded::EntryZone(triangle, 2)->R1, 5000);
  // Zone angles are held in radians: pi/4 is 45 degrees.
  EXPECT_NEAR(Loaded::EntryZone(triangle, 2)->A1, std::numbers::pi / 4, 1e-9);
  CRte* second = f.Task(1);
  ASSERT_EQ(second->Points.GetSize(), 5);
  EXPECT_EQ(Loaded::EntryWp(second, 0)->Name, "???");  // the writer's mark of no waypoint
  EXPECT_EQ(Loaded::EntryWp(second, 1), f.Wp(0));
  EXPECT_EQ(Loaded::EntryWp(second, 3), f.Wp(2));
}
