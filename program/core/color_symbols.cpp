#include "core/color_symbols.h"

#include <algorithm>
#include <cmath>

#include "core/rounding.h"

namespace {
uint32_t Rgb(int r, int g, int b) noexcept {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
int R(uint32_t c) noexcept { return c & 0xFF; }
int G(uint32_t c) noexcept { return (c >> 8) & 0xFF; }
int B(uint32_t c) noexcept { return (c >> 16) & 0xFF; }

int HueComponent(double x) {
  if (x > 1) x -= std::floor(x);
  double v = x < 1.0 / 6 ? 1530 * x : x < 0.5 ? 255 : x < 2.0 / 3 ? 1020 - 1530 * x : 0;
  return static_cast<int>(RoundToInt64(std::clamp(v, 0.0, 255.0)));
}
}  // namespace

uint32_t HueToColor(double h) { return Rgb(HueComponent(h + 4.0 / 3), HueComponent(h), HueComponent(h + 2.0 / 3)); }

uint32_t HsvToColor(int hueDeg, int s, int v) {
  if (hueDeg < 0) return 0;
  if (s == 0) return Rgb(v, v, v);
  const int h = hueDeg % 360;
  const int sector = h / 60, f = h % 60;
  const int p = v - s * v / 255;
  const int q = v - s * v * f / 15300;
  const int t = v - s * v * (60 - f) / 15300;
  switch (sector) {
    case 0: return Rgb(v, t, p);
    case 1: return Rgb(q, v, p);
    case 2: return Rgb(p, v, t);
    case 3: return Rgb(p, q, v);
    case 4: return Rgb(t, p, v);
    default: return Rgb(v, p, q);
  }
}

uint32_t RainbowColor(int index, int count) { return count > 0 ? HsvToColor(index * 360 / count, 255, 255) : 0; }

uint32_t ColorToARGB(uint32_t c, uint8_t alpha) noexcept {
  return (uint32_t(alpha) << 24) | (uint32_t(R(c)) << 16) | (uint32_t(G(c)) << 8) | uint32_t(B(c));
}

uint32_t DarkenColor(uint32_t c, int amount) noexcept {
  auto d = [&](int x) { return std::max(x - amount, 0); };
  return Rgb(d(R(c)), d(G(c)), d(B(c)));
}

uint32_t LightenColor(uint32_t c, int percent) noexcept {
  // MulDiv rounds half away from zero.
  auto l = [&](int x) {
    const int n = (255 - x) * percent;
    return std::clamp(x + (n >= 0 ? (n + 50) / 100 : (n - 50) / 100), 0, 255);
  };
  return Rgb(l(R(c)), l(G(c)), l(B(c)));
}

uint32_t BlendColors(uint32_t c1, uint32_t c2, int percent) noexcept {
  auto b = [&](int x1, int x2) { return std::clamp((percent * x1 + (100 - percent) * x2) / 100, 0, 255); };
  return Rgb(b(R(c1), R(c2)), b(G(c1), G(c2)), b(B(c1), B(c2)));
}

void RotateSymbolPoints(std::array<QPoint, 18>& points, double c, int x, int y, int symSize) {
  const double s = symSize / 200.0, cs = std::cos(c), sn = std::sin(c);
  for (QPoint& p : points) {
    const double px = p.x(), py = p.y();
    p = QPoint(static_cast<int>(RoundToInt64((px * cs + py * sn) * s + x)),
               static_cast<int>(RoundToInt64((px * sn - py * cs) * s + y)));
  }
}

namespace {
constexpr int kCircle[29][2] = {{0, 0},       {-60, 43},    {-168, 60},   {-237, 44},   {-294, 6},
                                {-322, -37},  {-326, -71},  {-316, -110}, {-288, -143}, {-239, -172},
                                {-185, -183}, {-185, -151}, {-100, -209}, {-185, -259}, {-185, -232},
                                {-239, -225}, {-291, -207}, {-339, -177}, {-373, -140}, {-387, -109},
                                {-393, -76},  {-388, -40},  {-374, -7},   {-340, 34},   {-274, 69},
                                {-204, 82},   {-148, 81},   {-95, 67},    {-44, 43}};
constexpr int kCurve[14][2] = {{0, 0},     {100, 69},  {261, 135}, {410, 167}, {640, 167},
                               {640, 117}, {752, 222}, {640, 327}, {640, 277}, {516, 270},
                               {343, 232}, {239, 197}, {126, 137}, {45, 61}};
int Round(double v) { return static_cast<int>(RoundToInt64(v)); }
}  // namespace

std::vector<QPoint> CircleArrowPoints(int x, int y, bool mirrored, double size, double a) {
  const double k = size / 8, c = std::cos(a), s = std::sin(a);
  std::vector<QPoint> r;
  for (const auto& p : kCircle) {
    const double px = p[0], py = p[1];
    r.emplace_back(mirrored ? QPoint(Round(x + k * (-px * c - py * s)), Round(y + k * (py * c - px * s)))
                            : QPoint(Round(x + k * (-px * c + py * s)), Round(y + k * (-py * c - px * s))));
  }
  return r;
}

std::vector<QPoint> CurveArrowPoints(int x, int y, bool mirrored, double size, double a) {
  const double k = size / 15, c = std::cos(a), s = std::sin(a);
  std::vector<QPoint> r;
  for (const auto& p : kCurve) {
    const double px = p[0], py = p[1];
    r.emplace_back(mirrored ? QPoint(Round(x + k * (px * c - py * s)), Round(y + k * (py * c + px * s)))
                            : QPoint(Round(x + k * (px * c + py * s)), Round(y + k * (-py * c + px * s))));
  }
  return r;
}
