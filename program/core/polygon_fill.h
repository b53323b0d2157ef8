// The anti-aliased scan-line filler for polygons on 32-bit pictures and the
// clipping of screen polylines to a rectangle.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

// Integer screen points, pixels.
using TPoints = std::vector<QPoint>;

// Sub-pixels per pixel in both directions.
inline constexpr int PolygonFillSubPixels = 16;

// Fills the polygon of count points (pixels; a pixel's centre is its integer
// coordinate) with color (0xAARRGGBB, straight alpha), even-odd rule, with a
// coverage of 16 x 16 sub-pixels per pixel. Fewer than 3 points draw nothing.
// Pictures of the formats RGB32, ARGB32 and ARGB32_Premultiplied are blended in
// place; any other format is converted for the fill and back.
void PolygonFill32(QImage& bitmap, const QPoint* pts, int count, QRgb color);
inline void PolygonFill32(QImage& bitmap, const TPoints& pts, QRgb color) {
  PolygonFill32(bitmap, pts.data(), static_cast<int>(pts.size()), color);
}

// The same picture from sorted scan lines: the plain form of the filler, used
// when a row's crossings do not pair up and as the yardstick of its tests.
void PolygonFill32ByScanLines(QImage& bitmap, const QPoint* pts, int count, QRgb color);

// The instruction sets the banded filler's inner loops are built for. The
// widest one the processor has is used unless another is chosen; all give
// the same pictures.
enum class TPolygonFillIsa { Plain, Avx2, Avx512 };

// The set later fills use.
TPolygonFillIsa PolygonFillIsa() noexcept;
// True when this processor runs isa's loops.
bool PolygonFillIsaSupported(TPolygonFillIsa isa) noexcept;
// Makes later fills (on every thread) use isa's loops, so that tests and
// benchmarks reach each of them; false, changing nothing, when the processor
// lacks it.
bool SetPolygonFillIsa(TPolygonFillIsa isa) noexcept;

// Fits the first count points of a polyline into rect (left, top, right and
// bottom inclusive, as QRect gives them): every segment is clipped in place
// (Cohen-Sutherland), every point is then clamped into the rectangle, and runs
// of equal points are reduced to one. count becomes the number of points kept;
// the vector keeps its size.
void ClipPolylineToRect(TPoints& pts, int& count, const QRect& rect);
