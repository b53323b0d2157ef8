// The label rules of the map tiles, the task kind names and the time-zone
// offset of the weather container; the callbacks from many tile workers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <atomic>
#include <thread>
#include <vector>

#include "core/date_utils.h"
#include "mapdata/vm2_labels.h"
#include "planning/task_point.h"
#include "planning/waypoint.h"
#include "shell/tile_labels_shell.h"

namespace {

TVM2Label Place(int cls, int rank, int weight) {
  TVM2Label l;
  l.Flags = static_cast<uint8_t>(cls);
  l.SizeClass = static_cast<uint8_t>(rank);
  l.Importance = weight;
  l.Name = QStringLiteral("Town");
  return l;
}

// A waypoint of the label tests (waypoints cannot be copied).
struct TLabelWp : TWp {
  explicit TLabelWp(bool landable) {
    Style = landable ? wsAirportGrass : wsWaypoint;
    Name = QStringLiteral("Name");
    Code = QStringLiteral("NAM");
  }
};

struct TCompareCase {
  const char* Title;
  TLabelObject Candidate, Placed;
  int Zoom, Detail;
  bool Show, Replace;
};

TEST(TileLabelCompare, TableOfRules) {
  const TVM2Label rank1 = Place(4, 1, 0), rank2 = Place(4, 2, 0), heavy = Place(4, 0, 50), light = Place(4, 0, 10),
                  city = Place(16, 0, 0), village = Place(1, 0, 0);
  const TLabelWp land(true), plain(false);
  TTaskPoint tp;
  const TLabelObject none;
  const TCompareCase cases[] = {
      {"place on empty cell", &light, none, 3, 0, true, false},
      {"equal places: heavier wins", &heavy, &light, 3, 0, true, true},
      {"equal places: lighter loses", &light, &heavy, 3, 0, false, false},
      {"rank 1 at zoom 6 replaces rank 2", &rank1, &rank2, 6, 0, true, true},
      {"rank 1 at zoom 6 over rank 1: shown, kept", &rank1, &rank1, 6, 0, true, false},
      {"zoom 5: general rule", &rank1, &rank1, 5, 0, false, false},
      {"override -1 never detailed", &rank1, &rank1, 9, -1, false, false},
      {"override 1 always detailed", &rank1, &rank1, 1, 1, true, false},
      {"class 16 over plain waypoint", &city, &plain, 3, 0, true, true},
      {"class 16 over landable waypoint", &city, &land, 3, 0, false, false},
      {"rank 1 over landable waypoint", &rank1, &land, 3, 0, true, true},
      {"village over plain waypoint", &village, &plain, 3, 0, false, false},
      {"landable replaces plain at zoom 10", &land, &plain, 10, 0, true, true},
      {"waypoint on empty cell at zoom 10", &plain, none, 10, 0, true, false},
      {"waypoint below zoom 10", &plain, none, 9, 0, false, false},
      {"landable waypoint against class-16 place", &land, &city, 10, 0, true, true},
      {"plain waypoint against class-16 place", &plain, &city, 10, 0, false, false},
      {"task point over a waypoint", &tp, &land, 3, 0, true, true},
      {"task point over a task point", &tp, &tp, 3, 0, true, false},
  };
  for (const TCompareCase& c : cases) {
    bool show = !c.Show, replace = !c.Replace;
    TileLabelCompare(c.Candidate, c.Placed, c.Zoom, c.Detail, show, replace);
    EXPECT_EQ(show, c.Show) << c.Title;
    EXPECT_EQ(replace, c.Replace) << c.Title;
  }
}

TEST(TileLabelInfo, LooksBySourceAndScale) {
  const TVM2Label city = Place(16, 0, 0), odd = Place(2, 0, 0);
  EXPECT_EQ(TileLabelInfo(&city, 50000, true).Size, 16);
  EXPECT_EQ(TileLabelInfo(&city, 500000, true).Size, 14);
  EXPECT_EQ(TileLabelInfo(&city, 5000000, true).Size, 10);
  EXPECT_EQ(TileLabelInfo(&odd, 5000000, true).Size, 10);
  const TTileLabelLook place = TileLabelInfo(&city, 50000, true);
  EXPECT_EQ(place.Out, QColor(0x20, 0x22, 0x22));
  const TLabelWp wp(true);
  EXPECT_EQ(TileLabelInfo(&wp, 1, true).Text, QStringLiteral("NAM"));
  EXPECT_EQ(TileLabelInfo(&wp, 1, false).Text, QStringLiteral("Name"));
  EXPECT_EQ(TileLabelInfo(&wp, 1, false).Out, QColor(0, 0, 0xAF));
  TTaskPoint tp;
  tp.Name = QStringLiteral("TP");
  EXPECT_EQ(TileLabelInfo(&tp, 2000000, true).Size, 9);
  EXPECT_EQ(TileLabelInfo(&tp, 100000, true).In, QColor(0xFF, 0xFF, 0x32));
  EXPECT_TRUE(TileLabelInfo(TLabelObject{}, 1, true).Text.isEmpty());
}

TEST(TaskKindName, LowSevenBitsCount) {
  EXPECT_EQ(TaskKindName(0x87), QStringLiteral("Triangle"));
  EXPECT_EQ(TaskKindName(8), QStringLiteral("FAI Triangle"));
  EXPECT_EQ(TaskKindName(0), QStringLiteral("Unknown task"));
  EXPECT_EQ(TaskKindName(42), QStringLiteral("Unknown task"));
}

double Serial(int y, int m, int d) {
  return DateTimeToSerial(QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc()));
}

TEST(GetZoneUtcOffset, HoursWithTheirFraction) {
  if (!QTimeZone(QByteArray("Europe/Berlin")).isValid()) GTEST_SKIP() << "no time-zone database";
  EXPECT_DOUBLE_EQ(GetZoneUtcOffset("Europe/Berlin", Serial(2018, 7, 1)), 2);
  EXPECT_DOUBLE_EQ(GetZoneUtcOffset("Europe/Berlin", Serial(2018, 1, 15)), 1);
  EXPECT_DOUBLE_EQ(GetZoneUtcOffset("Australia/Adelaide", Serial(2018, 1, 15)), 10.5);
  EXPECT_DOUBLE_EQ(GetZoneUtcOffset("No/Such_Zone", Serial(2018, 1, 15)), 0);
  EXPECT_DOUBLE_EQ(GetZoneUtcOffset(nullptr, Serial(2018, 1, 15)), 0);
}

// The callbacks run on the tile workers while the main thread publishes.
TEST(TileLabelSource, CallbacksFromManyThreadsReadSnapshots) {
  auto source = std::make_shared<TTileLabelSource>();
  TTileContainer tiles;
  TTileLabelSource::Install(source, tiles);
  const TVM2Label city = Place(16, 1, 5), village = Place(1, 0, 1);
  std::vector<std::thread> workers;
  std::atomic<int> shown{0};
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        bool add = false, remove = false;
        tiles.OnTileLabelCompRequested(&city, &village, 7, add, remove);
        if (add) ++shown;
      }
    });
  for (int i = 0; i < 200; ++i) {
    TTileLabelSnapshot s;
    s.WpShowName = i % 2 == 0;
    s.Detail = i % 3 - 1;
    source->Publish(std::move(s));
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(shown.load(), 8 * 500);
}

}  // namespace
