// Sphere distances of the contest search: fix positions as unit vectors, the
// distance of two of them from their dot product, and rows of the search's
// distance tables.
//
// A table row holds floats. Pairs closer than about 1270 km take the arc from
// the half chord (an arc sine series, four pairs at a time where the
// processor allows); that value is kept only where every value within a safe
// bound of its error rounds to the same float and lies on the same side of
// the 10 m cut, every other pair takes the arc cosine. Rows come out bit for
// bit as rounding the arc cosine would make them, several times faster.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/distance.h"

// A fix position as a unit vector.
struct TOptVec {
  double x = 0, y = 0, z = 0;
};

inline double OptDot(const TOptVec& a, const TOptVec& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

// rad: below this central angle the search's sphere distance is 0 (10 m).
inline constexpr double OptSameSphereRad = 1.5696677356929334e-6;

// The search's sphere distance (m) from the dot product of two unit vectors
// (law of cosines, 0 below 10 m).
inline double OptDotDistance(double dot) noexcept {
  const double delta = std::acos(std::clamp(dot, -1.0, 1.0));
  return delta < OptSameSphereRad ? 0 : delta * EarthRadiusM;
}

inline double OptVecDistance(const TOptVec& a, const TOptVec& b) noexcept { return OptDotDistance(OptDot(a, b)); }

// Unit vectors as three columns, for rows of distances.
struct TOptVecColumns {
  std::vector<double> x, y, z;
  // The vectors all[entries[k]], in that order.
  void Assign(const std::vector<TOptVec>& all, const std::vector<int>& entries);
  size_t size() const noexcept { return x.size(); }
};

// How a row is computed: the widest way the processor allows, two lanes at a
// time, or by the arc cosine of every pair (the last two for the tests).
enum class TRowWidth { Best, Sse2, Exact };

// out[k - first] = float(OptVecDistance(a, column k)) for k in first..last-1.
void RowDistances(const TOptVec& a, const TOptVecColumns& b, size_t first, size_t last, float* out,
                  TRowWidth width = TRowWidth::Best) noexcept;
