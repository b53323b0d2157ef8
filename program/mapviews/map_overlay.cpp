#include "mapviews/map_overlay.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor FromBgr(int c, int alpha) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha); }

}  // namespace

QPointF TOverlay::Origin(const QRectF& rect, QSizeF text) const noexcept {
  const double h = VOffset, w = HOffset;
  switch (Corner) {
    case 0: return {w, h};
    case 1: return {w, rect.height() - h - text.height()};
    case 2: return {rect.width() - w - text.width(), h};
    case 3: return {rect.width() - w - text.width(), rect.height() - h - text.height()};
    default: return {0, 0};
  }
}

void TOverlay::Paint(QPainter& canvas, const QRect& rect, int alpha) const {
  TOverlayText out;
  if (Callback) Callback(out);
  if (out.Text.isEmpty()) return;
  QFont font(FontName);
  font.setStyleHint(QFont::SansSerif);
  font.setBold(true);
  // The em size in pixels at the device's vertical resolution.
  const int dpi = canvas.device() && canvas.device()->logicalDpiY() > 0 ? canvas.device()->logicalDpiY() : 96;
  font.setPixelSize(std::max(1, qRound(dpi * FontSize / 72.0)));
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(out.Text), metrics.height());
  const QPointF at = Origin(rect, size) + rect.topLeft();
  QPainterPath path;
  path.addText(at.x(), at.y() + metrics.ascent(), font, out.Text);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::TextAntialiasing, true);
  if (out.Outline != kNoOutline) canvas.strokePath(path, QPen(FromBgr(out.Outline, 255), 1));
  canvas.fillPath(path, FromBgr(out.Color, alpha));
  canvas.restore();
}

void TOverlayContainer::AddOverlay(int vOffset, int hOffset, uint8_t corner, int fontSize, const QString& fontName,
                                   std::function<void(TOverlayText& text)> callback) {
  TOverlay o;
  o.Callback = std::move(callback);
  o.VOffset = vOffset;
  o.HOffset = hOffset;
  o.FontName = fontName;
  o.FontSize = fontSize;
  o.Corner = corner;
  FOverlays.push_back(std::move(o));
}

void TOverlayContainer::Paint(QPainter& canvas, const QRect& rect) const {
  for (const TOverlayBox& box : FBoxes) canvas.fillRect(box.Rect, FromBgr(box.Color, Opacity));
  for (const TOverlay& o : FOverlays) o.Paint(canvas, rect, 192);
}

void TOverlayContainer::Paint(const TMapPaintContext& context) {
  if (context.Canvas) Paint(*context.Canvas, context.Rect);
}

QString TaskKindName(int kind) {
  static const char* const kNames[] = {"Unknown task", "Goal",          "Broken leg",   "Out and return",
                                       "Polygon",      "Assigned area", "Random order", "Triangle",
                                       "FAI Triangle", "Triangle"};
  const int k = kind & 0x7F;
  if (k >= static_cast<int>(std::size(kNames))) return QStringLiteral("Unknown task");
  return QCoreApplication::translate("TaskKind", kNames[k]);
}
