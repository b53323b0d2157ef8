// Rows of the search's distance tables against the arc cosine of every pair:
// bit for bit the same floats, at every scale from a metre to beyond the
// series' range, around the 10 m cut, for equal and opposite points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "contests/optimise_distances.h"

namespace {

TOptVec Unit(double lat, double lon) {
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// The point at distance m (along a course) from (lat, lon), on the sphere.
TOptVec Away(double lat, double lon, double m, double course) {
  const double d = m / EarthRadiusM;
  const double la = std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(course));
  const double lo = lon + std::atan2(std::sin(course) * std::sin(d) * std::cos(lat),
                                     std::cos(d) - std::sin(lat) * std::sin(la));
  return Unit(la, lo);
}

void ExpectSameRows(const TOptVec& a, const std::vector<TOptVec>& points) {
  std::vector<int> all(points.size());
  for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
  TOptVecColumns columns;
  columns.Assign(points, all);
  // Rows starting at every offset of a lane group, so each lane and the tail see every pair.
  for (size_t first = 0; first < 4 && first < points.size(); ++first) {
    const size_t n = points.size() - first;
    std::vector<float> exact(n), best(n), sse2(n);
    RowDistances(a, columns, first, points.size(), exact.data(), TRowWidth::Exact);
    RowDistances(a, columns, first, points.size(), best.data(), TRowWidth::Best);
    RowDistances(a, columns, first, points.size(), sse2.data(), TRowWidth::Sse2);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_EQ(exact[k], static_cast<float>(OptVecDistance(a, points[first + k])));
      ASSERT_EQ(std::memcmp(&exact[k], &best[k], sizeof(float)), 0) << "pair " << first + k << ": " << exact[k]
                                                                     << " against " << best[k];
      ASSERT_EQ(std::memcmp(&exact[k], &sse2[k], sizeof(float)), 0) << "pair " << first + k << ": " << exact[k]
                                                                     << " against " << sse2[k];
    }
  }
}

}  // namespace

TEST(OptimiseDistances, RowsRoundAsTheArcCosineAtEveryScale) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> lat(-1.4, 1.4), lon(-3.1, 3.1), course(0, 2 * std::numbers::pi),
      logM(std::log(0.05), std::log(4.0e6));
  for (int row = 0; row < 200; ++row) {
    const double la = lat(rng), lo = lon(rng);
    std::vector<TOptVec> points;
    for (int k = 0; k < 1000; ++k) points.push_back(Away(la, lo, std::exp(logM(rng)), course(rng)));
    ExpectSameRows(Unit(la, lo), points);
  }
}

TEST(OptimiseDistances, RowsAtTheCutAndAtTheEnds) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> near(9.99, 10.01), course(0, 2 * std::numbers::pi);
  const double la = 0.8, lo = 0.2;
  std::vector<TOptVec> points;
  for (int k = 0; k < 4000; ++k) points.push_back(Away(la, lo, near(rng), course(rng)));
  points.push_back(Unit(la, lo));  // the point itself
  points.push_back(Unit(-la, lo + std::numbers::pi));  // its antipode
  points.push_back(Away(la, lo, 1269000, 1.0));  // either side of the series' range
  points.push_back(Away(la, lo, 1275000, 1.0));
  // Slightly longer than a unit vector: the dot product passes 1.
  points.push_back({Unit(la, lo).x * (1 + 4e-16), Unit(la, lo).y * (1 + 4e-16), Unit(la, lo).z * (1 + 4e-16)});
  ExpectSameRows(Unit(la, lo), points);
}
