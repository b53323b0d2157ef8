#include "core/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kSub = PolygonFillSubPixels;
constexpr int64_t kSubCentre = 7;  // a pixel's integer coordinate lands here in its sub-pixel cell

int64_t Sign(int64_t v) noexcept { return (v > 0) - (v < 0); }

// Crossings of the sub-pixel rows rowMin..rowMax, stored row after row.
class TScanLines {
 public:
  TScanLines(int64_t rowMin, int64_t rowMax) : FRowMin(rowMin), FCounts(rowMax - rowMin + 2, 0) {}

  int64_t RowMin() const noexcept { return FRowMin; }
  int64_t RowCount() const noexcept { return static_cast<int64_t>(FCounts.size()) - 1; }

  // First pass: rows a..b (absolute) each get one more crossing.
  void CountRange(int64_t a, int64_t b) noexcept {
    FCounts[a - FRowMin] += 1;
    FCounts[b - FRowMin + 1] -= 1;
  }
  // Turns the counts into row starts and makes room for the crossings.
  void Allocate() {
    int64_t running = 0, total = 0;
    FStart.resize(FCounts.size());
    for (size_t i = 0; i + 1 < FCounts.size(); ++i) {
      running += FCounts[i];
      FStart[i] = total;
      total += running;
    }
    FStart.back() = total;
    FX.resize(static_cast<size_t>(total));
    FFill.assign(FStart.begin(), FStart.end() - 1);
  }
  // Second pass: one crossing at sub-pixel x of an absolute row.
  void Add(int64_t row, int32_t x) noexcept { FX[static_cast<size_t>(FFill[row - FRowMin]++)] = x; }

  void SortRows() {
    for (int64_t r = 0; r < RowCount(); ++r) {
      int32_t* b = FX.data() + FStart[r];
      int32_t* e = FX.data() + FStart[r + 1];
      if (e - b == 2) {
        if (b[0] > b[1]) std::swap(b[0], b[1]);
      } else if (e - b > 2) {
        std::sort(b, e);
      }
    }
  }
  const int32_t* RowBegin(int64_t row) const noexcept { return FX.data() + FStart[row - FRowMin]; }
  const int32_t* RowEnd(int64_t row) const noexcept { return FX.data() + FStart[row - FRowMin + 1]; }

 private:
  int64_t FRowMin;
  std::vector<int64_t> FCounts;  // difference array in the first pass
  std::vector<int64_t> FStart;
  std::vector<int64_t> FFill;
  std::vector<int32_t> FX;
};

// Rounded x / 255 for 0 <= x <= 255 * 255.
inline uint32_t Div255(uint32_t x) noexcept { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Blends color (straight ARGB) with coverage alpha into one pixel.
inline void BlendPixel(uint32_t* px, QRgb color, uint32_t coverage, bool premultiplied, bool opaqueDst) noexcept {
  const uint32_t a = Div255(qAlpha(color) * coverage);
  if (a == 0) return;
  if (a == 255) {
    *px = color | 0xFF000000u;
    return;
  }
  const uint32_t d = *px;
  const uint32_t na = 255 - a;
  const uint32_t sr = qRed(color), sg = qGreen(color), sb = qBlue(color);
  const uint32_t dr = qRed(d), dg = qGreen(d), db = qBlue(d);
  const uint32_t da = opaqueDst ? 255 : qAlpha(d);
  if (premultiplied) {
    *px = qRgba(static_cast<int>(Div255(sr * a + dr * na)), static_cast<int>(Div255(sg * a + dg * na)),
                static_cast<int>(Div255(sb * a + db * na)), static_cast<int>(a + Div255(da * na)));
    return;
  }
  if (da == 255) {
    *px = qRgb(static_cast<int>(Div255(sr * a + dr * na)), static_cast<int>(Div255(sg * a + dg * na)),
               static_cast<int>(Div255(sb * a + db * na)));
    return;
  }
  // Straight alpha under a translucent pixel: source over, then un-premultiply.
  const uint32_t dw = Div255(da * na);  // weight of the old colour
  const uint32_t oa = a + dw;
  if (oa == 0) return;
  *px = qRgba(static_cast<int>((sr * a + dr * dw + oa / 2) / oa), static_cast<int>((sg * a + dg * dw + oa / 2) / oa),
              static_cast<int>((sb * a + db * dw + oa / 2) / oa), static_cast<int>(oa));
}

struct TSubPoint {
  int64_t X, Y;
};

// Walks every edge once; add(row, x) receives each crossing in range.
// Rows outside 0..rowLimit-1 are skipped by computing where an edge enters.
template <typename TAddRange, typename TAddOne>
void WalkEdges(const std::vector<TSubPoint>& p, int64_t rowLimit, TAddRange&& addRange, TAddOne&& addVertex) {
  const size_t n = p.size();
  // Direction arriving at the first point: from the nearest preceding point of another height.
  int64_t dir = 0;
  for (size_t j = n - 1; j > 0; --j) {
    if (p[j].Y != p[0].Y) {
      dir = Sign(p[0].Y - p[j].Y);
      break;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const TSubPoint& a = p[i];
    const TSubPoint& b = p[(i + 1) % n];
    if (a.Y == b.Y) continue;
    const int64_t sy = Sign(b.Y - a.Y);
    if (sy != dir) {
      // A local top or bottom: one more crossing keeps every row even.
      if (a.Y >= 0 && a.Y < rowLimit) addVertex(a.Y, a.X);
      dir = sy;
    }
    const int64_t dy = std::abs(b.Y - a.Y);
    int64_t nFirst, nLast;  // row indices along the edge, 0 = a's row
    if (sy > 0) {
      nFirst = std::max<int64_t>(0, -a.Y);
      nLast = std::min<int64_t>(dy - 1, rowLimit - 1 - a.Y);
    } else {
      nFirst = std::max<int64_t>(0, a.Y - (rowLimit - 1));
      nLast = std::min<int64_t>(dy - 1, a.Y);
    }
    if (nFirst > nLast) continue;
    addRange(a, b, sy, dy, nFirst, nLast);
  }
}

}  // namespace

void PolygonFill32(QImage& bitmap, const QPoint* pts, int count, QRgb color) {
  if (pts == nullptr || count < 3 || bitmap.isNull()) return;
  const QImage::Format format = bitmap.format();
  const bool native = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  if (!native) {
    bitmap.convertTo(QImage::Format_ARGB32);
    PolygonFill32(bitmap, pts, count, color);
    bitmap.convertTo(format);
    return;
  }
  const int64_t w = bitmap.width(), h = bitmap.height();
  const int64_t rowLimit = h * kSub, colLimit = w * kSub;

  std::vector<TSubPoint> sp(static_cast<size_t>(count));
  int64_t yMin = 100000, yMax = -100000;
  for (int i = 0; i < count; ++i) {
    sp[i] = {int64_t{pts[i].x()} * kSub + kSubCentre, int64_t{pts[i].y()} * kSub + kSubCentre};
    yMin = std::min(yMin, sp[i].Y);
    yMax = std::max(yMax, sp[i].Y);
  }
  yMin = std::clamp<int64_t>(yMin, 0, rowLimit - 1);
  yMax = std::clamp<int64_t>(yMax, 0, rowLimit - 1);
  if (yMin >= yMax) return;

  TScanLines lines(yMin, yMax);
  auto clampX = [colLimit](int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, 0, colLimit - 1)); };
  auto rowOf = [](const TSubPoint& a, int64_t sy, int64_t n) { return a.Y + sy * n; };

  // Pass 1: how many crossings each row gets.
  WalkEdges(
      sp, rowLimit,
      [&](const TSubPoint& a, const TSubPoint&, int64_t sy, int64_t, int64_t nFirst, int64_t nLast) {
        const int64_t r0 = rowOf(a, sy, nFirst), r1 = rowOf(a, sy, nLast);
        lines.CountRange(std::min(r0, r1), std::max(r0, r1));
      },
      [&](int64_t row, int64_t) { lines.CountRange(row, row); });
  lines.Allocate();

  // Pass 2: the crossings. x follows the edge by an integer error term.
  WalkEdges(
      sp, rowLimit,
      [&](const TSubPoint& a, const TSubPoint& b, int64_t sy, int64_t dy, int64_t nFirst, int64_t nLast) {
        const int64_t dx = std::abs(b.X - a.X);
        const int64_t sx = Sign(b.X - a.X);
        // State after nFirst rows, in closed form (the walk may start far outside).
        const __int128 t = static_cast<__int128>((dx % dy) / 2) + static_cast<__int128>(nFirst) * dx;
        const int64_t steps = t >= 1 ? static_cast<int64_t>((t - 1) / dy) : 0;
        int64_t x = a.X + sx * steps;
        int64_t err = static_cast<int64_t>(t - static_cast<__int128>(steps) * dy);
        for (int64_t k = nFirst; k <= nLast; ++k) {
          lines.Add(rowOf(a, sy, k), clampX(x));
          err += dx;
          if (err > dy) {
            const int64_t m = (err - 1) / dy;
            x += sx * m;
            err -= m * dy;
          }
        }
      },
      [&](int64_t row, int64_t x) { lines.Add(row, clampX(x)); });
  lines.SortRows();

  const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
  const bool opaqueDst = format == QImage::Format_RGB32;
  std::vector<int32_t> cover;
  for (int64_t py = yMin / kSub; py <= yMax / kSub; ++py) {
    const int64_t r0 = std::max(yMin, py * kSub), r1 = std::min(yMax, py * kSub + kSub - 1);
    int64_t first = INT64_MAX, last = -1;
    for (int64_t r = r0; r <= r1; ++r) {
      const int32_t* b = lines.RowBegin(r);
      const int32_t* e = lines.RowEnd(r);
      if (e - b < 2) continue;
      first = std::min<int64_t>(first, b[0]);
      last = std::max<int64_t>(last, e[-1]);
    }
    if (last < 0) continue;
    const int64_t px0 = first / kSub;
    const int64_t px1 = (last + kSub - 1) / kSub;
    cover.assign(static_cast<size_t>(px1 - px0 + 2), 0);
    for (int64_t r = r0; r <= r1; ++r) {
      const int32_t* b = lines.RowBegin(r);
      const int32_t* e = lines.RowEnd(r);
      for (; e - b >= 2; b += 2) {
        const int64_t s = b[0], t = b[1];
        cover[s / kSub - px0] += static_cast<int32_t>(kSub - 1 - s % kSub);
        cover[s / kSub - px0 + 1] += static_cast<int32_t>(s % kSub);
        cover[t / kSub - px0] -= static_cast<int32_t>(kSub - 1 - t % kSub);
        cover[t / kSub - px0 + 1] -= static_cast<int32_t>(t % kSub);
      }
    }
    auto* row = reinterpret_cast<uint32_t*>(bitmap.scanLine(static_cast<int>(py)));
    int32_t sum = 0;
    for (size_t i = 0; i < cover.size(); ++i) {
      sum += cover[i];
      const int64_t px = px0 + static_cast<int64_t>(i);
      if (sum <= 0 || px >= w) continue;
      // 16 rows of 15 make a full pixel: 240 x 273 / 256 = 255.
      const uint32_t alpha = std::min<uint32_t>(255, static_cast<uint32_t>(sum) * 273 / 256);
      BlendPixel(row + px, color, alpha, premultiplied, opaqueDst);
    }
  }
}

// --- Polyline clipping

namespace {

struct TClip {
  int64_t Left, Top, Right, Bottom;

  int Code(const QPoint& p) const noexcept {
    int c = 0;
    if (p.x() < Left)
      c = 8;
    else if (p.x() > Right)
      c = 4;
    if (p.y() > Bottom)
      c += 2;
    else if (p.y() < Top)
      c += 1;
    return c;
  }
};

int RoundToIntClamped(double v) noexcept {
  return static_cast<int>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// Moves p (code c) onto the first edge its code names, along the line to q.
void MoveOntoEdge(QPoint& p, const QPoint& q, int c, const TClip& r) noexcept {
  const double x0 = p.x(), y0 = p.y(), x1 = q.x(), y1 = q.y();
  if (c & 12) {
    const double edge = static_cast<double>((c & 8) ? r.Left : r.Right);
    p = QPoint(static_cast<int>(edge), RoundToIntClamped(y0 + (y1 - y0) * (edge - x0) / (x1 - x0)));
  } else {
    const double edge = static_cast<double>((c & 1) ? r.Top : r.Bottom);
    p = QPoint(RoundToIntClamped(x0 + (x1 - x0) * (edge - y0) / (y1 - y0)), static_cast<int>(edge));
  }
}

void ClipSegment(QPoint& a, QPoint& b, const TClip& r) noexcept {
  const QPoint a0 = a, b0 = b;
  bool firstMoved = false;
  int ca = r.Code(a), cb = r.Code(b);
  // Each move takes one edge off a code; the bound only guards against rounding surprises.
  for (int guard = 0; (ca | cb) != 0 && (ca & cb) == 0 && guard < 8; ++guard) {
    if (ca != 0) {
      MoveOntoEdge(a, b, ca, r);
      ca = r.Code(a);
      firstMoved = true;
    } else {
      MoveOntoEdge(b, a, cb, r);
      cb = r.Code(b);
    }
  }
  if (a == b) {
    if (!firstMoved)
      b = b0;
    else
      a = a0;
  }
}

}  // namespace

void ClipPolylineToRect(TPoints& pts, int& count, const QRect& rect) {
  count = std::clamp(count, 0, static_cast<int>(pts.size()));
  if (count == 0) return;
  if (rect.right() < rect.left() || rect.bottom() < rect.top()) {
    count = 0;  // nothing fits into an empty rectangle
    return;
  }
  const TClip r{rect.left(), rect.top(), rect.right(), rect.bottom()};
  for (int i = 0; i + 1 < count; ++i) ClipSegment(pts[i], pts[i + 1], r);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const QPoint p(static_cast<int>(std::clamp<int64_t>(pts[i].x(), r.Left, r.Right)),
                   static_cast<int>(std::clamp<int64_t>(pts[i].y(), r.Top, r.Bottom)));
    if (kept > 0 && pts[kept - 1] == p) continue;
    pts[kept++] = p;
  }
  count = kept;
}
