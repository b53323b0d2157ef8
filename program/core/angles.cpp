#include "core/angles.h"

#include <cmath>

#include "core/units.h"

double AngleDiff(double a, double b) noexcept {
  if (IsNoValue(a) || IsNoValue(b)) return 0;
  double d = a - b;
  if (d > std::numbers::pi) d -= TwoPi;
  if (d < -std::numbers::pi) d += TwoPi;
  return d;
}

double SafeArcCos(double x) noexcept {
  if (x == 0) return std::numbers::pi / 2;
  // Decided by the sign of x, not of the result: atan gives -0 for x = -1.
  const double r = std::atan(std::sqrt(std::fabs(1 - x * x)) / x);
  return x < 0 ? r + std::numbers::pi : r;
}
