// Thinning of a track for drawing. Only lo and la take part; distances are
// planar in the (longitude, latitude) plane in radians, in single precision,
// and tolerances are squared distances. The input is never changed.
#pragma once

#include <span>
#include <vector>

#include "core/fix.h"

using TFixArray = std::vector<TFix>;

// (dlo)^2 + (dla)^2.
float SquaredDistance(const TFix& a, const TFix& b) noexcept;
// Squared distance from p to the nearest point of the segment a-b.
float SquaredSegmentDistance(const TFix& p, const TFix& a, const TFix& b) noexcept;

// Keeps a fix when it lies farther than the tolerance from the last kept one;
// the last input fix is added when it differs from the last kept one.
TFixArray SimplifyRadialDistance(std::span<const TFix> fixes, float sqTolerance);
// Ramer-Douglas-Peucker; the first and the last fix are always in the result
// (a single fix comes back twice).
TFixArray SimplifyDouglasPeucker(std::span<const TFix> fixes, float sqTolerance);
// Two fixes or fewer come back as they are; otherwise the Douglas-Peucker
// pass, after the radial pass when asked.
TFixArray Simplify(std::span<const TFix> fixes, bool radialPrePass, float sqTolerance);
// The fixes at positions 1, 3, 5 ... (counting from 0).
TFixArray KeepOddFixes(std::span<const TFix> fixes);
