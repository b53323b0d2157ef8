#include "core/polygon_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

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

// Picks one instruction set's inner loops for a test and restores the
// processor's choice afterwards.
class TFillIsaScope {
 public:
  explicit TFillIsaScope(TPolygonFillIsa isa) : FBefore(PolygonFillIsa()), FSet(SetPolygonFillIsa(isa)) {}
  ~TFillIsaScope() { SetPolygonFillIsa(FBefore); }
  bool Set() const { return FSet; }

 private:
  TPolygonFillIsa FBefore;
  bool FSet;
};

enum class TShapeKind { Star, Inside, Grid, FarAway, SteepFan };

// A random outline of a kind, around a side x side picture.
TPoints RandomShape(std::mt19937& rng, TShapeKind kind, int side, int points, int spread, int round) {
  TPoints pts(static_cast<size_t>(points));
  const double c = side / 2.0;
  std::uniform_int_distribution<int> inside(-spread, side + spread);
  for (int i = 0; i < points; ++i) {
    switch (kind) {
      case TShapeKind::Star: {
        const double a = 2 * 3.14159265358979 * i / points;
        const double r = c * std::uniform_real_distribution<double>(0.1, 1.1)(rng);
        pts[i] = QPoint(static_cast<int>(c + r * std::cos(a)), static_cast<int>(c + r * std::sin(a)));
        break;
      }
      case TShapeKind::Grid:
        pts[i] = QPoint(std::uniform_int_distribution<int>(0, 8)(rng) * 4, std::uniform_int_distribution<int>(0, 8)(rng) * 4);
        break;
      case TShapeKind::FarAway:
        // Edges billions of sub-pixel rows long: their steps must stay exact where they cross.
        pts[i] = i % 2 ? QPoint(inside(rng), inside(rng))
                       : QPoint(std::uniform_int_distribution<int>(-2000000000, 2000000000)(rng),
                                std::uniform_int_distribution<int>(-2000000000, 2000000000)(rng));
        break;
      case TShapeKind::SteepFan: {
        // Edges about four columns per row: a band's crossings fill one word, two, or more.
        const QPoint from = i ? pts[i - 1] : QPoint(side / 2, -10);
        const int dy = std::uniform_int_distribution<int>(-side / 2, side / 2)(rng);
        const double slope = std::uniform_real_distribution<double>(3.5, 4.5)(rng) * (i % 3 ? 1 : -1);
        pts[i] = QPoint(std::clamp(from.x() + static_cast<int>(dy * slope), -spread, side + spread),
                        std::clamp(from.y() + dy, -spread, side + spread));
        break;
      }
      case TShapeKind::Inside:
        pts[i] = QPoint(inside(rng), inside(rng));
        if (i > 0 && round % 3 == 0) pts[i].setY(pts[i - 1].y());  // horizontal runs
        if (i > 0 && round % 4 == 1) pts[i] = pts[i - 1];          // repeated points
        break;
    }
  }
  return pts;
}

class PolygonFill32Isa : public testing::TestWithParam<TPolygonFillIsa> {};

// The banded filler must give the very pixels of the sorted scan lines with
// the inner loops of every instruction set, on the outlines that stress it:
// thousands of crossings per row, vertices on band borders, edges leaving the
// picture on every side or starting billions of rows away, steep edges
// across the borders of the 64-column words, duplicate points, horizontal
// runs and translucent colours on every native format.
TEST_P(PolygonFill32Isa, SameAsSortedScanLines) {
  const TFillIsaScope isa(GetParam());
  if (!isa.Set()) GTEST_SKIP() << "this processor lacks the instruction set";
  std::mt19937 rng(7);
  const struct {
    const char* name;
    TShapeKind kind;
    int side, points, spread;
  } shapes[] = {
      {"spiky star", TShapeKind::Star, 160, 1200, 0},
      {"small star", TShapeKind::Star, 37, 40, 0},
      {"random points inside", TShapeKind::Inside, 64, 25, 64},
      {"random points far outside", TShapeKind::Inside, 48, 12, 400},
      {"triangles", TShapeKind::Inside, 20, 3, 30},
      {"grid-aligned", TShapeKind::Grid, 33, 8, 4},
      {"far-away vertices", TShapeKind::FarAway, 150, 9, 10},
      {"steep fan", TShapeKind::SteepFan, 200, 300, 40},
  };
  const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                    QImage::Format_ARGB32_Premultiplied};
  const QRgb colours[] = {0xFF203080, 0x8020A040, 0x01FFFFFF};
  for (const auto& shape : shapes) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(testing::Message() << shape.name << " round " << round);
      const TPoints pts = RandomShape(rng, shape.kind, shape.side, shape.points, shape.spread, round);
      const QImage::Format format = formats[round % 3];
      const QRgb colour = colours[(round + round / 3) % 3];  // every colour on every format
      QImage fast(shape.side + round % 5, shape.side, format);
      fast.fill(QColor::fromRgba(round % 2 ? 0x80FFFFFFu : 0xFFFFFFFFu));
      QImage plain = fast.copy();
      PolygonFill32(fast, pts, colour);
      PolygonFill32ByScanLines(plain, pts.data(), static_cast<int>(pts.size()), colour);
      ASSERT_EQ(fast, plain);
    }
  }
}

std::string IsaName(const testing::TestParamInfo<TPolygonFillIsa>& info) {
  switch (info.param) {
    case TPolygonFillIsa::Avx2:
      return "Avx2";
    case TPolygonFillIsa::Avx512:
      return "Avx512";
    default:
      return "Plain";
  }
}

INSTANTIATE_TEST_SUITE_P(AllSets, PolygonFill32Isa,
                         testing::Values(TPolygonFillIsa::Plain, TPolygonFillIsa::Avx2, TPolygonFillIsa::Avx512),
                         IsaName);

TEST(PolygonFill32, InstructionSetChoice) {
  EXPECT_TRUE(PolygonFillIsaSupported(TPolygonFillIsa::Plain));
  EXPECT_TRUE(PolygonFillIsaSupported(PolygonFillIsa()));  // the default runs here
  if (PolygonFillIsaSupported(TPolygonFillIsa::Avx512)) {
    EXPECT_TRUE(PolygonFillIsaSupported(TPolygonFillIsa::Avx2));
  }
  const TPolygonFillIsa before = PolygonFillIsa();
  {
    const TFillIsaScope plain(TPolygonFillIsa::Plain);
    EXPECT_TRUE(plain.Set());
    EXPECT_EQ(PolygonFillIsa(), TPolygonFillIsa::Plain);
  }
  EXPECT_EQ(PolygonFillIsa(), before);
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
