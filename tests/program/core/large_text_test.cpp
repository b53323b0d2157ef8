#include "core/large_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <functional>

#include "../../support/test_font.h"

namespace {

// A page piece with text drawn on it by the function, black on white.
QImage Drawn(int pixelSize, const std::function<void(QPainter&)>& draw) {
  QImage image(1400, 420, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font(TestFontFamily());
  font.setPixelSize(pixelSize);
  p.setFont(font);
  p.setPen(Qt::black);
  draw(p);
  return image;
}

struct TCompared {
  int Inked = 0;      // dark pixels of Qt's own drawing
  int Differing = 0;  // pixels whose grey differs by more than a quarter-pixel shift of an edge gives
};

TCompared Compare(const QImage& own, const QImage& qt) {
  TCompared c;
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x) {
      c.Inked += qGray(qt.pixel(x, y)) < 128;
      c.Differing += std::abs(qGray(own.pixel(x, y)) - qGray(qt.pixel(x, y))) > 64;
    }
  return c;
}

}  // namespace

// Large text (beyond the painter's glyph cache) comes out where and as
// QPainter::drawText puts it, in each placing the pages use.
TEST(LargeText, DrawsAsThePainterDrawsText) {
  const QString text = QStringLiteral("Alt.Gain 1234 m  Wg/Äy");
  const QRect cell(30, 40, 1300, 300);
  const QRect narrow(30, 40, 500, 300);  // the text is wider: clipped
  struct TCase {
    const char* name;
    QRect rect;
    int flags;  // -1: at a baseline point
    double shift = 0;  // painter moved by part of a pixel: glyph outlines, not pictures
  } cases[] = {
      {"baseline", cell, -1},
      {"left top", cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip},
      {"right top", cell, Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip},
      {"centred", cell, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip},
      {"left middle", cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
      {"right bottom", cell, Qt::AlignRight | Qt::AlignBottom},
      {"clipped", narrow, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
      {"moved baseline", cell, -1, 0.5},
      {"moved right middle", cell, Qt::AlignRight | Qt::AlignVCenter, 0.25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto own = [&](QPainter& p) {
      p.translate(c.shift, c.shift);
      EXPECT_TRUE(LargeTextOnRaster(p));
      if (c.flags < 0) DrawLargeText(p, QPointF(c.rect.topLeft()) + QPointF(0, 150), text);
      else DrawLargeText(p, QRectF(c.rect), c.flags, text);
    };
    const auto qt = [&](QPainter& p) {
      p.translate(c.shift, c.shift);
      if (c.flags < 0) p.drawText(QPointF(c.rect.topLeft()) + QPointF(0, 150), text);
      else p.drawText(QRectF(c.rect), c.flags, text);
    };
    const TCompared r = Compare(Drawn(100, own), Drawn(100, qt));
    EXPECT_GT(r.Inked, c.rect.width() == narrow.width() ? 8000 : 20000);
    EXPECT_LT(r.Differing, r.Inked / 200) << "inked " << r.Inked;
  }
}

// Ordinary sizes and other devices keep the painter's own text drawing.
TEST(LargeText, LeavesOrdinaryTextToThePainter) {
  Drawn(40, [](QPainter& p) { EXPECT_FALSE(LargeTextOnRaster(p)); });
  QPicture picture;
  QPainter p(&picture);
  QFont font(TestFontFamily());
  font.setPixelSize(100);
  p.setFont(font);
  EXPECT_FALSE(LargeTextOnRaster(p));
  // Drawn small by a scale, as previews draw printer pages.
  Drawn(100, [](QPainter& q) {
    q.scale(0.2, 0.2);
    EXPECT_FALSE(LargeTextOnRaster(q));
  });
}
