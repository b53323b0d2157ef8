#include "core/color_symbols.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FileTypeColours, HsvBlendAndArgb) {
  struct TCase {
    uint32_t got, expected;
  };
  const TCase cases[] = {
      {HsvToColor(0, 255, 255), 0x0000FF},   {HsvToColor(120, 255, 255), 0x00FF00},
      {HsvToColor(240, 255, 255), 0xFF0000}, {HsvToColor(77, 0, 128), 0x808080},
      {HsvToColor(-1, 255, 255), 0},         {RainbowColor(1, 3), 0x00FF00},
      {ColorToARGB(0x0000FF, 0x80), 0x80FF0000u}, {DarkenColor(0x102030, 0x18), 0x000818},
      {LightenColor(0x000000, 50), 0x808080},    {BlendColors(0x0000FF, 0xFF0000, 25), 0xBF003F},
      {HueToColor(0), 0x0000FF},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.got, c.expected) << std::hex << c.expected;
}

TEST(FileTypeSymbols, ArrowsAreScaledRotatedAndPlaced) {
  const auto c = CircleArrowPoints(100, 50, false, 8, 0);
  ASSERT_EQ(c.size(), 29u);
  EXPECT_EQ(c[1], QPoint(160, 7));  // (-60, 43): x - px, y - py
  const auto m = CircleArrowPoints(100, 50, true, 8, 0);
  EXPECT_EQ(m[1], QPoint(160, 93));
  const auto v = CurveArrowPoints(0, 0, false, 15, 0);
  ASSERT_EQ(v.size(), 14u);
  EXPECT_EQ(v[6], QPoint(752, -222));
  std::array<QPoint, 18> glider{};
  glider[0] = QPoint(10, 0);
  RotateSymbolPoints(glider, M_PI / 2, 5, 5, 400);
  EXPECT_EQ(glider[0], QPoint(5, 25));
}
