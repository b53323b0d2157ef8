// The graphic button: glyphs per state, caption lines, down state.
#include "widgets/g_button.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

namespace {

// A 4 x 4 glyph: white background (top-left), one pixel of (200, 100, 50).
QImage Glyph() {
  QImage g(4, 4, QImage::Format_ARGB32);
  g.fill(Qt::white);
  g.setPixel(2, 2, qRgb(200, 100, 50));
  return g;
}

void Enter(QWidget& w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

TEST(GButton, DerivedGlyphs) {
  TGButton b;
  b.SetGlyph(Glyph());
  EXPECT_EQ(QColor(b.GlyphHot().pixel(2, 2)), QColor(222, 111, 56));
  EXPECT_EQ(QColor(b.GlyphClicked().pixel(2, 2)), QColor(182, 91, 46));
  EXPECT_EQ(QColor(b.GlyphHot().pixel(0, 0)), QColor(255, 255, 255));  // at most 255
  EXPECT_EQ(QColor(b.GlyphDisabled().pixel(2, 2)), QColor(116, 116, 116));
  EXPECT_EQ(QColor(b.GlyphDisabled().pixel(0, 0)), QColor(Qt::white));  // the see-through colour stays

  // Glyphs set directly are kept.
  TGButton own;
  QImage hot(4, 4, QImage::Format_ARGB32);
  hot.fill(Qt::red);
  own.SetGlyphHot(hot);
  own.SetGlyph(Glyph());
  EXPECT_EQ(own.GlyphHot(), hot);
  EXPECT_FALSE(own.GlyphClicked().isNull());
}

TEST(GButton, GlyphOfEachState) {
  TGButton b;
  b.SetGlyph(Glyph());
  b.show();
  EXPECT_EQ(b.CurrentGlyph(), b.Glyph());
  Enter(b);
  EXPECT_EQ(b.MouseState(), msIn);
  EXPECT_EQ(b.CurrentGlyph(), b.GlyphHot());
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.CurrentGlyph(), b.GlyphClicked());
  Leave(b);
  EXPECT_EQ(b.MouseState(), msDownOut);
  EXPECT_EQ(b.CurrentGlyph(), b.Glyph());
  Enter(b);
  EXPECT_EQ(b.MouseState(), msDownIn);
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.MouseState(), msIn);
  b.setEnabled(false);
  EXPECT_EQ(b.CurrentGlyph(), b.GlyphDisabled());
  // The painted button shows the hot pixel while the mouse is in.
  b.setEnabled(true);
  b.SetTransparentGlyph(false);
  const QImage shot = b.grab().toImage();
  const TGButton::TContentLayout layout = b.ContentLayout();
  EXPECT_EQ(QColor(shot.pixel(layout.GlyphRect.topLeft() + QPoint(2, 2) + QPoint(-1, -1))), QColor(222, 111, 56));
}

TEST(GButton, AllowDownTogglesDown) {
  TGButton b;
  b.show();
  b.SetDown(true);
  EXPECT_FALSE(b.Down());  // not without AllowDown
  b.SetAllowDown(true);
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(b.Down());
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(b.Down());
  b.SetDown(true);
  b.SetAllowDown(false);
  EXPECT_FALSE(b.Down());
  // Released outside: no toggle.
  b.SetAllowDown(true);
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(500, 5));
  EXPECT_FALSE(b.Down());
  EXPECT_EQ(b.MouseState(), msOut);
}

TEST(GButton, CaptionLinesAreStacked) {
  TGButton b;
  b.resize(120, 80);
  b.SetText({"one", "two", "three"});
  const TGButton::TContentLayout layout = b.ContentLayout();
  ASSERT_EQ(layout.LineRects.size(), 3u);
  const int lineHeight = b.fontMetrics().height();
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(layout.LineRects[i].top(), layout.LineRects[i - 1].top() + lineHeight);
  // Centred as a block, each line centred in the widest.
  const int total = 3 * lineHeight;
  EXPECT_EQ(layout.LineRects[0].top(), (80 - total) / 2);
  EXPECT_EQ(layout.LineRects[2].center().x(), layout.LineRects[0].center().x());
  // The three lines are painted: ink in each line's band.
  const QImage shot = b.grab().toImage();
  for (const QRect& r : layout.LineRects) {
    bool ink = false;
    for (int y = r.top(); y <= r.bottom() && !ink; ++y)
      for (int x = r.left(); x <= r.right() && !ink; ++x) ink = QColor(shot.pixel(x, y)) != b.Color();
    EXPECT_TRUE(ink);
  }
}

}  // namespace
