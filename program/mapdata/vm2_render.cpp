#include "mapdata/vm2_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/rounding.h"

namespace {

constexpr double kEarthRadiusM = 6370775.0198391363;

int WidthPx(int widthM, double v) noexcept {
  return std::max(1, static_cast<int>(RoundToInt64(widthM / v)));
}

}  // namespace

TVM2RenderState ComputeRenderState(double ky, int scale, const TVecMapSettings& s) noexcept {
  TVM2RenderState r;
  const double aky = std::fabs(ky);
  r.V = aky > 0 ? kEarthRadiusM / aky : 1e300;
  const double v = r.V;
  const uint8_t area = v > 4000 ? 16 : v > 800 ? 8 : v > 400 ? 4 : v > 80 ? 2 : v > 40 ? 1 : 0;
  const uint8_t line = v > 100 ? 16 : v > 50 ? 8 : v > 25 ? 4 : v > 10 ? 2 : v > 5 ? 1 : 0;
  r.AreaMask = area | 0x60;
  r.LineMask = line | 0x60;
  const double factor = v > 4000 ? 1 : v > 800 ? 8 : v > 400 ? 6 : v > 80 ? 4 : v > 40 ? 2 : 1;
  const double threshold = v * v * factor;
  // Above what 32 bits hold no polygon is skipped.
  r.AreaThreshold = threshold > 4294967295.0 ? -2 : static_cast<int32_t>(static_cast<uint32_t>(std::llround(threshold)));
  const int interval = 50 * (scale / 200000);
  r.ContourInterval = interval != 0 ? interval : 50;
  r.WidthWater = WidthPx(s.WidthWater, v);
  r.WidthRoad = WidthPx(s.WidthRoad, v);
  r.WidthRail = WidthPx(s.WidthRail, v);
  r.WidthHighWay = WidthPx(s.WidthHighWay, v);
  r.WidthMinorRoad = WidthPx(s.WidthMinorRoad, v);
  r.WidthStreet = WidthPx(s.WidthStreet, v);
  r.WidthMinorWater = WidthPx(s.WidthMinorWater, v);
  r.WidthPower = WidthPx(s.WidthPower, v);
  r.WidthAero = WidthPx(s.WidthAero, v);
  r.WidthRace = WidthPx(s.WidthRace, v);
  const double u = aky * scale * 2.622997400434244e-11;
  int dot = static_cast<int>(RoundToInt64(aky * std::numbers::pi / 180 / 240));
  dot = std::max(dot, static_cast<int>(RoundToInt64(2.5 * u)));
  dot = std::min(dot, static_cast<int>(RoundToInt64(8 * u)));
  r.TownDotRadius = dot;
  return r;
}

uint32_t GetLayerMask(int scale, const TVecMapSettings& s) noexcept {
  uint32_t mask = 1u | (1u << 8);
  if (scale < s.Scale100m) mask |= 1u << 1;
  if (scale < s.Scale50m) mask |= 1u << 2;
  // The two zoom limits of each drawn layer's scheme entries (unused entries are 0).
  const struct {
    int layer, a, b;
  } limits[] = {
      {3, s.ScaleWater, s.ScaleLake},       {4, s.ScaleRoad, s.ScaleHighway},   {5, s.ScaleRail, 0},
      {6, s.ScaleLabel, s.ScaleTown},       {9, 0, s.ScaleForest},              {10, s.ScaleGrass, s.ScaleFarm},
      {11, s.ScaleMinorWater, s.ScaleMinorLake}, {12, s.ScaleMinorRoad, s.ScaleStreet}, {13, s.ScalePower, 0},
      {14, 0, s.ScaleGlacier},              {15, s.ScaleAero, s.ScaleRace},
  };
  for (const auto& l : limits)
    if (scale < std::max(l.a, l.b)) mask |= 1u << l.layer;
  return mask;
}

bool UsesSrtmTerrain(int isoStyle, int scale) noexcept { return isoStyle == 4 && scale < 500000; }

void ComputeGradients(const std::vector<uint16_t>& heights, std::vector<float>& gradients, double exaggeration) {
  constexpr int n = kShadeTileSize;
  gradients.resize(2 * n * n + 1);
  if (heights.size() < static_cast<size_t>(n * n)) return;
  const auto h = [&](int x, int y) { return static_cast<double>(heights[static_cast<size_t>(x + n * y)]); };
  for (int y = 1; y < n - 1; ++y)
    for (int x = 1; x < n - 1; ++x) {
      const double dzdx =
          (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x - 1, y) - h(x - 1, y + 1)) / 8;
      const double dzdy =
          (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x, y - 1) - h(x + 1, y - 1)) / 8;
      const double slope = std::atan(std::sqrt(dzdx * dzdx + dzdy * dzdy) * exaggeration);
      double aspect;
      if (dzdx != 0)
        aspect = std::atan2(dzdy, -dzdx);
      else
        aspect = dzdy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
      const size_t i = 2 * static_cast<size_t>(x + n * y);
      gradients[i] = static_cast<float>(slope);
      gradients[i + 1] = static_cast<float>(aspect);
    }
}

void ComputeHillShade(const std::vector<float>& gradients, std::vector<uint32_t>& shade, double highlight,
                      double shadow, double azimuth, double elevation) {
  constexpr int n = kShadeTileSize;
  shade.assign(static_cast<size_t>(n * n), 0);
  if (gradients.size() < static_cast<size_t>(2 * n * n)) return;
  const double se = std::sin(elevation), ce = std::cos(elevation);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const size_t g = 2 * static_cast<size_t>(std::clamp(x, 1, n - 2) + n * std::clamp(y, 1, n - 2));
      const double slope = gradients[g], aspect = gradients[g + 1];
      uint32_t& out = shade[static_cast<size_t>(x + n * y)];
      if (std::isnan(slope)) {
        out = 0;
        continue;
      }
      const double f = std::cos(slope) * se + std::sin(slope) * ce * std::cos(-azimuth - std::numbers::pi / 2 - aspect);
      if (f >= se) {
        const double a = f < 1 ? std::min(highlight, se * (f - se) * highlight / (1 - f)) : highlight;
        out = static_cast<uint32_t>(RoundToInt64(a * 255)) << 24 | 0xFFFFE6u;
      } else {
        const double a = (se - f) * 255 * shadow;
        out = static_cast<uint32_t>(std::clamp<int64_t>(RoundToInt64(a), 0, 255)) << 24 | 0x14001Eu;
      }
    }
}

TShadeKernel CoarseShadeKernel(double a, double k) noexcept {
  const double s = std::sin(a), c = std::cos(a);
  TShadeKernel w;
  w.W[0][0] = (c - s) * k / 2;
  w.W[0][1] = c * k;
  w.W[0][2] = (s + c) * k / 2;
  w.W[1][0] = -s * k;
  w.W[1][1] = 0;
  w.W[1][2] = s * k;
  w.W[2][0] = -(s + c) * k / 2;
  w.W[2][1] = -c * k;
  w.W[2][2] = -(c - s) * k / 2;
  return w;
}
