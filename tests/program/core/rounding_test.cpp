/*
 * Checks the conversions to integers, which round ties to even and return IntegerIndefinite64 or
 * IntegerIndefinite32 for NaN and values out of range, along with the sign and fraction helpers.
 * It then checks modulo, angle wrapping and a clamped arccos, and the standard atmosphere:
 * pressure and altitude both ways, and indicated to true airspeed, where NoValue is passed
 * through.
 */
#include "core/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/angles.h"
#include "core/atmosphere.h"
#include "core/units.h"

namespace {
constexpr double Pi = std::numbers::pi;
}

TEST(Rounding, TiesToEvenAndIndefiniteValues) {
  const struct {
    double x;
    int64_t round, trunc, floor, ceil;
  } cases[] = {
      {2.5, 2, 2, 2, 3},    {3.5, 4, 3, 3, 4},     {-2.5, -2, -2, -3, -2}, {-2.7, -3, -2, -3, -2},
      {2.1, 2, 2, 2, 3},    {3, 3, 3, 3, 3},       {-0.4, 0, 0, -1, 0},
      {std::nan(""), IntegerIndefinite64, IntegerIndefinite64, IntegerIndefinite64, IntegerIndefinite64},
      {1e300, IntegerIndefinite64, IntegerIndefinite64, IntegerIndefinite64, IntegerIndefinite64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt64(c.x), c.round) << c.x;
    EXPECT_EQ(TruncToInt64(c.x), c.trunc) << c.x;
    EXPECT_EQ(FloorToInt64(c.x), c.floor) << c.x;
    EXPECT_EQ(CeilToInt64(c.x), c.ceil) << c.x;
  }
  EXPECT_EQ(RoundSingle(0.5f), 0);
  EXPECT_EQ(RoundSingle(1.5f), 2);
  // 3e9 exceeds the int32 range.
  EXPECT_EQ(RoundSingle(3e9f), IntegerIndefinite32);
  EXPECT_EQ(TruncSingle(-1.9f), -1);
  // The fraction keeps the sign of its argument.
  EXPECT_DOUBLE_EQ(FracPart(-2.75), -0.75);
  EXPECT_EQ(SignInt(-5), -1);
  EXPECT_EQ(SignInt(0), 0);
  EXPECT_EQ(SignFloat(0.1), 1);
  EXPECT_EQ(PassValue(1.25), 1.25);
}

TEST(Rounding, ModuloAndAngles) {
  // The first argument is the divisor and the result takes its sign: x = -0.1 gives -0.1 - 2π ×
  // floor(-0.1 / 2π) = 2π - 0.1, and x = 5 over -3 gives 5 - 6 = -1.
  EXPECT_DOUBLE_EQ(FloatMod(2 * Pi, -0.1), 2 * Pi - 0.1);
  EXPECT_DOUBLE_EQ(FloatMod(-3, 5), -1);  // the sign of the divisor
  EXPECT_DOUBLE_EQ(NormalizeAngle(-Pi / 2), 1.5 * Pi);
  EXPECT_DOUBLE_EQ(NormalizeAngle(2 * Pi), 0);
  // Results lie in [-π, π), so π maps to -π.
  EXPECT_DOUBLE_EQ(WrapAnglePi(Pi), -Pi);
  EXPECT_DOUBLE_EQ(WrapAnglePi(1.5 * Pi), -Pi / 2);
  // The three cases are consistent with results in [-π/2, 3π/2).
  EXPECT_DOUBLE_EQ(WrapAngleHalfPi(-Pi / 2), -Pi / 2);
  EXPECT_DOUBLE_EQ(WrapAngleHalfPi(1.5 * Pi), -Pi / 2);
  EXPECT_DOUBLE_EQ(WrapAngleHalfPi(Pi), Pi);
  // The difference is first minus second, wrapped: 0.2 - 2π becomes 0.2.
  EXPECT_NEAR(AngleDiff(0.1, 2 * Pi - 0.1), 0.2, 1e-12);
  EXPECT_NEAR(AngleDiff(2 * Pi - 0.1, 0.1), -0.2, 1e-12);
  // NoValue or NaN in either argument gives 0.
  EXPECT_EQ(AngleDiff(NoValue, 1), 0);
  EXPECT_EQ(AngleDiff(1, std::nan("")), 0);
  const struct {
    double x, acos;
  } acosCases[] = {{0, Pi / 2}, {1, 0}, {-1, Pi}, {0.5, Pi / 3}, {-0.5, 2 * Pi / 3}};
  for (const auto& c : acosCases) EXPECT_NEAR(SafeArcCos(c.x), c.acos, 1e-15) << c.x;
  // Inputs outside [-1, 1] are clamped, not turned into NaN.
  EXPECT_TRUE(std::isfinite(SafeArcCos(1.5)));
  EXPECT_TRUE(std::isfinite(SafeArcCos(-1.0000001)));
}

TEST(Atmosphere, StandardPressureAndAirspeeds) {
  EXPECT_NEAR(AltitudeToPressure(0), 1013.25, 1e-12);
  EXPECT_NEAR(AltitudeToPressure(1000), 898.70, 0.01);
  EXPECT_NEAR(AltitudeToPressure(5000), 540.19, 0.01);
  // Round trips through pressure stay within 1.5 m, across the end of the low-altitude fit near
  // 3400 m.
  for (double h : {0.0, 500.0, 1000.0, 3000.0, 3300.0, 3400.0, 5000.0, 8000.0, 10000.0})
    EXPECT_NEAR(PressureToAltitude(AltitudeToPressure(h)), h, 1.5) << h;
  // No step where the low-altitude fit ends (1013.25 - 340 hPa).
  EXPECT_NEAR(PressureToAltitude(673.2500001), PressureToAltitude(673.25), 1.5);
  // At 200 hPa the altitude follows the logarithmic form written out here.
  EXPECT_NEAR(PressureToAltitude(200), 11000 + 6341.62 * std::log(226.32 / 200), 1e-9);
  const double k = 0.9991 - 4.7231 * 0.03 + 5.2568 * 0.03 * 0.03;
  // IasToTas divides the airspeed by the polynomial factor k.
  EXPECT_NEAR(IasToTas(3000, 30), 30 / k, 1e-12);
  EXPECT_NEAR(TasToIas(3000, IasToTas(3000, 30)), 30, 1e-12);
  EXPECT_EQ(IasToTas(NoValue, 30), 30);
  EXPECT_EQ(TasToIas(1000, NoValue), NoValue);
}
