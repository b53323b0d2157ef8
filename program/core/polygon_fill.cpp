// GCC 12 warns inside its own AVX-512 headers, whose intrinsics start from
// deliberately undefined vectors: they are read here first, quietly.
#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#include "core/polygon_fill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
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
struct alignas(64) TBandEdge {  // one cache line: the walks visit hundreds of edges per band
  int64_t RowLo, RowHi;  // absolute sub-pixel rows, inclusive
  int64_t X, R;          // at the next row to walk; R is the remainder minus Dy (-Dy..-1)
  int64_t Dy, Rem;       // Rem = dx mod dy
  int64_t XStep;         // s * (dx div dy)
  int8_t S;              // s (-1, 0, 1): one column more when the remainder wraps
  bool Clamp;            // x may leave the picture
};

// An edge as the vector walks keep it: the crossing k rows on lies at
// X + k XStep + S floor((T + k Rem) / Dy), every term an integer below 2^53
// held exactly in a double.
struct alignas(64) TEdgeLanes {
  double T;  // the remainder, 0..Dy-1
  double Rem, Dy;
  double InvDy;  // 1 / Dy rounded up (see InverseRoundedUp)
  double X, XStep, S;
  int32_t RowLo, RowHi;  // relative to the first row of the fill
};

struct TBandScratch {
  std::vector<TBandEdge> Edges;
  std::vector<TEdgeLanes> Lanes;
  std::vector<std::pair<int64_t, int64_t>> Singles;
  std::vector<uint8_t> Parity;
  std::vector<uint64_t> Band;
  std::vector<uint32_t> Active;
  std::vector<uint32_t> Sums;
  std::vector<uint32_t> Starts;
  std::vector<TBandEdge> EdgesByBand;
  std::vector<std::pair<int64_t, int64_t>> SinglesByBand;
};

// Stable grouping of items by the band of their row: the walk needs them in
// band order only, and a count beats a sort of thousands of items.
template <typename T, typename TRow>
void GroupByBand(const std::vector<T>& items, std::vector<T>& grouped, std::vector<uint32_t>& starts, int64_t bandMin,
                 int64_t bands, TRow rowOf) {
  starts.assign(static_cast<size_t>(bands + 1), 0);
  for (const T& item : items) ++starts[static_cast<size_t>(rowOf(item) / kSub - bandMin + 1)];
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  grouped.resize(items.size());
  for (const T& item : items) grouped[starts[static_cast<size_t>(rowOf(item) / kSub - bandMin)]++] = item;
}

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
// XOR is set, 15 sub-pixels per pixel each. Built once per instruction set
// below, so that the rows go side by side in the widest integer vectors.
[[gnu::always_inline]] inline void CountBandBody(uint64_t* bits, int64_t words, uint32_t* sums) noexcept {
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

void CountBandPlain(uint64_t* bits, int64_t words, uint32_t* sums) noexcept { CountBandBody(bits, words, sums); }

// One band's walk: the active edges' crossings of the rows B0..B0+15, each
// edge left at the row below the band.
struct TBandWalk {
  TBandEdge* Edges;   // the plain walk's edges
  TEdgeLanes* Lanes;  // the vector walks' edges
  const uint32_t* Active;
  size_t Count;
  int64_t B0;
  int64_t RowBase;  // what the lanes' rows are relative to
  int64_t ColLimit;
  uint64_t* Bits;
};

void WalkBandPlain(const TBandWalk& walk) noexcept {
  TBandEdge* const edges = walk.Edges;
  const uint32_t* const active = walk.Active;
  const size_t count = walk.Count;
  const int64_t b0 = walk.B0, b1 = b0 + kSub - 1, colLimit = walk.ColLimit;
  uint64_t* const bits = walk.Bits;
  TBandEdge* waiting = nullptr;  // a whole-band edge without its partner yet
  for (size_t i = 0; i < count; ++i) {
    TBandEdge& e = edges[active[i]];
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
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VOLANTIS_FILL_X86 1

// 1 / dy rounded up: then floor(t * inverse) is floor(t / dy) for every
// 0 <= t < 17 dy when dy < 2^37 (sub-pixel rows of 32-bit points). It
// never falls short, and going over would need t within
// 17 dy * 2^-51 < 1 of a multiple of dy while t is an integer.
double InverseRoundedUp(int64_t dy) noexcept {
  const double d = static_cast<double>(dy);
  double inverse = 1.0 / d;
  if (std::fma(inverse, d, -1.0) < 0) inverse = std::nextafter(inverse, 2.0);
  return inverse;
}

TEdgeLanes ToLanes(const TBandEdge& e, int64_t rowBase) noexcept {
  return {static_cast<double>(e.R + e.Dy), static_cast<double>(e.Rem), static_cast<double>(e.Dy),
          InverseRoundedUp(e.Dy), static_cast<double>(e.X), static_cast<double>(e.XStep), static_cast<double>(e.S),
          static_cast<int32_t>(e.RowLo - rowBase), static_cast<int32_t>(e.RowHi - rowBase)};
}

// Moves an edge n rows on in closed form; the vector walks need no chain of
// steps from row to row.
[[gnu::always_inline]] inline void Advance(TEdgeLanes& l, double n) noexcept {
  const double t = l.T + n * l.Rem;
  const double q = std::floor(t * l.InvDy);
  l.T = t - q * l.Dy;
  l.X += n * l.XStep + l.S * q;
}

// A shallow edge, whose crossings of a band spread over more than two
// words, steps row by row with the plain walk's integers.
void WalkLanesByRows(TEdgeLanes& l, int64_t from, int64_t to, int64_t b0, int64_t colLimit, uint64_t* bits) noexcept {
  TBandEdge e{};
  e.Dy = static_cast<int64_t>(l.Dy);
  e.Rem = static_cast<int64_t>(l.Rem);
  e.XStep = static_cast<int64_t>(l.XStep);
  e.S = static_cast<int8_t>(l.S);
  e.X = static_cast<int64_t>(l.X);
  e.R = static_cast<int64_t>(l.T) - e.Dy;
  WalkBand<true>(e, from, to, b0, colLimit, bits);
  l.X = static_cast<double>(e.X);
  l.T = static_cast<double>(e.R + e.Dy);
}

// The vector walks compute the x of the band's 16 rows at once from the
// edge's lanes (TEdgeLanes). A steep edge's 16 crossings fall into one
// 64-column word or two neighbouring ones, and one or two masked XORs of 16
// rows toggle them all; a shallower edge steps row by row.

#define VOLANTIS_AVX512 "avx512f,avx512dq,avx512vl,avx512bw,bmi,bmi2,popcnt,fma"
#define VOLANTIS_AVX2 "avx2,bmi,bmi2,popcnt,fma"

// CountBandBody by hand: the 16 rows of a word are two (four) vectors.
// Counts go per byte (at most 8 per row, 128 per band) and are folded over
// the rows, then a pixel's two bytes are added.

// The running XOR inside each 64-bit lane.
[[gnu::target(VOLANTIS_AVX512), gnu::always_inline]] inline __m512i PrefixXorAvx512(__m512i v) noexcept {
  v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 1));
  v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 2));
  v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 4));
  v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 8));
  v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 16));
  return _mm512_xor_si512(v, _mm512_slli_epi64(v, 32));
}

// Set bits per byte.
[[gnu::target(VOLANTIS_AVX512), gnu::always_inline]] inline __m512i ByteCountsAvx512(__m512i v) noexcept {
  const __m512i lut = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  return _mm512_add_epi8(_mm512_shuffle_epi8(lut, _mm512_and_si512(v, nibble)),
                         _mm512_shuffle_epi8(lut, _mm512_and_si512(_mm512_srli_epi64(v, 4), nibble)));
}

// The four pixels' sums from per-byte counts summed over the rows.
[[gnu::target(VOLANTIS_AVX2), gnu::always_inline]] inline void StorePixelSums(__m128i rowsFolded, uint32_t* sums) noexcept {
  const __m128i c = _mm_add_epi8(rowsFolded, _mm_unpackhi_epi64(rowsFolded, rowsFolded));
  const __m128i pixels = _mm_maddubs_epi16(c, _mm_set1_epi8(1));  // byte pairs, at most 240
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), _mm_cvtepu16_epi32(pixels));
}

[[gnu::target(VOLANTIS_AVX512)]] void CountBandAvx512(uint64_t* bits, int64_t words, uint32_t* sums) noexcept {
  const __m512i pixelBits = _mm512_set1_epi64(0x7FFF7FFF7FFF7FFFll);
  __m512i carryLo = _mm512_setzero_si512(), carryHi = _mm512_setzero_si512();  // all ones on inside rows
  uint32_t insideRows = 0;
  for (int64_t word = 0; word < words; ++word, sums += 4) {
    uint64_t* cell = bits + (word << 4);
    __m512i lo = _mm512_loadu_si512(cell), hi = _mm512_loadu_si512(cell + 8);
    if (_mm512_test_epi64_mask(_mm512_or_si512(lo, hi), _mm512_or_si512(lo, hi)) == 0) {
      sums[0] = sums[1] = sums[2] = sums[3] = 15 * insideRows;
      continue;
    }
    _mm512_storeu_si512(cell, _mm512_setzero_si512());
    _mm512_storeu_si512(cell + 8, _mm512_setzero_si512());
    lo = _mm512_xor_si512(PrefixXorAvx512(lo), carryLo);
    hi = _mm512_xor_si512(PrefixXorAvx512(hi), carryHi);
    carryLo = _mm512_srai_epi64(lo, 63);
    carryHi = _mm512_srai_epi64(hi, 63);
    insideRows = static_cast<uint32_t>(
        __builtin_popcount(static_cast<unsigned>(_mm512_movepi64_mask(lo)) | (_mm512_movepi64_mask(hi) << 8)));
    const __m512i counts = _mm512_add_epi8(ByteCountsAvx512(_mm512_and_si512(lo, pixelBits)),
                                           ByteCountsAvx512(_mm512_and_si512(hi, pixelBits)));
    const __m256i c4 = _mm256_add_epi8(_mm512_castsi512_si256(counts), _mm512_extracti64x4_epi64(counts, 1));
    StorePixelSums(_mm_add_epi8(_mm256_castsi256_si128(c4), _mm256_extracti128_si256(c4, 1)), sums);
  }
}

[[gnu::target(VOLANTIS_AVX2), gnu::always_inline]] inline __m256i PrefixXorAvx2(__m256i v) noexcept {
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 1));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 2));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 4));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 8));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 16));
  return _mm256_xor_si256(v, _mm256_slli_epi64(v, 32));
}

[[gnu::target(VOLANTIS_AVX2), gnu::always_inline]] inline __m256i ByteCountsAvx2(__m256i v) noexcept {
  const __m256i lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2,
                                       3, 2, 3, 3, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_add_epi8(_mm256_shuffle_epi8(lut, _mm256_and_si256(v, nibble)),
                         _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi64(v, 4), nibble)));
}

[[gnu::target(VOLANTIS_AVX2)]] void CountBandAvx2(uint64_t* bits, int64_t words, uint32_t* sums) noexcept {
  const __m256i pixelBits = _mm256_set1_epi64x(0x7FFF7FFF7FFF7FFFll), zero = _mm256_setzero_si256();
  __m256i carry[4] = {zero, zero, zero, zero};  // all ones on inside rows
  uint32_t insideRows = 0;
  for (int64_t word = 0; word < words; ++word, sums += 4) {
    auto* cell = reinterpret_cast<__m256i*>(bits + (word << 4));
    __m256i v[4];
    for (int g = 0; g < 4; ++g) v[g] = _mm256_loadu_si256(cell + g);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3]));
    if (_mm256_testz_si256(any, any)) {
      sums[0] = sums[1] = sums[2] = sums[3] = 15 * insideRows;
      continue;
    }
    __m256i counts = zero;
    unsigned signs = 0;
    for (int g = 0; g < 4; ++g) {
      _mm256_storeu_si256(cell + g, zero);
      v[g] = _mm256_xor_si256(PrefixXorAvx2(v[g]), carry[g]);
      carry[g] = _mm256_cmpgt_epi64(zero, v[g]);
      signs |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(v[g]))) << (4 * g);
      counts = _mm256_add_epi8(counts, ByteCountsAvx2(_mm256_and_si256(v[g], pixelBits)));
    }
    insideRows = static_cast<uint32_t>(__builtin_popcount(signs));
    StorePixelSums(_mm_add_epi8(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1)), sums);
  }
}

// The columns of 8 rows k from the edge's next row (negative k are masked
// off later), clamped into the picture.
[[gnu::target(VOLANTIS_AVX512), gnu::always_inline]] inline __m512i ColumnsAvx512(__m512d k, const TEdgeLanes& l,
                                                                                  __m512d xMax) noexcept {
  const __m512d t = _mm512_fmadd_pd(k, _mm512_set1_pd(l.Rem), _mm512_set1_pd(l.T));
  const __m512d q =
      _mm512_roundscale_pd(_mm512_mul_pd(t, _mm512_set1_pd(l.InvDy)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512d x =
      _mm512_fmadd_pd(_mm512_set1_pd(l.S), q, _mm512_fmadd_pd(k, _mm512_set1_pd(l.XStep), _mm512_set1_pd(l.X)));
  return _mm512_cvttpd_epi64(_mm512_min_pd(_mm512_max_pd(x, _mm512_setzero_pd()), xMax));
}

// Toggles the bits of rows 0..7 (lo) and 8..15 (hi) of one word where the masks are set.
[[gnu::target(VOLANTIS_AVX512), gnu::always_inline]] inline void XorCellAvx512(uint64_t* cell, __m512i lo, __m512i hi,
                                                                               __mmask8 maskLo, __mmask8 maskHi) noexcept {
  const __m512i a = _mm512_loadu_si512(cell), b = _mm512_loadu_si512(cell + 8);
  _mm512_storeu_si512(cell, _mm512_mask_xor_epi64(a, maskLo, a, lo));
  _mm512_storeu_si512(cell + 8, _mm512_mask_xor_epi64(b, maskHi, b, hi));
}

[[gnu::target(VOLANTIS_AVX512)]] void WalkBandAvx512(const TBandWalk& walk) noexcept {
  const __m512d rowLo = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), rowHi = _mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i low6 = _mm512_set1_epi64(63), bit = _mm512_set1_epi64(1);
  const int64_t colLimit = walk.ColLimit, b0 = walk.B0, band = walk.B0 - walk.RowBase;
  const __m512d xMax = _mm512_set1_pd(static_cast<double>(colLimit - 1));
  uint64_t* const bits = walk.Bits;
  for (size_t i = 0; i < walk.Count; ++i) {
    TEdgeLanes& l = walk.Lanes[walk.Active[i]];
    const int64_t off = std::max<int64_t>(l.RowLo - band, 0), n = std::min<int64_t>(l.RowHi - band, kSub - 1) - off + 1;
    const uint32_t rows = ((1u << n) - 1) << off;
    const auto rowsLo = static_cast<__mmask8>(rows), rowsHi = static_cast<__mmask8>(rows >> 8);
    const __m512d offs = _mm512_set1_pd(static_cast<double>(off));
    const __m512i xa = ColumnsAvx512(_mm512_sub_pd(rowLo, offs), l, xMax);
    const __m512i xb = ColumnsAvx512(_mm512_sub_pd(rowHi, offs), l, xMax);
    const __m512i wa = _mm512_srli_epi64(xa, 6), wb = _mm512_srli_epi64(xb, 6);
    const auto s = static_cast<int64_t>(l.S);
    const int64_t w0 = std::clamp<int64_t>(static_cast<int64_t>(l.X), 0, colLimit - 1) >> 6;  // the word of row k = 0
    // The masks stay in mask registers: a vertical edge has no next word.
    const __m512i first = _mm512_set1_epi64(w0), next = _mm512_set1_epi64(s == 0 ? -1 : w0 + s);
    const __mmask8 firstLo = _mm512_mask_cmpeq_epi64_mask(rowsLo, wa, first);
    const __mmask8 firstHi = _mm512_mask_cmpeq_epi64_mask(rowsHi, wb, first);
    const __mmask8 nextLo = _mm512_mask_cmpeq_epi64_mask(rowsLo, wa, next);
    const __mmask8 nextHi = _mm512_mask_cmpeq_epi64_mask(rowsHi, wb, next);
    const __mmask8 strayLo = _mm512_mask_cmpneq_epi64_mask(_mm512_mask_cmpneq_epi64_mask(rowsLo, wa, first), wa, next);
    const __mmask8 strayHi = _mm512_mask_cmpneq_epi64_mask(_mm512_mask_cmpneq_epi64_mask(rowsHi, wb, first), wb, next);
    if (!_kortestz_mask8_u8(strayLo, strayHi)) {
      WalkLanesByRows(l, b0 + off, b0 + off + n - 1, b0, colLimit, bits);
      continue;
    }
    const __m512i ba = _mm512_sllv_epi64(bit, _mm512_and_si512(xa, low6));
    const __m512i bb = _mm512_sllv_epi64(bit, _mm512_and_si512(xb, low6));
    // Whether the edge moves on to the next word is a coin toss: both words
    // are rewritten, the second one often unchanged.
    XorCellAvx512(bits + (w0 << 4), ba, bb, firstLo, firstHi);
    XorCellAvx512(bits + ((w0 + s) << 4), ba, bb, nextLo, nextHi);
    Advance(l, static_cast<double>(n));
  }
}

// As ColumnsAvx512, for 4 rows.
[[gnu::target(VOLANTIS_AVX2), gnu::always_inline]] inline __m256i ColumnsAvx2(__m256d k, const TEdgeLanes& l,
                                                                              __m256d xMax) noexcept {
  const __m256d t = _mm256_fmadd_pd(k, _mm256_set1_pd(l.Rem), _mm256_set1_pd(l.T));
  const __m256d q = _mm256_floor_pd(_mm256_mul_pd(t, _mm256_set1_pd(l.InvDy)));
  const __m256d x =
      _mm256_fmadd_pd(_mm256_set1_pd(l.S), q, _mm256_fmadd_pd(k, _mm256_set1_pd(l.XStep), _mm256_set1_pd(l.X)));
  // 0 <= x < 2^52: adding 2^52 puts x in the low bits of the double.
  const __m256d magic = _mm256_set1_pd(4503599627370496.0);
  const __m256d clamped = _mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), xMax);
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(clamped, magic)), _mm256_castpd_si256(magic));
}

[[gnu::target(VOLANTIS_AVX2)]] void WalkBandAvx2(const TBandWalk& walk) noexcept {
  const __m256i low6 = _mm256_set1_epi64x(63), bit = _mm256_set1_epi64x(1);
  const int64_t colLimit = walk.ColLimit, b0 = walk.B0, band = walk.B0 - walk.RowBase;
  const __m256d xMax = _mm256_set1_pd(static_cast<double>(colLimit - 1));
  uint64_t* const bits = walk.Bits;
  for (size_t i = 0; i < walk.Count; ++i) {
    TEdgeLanes& l = walk.Lanes[walk.Active[i]];
    const int64_t off = std::max<int64_t>(l.RowLo - band, 0), n = std::min<int64_t>(l.RowHi - band, kSub - 1) - off + 1;
    const auto s = static_cast<int64_t>(l.S);
    const int64_t w0 = std::clamp<int64_t>(static_cast<int64_t>(l.X), 0, colLimit - 1) >> 6;  // the word of row k = 0
    const __m256i first = _mm256_set1_epi64x(w0), next = _mm256_set1_epi64x(w0 + s);
    const __m256i lo = _mm256_set1_epi64x(off - 1), hi = _mm256_set1_epi64x(off + n);
    __m256i toFirst[4], toNext[4];
    int stray = 0;
    for (int g = 0; g < 4; ++g) {
      const __m256i row = _mm256_setr_epi64x(4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3);
      const __m256i valid = _mm256_and_si256(_mm256_cmpgt_epi64(row, lo), _mm256_cmpgt_epi64(hi, row));
      const __m256d k = _mm256_sub_pd(_mm256_setr_pd(4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3),
                                      _mm256_set1_pd(static_cast<double>(off)));
      const __m256i x = ColumnsAvx2(k, l, xMax);
      const __m256i w = _mm256_srli_epi64(x, 6);
      const __m256i b = _mm256_sllv_epi64(bit, _mm256_and_si256(x, low6));
      const __m256i inFirst = _mm256_and_si256(_mm256_cmpeq_epi64(w, first), valid);
      const __m256i inNext =
          s == 0 ? _mm256_setzero_si256() : _mm256_and_si256(_mm256_cmpeq_epi64(w, next), valid);
      stray |= _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(_mm256_or_si256(inFirst, inNext), valid)));
      toFirst[g] = _mm256_and_si256(b, inFirst);
      toNext[g] = _mm256_and_si256(b, inNext);
    }
    if (stray) {
      WalkLanesByRows(l, b0 + off, b0 + off + n - 1, b0, colLimit, bits);
      continue;
    }
    // As in the wider walk, both words are rewritten without a branch.
    auto* cell = reinterpret_cast<__m256i*>(bits + (w0 << 4));
    for (int g = 0; g < 4; ++g)
      _mm256_storeu_si256(cell + g, _mm256_xor_si256(_mm256_loadu_si256(cell + g), toFirst[g]));
    cell = reinterpret_cast<__m256i*>(bits + ((w0 + s) << 4));
    for (int g = 0; g < 4; ++g)
      _mm256_storeu_si256(cell + g, _mm256_xor_si256(_mm256_loadu_si256(cell + g), toNext[g]));
    Advance(l, static_cast<double>(n));
  }
}

// BlendPixel on an opaque picture for 16 (8) pixels at once, with the same
// integer steps: Div255(255 s) = s, so full and empty coverage need no case.
[[gnu::target(VOLANTIS_AVX512), gnu::always_inline]] inline __m512i Div255Avx512(__m512i x) noexcept {
  x = _mm512_add_epi32(x, _mm512_set1_epi32(128));
  return _mm512_srli_epi32(_mm512_add_epi32(x, _mm512_srli_epi32(x, 8)), 8);
}

[[gnu::target(VOLANTIS_AVX512)]] void BlendOpaqueAvx512(uint32_t* line, const uint32_t* sums, int64_t px0, int64_t px1,
                                                        QRgb color) noexcept {
  const __m512i ca = _mm512_set1_epi32(qAlpha(color)), c255 = _mm512_set1_epi32(255), low = _mm512_set1_epi32(0xFF);
  const __m512i sr = _mm512_set1_epi32(qRed(color)), sg = _mm512_set1_epi32(qGreen(color)),
                sb = _mm512_set1_epi32(qBlue(color));
  for (int64_t px = px0; px < px1; px += 16) {
    const auto inRow = static_cast<__mmask16>(px1 - px >= 16 ? 0xFFFF : (1u << (px1 - px)) - 1);
    const __m512i sum = _mm512_maskz_loadu_epi32(inRow, sums + px);
    const __m512i cover = _mm512_min_epu32(_mm512_srli_epi32(_mm512_mullo_epi32(sum, _mm512_set1_epi32(273)), 8), c255);
    const __m512i a = Div255Avx512(_mm512_mullo_epi32(ca, cover));
    const __mmask16 touched = _mm512_mask_test_epi32_mask(inRow, a, a);
    if (!touched) continue;
    const __m512i d = _mm512_maskz_loadu_epi32(touched, line + px);
    const __m512i na = _mm512_sub_epi32(c255, a);
    const __m512i r = Div255Avx512(_mm512_add_epi32(
        _mm512_mullo_epi32(sr, a), _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(d, 16), low), na)));
    const __m512i g = Div255Avx512(_mm512_add_epi32(
        _mm512_mullo_epi32(sg, a), _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(d, 8), low), na)));
    const __m512i b =
        Div255Avx512(_mm512_add_epi32(_mm512_mullo_epi32(sb, a), _mm512_mullo_epi32(_mm512_and_si512(d, low), na)));
    const __m512i out = _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(static_cast<int>(0xFF000000u)), b),
                                        _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_slli_epi32(g, 8)));
    _mm512_mask_storeu_epi32(line + px, touched, out);
  }
}

[[gnu::target(VOLANTIS_AVX2), gnu::always_inline]] inline __m256i Div255Avx2(__m256i x) noexcept {
  x = _mm256_add_epi32(x, _mm256_set1_epi32(128));
  return _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
}

[[gnu::target(VOLANTIS_AVX2)]] void BlendOpaqueAvx2(uint32_t* line, const uint32_t* sums, int64_t px0, int64_t px1,
                                                    QRgb color) noexcept {
  const __m256i ca = _mm256_set1_epi32(qAlpha(color)), c255 = _mm256_set1_epi32(255), low = _mm256_set1_epi32(0xFF);
  const __m256i sr = _mm256_set1_epi32(qRed(color)), sg = _mm256_set1_epi32(qGreen(color)),
                sb = _mm256_set1_epi32(qBlue(color));
  int64_t px = px0;
  for (; px + 8 <= px1; px += 8) {
    const __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + px));
    const __m256i cover = _mm256_min_epu32(_mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(273)), 8), c255);
    const __m256i a = Div255Avx2(_mm256_mullo_epi32(ca, cover));
    const __m256i untouched = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(untouched) == -1) continue;
    auto* at = reinterpret_cast<__m256i*>(line + px);
    const __m256i d = _mm256_loadu_si256(at);
    const __m256i na = _mm256_sub_epi32(c255, a);
    const __m256i r = Div255Avx2(_mm256_add_epi32(
        _mm256_mullo_epi32(sr, a), _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(d, 16), low), na)));
    const __m256i g = Div255Avx2(_mm256_add_epi32(
        _mm256_mullo_epi32(sg, a), _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(d, 8), low), na)));
    const __m256i b =
        Div255Avx2(_mm256_add_epi32(_mm256_mullo_epi32(sb, a), _mm256_mullo_epi32(_mm256_and_si256(d, low), na)));
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), b),
                                        _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)));
    _mm256_storeu_si256(at, _mm256_blendv_epi8(out, d, untouched));
  }
  BlendRow<false, true>(line, sums, px, px1, color);
}
#endif

using TWalkBandFn = void (*)(const TBandWalk&) noexcept;
using TCountBandFn = void (*)(uint64_t*, int64_t, uint32_t*) noexcept;

using TBlendRowFn = void (*)(uint32_t*, const uint32_t*, int64_t, int64_t, QRgb) noexcept;

struct TBandKernels {
  TWalkBandFn Walk;
  TCountBandFn Count;
  TBlendRowFn BlendOpaque;  // onto RGB32
  bool Lanes;               // the walk reads TEdgeLanes
};

bool IsaSupported(TPolygonFillIsa isa) noexcept {
  switch (isa) {
    case TPolygonFillIsa::Plain:
      return true;
#ifdef VOLANTIS_FILL_X86
    case TPolygonFillIsa::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case TPolygonFillIsa::Avx512:
      __builtin_cpu_init();
      return IsaSupported(TPolygonFillIsa::Avx2) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512bw");
#endif
    default:
      return false;
  }
}

TPolygonFillIsa WidestIsa() noexcept {
  static const TPolygonFillIsa widest = IsaSupported(TPolygonFillIsa::Avx512) ? TPolygonFillIsa::Avx512
                                        : IsaSupported(TPolygonFillIsa::Avx2) ? TPolygonFillIsa::Avx2
                                                                              : TPolygonFillIsa::Plain;
  return widest;
}

// -1 until a test or benchmark picks a set; fills on other threads read it.
std::atomic<int> gChosenIsa{-1};

TBandKernels Kernels(TPolygonFillIsa isa) noexcept {
  switch (isa) {
#ifdef VOLANTIS_FILL_X86
    case TPolygonFillIsa::Avx512:
      return {WalkBandAvx512, CountBandAvx512, BlendOpaqueAvx512, true};
    case TPolygonFillIsa::Avx2:
      return {WalkBandAvx2, CountBandAvx2, BlendOpaqueAvx2, true};
#endif
    default:
      return {WalkBandPlain, CountBandPlain, BlendRow<false, true>, false};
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
        e.S = static_cast<int8_t>(sx);
        if (sy < 0) {
          d = dy - 1 - d;
          e.S = static_cast<int8_t>(-sx);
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
  const int64_t bandMin = yMin / kSub, bands = yMax / kSub - bandMin + 1;
  GroupByBand(edges, scratch.EdgesByBand, scratch.Starts, bandMin, bands, [](const TBandEdge& e) { return e.RowLo; });
  GroupByBand(singles, scratch.SinglesByBand, scratch.Starts, bandMin, bands,
              [](const std::pair<int64_t, int64_t>& p) { return p.first; });
  edges.swap(scratch.EdgesByBand);
  singles.swap(scratch.SinglesByBand);

  const int64_t words = (colLimit + 63) / 64;
  // The words of the band, one spare word on either side (the vector walks
  // rewrite a neighbour unchanged rather than branch on it) and room to start
  // them on a cache line.
  std::vector<uint64_t>& band = scratch.Band;  // all zero between fills
  const size_t bandSize = static_cast<size_t>((words + 2) * kSub + 8);
  if (band.size() < bandSize) band.assign(bandSize, 0);
  uint64_t* const bits = band.data() + kSub + (8 - (reinterpret_cast<uintptr_t>(band.data()) / 8) % 8) % 8;

  const QImage::Format format = bitmap.format();
  const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
  const bool opaqueDst = format == QImage::Format_RGB32;
  std::vector<uint32_t>& sums = scratch.Sums;  // of the pixels of words wLo..wHi
  sums.resize(static_cast<size_t>(wHi - wLo + 1) * 4);
  std::vector<uint32_t>& active = scratch.Active;  // indices of the edges crossing the band
  active.clear();
  // The lanes count rows in 32 bits; a taller fill (a picture of a hundred
  // million rows) walks the plain way.
  const TBandKernels kernels =
      Kernels(yMax - yMin < INT32_MAX - kSub ? PolygonFillIsa() : TPolygonFillIsa::Plain);
  std::vector<TEdgeLanes>& lanes = scratch.Lanes;
  lanes.clear();
  if (kernels.Lanes)
    for (const TBandEdge& e : edges) lanes.push_back(ToLanes(e, yMin));
  TBandWalk walk{edges.data(), lanes.data(), nullptr, 0, 0, yMin, colLimit, bits};
  size_t nextEdge = 0, nextSingle = 0;
  for (int64_t py = yMin / kSub; py <= yMax / kSub; ++py) {
    const int64_t b0 = py * kSub, b1 = b0 + kSub - 1;
    while (nextEdge < edges.size() && edges[nextEdge].RowLo <= b1) active.push_back(static_cast<uint32_t>(nextEdge++));
    bool crossed = !active.empty();
    walk.Active = active.data();
    walk.Count = active.size();
    walk.B0 = b0;
    kernels.Walk(walk);
    size_t kept = 0;
    if (kernels.Lanes) {
      for (const uint32_t i : active)
        if (lanes[i].RowHi + yMin > b1) active[kept++] = i;
    } else {
      for (const uint32_t i : active)
        if (edges[i].RowHi > b1) active[kept++] = i;
    }
    active.resize(kept);
    for (; nextSingle < singles.size() && singles[nextSingle].first <= b1; ++nextSingle) {
      const int64_t cx = std::clamp<int64_t>(singles[nextSingle].second, 0, colLimit - 1);
      Toggle(bits, cx, singles[nextSingle].first - b0);
      crossed = true;
    }
    if (!crossed) continue;
    // The band word by word, its 16 rows side by side; the bits are cleared
    // on the way.
    kernels.Count(bits + (wLo << 4), wHi - wLo + 1, sums.data());
    auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(static_cast<int>(py)));
    const int64_t pxEnd = std::min(w, (wHi + 1) * 4);
    if (opaqueDst)
      kernels.BlendOpaque(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
    else if (premultiplied)
      BlendRow<true, false>(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
    else
      BlendRow<false, false>(line, sums.data() - wLo * 4, wLo * 4, pxEnd, color);
  }
}

TPolygonFillIsa PolygonFillIsa() noexcept {
  const int chosen = gChosenIsa.load(std::memory_order_relaxed);
  return chosen < 0 ? WidestIsa() : static_cast<TPolygonFillIsa>(chosen);
}

bool SetPolygonFillIsa(TPolygonFillIsa isa) noexcept {
  if (!IsaSupported(isa)) return false;
  gChosenIsa.store(static_cast<int>(isa), std::memory_order_relaxed);
  return true;
}

bool PolygonFillIsaSupported(TPolygonFillIsa isa) noexcept { return IsaSupported(isa); }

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
