// Filling the weather record of a map tile: what each change of the
// settings recomputes, symbol cells, labels over terrain, rasters and
// particle paths.
#include "weather/wx_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "weather/geodesy.h"
#include "weather/virtual_canvas.h"
#include "wx_tile_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

using Counts = std::array<uint32_t, size_t(WxTileLayer::Count)>;
// How many times one layer of the record was recomputed, read from the per-layer counters.
uint32_t N(const WxTileData& t, WxTileLayer l) { return t.recomputed[size_t(l)]; }

// Frees the record however the test ends.
struct Tile {
  // Tests can free it early: FreeVectorTile sets the pointer to null and ignores a null one, so
  // the destructor does no double free.
  WxTileData* data = nullptr;
  ~Tile() { CWxContainer::FreeVectorTile(data); }
  WxTileData* operator->() const { return data; }
};

bool AllZero(const uint32_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint32_t v) { return v == 0; });
}

// The terrain height the callback returns everywhere; each case sets it before filling a tile.
double gTerrainM = 0.0;
double Terrain(double, double) { return gTerrainM; }

class WxTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cache.ok);
    // Three hours of the same weather, 10 and 0 wind parts giving 36 km/h, a 550 PFD value and 0.3
    // waves.
    for (int32_t h : {0, 1, 2}) ASSERT_TRUE(cache.StoreWeather(h, 10.0, 0.0, 550.0, 0.3, 1800.0));
  }
  TileCache cache;
  CWxContainer& wx = cache.wx;
};

}  // namespace

TEST_F(WxTiles, ATileOutsideEveryAreaGetsAClearedRecordAndNothingElse) {
  Tile t;
  // Outside every area, all arrays are still allocated but zeroed, no layer counter moves, and the
  // requested settings are still stored.
  wx.FillVectorTile(kPacificX, kPacificY, kTileZoom, AllLayers(), t.data);
  ASSERT_NE(t.data, nullptr);
  EXPECT_EQ(t->x, kPacificX);
  EXPECT_TRUE(t->areas.empty());
  ASSERT_TRUE(t->raster && t->wind && t->heights && t->particles);
  EXPECT_TRUE(AllZero(t->raster.get(), 65536));
  EXPECT_EQ(t->heights[0], 0);
  EXPECT_EQ(t->wind[0].speedKmh, 0.0f);
  EXPECT_EQ(t->particles[0][0].lat, 0.0);
  EXPECT_EQ(t->recomputed, Counts{});
  EXPECT_FALSE(t->config.DiffersFrom(AllLayers()));
}

TEST_F(WxTiles, AChangeRecomputesOnlyWhatItFeeds) {
  Tile t;
  CWxConfig c = AllLayers();
  // The first fill computes each of the four layers once.
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, t.data);
  ASSERT_NE(t.data, nullptr);
  const Counts first = t->recomputed;
  for (WxTileLayer l : {WxTileLayer::WindCells, WxTileLayer::Particles, WxTileLayer::Heights, WxTileLayer::PfdRaster})
    EXPECT_EQ(N(*t.data, l), 1u) << int(l);
  EXPECT_NEAR(t->wind[0].speedKmh, 36.0, 1e-3);
  EXPECT_EQ(t->heights[0], 18);
  const uint32_t colour = CWxContainer::GetPfdColor(550.0, c);
  EXPECT_EQ(t->raster[0], colour);
  EXPECT_EQ(t->raster[65535], colour);

  struct Step {
    const char* name;
    std::function<void(CWxConfig&)> change;
    std::vector<WxTileLayer> recomputed;
  } steps[] = {
      // SkySight: the wave raster's inputs changed too, so its wind grids are
      // fetched again.
      {"Transparency", [](CWxConfig& k) { k.Transparency = 30; }, {WxTileLayer::PfdRaster, WxTileLayer::WindGrids}},
      {"Hour",
       [](CWxConfig& k) { k.Hour = 1; },
       {WxTileLayer::WindCells, WxTileLayer::Particles, WxTileLayer::Heights, WxTileLayer::WindGrids}},
      {"PfdHour", [](CWxConfig& k) { k.PfdHour = 1; }, {WxTileLayer::PfdRaster, WxTileLayer::WindGrids}},
      {"nothing", [](CWxConfig&) {}, {}},
      {"HeightInFeet (painting only)", [](CWxConfig& k) { k.HeightInFeet = 1; }, {}},
      {"PFD off, waves on",
       [](CWxConfig& k) { k.DrawPfd = 0, k.DrawWaves = 1; },
       {WxTileLayer::WaveRaster, WxTileLayer::WindGrids}},
  };
  // The changes add up, since c is never reset; each step expects only its listed counters to rise
  // by one over the previous step's counts.
  Counts before = first;
  for (const Step& s : steps) {
    s.change(c);
    wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, t.data);
    Counts want = before;
    for (WxTileLayer l : s.recomputed) ++want[size_t(l)];
    EXPECT_EQ(t->recomputed, want) << s.name;
    before = t->recomputed;
  }
  // The raster was recoloured each time its inputs changed: now the waves'.
  EXPECT_EQ(t->raster[0], CWxContainer::GetWaveColor(0.3, c));
}

TEST_F(WxTiles, HeightLabelsStandClearOfTheTerrain) {
  struct Case {
    double terrainM;
    uint8_t label;
  } cases[] = {{1400.0, 0}, {1200.0, 18}};
  wx.Callbacks().SetGetAltAt(&Terrain);
  for (const Case& k : cases) {
    gTerrainM = k.terrainM;
    Tile t;
    wx.FillVectorTile(kTileX, kTileY, kTileZoom, AllLayers(), t.data);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(t->heights[size_t(i)], k.label) << k.terrainM << " cell " << i;
  }
}

TEST_F(WxTiles, ATileThatCarriesNoSymbolsKeepsItsCellsCleared) {
  // Zoom 14, 3 items: only tiles with even x and y carry a cell.
  const int32_t x = kTileX * 256, y = kTileY * 256;
  Tile visible, hidden;
  wx.FillVectorTile(x, y, 14, AllLayers(), visible.data);
  wx.FillVectorTile(x + 1, y, 14, AllLayers(), hidden.data);
  EXPECT_NEAR(visible->wind[0].speedKmh, 36.0, 1e-3);
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(hidden->wind[size_t(i)].speedKmh, 0.0f) << i;
    EXPECT_EQ(hidden->heights[size_t(i)], 0) << i;
  }
  EXPECT_EQ(hidden->raster[0], visible->raster[0]) << "the raster covers every tile";
}

TEST_F(WxTiles, TheWaveRasterNeverColoursTheNoValueMark) {
  // Hour 2 is replaced by a flat grid of the no-value mark; PfdHour 2 below selects it.
  ASSERT_TRUE(cache.StoreFlat(kWField, 2, kWxNoValue, 0.5));
  CWxConfig c = AllLayers();
  c.DrawPfd = 0;
  c.DrawWaves = 1;
  Tile marked, real;
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, real.data);
  EXPECT_EQ(real->raster[300], CWxContainer::GetWaveColor(0.3, c));
  c.PfdHour = 2;
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, marked.data);
  ASSERT_EQ(marked->w.size(), 1u);
  EXPECT_TRUE(AllZero(marked->raster.get(), 65536));
}

TEST_F(WxTiles, AParticleDriftsWithTheWind) {
  CWxGridList u, v;
  wx.GridsForAreas(kWxSkySight, kUField, {0}, 0, u);
  wx.GridsForAreas(kWxSkySight, kVField, {0}, 0, v);
  ASSERT_EQ(u.size(), 1u);
  for (int32_t zoom : {10, 8}) {
    WxParticleRing ring{};
    const double lon = 8 * kWxDegToRad, lat = 47 * kWxDegToRad;
    // Starting at slot 37, 34 positions wrap the 40-slot ring: 37 to 39, then 0 to 30, leaving 31
    // to 36 empty.
    ASSERT_TRUE(BuildParticlePath(kWxSkySight, ring, 37, u, v, zoom, lon, lat));
    // 34 positions from slot 37 on: slots 37..39 and 0..30; 31..36 empty.
    for (int32_t s = 31; s <= 36; ++s) EXPECT_EQ(ring[size_t(s)].lat, 0.0) << s;
    EXPECT_EQ(ring[37].lon, lon);
    // Worked: 36000 m per hour over 40 steps is 900 m at zoom 10, and each zoom level less doubles
    // it, giving 3600 m at zoom 8.
    const double stepM = 36.0 * 1000 / 40 * std::ldexp(1.0, 10 - zoom);  // 36 km/h
    for (int32_t k = 1; k < 34; ++k) {
      const WxParticlePos& a = ring[size_t((37 + k - 1) % 40)];
      const WxParticlePos& b = ring[size_t((37 + k) % 40)];
      double dist = 0, course = 0;
      ASSERT_TRUE(GeoDistanceCourse(a.lon, a.lat, b.lon, b.lat, dist, course));
      EXPECT_NEAR(dist, stepM, 0.5) << zoom << " step " << k;
      // A course of pi/2 radians is due east.
      EXPECT_NEAR(course, 3.14159265358979 / 2, 1e-3) << "the air moves east";
    }
  }
  WxParticleRing untouched{};
  // An empty u list makes the path fail and leaves the ring untouched.
  EXPECT_FALSE(BuildParticlePath(kWxSkySight, untouched, 0, {}, v, 10, 0.1, 0.8));
  EXPECT_EQ(untouched[0].lat, 0.0);
}

TEST_F(WxTiles, SeededStartSlotsRepeat) {
  CWxConfig c = AllLayers();
  c.DrawPfd = 0;
  Tile a, b;
  // The same seed gives the same start slots, so both fills must produce identical rings; PFD is
  // off so only wind layers are filled.
  SeedParticleSlots(7);
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, a.data);
  SeedParticleSlots(7);
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, b.data);
  for (int32_t r = 0; r < 25; ++r)
    for (int32_t s = 0; s < 40; ++s)
      EXPECT_EQ(a->particles[size_t(r)][size_t(s)].lat, b->particles[size_t(r)][size_t(s)].lat);
}

TEST_F(WxTiles, RecordsKeepTheirGridsAndFollowNewItemCounts) {
  Tile t;
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, AllLayers(), t.data);
  ASSERT_FALSE(t->u.empty());
  std::weak_ptr<const CWxGRID> held = t->u.front();
  // The weak pointer shows the tile's own reference keeps the grid alive after the container
  // empties its in-memory list.
  wx.SetNow(At(2024, 5, 1, 11, 5), At(2024, 5, 1, 13, 5));  // a new hour: the list is cleared
  EXPECT_FALSE(held.expired()) << "the tile still holds its grid";
  EXPECT_TRUE(wx.MemoryGrids().empty());

  // The expectations below read this as wind 5, heights 4 and particles 6 items per side.
  wx.SetItemsPerTile(5, 4, 6);
  CWxConfig c = AllLayers();
  c.Hour = 1;  // recomputes wind cells, particles and heights into re-sized arrays
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, t.data);
  EXPECT_EQ(t->windItems, 5);
  EXPECT_EQ(t->heightItems, 4);
  EXPECT_EQ(t->particleItems, 6);
  // Cell 24 is the last of 5 x 5 wind cells, and cell 15 below the last of 4 x 4 height cells.
  EXPECT_NEAR(t->wind[24].speedKmh, 36.0, 1e-3);
  EXPECT_EQ(t->heights[15], 18);

  held = t->u.front();
  CWxContainer::FreeVectorTile(t.data);
  EXPECT_EQ(t.data, nullptr);
  wx.ClearGrid();
  // Only once the tile is freed and the container cleared does the grid go away.
  EXPECT_TRUE(held.expired());
  CWxContainer::FreeVectorTile(t.data);  // a cleared handle is ignored
}

TEST_F(WxTiles, ItemCountsOutsideTheUsefulRange) {
  // No cells for counts below 1; at most one cell per pixel along a side.
  wx.SetItemsPerTile(1000, -2, 0);
  Tile t;
  wx.FillVectorTile(kTileX, kTileY, kTileZoom, AllLayers(), t.data);
  EXPECT_EQ(t->windItems, 256);
  EXPECT_EQ(t->heightItems, 0);
  EXPECT_EQ(t->particleItems, 0);
  // With 256 x 256 wind cells, the last cell still holds the wind.
  EXPECT_NEAR(t->wind[256 * 256 - 1].speedKmh, 36.0, 1e-3);
  CVirtualCanvas canvas(kCanvasPoints32, 80000, 1500);
  wx.PaintVectorTile(canvas, *t.data, t->config, 0, 0, 0, 256, 256);
  wx.PaintVectorTileFrame(canvas, *t.data, t->config, 0, 0, 1, 0, 1, 0);
  EXPECT_EQ(canvas.OperationsUsed(), 1500) << "the bitmap, then barbs until the records run out";
}
