#include "core/polygon_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/paint_builder.h"
#include "golden_image.h"

namespace {

constexpr QRgb kInk = 0xFF203080;

QImage White32() {
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// Coverage alpha of a pixel after filling black on white.
int AlphaAt(const QImage& img, int x, int y) { return 255 - qRed(img.pixel(x, y)); }

int InkedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

TEST(PolygonFill32, GoldenPictures) {
  const struct {
    const char* golden;
    TPoints pts;
    bool drawsSomething;
  } cases[] = {
      {"fill_triangle.png", {{4, 4}, {27, 9}, {11, 26}}, true},
      {"fill_above.png", {{5, -30}, {25, -20}, {12, -2}}, false},
      {"fill_below.png", {{5, 40}, {25, 33}, {12, 60}}, false},
      {"fill_left.png", {{-30, 5}, {-2, 20}, {-12, 28}}, false},
      {"fill_top_edge.png", {{6, -10}, {27, -4}, {16, 20}}, true},
      {"fill_concave.png", {{2, 2}, {29, 2}, {29, 29}, {16, 12}, {2, 29}}, true},
      {"fill_two_points.png", {{2, 2}, {29, 29}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    QImage img = White32();
    PolygonFill32(img, c.pts, kInk);
    EXPECT_EQ(InkedPixels(img) > 0, c.drawsSomething);
    EXPECT_TRUE(MatchesGolden(img, c.golden, 0));
  }
}

TEST(PolygonFill32, TriangleOnPixelCentresIsFullInsideAndPartialOnItsEdges) {
  QImage img = White32();
  PolygonFill32(img, TPoints{{4, 4}, {27, 9}, {11, 26}}, qRgb(0, 0, 0));
  int full = 0, partial = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int a = AlphaAt(img, x, y);
      full += a == 255;
      partial += a > 0 && a < 255;
    }
  EXPECT_GT(full, 150);
  EXPECT_GT(partial, 40);
  EXPECT_EQ(AlphaAt(img, 14, 12), 255);  // well inside
  EXPECT_GT(AlphaAt(img, 4, 4), 0);      // a vertex: touched, not covered
  EXPECT_LT(AlphaAt(img, 4, 4), 255);
  EXPECT_EQ(AlphaAt(img, 3, 3), 0);
  EXPECT_EQ(AlphaAt(img, 28, 28), 0);
}

TEST(PolygonFill32, SquareCoverageBySubPixelCount) {
  // Corners on the centres of pixels 2 and 10: each edge pixel is covered by
  // the sub-pixel rows and columns on the inner side of its centre.
  QImage img = White32();
  PolygonFill32(img, TPoints{{2, 2}, {10, 2}, {10, 10}, {2, 10}}, qRgb(0, 0, 0));
  const struct {
    int x, y, alpha;
  } cases[] = {{2, 2, 68},  {5, 2, 127}, {10, 2, 59},   {2, 5, 136}, {5, 5, 255}, {10, 5, 119},
               {2, 10, 59}, {5, 10, 111}, {10, 10, 52}, {1, 5, 0},   {11, 5, 0},  {5, 11, 0}, {5, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AlphaAt(img, c.x, c.y), c.alpha) << c.x << "," << c.y;
}

TEST(PolygonFill32, CrossingTheTopEdgeStartsAtRowZero) {
  QImage img = White32();
  PolygonFill32(img, TPoints{{6, -10}, {27, -4}, {16, 20}}, qRgb(0, 0, 0));
  EXPECT_EQ(AlphaAt(img, 16, 0), 255);
  EXPECT_GT(AlphaAt(img, 16, 19), 0);
  EXPECT_EQ(AlphaAt(img, 16, 21), 0);
}

TEST(PolygonFill32, BlendsByPictureFormat) {
  const QRgb halfRed = qRgba(255, 0, 0, 128);
  const struct {
    QImage::Format format;
    QRgb background;  // straight ARGB
    QRgb expected;    // straight ARGB inside the polygon
  } cases[] = {
      {QImage::Format_RGB32, qRgb(0, 0, 255), qRgb(128, 0, 127)},
      {QImage::Format_ARGB32, qRgb(0, 0, 255), qRgb(128, 0, 127)},
      {QImage::Format_ARGB32, qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128)},
      {QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128)},
      {QImage::Format_RGB888, qRgb(0, 0, 255), qRgb(128, 0, 127)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    QImage img(16, 16, c.format);
    img.fill(QColor::fromRgba(c.background));
    PolygonFill32(img, TPoints{{0, 0}, {15, 0}, {15, 15}, {0, 15}}, halfRed);
    EXPECT_EQ(img.format(), c.format);
    const QRgb got = img.pixelColor(8, 8).rgba();  // straight, whatever the format
    for (int ch = 0; ch < 4; ++ch) {
      const int g = (got >> (8 * ch)) & 0xFF, e = (c.expected >> (8 * ch)) & 0xFF;
      EXPECT_NEAR(g, e, 2) << "channel " << ch;
    }
  }
  QImage opaque = White32();
  PolygonFill32(opaque, TPoints{{0, 0}, {31, 0}, {31, 31}, {0, 31}}, kInk);
  EXPECT_EQ(opaque.pixel(16, 16), kInk);  // fully covered and opaque: set, not blended
}

TEST(PolygonFill32, FarAwayVerticesAreClippedQuickly) {
  QImage img = White32();
  // Edges billions of sub-pixel rows long: the walk must start where they enter.
  PolygonFill32(img, TPoints{{-2000000000, -2000000000}, {2000000000, 16}, {16, 2000000000}}, qRgb(0, 0, 0));
  EXPECT_EQ(AlphaAt(img, 16, 20), 255);
  EXPECT_EQ(AlphaAt(img, 31, 31), 255);
  PolygonFill32(img, TPoints{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}}, qRgb(0, 0, 0));
}

// The banded filler must give the very pixels of the sorted scan lines, on
// the outlines that stress it: thousands of crossings per row, vertices on
// band borders, edges leaving the picture on every side, duplicate points,
// horizontal runs and translucent colours on every native format.
TEST(PolygonFill32, SameAsSortedScanLines) {
  std::mt19937 rng(7);
  const struct {
    const char* name;
    int side, points, spread;
    bool star;
  } shapes[] = {
      {"spiky star", 160, 1200, 0, true},
      {"small star", 37, 40, 0, true},
      {"random points inside", 64, 25, 64, false},
      {"random points far outside", 48, 12, 400, false},
      {"triangles", 20, 3, 30, false},
      {"grid-aligned", 33, 8, 4, false},
  };
  const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                    QImage::Format_ARGB32_Premultiplied};
  const QRgb colours[] = {0xFF203080, 0x8020A040, 0x01FFFFFF};
  for (const auto& shape : shapes) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(testing::Message() << shape.name << " round " << round);
      TPoints pts(static_cast<size_t>(shape.points));
      const double c = shape.side / 2.0;
      for (int i = 0; i < shape.points; ++i) {
        if (shape.star) {
          const double a = 2 * 3.14159265358979 * i / shape.points;
          const double r = c * std::uniform_real_distribution<double>(0.1, 1.1)(rng);
          pts[i] = QPoint(static_cast<int>(c + r * std::cos(a)), static_cast<int>(c + r * std::sin(a)));
        } else if (shape.spread == 4) {
          pts[i] = QPoint(std::uniform_int_distribution<int>(0, 8)(rng) * 4, std::uniform_int_distribution<int>(0, 8)(rng) * 4);
        } else {
          std::uniform_int_distribution<int> d(-shape.spread, shape.side + shape.spread);
          pts[i] = QPoint(d(rng), d(rng));
          if (i > 0 && round % 3 == 0) pts[i].setY(pts[i - 1].y());  // horizontal runs
          if (i > 0 && round % 4 == 1) pts[i] = pts[i - 1];          // repeated points
        }
      }
      const QImage::Format format = formats[round % 3];
      const QRgb colour = colours[round % 3];
      QImage fast(shape.side + round % 5, shape.side, format);
      fast.fill(QColor::fromRgba(round % 2 ? 0x80FFFFFFu : 0xFFFFFFFFu));
      QImage plain = fast.copy();
      PolygonFill32(fast, pts, colour);
      PolygonFill32ByScanLines(plain, pts.data(), static_cast<int>(pts.size()), colour);
      ASSERT_EQ(fast, plain);
    }
  }
}

TEST(PaintBuilder, FillPolygonNeedsThreePoints) {
  QImage img = White32();
  const TPoints pts{{2, 2}, {29, 29}, {2, 29}, {29, 2}};
  TPaintBuilder::FillPolygon(img, pts, 2, kInk);
  EXPECT_EQ(InkedPixels(img), 0);
  TPaintBuilder::FillPolygon(img, pts, 3, kInk);
  EXPECT_GT(InkedPixels(img), 100);
  EXPECT_EQ(img.pixel(28, 4), qRgb(255, 255, 255));  // the fourth point was not used
}

// --- ClipPolylineToRect

TEST(ClipPolylineToRect, Cases) {
  const QRect rect(0, 0, 101, 101);  // left 0, top 0, right 100, bottom 100
  const struct {
    const char* name;
    TPoints in;
    TPoints out;
  } cases[] = {
      {"inside", {{10, 10}, {50, 90}, {90, 10}}, {{10, 10}, {50, 90}, {90, 10}}},
      {"leaves and returns along the border",
       {{50, 50}, {150, 50}, {150, 80}, {50, 80}},
       {{50, 50}, {100, 50}, {100, 80}, {50, 80}}},
      {"leaves through the bottom", {{50, 50}, {50, 150}}, {{50, 50}, {50, 100}}},
      {"enters from the left", {{-100, 0}, {100, 100}}, {{0, 50}, {100, 100}}},
      {"segment wholly outside", {{-10, -10}, {-20, 50}}, {{0, 0}, {0, 50}}},
      {"cuts the corner outside", {{-50, 50}, {50, -50}}, {{0, 50}, {0, 0}}},
      {"equal points dropped", {{10, 10}, {10, 10}, {20, 20}, {20, 20}}, {{10, 10}, {20, 20}}},
      {"single point clamped", {{300, -4}}, {{100, 0}}},
      {"rounded to even", {{-1, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    TPoints pts = c.in;
    int count = static_cast<int>(pts.size());
    ClipPolylineToRect(pts, count, rect);
    ASSERT_EQ(count, static_cast<int>(c.out.size())) << c.name;
    EXPECT_EQ(TPoints(pts.begin(), pts.begin() + count), c.out) << c.name;
  }
}

TEST(ClipPolylineToRect, OnlyTheCountedPointsAndAnEmptyRectangle) {
  TPoints pts{{10, 10}, {200, 10}, {500, 500}};
  int count = 2;
  ClipPolylineToRect(pts, count, QRect(0, 0, 101, 101));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pts[1], QPoint(100, 10));
  EXPECT_EQ(pts[2], QPoint(500, 500));
  count = 3;
  ClipPolylineToRect(pts, count, QRect());
  EXPECT_EQ(count, 0);
}

}  // namespace
