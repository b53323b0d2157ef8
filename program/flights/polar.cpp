#include "flights/polar.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {
constexpr double SpeedScale = 0.036;  // m/s to units of 100 km/h
}

TPolar::TPolar() : Name(QStringLiteral("  ") + QCoreApplication::translate("TPolar", "default")) {}

void TPolar::Assign(const TPolar& other) {
  Name = other.Name;
  A = other.A;
  B = other.B;
  C = other.C;
  Vmin = other.Vmin;
  Load = other.Load;
}

double TPolar::GetSink(double n, double airspeedMps) const noexcept {
  const double s = n > 1 ? std::sqrt(n) : n;
  const double v = SpeedScale * airspeedMps;
  return v * (v * A / s + B) + s * C;
}

double TPolar::GetMaxLD() const noexcept {
  if (A * C < 0) return 9999;
  const double d = (2 * std::sqrt(A * C) + B) * SpeedScale;
  return d > 0 ? 1 / d : 9999;
}

double TPolar::GetMinSink() const noexcept { return A != 0 ? C - B * B / (4 * A) : C; }

double TPolar::ReferenceSpeed() const noexcept {
  if (C > 0 && A > 0) return std::max(std::sqrt(C / A), Vmin);
  return Vmin;
}

bool TPolar::SamePolar(const TPolar& p1, const TPolar& p2) noexcept {
  constexpr double eps = 5e-11;
  return std::fabs(p1.A - p2.A) < eps && std::fabs(p1.B - p2.B) < eps && std::fabs(p1.C - p2.C) < eps;
}
