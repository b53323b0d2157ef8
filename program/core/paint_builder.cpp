#include "core/paint_builder.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kFixedOne = 65536.0;

// A coordinate limited to what 16.16 fixed point can hold, pixels.
double SaturatedCoord(int v) noexcept { return TPaintBuilder::SaturatedFixed(v) / kFixedOne; }

QPolygonF SaturatedPolygon(const TPoints& pts, int count) {
  QPolygonF poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly.append(QPointF(SaturatedCoord(pts[i].x()), SaturatedCoord(pts[i].y())));
  return poly;
}

int ClampCount(const TPoints& pts, int count) noexcept {
  return std::clamp(count, 0, static_cast<int>(pts.size()));
}

// Direction from (cx, cy) to (x, y) in whole degrees, clockwise on the screen.
int ScreenAngleDeg(int cx, int cy, int x, int y) noexcept {
  return static_cast<int>(std::nearbyint(std::atan2(double(y) - cy, double(x) - cx) * 180.0 / std::numbers::pi));
}

// Direction in degrees counter-clockwise (y up), as Qt counts angles.
double CcwAngleDeg(QPointF centre, QPointF p) noexcept {
  return std::atan2(centre.y() - p.y(), p.x() - centre.x()) * 180.0 / std::numbers::pi;
}

}  // namespace

int32_t TPaintBuilder::SaturatedFixed(double value) noexcept {
  const double f = std::nearbyint(value * kFixedOne);
  if (std::isnan(f)) return 0;
  if (f > 2147483647.0) return 2147483647;
  if (f < -2147483648.0) return -2147483647;
  return static_cast<int32_t>(f);
}

void TPaintBuilder::DrawLines(QImage& bitmap, const TPoints& pts, int ptsCnt, int penWidth, QRgb penColor) {
  const int n = ClampCount(pts, ptsCnt);
  if (n < 2 || bitmap.isNull()) return;
  QPainter g(&bitmap);
  g.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor::fromRgba(penColor));
  if (penWidth == 1) {
    pen.setWidth(1);
    pen.setCosmetic(true);
  } else {
    pen.setWidthF(penWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  }
  g.setPen(pen);
  g.drawPolyline(SaturatedPolygon(pts, n));
}

void TPaintBuilder::FillPolygon(QImage& bitmap, const TPoints& pts, int ptsCnt, QRgb color) {
  const int n = ClampCount(pts, ptsCnt);
  if (n > 2) PolygonFill32(bitmap, pts.data(), n, color);
}

void TPaintBuilder::DrawPolygon(QPainter& g, const QPen& p, const TPoints& pts, int ptsCnt) {
  const int n = ClampCount(pts, ptsCnt);
  if (n < 2) return;
  g.save();
  g.setPen(p);
  g.setBrush(Qt::NoBrush);
  g.drawPolygon(pts.data(), n);
  g.restore();
}

void TPaintBuilder::FillPolygon(QPainter& g, const QBrush& b, const TPoints& pts, int ptsCnt) {
  const int n = ClampCount(pts, ptsCnt);
  if (n < 3) return;
  g.save();
  g.setPen(Qt::NoPen);
  g.setBrush(b);
  g.drawPolygon(pts.data(), n, Qt::OddEvenFill);
  g.restore();
}

void TPaintBuilder::DrawEllipse(QPainter& g, const QPen& p, int x1, int y1, int x2, int y2) {
  g.save();
  g.setPen(p);
  g.setBrush(Qt::NoBrush);
  g.drawEllipse(QRectF(x1, y1, double(x2) - x1, double(y2) - y1));
  g.restore();
}

void TPaintBuilder::FillEllipse(QPainter& g, const QBrush& b, int x1, int y1, int x2, int y2) {
  g.save();
  g.setPen(Qt::NoPen);
  g.setBrush(b);
  g.drawEllipse(QRectF(x1, y1, double(x2) - x1, double(y2) - y1));
  g.restore();
}

void TPaintBuilder::DrawArc(QPainter& g, const QPen& p, int x1, int y1, int x2, int y2, int sx, int sy, int ex,
                            int ey) {
  const int64_t w = int64_t{x2} - x1, h = int64_t{y2} - y1;
  if (w <= 0 || h <= 0) return;
  const int cx = static_cast<int>(x1 + w / 2), cy = static_cast<int>(y1 + h / 2);
  const int a1 = ScreenAngleDeg(cx, cy, sx, sy);
  const int a2 = ScreenAngleDeg(cx, cy, ex, ey);
  int sweep = a2 - a1;  // clockwise degrees; negative runs counter-clockwise on the screen
  if (sweep == 0)
    sweep = 360;
  else if (sweep > 0)
    sweep -= 360;
  g.save();
  g.setPen(p);
  g.setBrush(Qt::NoBrush);
  // Qt counts angles counter-clockwise in sixteenths of a degree.
  g.drawArc(QRectF(x1, y1, double(w), double(h)), -a1 * 16, -sweep * 16);
  g.restore();
}

void TPaintBuilder::LineTo(QPainter* g, const QPen& p, int x, int y, int& lx, int& ly) {
  if (g == nullptr) return;
  g->save();
  g->setPen(p);
  g->drawLine(lx, ly, x, y);
  g->restore();
  lx = x;
  ly = y;
}

void TPaintBuilder::BlurRect(QImage& bitmap, QRect rect) {
  if (bitmap.isNull()) return;
  const int left = std::max(rect.left(), 1), top = std::max(rect.top(), 1);
  const int right = std::min(rect.right(), bitmap.width() - 2);
  const int bottom = std::min(rect.bottom(), bitmap.height() - 2);
  if (bitmap.format() != QImage::Format_RGB888) bitmap.convertTo(QImage::Format_RGB888);
  if (left > right || top > bottom) return;
  // In place: the row above and the pixel to the left already hold blurred values.
  for (int y = top; y <= bottom; ++y) {
    const uchar* above = bitmap.constScanLine(y - 1);
    uchar* row = bitmap.scanLine(y);
    const uchar* below = bitmap.constScanLine(y + 1);
    for (int x = left; x <= right; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = x * 3 + c;
        row[i] = static_cast<uchar>((above[i] + below[i] + row[i - 3] + row[i + 3]) / 4);
      }
    }
  }
}

QPainter* TPaintBuilder::Graphics(QPainter& canvas, bool forceAA, const TDrawSettings& settings) {
  if (!forceAA && !settings.UseAA) return nullptr;
  canvas.setRenderHint(QPainter::Antialiasing, true);
  return &canvas;
}

void TPaintBuilder::DrawSector(QPainter& canvas, QPoint centre, int radius, double a1Deg, double a2Deg) {
  const double r = radius;
  const double rad = std::numbers::pi / 180.0;
  const QPointF c(centre);
  const QPointF p1(std::nearbyint(c.x() + r * std::cos(a1Deg * rad)), std::nearbyint(c.y() - r * std::sin(a1Deg * rad)));
  const QPointF p2(std::nearbyint(c.x() + r * std::cos(a2Deg * rad)), std::nearbyint(c.y() - r * std::sin(a2Deg * rad)));
  // The pie runs counter-clockwise between the directions of the two rounded points.
  const double start = CcwAngleDeg(c, p1);
  double span = std::fmod(CcwAngleDeg(c, p2) - start + 720.0, 360.0);
  if (span < 1.0 / 32) span = 360.0;
  canvas.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), static_cast<int>(std::lround(start * 16)),
                 static_cast<int>(std::lround(span * 16)));
}
