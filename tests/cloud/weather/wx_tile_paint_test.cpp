// Painting a weather tile: wind barbs, pennants, particle trails and height
// labels against golden operation lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "weather/virtual_canvas.h"
#include "weather/wx_tile.h"
#include "wx_tile_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

// Defaulted equality lets whole golden lists compare with EXPECT_EQ, point by point and in order.
struct Pt {
  int32_t x, y;
  bool operator==(const Pt&) const = default;
};
// One recorded operation as the golden lists spell it.
struct Op {
  // The canvas operation kind copied unchanged; only OpPolyline, OpPolygon and OpText get points
  // or text below, so any other kind, such as OpBitmap, keeps just its kind and colour.
  uint32_t kind;
  uint32_t color;
  std::vector<Pt> points;  // polylines and polygons
  std::string text;        // labels
  bool operator==(const Op&) const = default;
};
// Lets gtest print a mismatching Op readably: the colour in hex, every point, and the text quoted
// only when there is some.
std::ostream& operator<<(std::ostream& os, const Op& op) {
  os << "{kind " << op.kind << std::hex << " colour 0x" << op.color << std::dec;
  for (const Pt& p : op.points) os << " (" << p.x << "," << p.y << ")";
  return os << (op.text.empty() ? "" : " \"" + op.text + "\"") << "}";
}

// Rebuilds the canvas's operations from two buffers: the operation array and the point bytes,
// where each operation's points field is a byte offset. Every point takes 8 bytes, x then y, as
// 32-bit integers.
std::vector<Op> Recorded(const CVirtualCanvas& canvas) {
  int32_t n = 0, size = 0;
  const CanvasOperation* ops = canvas.GetOperations(n, size);
  size_t bytes = 0;
  const uint8_t* base = canvas.GetPoints(bytes);
  std::vector<Op> out;
  for (int32_t i = 0; i < n; ++i) {
    const CanvasOperation& o = ops[i];
    // Guards the reads below: the operation's points must end inside the bytes the canvas reports,
    // or the copy would run past the buffer.
    EXPECT_LE(o.points + size_t(o.count) * 8, bytes);
    Op op{o.kind, o.color, {}, {}};
    const uint8_t* at = base + o.points;
    if (o.kind == OpPolyline || o.kind == OpPolygon) {
      for (int32_t k = 0; k < o.count; ++k) {
        Pt p;
        // memcpy from the byte buffer avoids an unaligned or type-punned read of the int32 fields.
        std::memcpy(&p.x, at + 8 * k, 4);
        std::memcpy(&p.y, at + 8 * k + 4, 4);
        op.points.push_back(p);
      }
    } else if (o.kind == OpText) {
      Pt p;
      std::memcpy(&p.x, at, 4);
      std::memcpy(&p.y, at + 4, 4);
      op.points.push_back(p);
      // A text operation holds one point and then a NUL-terminated label starting 16 bytes into
      // its data; the 8 bytes in between are not read here.
      op.text = reinterpret_cast<const char*>(at + 16);
    }
    out.push_back(op);
  }
  return out;
}

// A two-point polyline, the shape every shaft, barb and trail segment takes in the golden lists.
Op Line(uint32_t color, Pt a, Pt b) { return {OpPolyline, color, {a, b}, {}}; }

// The packing puts red in the low byte and alpha in the top byte, the order the expected colours
// below follow.
constexpr uint32_t kOpaque = 0xFF426636u;  // red 54, green 102, blue 66 made opaque
constexpr double kFromNorth = 270.0;       // dir of a wind from the north

}  // namespace

// Each case draws one barb centred at (100, 100) on a fresh canvas and compares everything
// recorded. The shaft always runs from y 91 to 109, 9 pixels either side of the centre, and a wind
// below a knot records nothing.
TEST(WxTilePaint, WindBarbsAsGoldenLists) {
  struct Case {
    const char* name;
    double speedKmh;
    std::vector<Op> want;
  } cases[] = {
      {"1.5 km/h is below a knot", 1.5, {}},
      {"3 km/h: shaft and a short barb at -5",
       3.0,
       {Line(kOpaque, {100, 91}, {100, 109}), Line(kOpaque, {100, 95}, {106, 95})}},
      {"100 km/h: shaft, pennant 0, long barb at -1",
       100.0,
       {Line(kOpaque, {100, 91}, {100, 109}), Op{OpPolygon, kOpaque, {{100, 91}, {109, 91}, {100, 99}}, {}},
        Line(kOpaque, {100, 99}, {109, 99})}},
      {"20 km/h (u = 2): long at -9, short at -5",
       20.0,
       {Line(kOpaque, {100, 91}, {100, 109}), Line(kOpaque, {100, 91}, {109, 91}),
        Line(kOpaque, {100, 95}, {106, 95})}},
  };
  // A new canvas per case keeps one case's operations out of the next case's list.
  for (const Case& k : cases) {
    CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
    DrawWindBarb(canvas, 100, 100, kOpaque, k.speedKmh, kFromNorth);
    EXPECT_EQ(Recorded(canvas), k.want) << k.name;
  }
}

// The expected counts below show the symbols stop growing: u 40 gives the same 2 polygons and 6
// lines as u 28.
TEST(WxTilePaint, BarbCountsFollowTheUnitsOfFiveKnots) {
  // Shaft + pennants + barbs per u, from the table of symbols.
  struct Case {
    int32_t u, polygons, lines;
  } cases[] = {{0, 0, 2}, {1, 0, 2}, {4, 0, 4}, {8, 0, 6}, {9, 1, 1}, {18, 1, 6}, {19, 2, 1}, {28, 2, 6}, {40, 2, 6}};
  for (const Case& k : cases) {
    CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
    // Knots are set just above u's lower bound, then divided by the km/h-to-knots factor. Worked:
    // u 4 gives 5 x 4 - 2.4 = 17.6 knots, about 32.6 km/h; u 0 is floored at 1.1 knots, about 2.04
    // km/h, just over one knot.
    const double kmh = std::max(1.1, 5.0 * k.u - 2.4) / 0.5396127;  // just above u's lower bound
    DrawWindBarb(canvas, 50, 50, kOpaque, kmh, 0.0);
    int32_t polygons = 0, lines = 0;
    // Every operation that is not a polygon is counted as a line, the shaft included.
    for (const Op& op : Recorded(canvas)) (op.kind == OpPolygon ? polygons : lines)++;
    EXPECT_EQ(polygons, k.polygons) << "u " << k.u;
    EXPECT_EQ(lines, k.lines) << "u " << k.u;
  }
  // A wind from the west (u = 10, v = 0 m/s: dir 360): the shaft lies across,
  // barbs upwards.
  CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
  DrawWindBarb(canvas, 100, 100, kOpaque, 3.0, 360.0);
  const std::vector<Op> ops = Recorded(canvas);
  ASSERT_EQ(ops.size(), 2u);
  // Equal y at both ends means a horizontal shaft; a smaller y on the barb's second point means it
  // points up the canvas.
  EXPECT_EQ(ops[0].points[0].y, ops[0].points[1].y);
  EXPECT_LT(ops[1].points[1].y, ops[1].points[0].y);
}

// The mapping sends slot 0, {0.1, 0.2}, to (20, 40): the first value is the latitude, scaled by
// -100 and shifted by 50, and the second the longitude, scaled by 100.
TEST(WxTilePaint, ParticleTrailsFade) {
  WxParticleRing ring{};
  for (int32_t s = 0; s < 5; ++s) ring[size_t(s)] = {0.1 * (s + 1), 0.2 * (s + 1)};
  // x = lon x 100, y = lat x -100 + 50.
  const auto at = [](int32_t s) { return Pt{int32_t(20 * (s + 1)), int32_t(50 - 10 * (s + 1))}; };
  {
    CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
    DrawParticleTrail(canvas, ring, 5, 0x00112233u, 100, 0, -100, 50);
    // With a colour given, each segment is a separate line whose alpha replaces the colour's own
    // and rises from 0x40 to 0x8C along the trail.
    const std::vector<Op> want = {Line(0x40112233u, at(0), at(1)), Line(0x59112233u, at(1), at(2)),
                                  Line(0x72112233u, at(2), at(3)), Line(0x8C112233u, at(3), at(4))};
    EXPECT_EQ(Recorded(canvas), want);
  }
  {
    CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
    DrawParticleTrail(canvas, ring, 5, 0, 100, 0, -100, 50);
    // A zero colour draws the whole trail as one polyline through all five positions, with no
    // fade.
    const std::vector<Op> want = {Op{OpPolyline, 0, {at(0), at(1), at(2), at(3), at(4)}, {}}};
    EXPECT_EQ(Recorded(canvas), want) << "colour 0: one polyline";
  }
  WxParticleRing gap = ring;
  // Clearing slot 2 ends the trail: only the segment between slots 0 and 1 is drawn, and nothing
  // after the empty slot.
  gap[2] = {};
  CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
  DrawParticleTrail(canvas, gap, 5, 0x00112233u, 100, 0, -100, 50);
  EXPECT_EQ(Recorded(canvas), std::vector<Op>{Line(0x40112233u, at(0), at(1))});

  // The 16-bit canvas takes neither call, so the operation count stays zero.
  CVirtualCanvas narrow(kCanvasPoints16, 1000, 100);  // trails and pennants write 32-bit points
  DrawParticleTrail(narrow, ring, 5, 0, 100, 0, -100, 50);
  DrawPennant(narrow, 10, 10, kOpaque, 0, 90.0);
  EXPECT_EQ(narrow.OperationsUsed(), 0);

  WxParticleRing empty{};
  // This canvas already holds the gap trail's single line, so a size of 1 means the empty ring
  // added nothing.
  DrawParticleTrail(canvas, empty, 5, 0x00112233u, 100, 0, -100, 50);
  EXPECT_EQ(Recorded(canvas).size(), 1u) << "nothing for an empty ring";
}

TEST(WxTilePaint, HeightLabelsAndTheirPlaces) {
  CVirtualCanvas canvas(kCanvasPoints32, 1000, 100);
  // The flag changes the text: 15 becomes the zero-padded "049" with true and stays "15" with
  // false.
  DrawHeightLabel(canvas, 1, 2, true, 15);
  DrawHeightLabel(canvas, 3, 4, false, 15);
  const std::vector<Op> labels = Recorded(canvas);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "049");
  EXPECT_EQ(labels[1].text, "15");

  // One label cell per tile at zooms 12 and 13 (3 items): its centre, then its
  // corner.
  CWxContainer wx;
  for (int32_t zoom : {12, 13}) {
    WxTileData t;
    t.zoom = zoom;
    t.config.DrawHeight = 1;
    t.heightItems = 3;
    // The () zero-fills all nine cells, so only cell 0 yields a label and exactly one operation is
    // expected.
    t.heights.reset(new uint8_t[9]());
    t.heights[0] = 15;
    canvas.Flush();
    wx.PaintVectorTile(canvas, t, t.config, 0, 1000, 2000, 1512, 2512);
    const std::vector<Op> ops = Recorded(canvas);
    ASSERT_EQ(ops.size(), 1u) << zoom;
    EXPECT_EQ(ops[0].text, "15");
    // The paint rectangle is 512 pixels wide: at zoom 12 the label sits at its centre (1000 + 256,
    // 2000 + 256), at zoom 13 at its corner (1000, 2000).
    EXPECT_EQ(ops[0].points[0], zoom == 12 ? (Pt{1256, 2256}) : (Pt{1000, 2000})) << zoom;
  }
}

TEST(WxTilePaint, ATileRecordsItsRasterBarbsAndLabels) {
  TileCache cache;
  ASSERT_TRUE(cache.ok);
  ASSERT_TRUE(cache.StoreWeather(0, 0.0, -10.0, 550.0, 0.3,
                                 1800.0));  // 36 km/h from the north
  const CWxConfig c = AllLayers();
  WxTileData* tile = nullptr;
  cache.wx.FillVectorTile(kTileX, kTileY, kTileZoom, c, tile);
  ASSERT_NE(tile, nullptr);

  CVirtualCanvas canvas(kCanvasPoints32, 80000, 1500);
  // The colour arrives with zero alpha; every polyline is expected with 0xFF added in the top
  // byte.
  const uint32_t clr = 0x00423419u;  // a platform colour with zero alpha
  cache.wx.PaintVectorTile(canvas, *tile, c, clr, 0, 0, 256, 256);
  const std::vector<Op> ops = Recorded(canvas);
  ASSERT_FALSE(ops.empty());
  // The raster bitmap is recorded first, before any barb or label.
  EXPECT_EQ(ops[0].kind, uint32_t(OpBitmap));
  int32_t barbs = 0, labels = 0;
  for (const Op& op : ops) {
    if (op.kind == OpPolyline) {
      EXPECT_EQ(op.color, clr + 0xFF000000u);
      ++barbs;
    }
    if (op.kind == OpText) {
      EXPECT_EQ(op.text, "18");
      ++labels;
    }
  }
  EXPECT_EQ(barbs, 9 * 4) << "3 x 3 cells of shaft, two long barbs and a short "
                             "one (36 km/h, u = 4)";
  EXPECT_EQ(labels, 9);
  // The first barb's shaft stands at the first cell's centre.
  EXPECT_EQ(ops[1].points, (std::vector<Pt>{{42, 33}, {42, 51}}));

  // A full canvas drops what does not fit, silently: the bitmap leaves room
  // for four lines, the first barb.
  CVirtualCanvas small(kCanvasPoints32, 32780, 6);
  cache.wx.PaintVectorTile(small, *tile, c, clr, 0, 0, 256, 256);
  const std::vector<Op> kept = Recorded(small);
  ASSERT_EQ(kept.size(), 5u);
  // The kept operations are the first five of the full list unchanged, bitmap plus one whole barb,
  // so truncation drops only the later ones.
  EXPECT_EQ(kept[1], ops[1]);
  EXPECT_EQ(kept[4], ops[4]);

  // A 16-bit canvas records nothing.
  CVirtualCanvas narrow(kCanvasPoints16, 80000, 1500);
  cache.wx.PaintVectorTile(narrow, *tile, c, clr, 0, 0, 256, 256);
  cache.wx.PaintVectorTileFrame(narrow, *tile, c, 3, clr, 100, 0, -100, 0);
  EXPECT_EQ(narrow.OperationsUsed(), 0);

  // Frames: at most five segments per particle ring, none for an unchanged
  // empty layer.
  CVirtualCanvas frame(kCanvasPoints32, 80000, 1500);
  cache.wx.PaintVectorTileFrame(frame, *tile, c, 0, clr, 1000, 0, -1000, 0);
  EXPECT_GT(frame.OperationsUsed(), 0);
  // At most 25 particle rings, each drawing at most 5 segments in a frame.
  EXPECT_LE(frame.OperationsUsed(), 25 * 5);

  // Changed settings refill the record first.
  CWxConfig off = c;
  // With every layer off, the paint first refills the record with these settings and then has
  // nothing to draw.
  off.DrawWind = off.DrawHeight = off.DrawPfd = 0;
  canvas.Flush();
  cache.wx.PaintVectorTile(canvas, *tile, off, clr, 0, 0, 256, 256);
  EXPECT_EQ(canvas.OperationsUsed(), 0);
  EXPECT_FALSE(tile->config.DiffersFrom(off));
  CWxContainer::FreeVectorTile(tile);
}
