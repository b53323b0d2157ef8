#include "core/paint_builder.h"

#include <gtest/gtest.h>

namespace {

QImage WhiteImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

bool Inked(const QImage& img, int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); }

int InkedIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Inked(img, x, y);
  return n;
}

template <typename TDraw>
QImage Drawn(int w, int h, TDraw&& draw) {
  QImage img = WhiteImage(w, h);
  QPainter g(&img);
  draw(g);
  return img;
}

TEST(PaintBuilder, SaturatedFixed) {
  const struct {
    double value;
    int32_t fixed;
  } cases[] = {{0, 0},          {1, 65536},           {-1.5, -98304},     {32767, 2147418112},
               {32768, 2147483647}, {-40000, -2147483647}, {1e300, 2147483647}, {0.25, 16384}};
  for (const auto& c : cases) EXPECT_EQ(TPaintBuilder::SaturatedFixed(c.value), c.fixed) << c.value;
}

TEST(PaintBuilder, DrawArcEqualEndsDrawTheWholeEllipse) {
  const QPen pen(Qt::black, 1);
  const QImage arc = Drawn(60, 40, [&](QPainter& g) { TPaintBuilder::DrawArc(g, pen, 5, 5, 55, 35, 55, 20, 55, 20); });
  const QImage ellipse = Drawn(60, 40, [&](QPainter& g) { TPaintBuilder::DrawEllipse(g, pen, 5, 5, 55, 35); });
  // The arc and the ellipse rasterise a little differently: each pixel of one
  // must lie within a pixel of the other.
  const auto near = [](const QImage& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (QRect(0, 0, 60, 40).contains(x + dx, y + dy) && Inked(img, x + dx, y + dy)) return true;
    return false;
  };
  int inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      inked += Inked(arc, x, y);
      if (Inked(arc, x, y)) EXPECT_TRUE(near(ellipse, x, y)) << x << "," << y;
      if (Inked(ellipse, x, y)) EXPECT_TRUE(near(arc, x, y)) << x << "," << y;
    }
  EXPECT_GT(inked, 100);
  // Ink on all four sides.
  for (const QRect r : {QRect(0, 0, 60, 8), QRect(0, 32, 60, 8), QRect(0, 0, 8, 40), QRect(52, 0, 8, 40)})
    EXPECT_GT(InkedIn(arc, r), 0);
}

TEST(PaintBuilder, DrawArcRunsCounterClockwiseOnTheScreen) {
  const QPen pen(Qt::black, 1);
  const QRect upperRight(33, 0, 27, 18), upperLeft(0, 0, 27, 18), lowerLeft(0, 22, 27, 18), lowerRight(33, 22, 27, 18);
  const struct {
    const char* name;
    QPoint start, end;
    bool ur, ul, ll, lr;
  } cases[] = {
      {"right to top", {70, 20}, {30, -30}, true, false, false, false},
      {"top to right", {30, -30}, {70, 20}, false, true, true, true},
      {"left to right", {-5, 20}, {100, 20}, false, false, true, true},
  };
  for (const auto& c : cases) {
    const QImage img = Drawn(60, 40, [&](QPainter& g) {
      TPaintBuilder::DrawArc(g, pen, 0, 0, 60, 40, c.start.x(), c.start.y(), c.end.x(), c.end.y());
    });
    EXPECT_EQ(InkedIn(img, upperRight) > 0, c.ur) << c.name;
    EXPECT_EQ(InkedIn(img, upperLeft) > 0, c.ul) << c.name;
    EXPECT_EQ(InkedIn(img, lowerLeft) > 0, c.ll) << c.name;
    EXPECT_EQ(InkedIn(img, lowerRight) > 0, c.lr) << c.name;
  }
  const QImage empty = Drawn(60, 40, [&](QPainter& g) { TPaintBuilder::DrawArc(g, pen, 10, 10, 10, 30, 0, 0, 5, 5); });
  EXPECT_EQ(InkedIn(empty, empty.rect()), 0);
}

QImage Gray(const std::vector<std::vector<int>>& rows) {
  QImage img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(rows[y][x], rows[y][x] / 2, 255 - rows[y][x]));
  return img;
}

TEST(PaintBuilder, BlurRectAveragesNeighboursInPlace) {
  QImage img = Gray({{0, 10, 20, 0}, {30, 0, 0, 50}, {0, 70, 90, 0}});
  TPaintBuilder::BlurRect(img, img.rect());
  EXPECT_EQ(img.format(), QImage::Format_RGB888);
  // (1,1) from its four neighbours; (2,1) sees the blurred (1,1) on its left.
  EXPECT_EQ(qRed(img.pixel(1, 1)), (10 + 70 + 30 + 0) / 4);
  EXPECT_EQ(qRed(img.pixel(2, 1)), (20 + 90 + 27 + 50) / 4);
  EXPECT_EQ(qGreen(img.pixel(1, 1)), (5 + 35 + 15 + 0) / 4);
  EXPECT_EQ(qBlue(img.pixel(1, 1)), (245 + 185 + 225 + 255) / 4);
  // The border is never touched.
  const QImage before = Gray({{0, 10, 20, 0}, {30, 0, 0, 50}, {0, 70, 90, 0}});
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(img.pixel(x, 0), before.pixel(x, 0));
    EXPECT_EQ(img.pixel(x, 2), before.pixel(x, 2));
  }
  EXPECT_EQ(img.pixel(0, 1), before.pixel(0, 1));
  EXPECT_EQ(img.pixel(3, 1), before.pixel(3, 1));
}

TEST(PaintBuilder, BlurRectLimitsTheRectangle) {
  const struct {
    QRect rect;
    QRect changed;  // where pixels may change
  } cases[] = {
      {QRect(-5, -5, 100, 100), QRect(1, 1, 6, 6)},
      {QRect(3, 3, 2, 2), QRect(3, 3, 2, 2)},
      {QRect(7, 7, 3, 3), QRect()},
  };
  for (const auto& c : cases) {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) img.setPixel(x, y, ((x + y) % 2) ? qRgb(200, 200, 200) : qRgb(0, 0, 0));
    const QImage before = img.convertToFormat(QImage::Format_RGB888);
    TPaintBuilder::BlurRect(img, c.rect);
    int changed = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool diff = img.pixel(x, y) != before.pixel(x, y);
        changed += diff;
        if (!c.changed.contains(x, y)) EXPECT_FALSE(diff) << x << "," << y;
      }
    EXPECT_EQ(changed > 0, !c.changed.isEmpty());
  }
}

TEST(PaintBuilder, DrawSectorFillsThePieBetweenTheAngles) {
  const struct {
    double a1, a2;
    bool ur, ul, ll, lr;
  } cases[] = {
      {0, 90, true, false, false, false},
      {90, 0, false, true, true, true},
      {180, 270, false, false, true, false},
      {45, 45, true, true, true, true},  // equal ends: the whole circle
  };
  for (const auto& c : cases) {
    const QImage img = Drawn(41, 41, [&](QPainter& g) {
      g.setPen(Qt::NoPen);
      g.setBrush(Qt::black);
      TPaintBuilder::DrawSector(g, QPoint(20, 20), 18, c.a1, c.a2);
    });
    EXPECT_EQ(Inked(img, 28, 12), c.ur) << c.a1 << " " << c.a2;
    EXPECT_EQ(Inked(img, 12, 12), c.ul) << c.a1 << " " << c.a2;
    EXPECT_EQ(Inked(img, 12, 28), c.ll) << c.a1 << " " << c.a2;
    EXPECT_EQ(Inked(img, 28, 28), c.lr) << c.a1 << " " << c.a2;
  }
}

TEST(PaintBuilder, DrawLinesHairlineAndWide) {
  const QRgb ink = qRgb(0, 0, 0);
  QImage hair = WhiteImage(40, 20);
  TPaintBuilder::DrawLines(hair, TPoints{{2, 5}, {30, 5}, {30, 15}}, 2, 1, ink);
  EXPECT_TRUE(Inked(hair, 15, 5));
  EXPECT_FALSE(Inked(hair, 30, 12));  // the third point was not counted
  EXPECT_FALSE(Inked(hair, 15, 8));

  QImage wide = WhiteImage(40, 20);
  TPaintBuilder::DrawLines(wide, TPoints{{5, 10}, {30, 10}}, 2, 6, ink);
  EXPECT_EQ(wide.pixel(15, 8), ink);
  EXPECT_EQ(wide.pixel(15, 11), ink);
  EXPECT_FALSE(Inked(wide, 15, 15));
  EXPECT_FALSE(Inked(wide, 2, 10));  // flat end

  // Far-off points saturate instead of wrapping.
  QImage far = WhiteImage(40, 20);
  TPaintBuilder::DrawLines(far, TPoints{{-1000000000, 10}, {1000000000, 10}}, 2, 3, ink);
  EXPECT_EQ(far.pixel(20, 10), ink);
}

TEST(PaintBuilder, GraphicsFollowsTheSettings) {
  QImage img = WhiteImage(4, 4);
  QPainter g(&img);
  TDrawSettings noAA;
  noAA.UseAA = false;
  EXPECT_EQ(TPaintBuilder::Graphics(g, false, noAA), nullptr);
  EXPECT_FALSE(g.testRenderHint(QPainter::Antialiasing));
  EXPECT_EQ(TPaintBuilder::Graphics(g, true, noAA), &g);
  EXPECT_TRUE(g.testRenderHint(QPainter::Antialiasing));
  EXPECT_EQ(TPaintBuilder::Graphics(g, false, TDrawSettings{}), &g);
}

TEST(PaintBuilder, MoveToAndLineTo) {
  QImage img = WhiteImage(20, 20);
  QPainter g(&img);
  int lx = -1, ly = -1;
  TPaintBuilder::MoveTo(2, 3, lx, ly);
  EXPECT_EQ(QPoint(lx, ly), QPoint(2, 3));
  TPaintBuilder::LineTo(nullptr, QPen(Qt::black), 15, 3, lx, ly);
  EXPECT_EQ(QPoint(lx, ly), QPoint(2, 3));
  TPaintBuilder::LineTo(&g, QPen(Qt::black), 15, 3, lx, ly);
  EXPECT_EQ(QPoint(lx, ly), QPoint(15, 3));
  g.end();
  EXPECT_TRUE(Inked(img, 8, 3));
}

}  // namespace
