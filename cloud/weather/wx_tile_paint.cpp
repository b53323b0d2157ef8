// Turning a filled weather tile into recorded drawing operations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/conversions.h"
#include "weather/virtual_canvas.h"
#include "weather/wx_sampling.h"
#include "weather/wx_tile.h"

namespace cloud {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKnotsPerKmh = 0.5396127;
constexpr int32_t kTrailPositions = 6;

// A coordinate truncated towards zero, held inside the 32-bit range.
int32_t Trunc32(double v) noexcept {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}
int32_t Round32(double v) noexcept { return Trunc32(RoundHalfAway(v)); }

void Put(uint8_t* at, int32_t x, int32_t y) noexcept {
  std::memcpy(at, &x, 4);
  std::memcpy(at + 4, &y, 4);
}

bool Empty(const WxParticlePos& p) noexcept { return p.lat == 0.0 && p.lon == 0.0; }

// The screen frame of a barb: P(p) = origin + p x s along the shaft, b the
// barbs' side.
struct BarbFrame {
  double x0, y0, sx, sy, bx, by;
  BarbFrame(int32_t x, int32_t y, double shaftAngleDeg) noexcept
      : x0(x),
        y0(y),
        sx(std::cos(shaftAngleDeg * kPi / 180.0)),
        sy(std::sin(shaftAngleDeg * kPi / 180.0)),
        // b is the shaft turned back by 90 degrees: the direction A itself.
        bx(std::cos((shaftAngleDeg - 90.0) * kPi / 180.0)),
        by(std::sin((shaftAngleDeg - 90.0) * kPi / 180.0)) {}
  double Px(double p) const noexcept { return x0 + p * sx; }
  double Py(double p) const noexcept { return y0 + p * sy; }
  void Barb(CVirtualCanvas& c, uint32_t color, double p, double length) const noexcept {
    c.AddLine(Trunc32(Px(p)), Trunc32(Py(p)), Trunc32(Px(p) + length * bx), Trunc32(Py(p) + length * by), color);
  }
};

}  // namespace

void DrawParticleTrail(CVirtualCanvas& canvas, const WxParticleRing& ring, int32_t frame, uint32_t clr, double kx,
                       double nx, double ky, double ny) noexcept {
  if (canvas.PointSize() != 8) return;  // the polyline's points are written as 32-bit points
  int32_t slot = ((frame + 35) % kWxRingSlots + kWxRingSlots) % kWxRingSlots;
  int32_t remaining = kTrailPositions;
  while (Empty(ring[size_t(slot)])) {
    slot = (slot + 1) % kWxRingSlots;
    if (--remaining <= 1) return;
  }
  const auto x = [&](const WxParticlePos& p) { return Round32(p.lon * kx + nx); };
  const auto y = [&](const WxParticlePos& p) { return Round32(p.lat * ky + ny); };
  uint8_t* points = nullptr;
  if (clr == 0) {
    points = static_cast<uint8_t*>(canvas.ReservePoints(remaining));
    if (points == nullptr) return;
  }
  int32_t written = 1;
  for (int32_t k = 1; k < remaining; ++k) {
    const WxParticlePos& from = ring[size_t((slot + k - 1) % kWxRingSlots)];
    const WxParticlePos& to = ring[size_t((slot + k) % kWxRingSlots)];
    if (to.lat == 0.0 || to.lon == 0.0) break;
    if (points) {
      Put(points + 8 * k, x(to), y(to));
      ++written;
    } else {
      const uint32_t alpha = uint32_t(64 + (127 * (k - 1)) / 5);
      canvas.AddLine(x(from), y(from), x(to), y(to), clr + (alpha << 24));
    }
  }
  if (points) {
    Put(points, x(ring[size_t(slot)]), y(ring[size_t(slot)]));
    canvas.AddOperation(written, clr, OpPolyline);
  }
}

void DrawPennant(CVirtualCanvas& canvas, int32_t x0, int32_t y0, uint32_t color, int32_t index,
                 double shaftAngleDeg) noexcept {
  if (canvas.PointSize() != 8) return;  // written as 32-bit points
  auto* at = static_cast<uint8_t*>(canvas.ReservePoints(3));
  if (at == nullptr) return;
  const BarbFrame f(x0, y0, shaftAngleDeg);
  const double p0 = -9 + 8 * index, p1 = -1 + 8 * index;
  Put(at, Trunc32(f.Px(p0)), Trunc32(f.Py(p0)));
  Put(at + 8, Trunc32(f.Px(p0) + 9 * f.bx), Trunc32(f.Py(p0) + 9 * f.by));
  Put(at + 16, Trunc32(f.Px(p1)), Trunc32(f.Py(p1)));
  canvas.AddOperation(3, color, OpPolygon);
}

void DrawWindBarb(CVirtualCanvas& canvas, int32_t x0, int32_t y0, uint32_t color, double speedKmh,
                  double dir) noexcept {
  if (!(speedKmh >= 0.0)) return;
  const double kt = speedKmh * kKnotsPerKmh;
  if (kt < 1.0) return;
  double a = 270.0 - dir;  // compass direction the wind comes from
  if (a > 360.0) a -= 360.0;
  if (a < 0.0) a += 360.0;
  const double shaft = a + 90.0;
  const BarbFrame f(x0, y0, shaft);
  canvas.AddLine(Trunc32(f.Px(-9)), Trunc32(f.Py(-9)), Trunc32(f.Px(9)), Trunc32(f.Py(9)), color);

  // The symbol stands for u + 1 units of five knots: pennants ten, long
  // barbs two, a short barb one; from 28 on it stays the same.
  const int32_t u = static_cast<int32_t>(std::min(std::floor((kt + 2.5) / 5.0), 28.0));
  const int32_t pennants = u >= 19 ? 2 : u >= 9 ? 1 : 0;
  for (int32_t k = 0; k < pennants; ++k) DrawPennant(canvas, x0, y0, color, k, shaft);
  int32_t units = u + 1 - 10 * pennants;
  // A lone short barb stands off the end of the shaft.
  double p = pennants == 0 && units == 1 ? -5 : -9 + 8 * pennants;
  for (; units >= 2; units -= 2, p += 4) f.Barb(canvas, color, p, 9);
  if (units == 1) f.Barb(canvas, color, p, 6);
}

void DrawHeightLabel(CVirtualCanvas& canvas, int32_t x, int32_t y, bool feet, double v) noexcept {
  char text[32];
  if (feet)
    std::snprintf(text, sizeof text, "%.3d", Round32(v * 3.2808399));
  else
    std::snprintf(text, sizeof text, "%d", Round32(v));
  canvas.AddText(x, y, text);
}

void CWxContainer::PaintVectorTile(CVirtualCanvas& canvas, WxTileData& tile, const CWxConfig& config, uint32_t clr,
                                   int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Pennants and the labels' payload are written as 32-bit points.
  if (canvas.PointSize() != 8) return;
  WxTileData* record = &tile;
  if (tile.config.DiffersFrom(config)) FillVectorTile(tile.x, tile.y, tile.zoom, config, record);
  const CWxConfig& c = tile.config;
  const double width = double(right) - left, height = double(bottom) - top;
  const auto at = [](int32_t origin, double pixel, double span) {
    return Trunc32(origin + pixel / kWxTilePixels * span);
  };

  if ((c.DrawPfd || c.DrawWaves) && tile.raster) canvas.AddBitmap(tile.raster.get(), left, top, right, bottom);

  if (c.DrawWind && tile.wind) {
    bool visible = true;
    const int32_t n = std::min(CellsPerTile(tile.windItems, tile.x, tile.y, tile.zoom, visible), tile.windItems);
    if (visible && n > 0) {
      const int32_t step = kWxTilePixels / n, half = step / 2;
      // The platform colour with zero alpha becomes opaque.
      const uint32_t color = clr + 0xFF000000u;
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
          const WxWindCell& cell = tile.wind[size_t(i * n + j)];
          DrawWindBarb(canvas, at(left, half + i * step, width), at(top, half + j * step, height), color, cell.speedKmh,
                       cell.dir);
        }
    }
  }

  if (c.DrawHeight && tile.heights) {
    bool visible = true;  // labels of an invisible tile are never stored
    const int32_t m = std::min(CellsPerTile(tile.heightItems, tile.x, tile.y, tile.zoom, visible), tile.heightItems);
    if (m > 0) {
      const int32_t step = kWxTilePixels / m, start = tile.zoom <= 12 ? step / 2 : 0;
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m; ++j) {
          const uint8_t v = tile.heights[size_t(i * m + j)];
          if (v > 0)
            DrawHeightLabel(canvas, at(left, start + i * step, width), at(top, start + j * step, height),
                            c.HeightInFeet != 0, v);
        }
    }
  }
}

void CWxContainer::PaintVectorTileFrame(CVirtualCanvas& canvas, WxTileData& tile, const CWxConfig& config,
                                        int32_t frame, uint32_t clr, double kx, double nx, double ky, double ny) {
  if (canvas.PointSize() != 8) return;
  WxTileData* record = &tile;
  if (tile.config.DiffersFrom(config)) FillVectorTile(tile.x, tile.y, tile.zoom, config, record);
  if (!tile.config.AnimateWind || !tile.particles) return;
  const int32_t p = tile.particleItems;
  for (int32_t i = 0; i < p; ++i)
    for (int32_t j = 0; j < p; ++j)
      DrawParticleTrail(canvas, tile.particles[size_t(i * p + j)], frame, clr, kx, nx, ky, ny);
}

}  // namespace cloud
