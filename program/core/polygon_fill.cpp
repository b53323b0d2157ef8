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
[[gnu::always_inline]] inline void BlendPixel(uint32_t* px, QRgb color, uint32_t coverage, bool premultiplied,
                                              bool opaqueDst) noexcept {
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


// Both fillers work on 32-bit pixels; true when the call was handled here:
// nothing to fill, or another format filled through a 32-bit copy.
bool FillThroughNativeFormat(QImage& bitmap, const QPoint* pts, int count, QRgb color,
                             void (*fill)(QImage&, const QPoint*, int, QRgb)) {
  if (pts == nullptr || count < 3 || bitmap.isNull()) return true;
  const QImage::Format format = bitmap.format();
  if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
      format == QImage::Format_ARGB32_Premultiplied)
    return false;
  bitmap.convertTo(QImage::Format_ARGB32);
  fill(bitmap, pts, count, color);
  bitmap.convertTo(format);
  return true;
}

// The points in sub-pixel units and their row range clamped to the bitmap;
// false when the range is empty.
bool ToSubPoints(const QPoint* pts, int count, int64_t rowLimit, std::vector<TSubPoint>& sp, int64_t& yMin,
                 int64_t& yMax) {
  sp.resize(static_cast<size_t>(count));
  yMin = 100000;
  yMax = -100000;
  for (int i = 0; i < count; ++i) {
    sp[i] = {int64_t{pts[i].x()} * kSub + kSubCentre, int64_t{pts[i].y()} * kSub + kSubCentre};
    yMin = std::min(yMin, sp[i].Y);
    yMax = std::max(yMax, sp[i].Y);
  }
  yMin = std::clamp<int64_t>(yMin, 0, rowLimit - 1);
  yMax = std::clamp<int64_t>(yMax, 0, rowLimit - 1);
  return yMin < yMax;
}

}  // namespace

void PolygonFill32ByScanLines(QImage& bitmap, const QPoint* pts, int count, QRgb color) {
  if (FillThroughNativeFormat(bitmap, pts, count, color, PolygonFill32ByScanLines)) return;
  const int64_t w = bitmap.width(), h = bitmap.height();
  const int64_t rowLimit = h * kSub, colLimit = w * kSub;
  std::vector<TSubPoint> sp;
  int64_t yMin = 0, yMax = 0;
  if (!ToSubPoints(pts, count, rowLimit, sp, yMin, yMax)) return;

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

  const QImage::Format format = bitmap.format();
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

// --- The banded filler
//
// The scan-line filler above sorts every sub-pixel row's crossings, which is
// what makes outlines with thousands of crossings per row slow. Here one
// pixel row (16 sub-pixel rows) is a band of bits: every crossing toggles
// its bit, a running XOR along the row turns the toggles into the even-odd
// inside, and a pixel's coverage is the count of its inside sub-pixels
// 0..14 over the band's rows. That is exactly what the pairs of sorted
// crossings add up to, so both give the same pictures.

namespace {

// One edge walked top-down. The scan-line walk puts the crossing of row
// a.y + sy * k at x = a.x + sx * floor((e0 + k * dx - 1) / dy); read from
// the edge's top row down, either direction becomes
// x = x0 + s * floor((j * dx + d) / dy) for the j-th row, kept as x and a
// remainder so that a row costs one addition and one compare.
// The row of a itself (k = 0, where the walk gives a.x) is a single crossing.
struct TBandEdge {
  int64_t RowLo, RowHi;  // absolute sub-pixel rows, inclusive
  int64_t X, R;          // at the next row to walk; R is the remainder minus Dy (-Dy..-1)
  int64_t Dy, Rem;       // Rem = dx mod dy
  int64_t XStep, S;      // s * (dx div dy), and s (-1, 0, 1): one column more when the remainder wraps
  bool Clamp;            // x may leave the picture
};

struct TBandScratch {
  std::vector<TBandEdge> Edges;
  std::vector<std::pair<int64_t, int64_t>> Singles;
  std::vector<uint8_t> Parity;
  std::vector<uint64_t> Band;
  std::vector<uint32_t> Active;
  std::vector<uint32_t> Sums;
};

__int128 FloorDiv(__int128 n, int64_t d) noexcept {
  __int128 q = n / d;
  if (n < 0 && q * d != n) --q;
  return q;
}

// Inside sub-pixels 0..14 of each 16-bit pixel lane, counted per byte.
inline uint64_t LaneCounts(uint64_t v) noexcept {
  v &= 0x7FFF7FFF7FFF7FFFull;
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// Running XOR from bit 0 upwards inside one word.
inline uint64_t PrefixXor(uint64_t v) noexcept {
  v ^= v << 1;
  v ^= v << 2;
  v ^= v << 4;
  v ^= v << 8;
  v ^= v << 16;
  v ^= v << 32;
  return v;
}

// Bits of the band hold 16 rows per 64-column word.
inline void Toggle(uint64_t* bits, int64_t x, int64_t row) noexcept {
  bits[((x >> 6) << 4) + row] ^= uint64_t{1} << (x & 63);
}

// One row further down. Masks instead of branches: the wraps of a steep
// edge's remainder come at random.
inline void Step(int64_t& x, int64_t& r, int64_t dy, int64_t rem, int64_t xStep, int64_t s) noexcept {
  r += rem;
  const int64_t wrap = ~(r >> 63);  // all ones when the remainder reached dy
  r -= dy & wrap;
  x += xStep + (s & wrap);
}

// Toggles the crossings of rows from..to (inside the band starting at b0).
template <bool Clamp>
inline void WalkBand(TBandEdge& e, int64_t from, int64_t to, int64_t b0, int64_t colLimit, uint64_t* bits) noexcept {
  int64_t x = e.X, r = e.R;
  const int64_t dy = e.Dy, rem = e.Rem, xStep = e.XStep, s = e.S;
  for (int64_t row = from - b0, last = to - b0; row <= last; ++row) {
    Toggle(bits, Clamp ? std::clamp<int64_t>(x, 0, colLimit - 1) : x, row);
    Step(x, r, dy, rem, xStep, s);
  }
  e.X = x;
  e.R = r;
}

// Two edges that cross the whole band and stay inside the picture, side by
// side: two independent chains of steps keep the processor busy.
inline void WalkBandPair(TBandEdge& a, TBandEdge& b, uint64_t* bits) noexcept {
  // Locals: the compiler cannot tell the bits from the edges.
  int64_t xa = a.X, ra = a.R, xb = b.X, rb = b.R;
  const int64_t dya = a.Dy, rema = a.Rem, stepa = a.XStep, sa = a.S;
  const int64_t dyb = b.Dy, remb = b.Rem, stepb = b.XStep, sb = b.S;
#pragma GCC unroll 16
  for (int64_t row = 0; row < kSub; ++row) {
    Toggle(bits, xa, row);
    Toggle(bits, xb, row);
    ra += rema;
    rb += remb;
    const int64_t wrapa = ~(ra >> 63), wrapb = ~(rb >> 63);
    ra -= dya & wrapa;
    rb -= dyb & wrapb;
    xa += stepa + (sa & wrapa);
    xb += stepb + (sb & wrapb);
  }
  a.X = xa;
  a.R = ra;
  b.X = xb;
  b.R = rb;
}

// The inside sub-pixels of the pixels of a band's words (64 columns by 16
// rows of toggled crossings each) into sums, four pixels a word, clearing
// the bits. A word without crossings is inside on the rows whose running
// XOR is set, 15 sub-pixels per pixel each. The rows go side by side in the
// widest integer vectors the processor has.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
[[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#endif
void CountBand(uint64_t* bits, int64_t words, uint32_t* sums) noexcept {
  uint64_t carry[kSub] = {};
  uint32_t insideRows = 0;
  for (int64_t word = 0; word < words; ++word, sums += 4) {
    uint64_t* cell = bits + (word << 4);
    uint64_t any = 0;
    for (int r = 0; r < kSub; ++r) any |= cell[r];
    if (any == 0) {
      sums[0] = sums[1] = sums[2] = sums[3] = 15 * insideRows;
      continue;
    }
    uint64_t v[kSub];
    uint64_t acc = 0;
    insideRows = 0;
    for (int r = 0; r < kSub; ++r) {
      v[r] = PrefixXor(cell[r]) ^ carry[r];
      cell[r] = 0;
      carry[r] = uint64_t{0} - (v[r] >> 63);
    }
    for (int r = 0; r < kSub; ++r) {
      insideRows += static_cast<uint32_t>(v[r] >> 63);
      acc += LaneCounts(v[r]);
    }
    for (int lane = 0; lane < 4; ++lane)
      sums[lane] = static_cast<uint32_t>(((acc >> (16 * lane)) & 0xFF) + ((acc >> (16 * lane + 8)) & 0xFF));
  }
}

// Blends the pixels px0..px1-1 of a row by their sums of inside sub-pixels.
template <bool Premultiplied, bool OpaqueDst>
void BlendRow(uint32_t* line, const uint32_t* sums, int64_t px0, int64_t px1, QRgb color) noexcept {
  for (int64_t px = px0; px < px1; ++px) {
    const uint32_t sum = sums[px];
    if (sum == 0) continue;
    // 16 rows of 15 make a full pixel: 240 x 273 / 256 = 255.
    BlendPixel(line + px, color, std::min<uint32_t>(255, sum * 273 / 256), Premultiplied, OpaqueDst);
  }
}

}  // namespace

void PolygonFill32(QImage& bitmap, const QPoint* pts, int count, QRgb color) {
  if (FillThroughNativeFormat(bitmap, pts, count, color, PolygonFill32)) return;
  const int64_t w = bitmap.width(), h = bitmap.height();
  const int64_t rowLimit = h * kSub, colLimit = w * kSub;
  std::vector<TSubPoint> sp;
  int64_t yMin = 0, yMax = 0;
  if (!ToSubPoints(pts, count, rowLimit, sp, yMin, yMax)) return;

  // The edges and the single crossings (tops, bottoms and the rows of the
  // edges' first points). The running XOR needs an even number of crossings
  // in every row; an outline without that goes to the sorting filler.
  // Work buffers stay with the thread: large outlines are filled again and
  // again, and fresh pages cost more than the fill of a small polygon.
  thread_local TBandScratch scratch;
  std::vector<TBandEdge>& edges = scratch.Edges;
  std::vector<std::pair<int64_t, int64_t>>& singles = scratch.Singles;  // (row, x)
  std::vector<uint8_t>& parity = scratch.Parity;
  edges.clear();
  singles.clear();
  parity.assign(static_cast<size_t>(yMax - yMin + 2), 0);
  int64_t wLo = INT64_MAX, wHi = -1;  // the 64-column words any crossing can touch
  WalkEdges(
      sp, rowLimit,
      [&](const TSubPoint& a, const TSubPoint& b, int64_t sy, int64_t dy, int64_t nFirst, int64_t nLast) {
        const int64_t lo = sy > 0 ? a.Y + nFirst : a.Y - nLast, hi = sy > 0 ? a.Y + nLast : a.Y - nFirst;
        parity[lo - yMin] ^= 1;
        parity[hi - yMin + 1] ^= 1;
        if (nFirst == 0) {
          singles.emplace_back(a.Y, a.X);
          wLo = std::min(wLo, std::clamp<int64_t>(a.X, 0, colLimit - 1) >> 6);
          wHi = std::max(wHi, std::clamp<int64_t>(a.X, 0, colLimit - 1) >> 6);
          if (nLast == 0) return;
          nFirst = 1;
        }
        const int64_t dx = std::abs(b.X - a.X);
        const int64_t sx = Sign(b.X - a.X);
        const __int128 e0 = (dx % dy) / 2;
        TBandEdge e;
        e.RowLo = sy > 0 ? a.Y + nFirst : a.Y - nLast;
        e.RowHi = sy > 0 ? a.Y + nLast : a.Y - nFirst;
        e.Dy = dy;
        e.Rem = dx % dy;
        // Downwards j counts k from nFirst; upwards k falls from nLast, and
        // floor((c - j dx) / dy) = -floor((j dx - c + dy - 1) / dy).
        __int128 d = e0 + static_cast<__int128>(sy > 0 ? nFirst : nLast) * dx - 1;
        e.S = sx;
        if (sy < 0) {
          d = dy - 1 - d;
          e.S = -sx;
        }
        const __int128 q = FloorDiv(d, dy);
        e.XStep = e.S * (dx / dy);
        e.X = a.X + e.S * static_cast<int64_t>(q);
        e.R = static_cast<int64_t>(d - q * dy) - dy;
        const int64_t xLo = std::min(a.X, b.X), xHi = std::max(a.X, b.X);
        e.Clamp = xLo < 0 || xHi > colLimit - 1;
        wLo = std::min(wLo, std::clamp<int64_t>(xLo, 0, colLimit - 1) >> 6);
        wHi = std::max(wHi, std::clamp<int64_t>(xHi, 0, colLimit - 1) >> 6);
        edges.push_back(e);
      },
      [&](int64_t row, int64_t x) {
        singles.emplace_back(row, x);
        wLo = std::min(wLo, std::clamp<int64_t>(x, 0, colLimit - 1) >> 6);
        wHi = std::max(wHi, std::clamp<int64_t>(x, 0, colLimit - 1) >> 6);
        parity[row - yMin] ^= 1;
        parity[row - yMin + 1] ^= 1;
      });
  uint8_t odd = 0;
  for (size_t i = 0; i + 1 < parity.size(); ++i) {
    odd ^= parity[i];
    if (odd) {
      PolygonFill32ByScanLines(bitmap, pts, count, color);
      return;
    }
  }
  if (wHi < wLo) return;
  std::sort(edges.begin(), edges.end(), [](const TBandEdge& a, const TBandEdge& b) { return a.RowLo < b.RowLo; });
  std::sort(singles.begin(), singles.end());

  const int64_t words = (colLimit + 63) / 64;
  std::vector<uint64_t>& band = scratch.Band;  // all zero between fills
  if (band.size() < static_cast<size_t>(words * kSub)) band.assign(static_cast<size_t>(words * kSub), 0);
  uint64_t* const bits = band.data();

  const QImage::Format format = bitmap.format();
  const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
  const bool opaqueDst = format == QImage::Format_RGB32;
  std::vector<uint32_t>& sums = scratch.Sums;  // of the pixels of words wLo..wHi
  sums.resize(static_cast<size_t>(wHi - wLo + 1) * 4);
  std::vector<uint32_t>& active = scratch.Active;  // indices of the edges crossing the band
  active.clear();
  size_t nextEdge = 0, nextSingle = 0;
  for (int64_t py = yMin / kSub; py <= yMax / kSub; ++py) {
    const int64_t b0 = py * kSub, b1 = b0 + kSub - 1;
    bool crossed = false;
    while (nextEdge < edges.size() && edges[nextEdge].RowLo <= b1) active.push_back(static_cast<uint32_t>(nextEdge++));
    size_t kept = 0;
    TBandEdge* waiting = nullptr;  // a whole-band edge without its partner yet
    for (size_t i = 0; i < active.size(); ++i) {
      TBandEdge& e = edges[active[i]];
      if (e.RowHi > b1) active[kept++] = active[i];
      if (!e.Clamp && e.RowLo <= b0 && e.RowHi >= b1) {
        if (!waiting) {
          waiting = &e;
        } else {
          WalkBandPair(*waiting, e, bits);
          waiting = nullptr;
        }
        continue;
      }
      const int64_t from = std::max(e.RowLo, b0), to = std::min(e.RowHi, b1);
      e.Clamp ? WalkBand<true>(e, from, to, b0, colLimit, bits) : WalkBand<false>(e, from, to, b0, colLimit, bits);
    }
    if (waiting) WalkBand<false>(*waiting, b0, b1, b0, colLimit, bits);
    crossed = !active.empty();
    active.resize(kept);
    for (; nextSingle < singles.size() && singles[nextSingle].first <= b1; ++nextSingle) {
      const int64_t cx = std::clamp<int64_t>(singles[nextSingle].second, 0, colLimit - 1);
      Toggle(bits, cx, singles[nextSingle].first - b0);
      crossed = true;
    }
    if (!crossed) continue;
    // The band word by word, its 16 rows side by side; the bits are cleared
    // on the way.
    CountBand(bits + (wLo << 4), wHi - wLo + 1, sums.data());
    auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(static_cast<int>(py)));
    const int64_t pxEnd = std::min(w, (wHi + 1) * 4);
    if (opaqueDst)
      BlendRow<false, true>(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
    else if (premultiplied)
      BlendRow<true, false>(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
    else
      BlendRow<false, false>(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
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
