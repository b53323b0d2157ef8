// Points and rectangles in longitude and latitude (radians, single precision),
// the drawability test for 16-bit limited drawing, and leg-polygon crossings.
#pragma once

#include <span>

struct TLoLaPoint {
  float lo = 0;  // longitude, radians
  float la = 0;  // latitude, radians
};

// t is the northern edge: t >= b for a proper rectangle.
struct TLoLaRect {
  float l = 0, t = 0, r = 0, b = 0;  // radians
};

inline TLoLaPoint LoLaPoint(float lo, float la) noexcept { return {lo, la}; }
inline TLoLaRect LoLaRect(float l, float t, float r, float b) noexcept { return {l, t, r, b}; }

// Touching edges overlap.
bool LoLaRectsOverlap(const TLoLaRect& a, const TLoLaRect& b) noexcept;
// Strictly inside.
bool LoLaPointInRect(const TLoLaRect& rect, const TLoLaPoint& p) noexcept;
// The mean of the two overlap fractions (1 for identical rectangles) with the
// intersection in `intersection`; 0 and an all-zero rectangle when disjoint.
double LoLaRectOverlap(const TLoLaRect& a, const TLoLaRect& b, TLoLaRect& intersection) noexcept;

// The largest longitude and latitude extents (radians) that stay within 32768
// pixels at a view's scales.
struct TLoLaDrawLimits {
  double x = 0;
  double y = 0;

  // From the view's pixels per radian (ky negative for north-up views).
  static TLoLaDrawLimits FromScales(double kx, double ky) noexcept;
};

// The drawing thread's limits: set right before drawing; each thread has its own.
void SetLoLaDrawLimits(double kx, double ky) noexcept;
const TLoLaDrawLimits& LoLaDrawLimits() noexcept;

// The rectangle overlaps the view and is small enough to draw directly;
// false asks the caller to clip it or draw it another way.
bool LoLaRectDrawable(const TLoLaRect& rect, const TLoLaRect& view, const TLoLaDrawLimits& limits) noexcept;
// With the calling thread's limits (never set: false for any proper rectangle).
bool LoLaRectDrawable(const TLoLaRect& rect, const TLoLaRect& view) noexcept;

// Fractions (0..1) of the leg (lo1, la1)-(lo2, la2) where it crosses the
// polygon's edges, in edge order; 0 first when the start is inside, 1 last
// when the end is inside (even-odd rule). Edges join consecutive points only:
// a closed polygon repeats its first point at the end. Stores at most
// fractions.size() values and returns how many. Sets the calling thread's
// flat-distance latitude to la1.
int SegmentPolygonCrossings(std::span<const TLoLaPoint> polygon, std::span<double> fractions, double lo1, double la1,
                            double lo2, double la2) noexcept;
