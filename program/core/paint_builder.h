// The one drawing facade of the map layers, zones, tasks, airspace, flight
// graphs and photo markers: class-level functions over QPainter and QImage.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <cstdint>

#include "core/polygon_fill.h"

struct TVirtualCanvasRecording;

// The drawing options the facade reads from the settings object; a snapshot
// is handed in so that painting threads never read shared settings.
struct TDrawSettings {
  bool UseAA = true;             // anti-aliased drawing
  bool VectorMapsShown = true;   // map layer switch, byte 0 of the route-drawing block
  bool SatelliteShown = false;   // map layer switch, byte 59 of the route-drawing block

  // Replayed texts get a halo when either layer lies under them.
  bool TextHalo() const noexcept { return VectorMapsShown || SatelliteShown; }
};

class TPaintBuilder {
 public:
  TPaintBuilder() = delete;

  // value x 65536 as 16.16 fixed point; 2147483647 with the value's sign when
  // the product does not fit in 32 bits.
  static int32_t SaturatedFixed(double value) noexcept;

  // Replays a library recording onto the painter, every coordinate moved by
  // the offsets (pixels). Defined with the replay.
  static void PaintVirtualCanvas(QPainter& canvas, const TVirtualCanvasRecording& recording, int offsetX,
                                 int offsetY, const TDrawSettings& settings = {});
  // The accelerated-canvas variant: only the polylines, anti-aliased, pen width 2.
  static void PaintVirtualCanvasLines(QPainter& canvas, const TVirtualCanvasRecording& recording, int offsetX,
                                      int offsetY);

  // Polyline through the first ptsCnt points in penColor (0xAARRGGBB). Width
  // 1 draws an anti-aliased hairline; other widths a wide line with flat ends
  // and mitred joins. Coordinates saturate at the 16.16 range.
  static void DrawLines(QImage& bitmap, const TPoints& pts, int ptsCnt, int penWidth, QRgb penColor);
  // Fills the first ptsCnt points with the polygon filler; nothing for 2 points or fewer.
  static void FillPolygon(QImage& bitmap, const TPoints& pts, int ptsCnt, QRgb color);

  // Outline or fill of the closed polygon through the first ptsCnt points.
  static void DrawPolygon(QPainter& g, const QPen& p, const TPoints& pts, int ptsCnt);
  static void FillPolygon(QPainter& g, const QBrush& b, const TPoints& pts, int ptsCnt);
  // The ellipse in the rectangle at (x1, y1) of width x2 - x1 and height y2 - y1.
  static void DrawEllipse(QPainter& g, const QPen& p, int x1, int y1, int x2, int y2);
  static void FillEllipse(QPainter& g, const QBrush& b, int x1, int y1, int x2, int y2);
  // Arc of the ellipse in (x1, y1)-(x2, y2) from the direction of (sx, sy) to
  // the direction of (ex, ey), seen from the centre, counter-clockwise on the
  // screen; equal directions give the whole ellipse. Nothing for an empty rectangle.
  static void DrawArc(QPainter& g, const QPen& p, int x1, int y1, int x2, int y2, int sx, int sy, int ex, int ey);

  // Pen position kept by the caller.
  static void MoveTo(int x, int y, int& lx, int& ly) noexcept {
    lx = x;
    ly = y;
  }
  // With a painter: a line from (lx, ly) to (x, y), which becomes the position.
  static void LineTo(QPainter* g, const QPen& p, int x, int y, int& lx, int& ly);

  // Blurs rect (inclusive corners) in place from the four neighbours of each
  // pixel; the outermost pixels of the picture stay. The picture becomes RGB888.
  static void BlurRect(QImage& bitmap, QRect rect);

  // The painter itself, switched to anti-aliasing, when forceAA is set or the
  // settings ask for it; else null and the caller draws without it.
  static QPainter* Graphics(QPainter& canvas, bool forceAA, const TDrawSettings& settings = {});

  // Pie of the circle (centre, radius pixels) from angle a1Deg counter-clockwise
  // to a2Deg (degrees from the positive x axis, counter-clockwise), with the
  // painter's pen and brush.
  static void DrawSector(QPainter& canvas, QPoint centre, int radius, double a1Deg, double a2Deg);
};
