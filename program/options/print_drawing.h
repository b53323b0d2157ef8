// Small drawing helpers the page routines of the print engine share.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cmath>
#include <cstdint>

#include "core/color_symbols.h"
#include "core/large_text.h"

namespace print_drawing {

inline QString Tr(const char* text) { return QCoreApplication::translate("TPrintProcessor", text); }

inline int Round(double v) { return static_cast<int>(std::lrint(v)); }

// Right and bottom as the drawing uses them: one past the last pixel.
inline int RightOf(const QRect& r) { return r.x() + r.width(); }
inline int BottomOf(const QRect& r) { return r.y() + r.height(); }
inline QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Text whose top-left corner is at (x, y).
inline void TextOut(QPainter& canvas, double x, double y, const QString& text) {
  DrawLargeText(canvas, QPointF(x, y + QFontMetricsF(canvas.font()).ascent()), text);
}

inline QColor Bgr(uint32_t color) { return QColor::fromRgba(ColorToARGB(color, 255)); }

// The colour lightened by the share towards white.
inline QColor Lightened(const QColor& c, double share) {
  const auto up = [share](int v) { return Round(v + (255 - v) * share); };
  return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

// A text cell clipped to its rectangle, filled first when a fill is given.
inline void TextCell(QPainter& canvas, const QRect& cell, const QString& text, const QColor& fill = QColor()) {
  if (fill.isValid()) canvas.fillRect(cell, fill);
  canvas.save();
  canvas.setClipRect(cell, Qt::IntersectClip);
  TextOut(canvas, cell.left(), cell.top(), text);
  canvas.restore();
}

}  // namespace print_drawing
