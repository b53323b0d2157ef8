// Drawing the shown airspaces into a map canvas: fill, outline, the inner
// band along the outline, the selection and the highlighted airspace.
#include <polyclipping/clipper.hpp>

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "planning/airspace_container.h"

namespace {

constexpr double kBandScaleLimit = 8000000;   // no band, thin outline above this N
constexpr double kFadeRange = 32000000;       // N over which the thin outline fades out
constexpr double kClipBandScale = 10000;      // bands are clipped to the view at or below this N
constexpr int kClipMargin = 20;               // pixels around the view for clipping
constexpr uint32_t kSilver = 0xC0C0C0;

// Unpacks BGR, with red in the low byte and blue in bits 16..23, so 0x0000FF gives pure red.
QColor Bgr(uint32_t bgr, int alpha = 255) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF),
                alpha);
}

ClipperLib::Path ToPath(const QPolygonF& polygon) {
  // Coordinates are truncated to integers for Clipper; the outlines drawn here are already rounded
  // to whole pixels.
  ClipperLib::Path path;
  path.reserve(static_cast<size_t>(polygon.size()));
  for (const QPointF& p : polygon)
    path.push_back({static_cast<ClipperLib::cInt>(p.x()), static_cast<ClipperLib::cInt>(p.y())});
  return path;
}

QPolygonF ToPolygon(const ClipperLib::Path& path) {
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(path.size()));
  for (const ClipperLib::IntPoint& p : path) polygon << QPointF(static_cast<double>(p.X), static_cast<double>(p.Y));
  return polygon;
}

// The first polygon of the intersection with the rectangle; empty when none.
QPolygonF ClipToRect(const QPolygonF& polygon, const QRect& rect) {
  // Even-odd intersection with the rectangle; only the first result polygon is kept, so an outline
  // cut into several pieces keeps just one.
  ClipperLib::Clipper clipper;
  const ClipperLib::Path box = {{rect.left(), rect.top()}, {rect.right(), rect.top()},
                                {rect.right(), rect.bottom()}, {rect.left(), rect.bottom()}};
  clipper.AddPath(ToPath(polygon), ClipperLib::ptSubject, true);
  clipper.AddPath(box, ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  clipper.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  return out.empty() ? QPolygonF() : ToPolygon(out.front());
}

// The band between the outline and the outline moved inwards by w div 2
// pixels, tinted in the colour (opacity 31).
void PaintBand(QPainter& canvas, const QPolygonF& outline, int w, uint32_t colour) {
  // A negative offset shrinks the closed outline; with w of 5 the inner outline lies 2 pixels
  // inside.
  ClipperLib::ClipperOffset offset;
  offset.AddPath(ToPath(outline), ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
  ClipperLib::Paths inner;
  offset.Execute(inner, -(w / 2));
  // With odd-even filling, the outline and the inner outlines together cover only the ring between
  // them, so the inside stays untinted.
  QPainterPath band;
  band.setFillRule(Qt::OddEvenFill);
  band.addPolygon(outline);
  band.closeSubpath();
  for (const ClipperLib::Path& p : inner) {
    band.addPolygon(ToPolygon(p));
    band.closeSubpath();
  }
  canvas.fillPath(band, Bgr(colour, 31));
}

}  // namespace

void TAirspaceContainer::PaintPolygon(QPainter& canvas, const QPolygonF& outline, int band, uint32_t bgr) {
  // A band needs an area: a positive width and at least three points.
  if (band > 0 && outline.size() > 2) PaintBand(canvas, outline, band, bgr);
}

void TAirspaceContainer::Paint(QPainter& canvas, const TAirspaceView& view) {
  if (view.Kx == 0 || view.Ky == 0) return;
  // A view wider or taller than 16-bit drawing allows draws nothing.
  const TLoLaDrawLimits limits = TLoLaDrawLimits::FromScales(view.Kx, view.Ky);
  if (view.Rect.r - view.Rect.l > limits.x || view.Rect.t - view.Rect.b > limits.y) return;
  const uint32_t kinds = Styles.ShownKinds();
  const double hideAbove = Styles.HideAbove();
  const bool hq = view.HighQuality;
  // Only some paint engines offer raster operations; without them, transparent fills use alpha
  // blending instead.
  const bool rasterOps = canvas.paintEngine() && canvas.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, hq);
  // Pixel coordinates name pixel centres, so one-pixel lines stay crisp.
  canvas.translate(0.5, 0.5);
  // Drawn from the last item to the first, so earlier items end up on top.
  for (int i = Count() - 1; i >= 0; --i) {
    TAirspaceItem& item = *Item(i);
    // The !(Lower < hideAbove) form also skips a NaN lower limit; fewer than two points leave
    // nothing to draw.
    if (!item.IsInFilter(kinds) || !LoLaRectsOverlap(item.Box, view.Rect) || !(item.Lower < hideAbove) ||
        item.Points.size() < 2)
      continue;
    if (!ShowExcluded && std::find(Excluded.begin(), Excluded.end(), &item) != Excluded.end()) continue;
    QPolygonF pts;
    pts.reserve(static_cast<qsizetype>(item.Points.size()));
    for (const TLoLaPoint& p : item.Points)
      pts << QPointF(std::nearbyint(view.Kx * p.lo + view.Nx), std::nearbyint(view.Ky * p.la + view.Ny));
    const TAirspaceStyleEntry style = Styles.Entry(AirspaceStyleIndex(item.AsType, item.AsClass));
    int penWidth = std::max<int>(style.Width, 1);
    bool fill = style.Fill, transparent = style.Transparent;
    uint32_t lineColour = style.Color, fillColour = style.Color;
    int fillAlpha = 255;
    // File values replace style values field by field, and -1 keeps the style's value; a file line
    // width below 0 becomes 0.
    if (Styles.UseFileColors()) {
      if (item.LineWidth != -1) penWidth = std::max(item.LineWidth, 0);
      if (item.LineColor != -1) lineColour = static_cast<uint32_t>(item.LineColor) & 0xFFFFFF;
      if (item.FillColor != -1) {
        fillColour = static_cast<uint32_t>(item.FillColor) & 0xFFFFFF;
        // An opacity of 0 turns the fill off, 254 and 255 draw it opaque, and values in between
        // make it transparent. For example, 0x80FF0000 gives opacity 128 and BGR 0xFF0000, which
        // is blue.
        const int opacity = static_cast<int>((static_cast<uint32_t>(item.FillColor) >> 24) & 0xFF);
        fill = opacity > 0;
        transparent = fill && opacity < 254;
        fillAlpha = opacity;
      }
    }
    if (fill && !item.OpenOutline) {
      canvas.setPen(Qt::NoPen);
      if (transparent && rasterOps) {
        // Mask with silver, then merge the fill colour: a tint that keeps the map readable.
        canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        canvas.setBrush(Bgr(kSilver));
        canvas.drawPolygon(pts);
        // Per channel the result is (map AND 0xC0) OR fill, so the map's two high bits show
        // through the colour.
        canvas.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        canvas.setBrush(Bgr(fillColour));
        canvas.drawPolygon(pts);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
      } else {
        // A style's transparency keeps fillAlpha at 255, so both style and file transparency end
        // at an alpha of at most 128.
        canvas.setBrush(Bgr(fillColour, transparent ? std::min(fillAlpha, 128) : 255));
        canvas.drawPolygon(pts);
      }
      canvas.setBrush(Qt::NoBrush);
    }
    // The band appears only in high quality at scales up to kBandScaleLimit, and it takes the line
    // colour.
    if (style.Band > 0 && view.Scale <= kBandScaleLimit && hq) {
      QPolygonF band = pts;
      // At close scales the outline can reach far beyond the view, so it is clipped to ViewRect
      // plus a 20-pixel margin; this keeps the cut edges outside the visible area.
      if (view.Scale <= kClipBandScale)
        band = ClipToRect(pts, ViewRect.adjusted(-kClipMargin, -kClipMargin, kClipMargin, kClipMargin));
      if (band.size() >= 3) PaintBand(canvas, band, style.Band, lineColour);
    }
    if (hq) {
      QPen pen;
      if (view.Scale > kBandScaleLimit) {
        // At scale 24000000 the opacity is (1 - 0.5) * 178 = 89; from 40000000 on it reaches 0,
        // and the outline is skipped.
        const long alpha = std::lround((1 - (view.Scale - kBandScaleLimit) / kFadeRange) * 178);
        pen = QPen(Bgr(lineColour, static_cast<int>(std::clamp(alpha, 0L, 255L))), 1);
      } else {
        pen = QPen(Bgr(lineColour), penWidth);
      }
      pen.setJoinStyle(Qt::MiterJoin);
      canvas.setPen(pen);
      canvas.setBrush(Qt::NoBrush);
      if (pen.color().alpha() > 0) canvas.drawPolygon(pts);
      // A selected item gets a second outline of double width on top.
      if (std::find(Selected.begin(), Selected.end(), &item) != Selected.end()) {
        canvas.setPen(QPen(Bgr(lineColour), 2 * penWidth));
        canvas.drawPolygon(pts);
      }
      if (Highlighted == &item) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor(0xFF, 0xFF, 0x00, 0x44));
        canvas.drawPolygon(pts);
        canvas.setBrush(Qt::NoBrush);
      }
    } else {
      // Low quality draws an open polyline without band or selection mark, and shows the
      // highlighted item at triple width.
      canvas.setPen(QPen(Bgr(lineColour), Highlighted == &item ? 3 * penWidth : penWidth));
      canvas.drawPolyline(pts);
    }
  }
  // Undoes the translation, render hint, pens and composition mode for the caller.
  canvas.restore();
}
