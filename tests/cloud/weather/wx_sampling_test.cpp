// Grid lookup by key with the in-memory list, the value among overlapping
// areas, wind pairs, and symbol cells per map tile.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "log_folder.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_sampling.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

// A 3 x 3 grid over lon 0..0.3, lat 0..0.3 (radians) whose cell (column,
// row from the north) holds value(c, r), stored as tenths.
CWxGridRef Grid(int32_t area, const std::function<double(int, int)>& value, int32_t provider = 1,
                int32_t field = 12) {
  auto g = std::make_shared<CWxGRID>(provider, field, area);
  g->geometry.west = 0.0;
  g->geometry.east = 0.3;
  g->geometry.south = 0.0;
  g->geometry.north = 0.3;
  g->geometry.width = g->geometry.height = 3;
  g->values.resize(9);
  // Values are stored column by column, so cell (c, r) sits at c * 3 + r and values[0] is column
  // 0, row 0; EncodeValue turns each double into the stored form before it is kept.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) g->values[static_cast<size_t>(c * 3 + r)] = g->EncodeValue(value(c, r));
  return g;
}
CWxGridRef Flat(int32_t area, double value, int32_t provider = 1) {
  return Grid(area, [value](int, int) { return value; }, provider);
}
// The north-west corner 0, every other cell 1000: a sample between them fails any sane deviation test.
CWxGridRef Steep(int32_t area) {
  return Grid(area, [](int c, int r) { return c == 0 && r == 0 ? 0.0 : 1000.0; });
}

// The cells are 0.1 wide and rows count from the north edge 0.3, so lon 0.05 falls in column 0 and
// lat 0.25 (0.05 below the edge) in row 0: the cell that Steep sets to 0.
constexpr double kLon = 0.05, kLat = 0.25;  // inside the first cell
// Lies east of every grid here, whose east edge is 0.3, so a lookup there finds no cell.
constexpr double kOutside = 1.0;

}  // namespace

TEST(WxSampling, TheLargerMagnitudeAnswersAmongOverlappingAreas) {
  struct Case {
    const char* name;
    CWxGridList grids;
    int32_t indexIn;
    double lon, value;
    bool found;
    int32_t indexOut;
  };
  // Each case gives the grid list, the index passed in, the longitude, and then the expected
  // return, found flag and index written back. For example, in "larger magnitude wins" |-8| > |5|,
  // so area 1 answers with -8 and index 1. In "the index of a failed sample" index 1 points at the
  // Steep grid, so 0 comes back, found is false and the index stays 1.
  const Case cases[] = {
      {"larger magnitude wins", {Flat(0, 5), Flat(1, -8)}, -1, kLon, -8.0, true, 1},
      {"equal magnitude: the earlier area", {Flat(0, 5), Flat(1, -5)}, -1, kLon, 5.0, true, 0},
      {"a valid index answers alone", {Flat(0, 5), Flat(1, -8)}, 0, kLon, 5.0, true, 0},
      {"an index outside the list searches", {Flat(0, 5), Flat(1, -8)}, 7, kLon, -8.0, true, 1},
      {"outside every grid", {Flat(0, 5), Flat(1, -8)}, -1, kOutside, 0.0, false, -1},
      {"a failed sample never wins", {Flat(0, 5), Steep(1)}, -1, kLon, 5.0, true, 0},
      {"only failed samples", {Steep(0)}, -1, kLon, 0.0, false, -1},
      {"the index of a failed sample", {Flat(0, 5), Steep(1)}, 1, kLon, 0.0, false, 1},
      {"zero found keeps the index", {Flat(0, 0)}, -1, kLon, 0.0, true, -1},
      {"empty list", {}, -1, kLon, 0.0, false, -1},
  };
  for (const Case& c : cases) {
    int32_t index = c.indexIn;
    // Found starts as the opposite of the expected flag, so the check only passes if the call
    // really writes it.
    bool found = !c.found;
    EXPECT_EQ(ValueFromGrids(c.grids, false, index, found, c.lon, kLat, 300.0), c.value) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(index, c.indexOut) << c.name;
  }
}

TEST(WxSampling, NearestCells) {
  // An empty list answers -16384, while a list whose grids miss the point answers 0 (next line).
  EXPECT_EQ(NearestFromGrids(kLon, kLat, {}, -1), -16384.0);
  EXPECT_EQ(NearestFromGrids(kOutside, kLat, {Flat(0, 5)}, -1), 0.0);
  // With no index, 2 beats -3 here even though -3 has the larger magnitude, unlike ValueFromGrids
  // above.
  EXPECT_EQ(NearestFromGrids(kLon, kLat, {Flat(0, -3), Flat(1, 2)}, -1), 2.0);  // the largest
  // Index 0 names one grid, which answers alone with its -3.
  EXPECT_EQ(NearestFromGrids(kLon, kLat, {Flat(0, -3), Flat(1, 2)}, 0), -3.0);
}

TEST(WxSampling, WindPairs) {
  // SkySight: u = 10, v = 0 m/s, air moving east: 36 km/h, dir 360 (from the west).
  const CWxGridList u = {Flat(0, 10)}, v = {Flat(0, 0)};
  float speed = 0, dir = 0;
  // Provider 1 takes the two lists as u and v components: 10 m/s times 3.6 gives the 36 km/h
  // checked below.
  EXPECT_TRUE(WindFromGrids(1, u, v, speed, dir, kLon, kLat));
  EXPECT_FLOAT_EQ(speed, 36.0f);
  EXPECT_FLOAT_EQ(dir, 360.0f);
  double speedD = 0, dirD = 0;
  EXPECT_TRUE(WindAtPoint(1, u[0].get(), v[0].get(), speedD, dirD, kLon, kLat));
  EXPECT_DOUBLE_EQ(speedD, 36.0);
  EXPECT_DOUBLE_EQ(dirD, 360.0);
  WindFromComponents(0, 10, speedD, dirD);  // moving north: from the south
  EXPECT_DOUBLE_EQ(270 - dirD, 180.0 - 360.0);

  // TopMeteo: speed and direction as they are; a direction not interpolated
  // comes from the nearest cell.
  const CWxGridList speedGrid = {Flat(0, 25, 0)}, steepDir = {Steep(0)};
  // Provider 0 takes the first list as speed and the second as direction, so the flat 25 comes
  // back unchanged.
  EXPECT_TRUE(WindFromGrids(0, speedGrid, steepDir, speed, dir, kLon, kLat));
  EXPECT_FLOAT_EQ(speed, 25.0f);
  EXPECT_FLOAT_EQ(dir, 1000.0f);  // the nearest cell (1, 1)
  EXPECT_TRUE(WindAtPoint(0, speedGrid[0].get(), steepDir[0].get(), speedD, dirD, kLon, kLat));
  EXPECT_DOUBLE_EQ(dirD, 0.0) << "the planner asks the speed's flag, which was found";

  // Without a grid nothing is written.
  speedD = dirD = 7;
  EXPECT_FALSE(WindAtPoint(1, nullptr, v[0].get(), speedD, dirD, kLon, kLat));
  EXPECT_FALSE(WindAtPoint(1, u[0].get(), nullptr, speedD, dirD, kLon, kLat));
  EXPECT_EQ(speedD, 7.0);
  EXPECT_EQ(dirD, 7.0);
}

TEST(WxSampling, CellsPerTile) {
  struct Case {
    int32_t items, x, y, zoom, cells;
    bool visible;
  };
  // Fields are items, x, y, zoom, expected cells and expected visibility. Three items give 3 cells
  // up to zoom 11 and 1 from zoom 12 on, while 8 items give 4 at zoom 12 and 2 at zoom 13. At zoom
  // 14 tile (2,4) shows but (3,4) and (2,5) do not; at zoom 15 (4,8) shows but (2,4) does not. A
  // zoom of 99 still gives 1 visible cell.
  const Case cases[] = {
      {3, 5, 7, 10, 3, true}, {3, 5, 7, 11, 3, true}, {3, 5, 7, 12, 1, true}, {3, 5, 7, 13, 1, true},
      {3, 2, 4, 14, 1, true}, {3, 3, 4, 14, 1, false}, {3, 2, 5, 14, 1, false}, {3, 4, 8, 15, 1, true},
      {3, 2, 4, 15, 1, false}, {8, 1, 1, 12, 4, true}, {8, 1, 1, 13, 2, true},  {3, 0, 0, 99, 1, true},
  };
  for (const Case& c : cases) {
    // Starts opposite to the expected flag so the check proves CellsPerTile writes it.
    bool visible = !c.visible;
    EXPECT_EQ(CellsPerTile(c.items, c.x, c.y, c.zoom, visible), c.cells) << c.items << " at zoom " << c.zoom;
    EXPECT_EQ(visible, c.visible) << c.x << "," << c.y << " at zoom " << c.zoom;
  }
}

TEST(WxSampling, AreasOverlappingTheBox) {
  CWxContainer wx;
  // Judging by the "touches" note, the first and third values are the west and east edges. Areas
  // 0, 4 and 9 belong to provider 1 and area 1 to provider 0, so each query only sees one
  // provider's rectangles.
  wx.SetAreaRect(1, 0, CWxRect{0.0, 0.5, 0.5, 0.0});
  wx.SetAreaRect(1, 4, CWxRect{0.5, 0.5, 1.0, 0.0});  // touches area 0 at lon 0.5
  wx.SetAreaRect(1, 9, CWxRect{2.0, 0.5, 3.0, 0.0});
  wx.SetAreaRect(0, 1, CWxRect{0.0, 0.5, 0.5, 0.0});
  // Pre-filled so the test can show the call replaces the list rather than appending to it.
  CWxAreaList areas = {77};
  // The box spans lon 0.4..0.5, so it takes in area 0 and also area 4, which it only touches at
  // lon 0.5.
  EXPECT_TRUE(wx.AreasOverlapping(0.4, 0.3, 0.5, 0.2, 1, areas));
  EXPECT_EQ(areas, (CWxAreaList{0, 4}));
  // Lon 1.2..1.5 falls in the gap between area 4 (ending at 1.0) and area 9 (starting at 2.0): the
  // call returns false and empties the list.
  EXPECT_FALSE(wx.AreasOverlapping(1.2, 0.3, 1.5, 0.2, 1, areas));
  EXPECT_TRUE(areas.empty());
  EXPECT_TRUE(wx.AreasOverlapping(0.1, 0.3, 0.2, 0.2, 0, areas));
  EXPECT_EQ(areas, (CWxAreaList{1}));
}

class WxLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // UTC 10:05 and local 12:05, two hours apart. Grids are asked for by hour offset from this
    // clock.
    wx.SetNow(At(2024, 5, 1, 10, 5), At(2024, 5, 1, 12, 5));
    ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
  }
  void Store(int32_t provider, int32_t field, int32_t area, int32_t hourOffset, double value, double init) {
    // Times are in days, so an hour offset becomes hourOffset / 24 added to Now().
    CWxGRID g = MakeGrid(provider, field, area, wx.Now() + hourOffset / 24.0);
    g.geometry.west = g.geometry.south = 0.0;
    g.geometry.east = g.geometry.north = 0.3;
    g.geometry.scale = g.geometry.offset = kWxNoValue;
    for (int16_t& v : g.values) v = g.EncodeValue(value);
    g.init = init;
    ASSERT_TRUE(wx.SaveGrid(&g, 1));
  }
  // Counts each "LoadGrid: acquiring m_csec" line in wx.log, taken here as the number of grid
  // loads so far.
  int Loads() const {
    const std::string log = logs.Read("wx.log");
    int n = 0;
    for (size_t at = log.find("LoadGrid: acquiring m_csec"); at != std::string::npos;
         at = log.find("LoadGrid: acquiring m_csec", at + 1))
      ++n;
    return n;
  }

  TempFolder dir;
  TestLogFolder logs;
  CWxContainer wx;
};

TEST_F(WxLookup, AGridIsLoadedOncePerClockHour) {
  Store(0, 12, 0, 0, 1.0, At(2024, 5, 1, 0));
  Store(0, 12, 0, 1, 2.0, At(2024, 5, 1, 6));
  Store(0, 12, 0, 24, 3.0, At(2024, 5, 1, 0));
  // Raised before the first lookup so that every load from here on writes the line that Loads()
  // counts.
  CAppLog::SetLevel(4);
  CWxGridRef first = wx.GetGrid(0, 12, 0, 0);
  ASSERT_TRUE(first);
  // LastGenerated reports the init time of the grid just returned: 00:00 for the hour-0 grid
  // stored above.
  EXPECT_DOUBLE_EQ(wx.LastGenerated(), At(2024, 5, 1, 0));
  EXPECT_EQ(wx.GetGrid(0, 12, 0, 0), first);  // from memory
  EXPECT_EQ(Loads(), 1);
  CWxGridRef next = wx.GetGrid(0, 12, 0, 1);  // another hour: a new load
  ASSERT_TRUE(next);
  EXPECT_EQ(Loads(), 2);
  EXPECT_DOUBLE_EQ(wx.LastGenerated(), At(2024, 5, 1, 6));
  EXPECT_EQ(wx.GetGrid(0, 12, 0, 0), first);
  EXPECT_DOUBLE_EQ(wx.LastGenerated(), At(2024, 5, 1, 0));  // set from memory too
  CWxGridRef tomorrow = wx.GetGrid(0, 12, 0, 24);  // the same hour of another day
  ASSERT_TRUE(tomorrow);
  EXPECT_NE(tomorrow, first);
  EXPECT_EQ(Loads(), 3);
  EXPECT_FALSE(wx.GetGrid(0, 12, 1, 0));  // nothing stored
  EXPECT_FALSE(wx.GetGrid(0, 13, 0, 0));
  // The two lookups that found nothing each still count as a load, taking the count from 3 to 5.
  EXPECT_EQ(Loads(), 5);

  // The clock moves on: the list is dropped, a grid still held lives on.
  wx.SetNow(At(2024, 5, 1, 11, 5), At(2024, 5, 1, 13, 5));
  bool found = false;
  // The held reference still gives the stored 1.0 after the clock change, whatever the container
  // dropped.
  EXPECT_EQ(first->Interpolate(false, found, 0.05, 0.25, 300), 1.0);
  // Offset 0 now means 11:00, which is the grid stored at offset 1 with value 2.0, so it is loaded
  // anew (count 6).
  CWxGridRef again = wx.GetGrid(0, 12, 0, 0);  // now the 11:00 grid
  ASSERT_TRUE(again);
  EXPECT_EQ(Loads(), 6);
  EXPECT_EQ(again->DecodeValue(again->values[0]), 2.0);
}

TEST_F(WxLookup, ValuesAndWindThroughTheContainer) {
  Store(1, 0, 0, 2, 3.0, 0);   // blwindU
  Store(1, 1, 0, 2, 4.0, 0);   // blwindV
  Store(1, 0, 4, 2, -6.0, 0);  // another area: larger
  Store(1, 1, 4, 2, 8.0, 0);
  const CWxAreaList areas = {0, 4, 9};
  int32_t index = -1;
  bool found = false;
  // Area 4's -6 beats area 0's 3 by magnitude. Index 1 is its position in the areas list, not the
  // area number; area 9 has nothing stored.
  EXPECT_EQ(wx.ValueForAreas(1, 0, areas, 2, false, index, found, 0.05, 0.25, 300), -6.0);
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 1);
  // Index 0 picks area 0 alone, so its 3 is returned.
  EXPECT_EQ(wx.NearestForAreas(1, 0, areas, 2, 0, 0.05, 0.25), 3.0);
  double speed = 0, dir = 0;
  // Both components come from area 4: sqrt(36 + 64) = 10 m/s, or 36 km/h. Taking u from area 0
  // would give sqrt(9 + 64).
  EXPECT_TRUE(wx.WindForAreas(1, 0, 1, areas, 2, speed, dir, 0.05, 0.25));
  EXPECT_DOUBLE_EQ(speed, 36.0);  // u = -6, v = 8 from one area: 10 m/s
  double expectedSpeed = 0, expectedDir = 0;
  WindFromComponents(-6, 8, expectedSpeed, expectedDir);
  EXPECT_DOUBLE_EQ(dir, expectedDir);
  CWxGridList grids;
  // Only areas 0 and 4 hold field 0 at offset 2, so two grids come back, in list order.
  wx.GridsForAreas(1, 0, areas, 2, grids);
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[1]->area, 4);
  // Nothing is stored at offset 3; the list passed in is emptied.
  wx.GridsForAreas(1, 0, areas, 3, grids);
  EXPECT_TRUE(grids.empty());
}
