// The tile renderer reads the program's shading values for every tile.
#include "mapdata/shade_params.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>

#include "core/projection.h"
#include "mapdata/tile_container.h"
#include "mapdata/tile_types.h"
#include "mapdata/vm2_render.h"
#include "mapdata_fixture.h"

namespace {

class ShadeValues : public MapDataFolder {
 protected:
  void TearDown() override {
    TShadeParams& p = ShadeParams();
    p.Altitude = 0.4;
    p.Depth = 1.0;
    p.Shadow = 0.35;
    p.Highlight = 0.15;
    TTileContainer::SetShadeOnTheFly(FShadeBefore);
    MapDataFolder::TearDown();
  }
  bool FShadeBefore = TTileContainer::ShadeOnTheFly();
};

TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}

}  // namespace

TEST_F(ShadeValues, StartAtTheirInitialValues) {
  const TShadeParams& p = ShadeParams();
  EXPECT_EQ(p.Altitude.load(), 0.4);
  EXPECT_EQ(p.Depth.load(), 1.0);
  EXPECT_EQ(p.Shadow.load(), 0.35);
  EXPECT_EQ(p.Highlight.load(), 0.15);
}

TEST_F(ShadeValues, ATileRenderedAfterTheShadowMovedDiffers) {
  // Land over the whole cell, and ridges running north-south in the SRTM heights.
  citwriter::File f;
  citwriter::Cell& cell = f.AddCell(14, 92);
  cell.Alt = {500, 500, 500, 500, 500, 500, 500, 500, 500};
  cell.Layers[0] = {{0x81, 6, 0}, {0x61, 100, 100}, {0x61, 65000, 100}, {0x61, 65000, 32000},
                    {0x61, 100, 32000}, {0x81, 1, 100}};
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  ASSERT_TRUE(WriteSrtm(14, 46, [](int, int c) { return static_cast<int16_t>(1000 + 600 * std::sin(c / 4.0)); }));
  auto c = NewContainer();
  c->Load(true);
  TTileContainer::SetShadeOnTheFly(true);
  const double lon = 14.7 * std::numbers::pi / 180, lat = 46.1 * std::numbers::pi / 180;
  const int z = 11;
  const TMercTransform view = TileView(TileXAt(lon, z), TileYAt(lat, z), z);
  TVM2PaintFrame* frame = nullptr;
  QImage before, after;
  c->PaintVectorTile(before, view, frame, false);
  ShadeParams().Shadow = 0.9;
  c->PaintVectorTile(after, view, frame, false);
  c->FreeFrame(frame);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);
}
