// Angle reduction and differences, all in radians.
#pragma once

#include <numbers>

#include "core/rounding.h"

inline constexpr double TwoPi = 2 * std::numbers::pi;

// Into [0, 2pi).
inline double NormalizeAngle(double x) noexcept { return FloatMod(TwoPi, x); }
// Into [-pi, pi).
inline double WrapAnglePi(double x) noexcept { return FloatMod(TwoPi, x + std::numbers::pi) - std::numbers::pi; }
// Into [-pi/2, 3pi/2).
inline double WrapAngleHalfPi(double x) noexcept {
  return FloatMod(TwoPi, x + std::numbers::pi / 2) - std::numbers::pi / 2;
}

// a - b brought into [-pi, pi]; 0 when either is "no value".
double AngleDiff(double a, double b) noexcept;

// Arc cosine that never fails: |x| > 1 gives a value instead of NaN.
double SafeArcCos(double x) noexcept;
