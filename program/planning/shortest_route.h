// Numeric primitives of the shortest route through task zones: the route
// length over a point of a cylinder, the vertex of a parabola through three
// points, and a bracketing one-dimensional minimiser.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/distance.h"

// Result of MinimizeBracketed when the evaluation budget ran out.
inline constexpr double NoMinimum = -16384;

// What RouteLengthAtBearing reads: the route positions before and after the
// cylinder, its centre and radius, and the flat-distance scale of the
// centre's latitude.
struct TCircleRouteContext {
  double PrevLat = 0, PrevLon = 0;      // rad
  double NextLat = 0, NextLon = 0;      // rad
  double CentreLat = 0, CentreLon = 0;  // rad
  double RadiusM = 0;
  int Formula = dfWgs84;
  TFastDistance Fast;
  int Evaluations = 0;
};

void InitCircleRouteContext(TCircleRouteContext& c, double prevLat, double prevLon, double nextLat, double nextLon,
                            double centreLat, double centreLon, double radiusM, int formula) noexcept;
// Length (m) of prev -> point of the circle at bearing x (rad) -> next;
// counts the evaluation.
double RouteLengthAtBearing(TCircleRouteContext& data, double x) noexcept;

// Abscissa of the vertex of the parabola through (e, a), (f, b), (g, d), with
// g < f < e: f when the points are collinear, kept within g..e.
double ParabolaVertex(double a, double b, double d, double e, double f, double g) noexcept;

// The minimum of f over [lower, upper] near x: brackets it by stepping
// outwards, then refines by parabolic steps until the bracket is narrower
// than tol. Leaves the abscissa in x and returns the value, or NoMinimum when
// budget evaluations were not enough.
template <typename F>
double MinimizeBracketed(F&& f, double& x, double lower, double upper, double tol, int budget) {
  if (lower == upper) return f(x);
  double A = std::max(lower, x - 0.1);
  double C = std::min(upper, x + 0.1);
  double B = x != A && x != C ? x : (A + C) / 2;
  double fA = f(A), fB = f(B), fC = f(C);
  int count = 3;
  double step = 0.1;
  while (!(fA > fB && fB < fC)) {
    if (count >= budget) return NoMinimum;
    if (C - A < tol) {
      if (fA < fB && fA < fC) {
        x = A;
        return fA;
      }
      if (fB < fA && fB < fC) {
        x = B;
        return fB;
      }
      x = C;
      return fC;
    }
    if (fA == fB && fA < fC && A != lower) {
      A = std::max(lower, A - step);
      fA = f(A);
      step *= 2;
    } else if (fB == fC && fC < fA && C != upper) {
      C = std::min(upper, C + step);
      fC = f(C);
      step *= 2;
    } else if (fA < fC) {
      if (A == lower || (fA == fB && upper - lower < step)) {
        C = B;
        fC = fB;
        B = (A + B) / 2;
        fB = f(B);
      } else {
        C = B;
        fC = fB;
        B = A;
        fB = fA;
        A = std::max(lower, A - step);
        fA = f(A);
        step *= 2;
      }
    } else {
      if (C == upper || (fB == fC && upper - lower < step)) {
        A = B;
        fA = fB;
        B = (B + C) / 2;
        fB = f(B);
      } else {
        A = B;
        fA = fB;
        B = C;
        fB = fC;
        C = std::min(upper, C + step);
        fC = f(C);
        step *= 2;
      }
    }
    ++count;
  }
  while (count < budget && C - A > tol) {
    double u = ParabolaVertex(fC, fB, fA, C, B, A);
    if (u < B) {
      const double d = 0.1 * (B - A);
      if (std::fabs(A - u) < d) u = A + d;
      else if (std::fabs(B - u) < d) u = B - d;
    } else {
      const double d = 0.1 * (C - B);
      if (std::fabs(B - u) < d) u = B + d;
      else if (std::fabs(C - u) < d) u = C - d;
    }
    // A lopsided bracket: bisect its long side instead of probing the short one.
    const double left = std::fabs(A - B), right = std::fabs(B - C);
    if (left >= 100 * right && u > B) u = (A + B) / 2;
    else if (right >= 100 * left && u < B) u = (B + C) / 2;
    const double fu = f(u);
    if (u < B) {
      if (fA > fu && fu < fB) {
        C = B;
        fC = fB;
        B = u;
        fB = fu;
      } else {
        A = u;
        fA = fu;
      }
    } else {
      if (fB > fu && fu < fC) {
        A = B;
        fA = fB;
        B = u;
        fB = fu;
      } else {
        C = u;
        fC = fu;
      }
    }
    ++count;
  }
  if (count >= budget) return NoMinimum;
  x = B;
  return fB;
}
