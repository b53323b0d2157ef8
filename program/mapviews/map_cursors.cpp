#include "mapviews/map_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <array>

namespace {

constexpr int kSize = 32;  // pixels, cursor pictures are square
constexpr int kCount = kLastMapCursor - kFirstMapCursor + 1;

QImage Blank() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Black outline, white fill: readable on light and dark maps.
void Outlined(QPainter& p, const QPainterPath& path) {
  p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::white);
  p.drawPath(path);
}

// An arrow whose tip is at the hot spot, pointing at angleDeg (0 = right,
// 90 = up, counter-clockwise as on a map).
TCursorPicture Arrow(double angleDeg, QPoint tip) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;  // pointing right, tip at the origin
  path.moveTo(0, 0);
  path.lineTo(-11, -9);
  path.lineTo(-11, -4);
  path.lineTo(-22, -4);
  path.lineTo(-22, 4);
  path.lineTo(-11, 4);
  path.lineTo(-11, 9);
  path.closeSubpath();
  QTransform t;
  t.translate(tip.x(), tip.y());
  t.rotate(-angleDeg);  // screen y grows downwards
  Outlined(p, t.map(path));
  return {image, tip};
}

// Cross hairs with a figure at the centre (the hot spot).
TCursorPicture CrossWith(void (*figure)(QPainter&)) {
  QImage image = Blank();
  QPainter p(&image);
  const QPoint c(15, 15);
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(c.x(), 1, c.x(), 29);
  p.drawLine(1, c.y(), 29, c.y());
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(c.x(), 1, c.x(), 29);
  p.drawLine(1, c.y(), 29, c.y());
  p.setRenderHint(QPainter::Antialiasing);
  figure(p);
  return {image, c};
}

// A pointer at the top left with a sign at the bottom right.
TCursorPicture PointerWithSign(bool plus) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pointer;
  pointer.moveTo(1, 1);
  pointer.lineTo(1, 17);
  pointer.lineTo(5, 13);
  pointer.lineTo(8, 20);
  pointer.lineTo(11, 19);
  pointer.lineTo(8, 12);
  pointer.lineTo(13, 12);
  pointer.closeSubpath();
  Outlined(p, pointer);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(17, 17, 12, 12);
  p.setPen(QPen(plus ? QColor(0, 128, 0) : QColor(192, 0, 0), 2));
  p.drawLine(19, 23, 27, 23);
  if (plus) p.drawLine(23, 19, 23, 27);
  return {image, QPoint(1, 1)};
}

// A magnifying glass; the hot spot is the middle of the lens.
TCursorPicture Magnifier(bool plus) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(18, 18, 28, 28);
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(Qt::white);
  const QPoint c(11, 11);
  p.drawEllipse(c, 9, 9);
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
  if (plus) p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
  return {image, c};
}

// A closed (grabbing) hand seen from the back.
TCursorPicture Hand() {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(7, 11, 18, 15, 5, 5);
  for (int i = 0; i < 4; ++i) hand.addRoundedRect(8 + 4 * i, 7, 4, 7, 2, 2);
  Outlined(p, hand.simplified());
  p.setPen(QPen(Qt::black, 1));
  for (int i = 1; i < 4; ++i) p.drawLine(8 + 4 * i, 8, 8 + 4 * i, 14);
  return {image, QPoint(16, 16)};
}

std::array<TCursorPicture, kCount> MakePictures() {
  return {
      CrossWith([](QPainter& p) {  // CURSORWPT: a waypoint ring
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPoint(15, 15), 5, 5);
      }),
      CrossWith([](QPainter& p) {  // CURSORLEG: a leg through the point
        p.setPen(QPen(QColor(0, 0, 192), 2));
        p.drawLine(4, 26, 26, 4);
      }),
      PointerWithSign(true),   // CURSORINS
      PointerWithSign(false),  // CURSORDEL
      Arrow(90, QPoint(15, 1)),     // ARROW_T
      Arrow(-90, QPoint(15, 30)),   // ARROW_B
      Arrow(180, QPoint(1, 15)),    // ARROW_L
      Arrow(0, QPoint(30, 15)),     // ARROW_R
      Arrow(135, QPoint(2, 2)),     // ARROW_TL
      Arrow(45, QPoint(29, 2)),     // ARROW_TR
      Arrow(-135, QPoint(2, 29)),   // ARROW_BL
      Arrow(-45, QPoint(29, 29)),   // ARROW_BR
      Magnifier(true),   // ZOOMUP
      Magnifier(false),  // ZOOMDOWN
      Hand(),            // CURSORHAND
  };
}

}  // namespace

const TCursorPicture& MapCursorPicture(int code) {
  static const std::array<TCursorPicture, kCount> pictures = MakePictures();
  static const TCursorPicture none;
  if (code < kFirstMapCursor || code > kLastMapCursor) return none;
  return pictures[static_cast<size_t>(code - kFirstMapCursor)];
}

QCursor MapCursor(int code) {
  const TCursorPicture& picture = MapCursorPicture(code);
  if (picture.Image.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(picture.Image), picture.HotSpot.x(), picture.HotSpot.y());
}

int MapCursorForState(TCursorState state) noexcept {
  switch (state) {
    case TCursorState::csPanning: return CURSORHAND;
    case TCursorState::csLeft: return ARROW_L;
    case TCursorState::csLeftTop: return ARROW_TL;
    case TCursorState::csTop: return ARROW_T;
    case TCursorState::csRightTop: return ARROW_TR;
    case TCursorState::csRight: return ARROW_R;
    case TCursorState::csRightBottom: return ARROW_BR;
    case TCursorState::csBottom: return ARROW_B;
    case TCursorState::csLeftBottom: return ARROW_BL;
    case TCursorState::csNormal:
    case TCursorState::csNormalPan: return 0;
  }
  return 0;
}
