#include "core/geo_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "core/distance.h"

namespace {

// A square of side s radians near 46° N, corners counter-clockwise.
constexpr float S = 0.01f;
constexpr float La0 = 0.8f;

TLoLaPoint P(float x, float y) { return LoLaPoint(x * S, La0 + y * S); }

const std::vector<TLoLaPoint> ClosedSquare = {P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)};
const std::vector<TLoLaPoint> OpenSquare = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)};

std::vector<double> Crossings(const std::vector<TLoLaPoint>& polygon, float x1, float y1, float x2, float y2,
                              size_t capacity = 8) {
  std::vector<double> out(capacity);
  const TLoLaPoint a = P(x1, y1), b = P(x2, y2);
  out.resize(static_cast<size_t>(SegmentPolygonCrossings(polygon, out, a.lo, a.la, b.lo, b.la)));
  return out;
}

void ExpectFractions(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << what << " #" << i;
}

}  // namespace

TEST(GeoRect, OverlapAndContainment) {
  const TLoLaRect a = LoLaRect(0, 1, 2, 0);
  EXPECT_TRUE(LoLaRectsOverlap(a, LoLaRect(2, 1, 3, 0)));  // touching edges
  EXPECT_TRUE(LoLaRectsOverlap(a, LoLaRect(1, 2, 3, 0.5f)));
  EXPECT_FALSE(LoLaRectsOverlap(a, LoLaRect(2.1f, 1, 3, 0)));
  EXPECT_FALSE(LoLaRectsOverlap(a, LoLaRect(0, 3, 2, 1.5f)));
  EXPECT_TRUE(LoLaPointInRect(a, LoLaPoint(1, 0.5f)));
  EXPECT_FALSE(LoLaPointInRect(a, LoLaPoint(0, 0.5f)));  // on the edge
  EXPECT_FALSE(LoLaPointInRect(a, LoLaPoint(1, 1)));
}

TEST(GeoRect, OverlapFractions) {
  const TLoLaRect a = LoLaRect(0, 1, 2, 0);
  TLoLaRect i;
  EXPECT_DOUBLE_EQ(LoLaRectOverlap(a, a, i), 1);
  EXPECT_EQ(i.l, 0);
  EXPECT_EQ(i.r, 2);
  EXPECT_DOUBLE_EQ(LoLaRectOverlap(a, LoLaRect(1, 1, 3, 0), i), 0.5);
  EXPECT_EQ(i.l, 1);
  EXPECT_EQ(i.r, 2);
  // A small rectangle inside a large one: half of the small one's fraction 1.
  EXPECT_DOUBLE_EQ(LoLaRectOverlap(LoLaRect(0, 4, 4, 0), LoLaRect(1, 2, 2, 1), i), 0.5 / 16 + 0.5);
  i = LoLaRect(9, 9, 9, 9);
  EXPECT_EQ(LoLaRectOverlap(a, LoLaRect(5, 1, 6, 0), i), 0);
  EXPECT_TRUE(i.l == 0 && i.t == 0 && i.r == 0 && i.b == 0);
  EXPECT_EQ(LoLaRectOverlap(a, LoLaRect(2, 1, 3, 0), i), 0);  // touching is no area
}

TEST(GeoRect, DrawLimits) {
  const TLoLaRect view = LoLaRect(0, 1, 1, 0);
  const TLoLaRect small = LoLaRect(0.1f, 0.2f, 0.2f, 0.1f);
  // Never set on a new thread: nothing of positive size is drawable.
  bool unsetDrawable = true;
  std::thread([&] { unsetDrawable = LoLaRectDrawable(small, view); }).join();
  EXPECT_FALSE(unsetDrawable);

  SetLoLaDrawLimits(100000, -100000);  // 0.32768 rad within 32768 pixels
  EXPECT_NEAR(LoLaDrawLimits().x, 0.32768, 1e-12);
  EXPECT_NEAR(LoLaDrawLimits().y, 0.32768, 1e-12);
  EXPECT_TRUE(LoLaRectDrawable(small, view));
  EXPECT_FALSE(LoLaRectDrawable(LoLaRect(0, 0.2f, 0.5f, 0.1f), view));  // too wide
  EXPECT_FALSE(LoLaRectDrawable(LoLaRect(0.1f, 0.6f, 0.2f, 0.1f), view));  // too high
  EXPECT_FALSE(LoLaRectDrawable(LoLaRect(2, 0.2f, 2.1f, 0.1f), view));  // outside the view
  const TLoLaDrawLimits unlimited = TLoLaDrawLimits::FromScales(0, 0);
  EXPECT_EQ(unlimited.x, 2147483647.0);
  EXPECT_EQ(unlimited.y, -2147483647.0);  // a zero y scale draws nothing
  EXPECT_FALSE(LoLaRectDrawable(small, view, unlimited));
  EXPECT_TRUE(LoLaRectDrawable(small, view, TLoLaDrawLimits::FromScales(0, -1)));
}

TEST(GeoRect, SegmentPolygonCrossings) {
  const struct {
    const char* what;
    const std::vector<TLoLaPoint>* polygon;
    float x1, y1, x2, y2;
    size_t capacity;
    std::vector<double> expected;
  } cases[] = {
      {"inside", &ClosedSquare, 0.2f, 0.3f, 0.7f, 0.6f, 8, {0, 1}},
      {"through, edge order", &ClosedSquare, -0.5f, 0.5f, 1.5f, 0.5f, 8, {0.75, 0.25}},
      {"through diagonally", &ClosedSquare, -1, -0.5f, 1, 1.5f, 8, {0.75, 0.5}},
      {"leaving", &ClosedSquare, 0.5f, 0.5f, 1.5f, 0.5f, 8, {0, 0.5}},
      {"entering", &ClosedSquare, 0.5f, -1, 0.5f, 0.5f, 8, {2 / 3.0, 1}},
      {"outside", &ClosedSquare, 2, 2, 3, 3, 8, {}},
      // Callers close their polygons: without the closing edge the start even looks inside.
      {"open polygon misses its closing edge", &OpenSquare, -0.5f, 0.5f, 1.5f, 0.5f, 8, {0, 0.75}},
      {"capacity", &ClosedSquare, -0.5f, 0.5f, 1.5f, 0.5f, 1, {0.75}},
      {"capacity full before the inside marks", &ClosedSquare, 0.5f, 0.5f, 1.5f, 0.5f, 1, {0.5}},
  };
  for (const auto& c : cases) ExpectFractions(Crossings(*c.polygon, c.x1, c.y1, c.x2, c.y2, c.capacity), c.expected, c.what);
  EXPECT_TRUE(Crossings({}, 0, 0, 1, 1).empty());
  EXPECT_TRUE(Crossings(ClosedSquare, -0.5f, 0.5f, 1.5f, 0.5f, 0).empty());
}
