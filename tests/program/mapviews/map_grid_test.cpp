#include "mapviews/map_grid.h"

#include <gtest/gtest.h>

#include <numbers>

TEST(MapGridTest, StepsByKind) {
  constexpr double R = 6370775.0198391363;
  const double quarterDeg = 0.004363323129985824;
  // 1 pixel per 100 m at the equator; lines at least 80 pixels apart.
  const double ky = -R / 100, kx = R / 100;
  EXPECT_DOUBLE_EQ(GridStepRad(0, false, kx, ky, 80, 0.001), 0);
  // 0.25 degrees are 278 pixels here: no doubling.
  EXPECT_DOUBLE_EQ(GridStepRad(11, false, kx, ky, 80, 0.001), quarterDeg);
  EXPECT_DOUBLE_EQ(GridStepRad(11, false, kx, ky, 600, 0.001), 4 * quarterDeg);
  // 0.1 km, 0.2, 0.5, 1, 2, 5, 10: 10 km is the first step of 80 pixels.
  EXPECT_NEAR(GridStepRad(10, false, kx, ky, 80, 0.001) * R, 10000, 1e-6);
  EXPECT_NEAR(AutoDistanceStepM(0.01, 80, 0.001), 10000, 1e-6);
  EXPECT_NEAR(AutoDistanceStepM(0.01, 40, 0.001), 5000, 1e-6);
  // Fixed distances; longitude lines are wider apart by 1 / cos(latitude).
  EXPECT_NEAR(GridStepRad(-5000, false, kx, ky, 80, 0.001) * R, 5000, 1e-6);
  EXPECT_NEAR(GridStepRad(-5000, true, kx / 2, ky, 80, 0.001) * R / 2, 5000, 1e-6);
  EXPECT_DOUBLE_EQ(GridStepRad(0.01, true, kx, ky, 80, 0.001), 0.01);
}
