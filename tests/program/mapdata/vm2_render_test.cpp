#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mapdata/vm2_options.h"
#include "mapdata/vm2_render.h"

namespace {

constexpr double kR = 6370775.0198391363;

}  // namespace

TEST(Vm2Render, StateFollowsMetresPerPixel) {
  struct TCase {
    double v;
    uint8_t area, line;
    int32_t threshold;
  } cases[] = {
      {70000, 0x70, 0x70, -2},     {5000, 0x70, 0x70, 25000000}, {1000, 0x68, 0x70, 8000000},
      {500, 0x64, 0x70, 1500000},  {100, 0x62, 0x68, 40000},     {50, 0x61, 0x64, 5000},
      {10, 0x60, 0x61, 100},       {3, 0x60, 0x60, 9},
  };
  const TVecMapSettings scheme;
  for (const TCase& c : cases) {
    const TVM2RenderState s = ComputeRenderState(-kR / c.v, 500000, scheme);
    EXPECT_NEAR(s.V, c.v, 1e-9 * c.v);
    EXPECT_EQ(s.AreaMask, c.area) << c.v;
    EXPECT_EQ(s.LineMask, c.line) << c.v;
    EXPECT_EQ(s.AreaThreshold, c.threshold) << c.v;
  }
  // Just above 32 bits no polygon is skipped; just below it is stored as it is.
  EXPECT_EQ(ComputeRenderState(-kR / 65536.5, 1, scheme).AreaThreshold, -2);
  EXPECT_EQ(static_cast<uint32_t>(ComputeRenderState(-kR / 65535, 1, scheme).AreaThreshold), 65535u * 65535u);

  for (auto [scale, interval] : {std::pair{150000, 50}, {199999, 50}, {450000, 100}, {1000000, 250}})
    EXPECT_EQ(ComputeRenderState(-1e6, scale, scheme).ContourInterval, interval) << scale;

  const TVM2RenderState s = ComputeRenderState(-kR / 8, 30000, scheme);
  EXPECT_EQ(s.WidthWater, 2);      // 20 m / 8 = 2.5, ties to even
  EXPECT_EQ(s.WidthHighWay, 5);
  EXPECT_EQ(s.WidthStreet, 1);     // never below one pixel
  EXPECT_TRUE(TVM2RenderState::Passes(0x01, 0x61));
  EXPECT_FALSE(TVM2RenderState::Passes(0x02, 0x71));
  EXPECT_TRUE(TVM2RenderState::Passes(0x00, 0x60));
}

TEST(Vm2Render, LayerMaskPerScaleForBothSchemes) {
  TVecMapSettings first, second;
  InitVm2Scheme(first);
  InitVm2SchemeAlt(second);
  struct TCase {
    int scale;
    uint32_t first, second;
  } cases[] = {
      {100000, 0x997F, 0x9F7F},
      {700000, 0x817F, 0x877F},
      {1000000, 0x815F, 0x815F},
      {8000000, 0x111, 0x111},
      {20000000, 0x101, 0x101},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetLayerMask(c.scale, first), c.first) << c.scale;
    EXPECT_EQ(GetLayerMask(c.scale, second), c.second) << c.scale;
  }
  for (int style = 0; style <= 4; ++style) {
    EXPECT_FALSE(UsesSrtmTerrain(style, 500000));
    EXPECT_FALSE(UsesSrtmTerrain(style, 2000000));
    EXPECT_EQ(UsesSrtmTerrain(style, 499999), style == 4);
  }
}

TEST(Vm2Render, GradientsOfAPlaneGiveItsSlope) {
  std::vector<uint16_t> heights(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) heights[static_cast<size_t>(x + 256 * y)] = static_cast<uint16_t>(1000 + 3 * x + 4 * y);
  std::vector<float> g;
  ComputeGradients(heights, g, 0.5);
  ASSERT_EQ(g.size(), 2u * 65536u + 1u);
  for (auto [x, y] : {std::pair{1, 1}, {128, 77}, {254, 254}}) {
    const size_t i = 2 * static_cast<size_t>(x + 256 * y);
    EXPECT_NEAR(g[i], std::atan(5 * 0.5), 1e-6);
    EXPECT_NEAR(g[i + 1], std::atan2(4.0, -3.0), 1e-6);
  }
  // A plane rising only southwards has the aspect of +90 degrees, northwards -90.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) heights[static_cast<size_t>(x + 256 * y)] = static_cast<uint16_t>(600 - 2 * y);
  ComputeGradients(heights, g, 1);
  EXPECT_NEAR(g[2 * (10 + 256 * 10) + 1], -std::numbers::pi / 2, 1e-6);
}

TEST(Vm2Render, HillShadeOfFlatGroundAndOfAKnownSlope) {
  const double e = 0.4, az = 5.4977875 + std::numbers::pi;
  std::vector<float> g(2 * 65536 + 1, 0.0f);
  std::vector<uint32_t> shade;
  ComputeHillShade(g, shade, 0.15, 0.35, az, e);
  ASSERT_EQ(shade.size(), 65536u);
  for (uint32_t p : shade) ASSERT_EQ(p, 0x00FFFFE6u);  // the highlight colour, fully transparent

  // A 45 degree slope turned straight away from the light: F = sin(e - 45 degrees).
  const double slope = std::numbers::pi / 4, aspect = -az - std::numbers::pi / 2 - std::numbers::pi;
  for (size_t i = 0; i < 65536; ++i) {
    g[2 * i] = static_cast<float>(slope);
    g[2 * i + 1] = static_cast<float>(aspect);
  }
  ComputeHillShade(g, shade, 0.15, 0.35, az, e);
  const double f = std::sin(e - slope);
  const uint32_t alpha = static_cast<uint32_t>(std::lround((std::sin(e) - f) * 255 * 0.35));
  EXPECT_EQ(alpha, 68u);
  EXPECT_EQ(shade[300], alpha << 24 | 0x14001Eu);
  // Turned towards the light: a highlight capped by its strength.
  for (size_t i = 0; i < 65536; ++i) g[2 * i + 1] = static_cast<float>(aspect + std::numbers::pi);
  ComputeHillShade(g, shade, 0.15, 0.35, az, e);
  const double f2 = std::sin(e + slope);  // cos(slope) sin(e) + sin(slope) cos(e)
  const double a2 = std::min(0.15, std::sin(e) * (f2 - std::sin(e)) * 0.15 / (1 - f2));
  EXPECT_EQ(shade[300], static_cast<uint32_t>(std::lround(a2 * 255)) << 24 | 0xFFFFE6u);
  // No slope known: transparent.
  g[2 * (5 + 256 * 5)] = std::nanf("");
  ComputeHillShade(g, shade, 0.15, 0.35, az, e);
  EXPECT_EQ(shade[5 + 256 * 5], 0u);
}

TEST(Vm2Render, CoarseShadeKernelForTheDefaultDirection) {
  // 5.4977875 rad is the north-west light: sin = -cos = -sqrt(1/2).
  const TShadeKernel w = CoarseShadeKernel(5.4977875, 2);
  const double q = std::sqrt(2.0);
  const double expected[3][3] = {{q, q, 0}, {q, 0, -q}, {0, -q, -q}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(w.W[r][c], expected[r][c], 1e-6) << r << c;
}
