// Text drawn as QPainter::drawText draws it, faster on high-resolution
// raster pages (a sheet at printer resolution). Glyphs larger than the
// painter's glyph cache are outlined by the font engine on every call; these
// functions keep each glyph's outline once and fill the outlines themselves.
// On any other device, or at ordinary sizes, they call QPainter::drawText.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Text whose baseline starts at the point.
void DrawLargeText(QPainter& painter, const QPointF& baseline, const QString& text);

// One line of text aligned in the rectangle by the Qt::Alignment and
// Qt::TextFlag flags, clipped to it unless Qt::TextDontClip is given.
void DrawLargeText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

// Whether the painter draws glyphs of its font as outlines (too large for its
// glyph cache) on a raster device: then the functions above take their own way.
bool LargeTextOnRaster(const QPainter& painter);
