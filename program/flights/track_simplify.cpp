#include "flights/track_simplify.h"

#include <utility>

float SquaredDistance(const TFix& a, const TFix& b) noexcept {
  const float dx = static_cast<float>(a.lo) - static_cast<float>(b.lo);
  const float dy = static_cast<float>(a.la) - static_cast<float>(b.la);
  return dx * dx + dy * dy;
}

float SquaredSegmentDistance(const TFix& p, const TFix& a, const TFix& b) noexcept {
  float x = static_cast<float>(a.lo);
  float y = static_cast<float>(a.la);
  const float dx = static_cast<float>(b.lo) - x;
  const float dy = static_cast<float>(b.la) - y;
  const float px = static_cast<float>(p.lo);
  const float py = static_cast<float>(p.la);
  if (dx != 0 || dy != 0) {
    const float t = ((px - x) * dx + (py - y) * dy) / (dx * dx + dy * dy);
    if (t > 1) {
      x = static_cast<float>(b.lo);
      y = static_cast<float>(b.la);
    } else if (t > 0) {
      x += dx * t;
      y += dy * t;
    }
  }
  const float ex = px - x;
  const float ey = py - y;
  return ex * ex + ey * ey;
}

TFixArray SimplifyRadialDistance(std::span<const TFix> fixes, float sqTolerance) {
  TFixArray result;
  if (fixes.empty()) return result;
  result.push_back(fixes.front());
  const TFix* last = &fixes.front();
  for (size_t i = 1; i < fixes.size(); ++i) {
    if (SquaredDistance(fixes[i], *last) > sqTolerance) {
      result.push_back(fixes[i]);
      last = &fixes[i];
    }
  }
  const TFix& tail = fixes.back();
  if (tail.lo != last->lo || tail.la != last->la) result.push_back(tail);
  return result;
}

TFixArray SimplifyDouglasPeucker(std::span<const TFix> fixes, float sqTolerance) {
  TFixArray result;
  if (fixes.empty()) return result;
  // The recursive step appends the split points in index order, so marking
  // them and emitting in order gives the same array without deep recursion.
  const size_t n = fixes.size();
  std::vector<char> keep(n, 0);
  std::vector<std::pair<size_t, size_t>> stack;
  if (n > 2) stack.emplace_back(0, n - 1);
  while (!stack.empty()) {
    const auto [i, j] = stack.back();
    stack.pop_back();
    float maxDist = sqTolerance;
    size_t k = 0;
    for (size_t m = i + 1; m < j; ++m) {
      const float d = SquaredSegmentDistance(fixes[m], fixes[i], fixes[j]);
      if (d > maxDist) {
        maxDist = d;
        k = m;
      }
    }
    if (k == 0) continue;
    keep[k] = 1;
    if (k - i > 1) stack.emplace_back(i, k);
    if (j - k > 1) stack.emplace_back(k, j);
  }
  result.push_back(fixes.front());
  for (size_t m = 1; m + 1 < n; ++m)
    if (keep[m]) result.push_back(fixes[m]);
  result.push_back(fixes.back());
  return result;
}

TFixArray Simplify(std::span<const TFix> fixes, bool radialPrePass, float sqTolerance) {
  if (fixes.size() <= 2) return TFixArray(fixes.begin(), fixes.end());
  if (!radialPrePass) return SimplifyDouglasPeucker(fixes, sqTolerance);
  const TFixArray radial = SimplifyRadialDistance(fixes, sqTolerance);
  return SimplifyDouglasPeucker(radial, sqTolerance);
}

TFixArray KeepOddFixes(std::span<const TFix> fixes) {
  TFixArray result;
  result.reserve(fixes.size() / 2);
  for (size_t i = 1; i < fixes.size(); i += 2) result.push_back(fixes[i]);
  return result;
}
