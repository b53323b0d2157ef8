#include "core/geo_rect.h"

#include <algorithm>
#include <cmath>

#include "core/distance.h"

namespace {

// Per thread: the main view and tile painting threads draw at different scales.
constinit thread_local TLoLaDrawLimits ThreadDrawLimits;

double Area(const TLoLaRect& r) noexcept { return (static_cast<double>(r.r) - r.l) * (static_cast<double>(r.t) - r.b); }

// Even-odd step: toggles `inside` when a ray west of (lo, la) meets edge A-B.
void ToggleIfWestOfEdge(const TLoLaPoint& a, const TLoLaPoint& b, double lo, double la, bool& inside) noexcept {
  const bool spans = (la >= b.la && la < a.la) || (la >= a.la && la < b.la);
  if (!spans) return;
  const double edgeLo = a.lo - (static_cast<double>(a.lo) - b.lo) * (a.la - la) / (static_cast<double>(a.la) - b.la);
  if (lo < edgeLo) inside = !inside;
}

}  // namespace

bool LoLaRectsOverlap(const TLoLaRect& a, const TLoLaRect& b) noexcept {
  return a.r >= b.l && a.l <= b.r && a.b <= b.t && a.t >= b.b;
}

bool LoLaPointInRect(const TLoLaRect& rect, const TLoLaPoint& p) noexcept {
  return rect.l < p.lo && p.lo < rect.r && rect.b < p.la && p.la < rect.t;
}

double LoLaRectOverlap(const TLoLaRect& a, const TLoLaRect& b, TLoLaRect& intersection) noexcept {
  const TLoLaRect i{std::max(a.l, b.l), std::min(a.t, b.t), std::min(a.r, b.r), std::max(a.b, b.b)};
  if (!(i.l < i.r) || !(i.t > i.b)) {
    intersection = TLoLaRect{};
    return 0;
  }
  intersection = i;
  const double w = Area(i) / 2;
  return w / Area(a) + w / Area(b);
}

TLoLaDrawLimits TLoLaDrawLimits::FromScales(double kx, double ky) noexcept {
  return {kx == 0 ? 2147483647.0 : 32768 / kx, ky == 0 ? -2147483647.0 : -32768 / ky};
}

void SetLoLaDrawLimits(double kx, double ky) noexcept { ThreadDrawLimits = TLoLaDrawLimits::FromScales(kx, ky); }

const TLoLaDrawLimits& LoLaDrawLimits() noexcept { return ThreadDrawLimits; }

bool LoLaRectDrawable(const TLoLaRect& rect, const TLoLaRect& view, const TLoLaDrawLimits& limits) noexcept {
  return LoLaRectsOverlap(rect, view) && static_cast<double>(rect.r) - rect.l <= limits.x &&
         static_cast<double>(rect.t) - rect.b <= limits.y;
}

bool LoLaRectDrawable(const TLoLaRect& rect, const TLoLaRect& view) noexcept {
  return LoLaRectDrawable(rect, view, ThreadDrawLimits);
}

int SegmentPolygonCrossings(std::span<const TLoLaPoint> polygon, std::span<double> fractions, double lo1, double la1,
                            double lo2, double la2) noexcept {
  if (polygon.empty() || fractions.empty()) return 0;
  // Local flat projection around the start of the leg.
  const double k = std::cos(la1);
  const double dx = (lo2 - lo1) * k;
  const double dy = la2 - la1;
  const size_t capacity = fractions.size();
  size_t count = 0;
  bool inside1 = false, inside2 = false;
  for (size_t i = 1; i < polygon.size(); ++i) {
    const TLoLaPoint& a = polygon[i - 1];
    const TLoLaPoint& b = polygon[i];
    ToggleIfWestOfEdge(a, b, lo1, la1, inside1);
    ToggleIfWestOfEdge(a, b, lo2, la2, inside2);

    double ex = (static_cast<double>(a.lo) - b.lo) * k;
    double ey = static_cast<double>(a.la) - b.la;
    const TLoLaPoint* from = &a;
    double det = dx * ey - dy * ex;
    if (det < 0) {
      ex = -ex;
      ey = -ey;
      det = -det;
      from = &b;
    }
    const double qx = (from->lo - lo1) * k;
    const double qy = from->la - la1;
    const double t = qx * ey - qy * ex;
    const double u = qy * dx - qx * dy;
    if (t > 0 && t < det && u > 0 && u < det && count < capacity) fractions[count++] = t / det;
  }
  if (inside1 && count < capacity) {
    std::copy_backward(fractions.begin(), fractions.begin() + static_cast<ptrdiff_t>(count),
                       fractions.begin() + static_cast<ptrdiff_t>(count) + 1);
    fractions[0] = 0;
    ++count;
  }
  if (inside2 && count < capacity) fractions[count++] = 1;
  return static_cast<int>(count);
}
