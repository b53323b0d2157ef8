// Rounding and modulo of floating values. Nearest-integer rounding resolves
// ties to the even neighbour everywhere in the program.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The value of a conversion that has no integer result (NaN, out of range),
// as the x87 unit gives it.
inline constexpr int64_t IntegerIndefinite64 = std::numeric_limits<int64_t>::min();
inline constexpr int32_t IntegerIndefinite32 = std::numeric_limits<int32_t>::min();

namespace rounding_detail {
inline bool FitsInt64(double x) noexcept { return x >= -9223372036854775808.0 && x < 9223372036854775808.0; }
inline bool FitsInt32(double x) noexcept { return x > -2147483649.0 && x < 2147483648.0; }
}  // namespace rounding_detail

// Nearest integer, ties to even; IntegerIndefinite64 for NaN or out of range.
inline int64_t RoundToInt64(double x) noexcept {
  const double r = std::nearbyint(x);
  return rounding_detail::FitsInt64(r) ? static_cast<int64_t>(r) : IntegerIndefinite64;
}
// Single to Integer, ties to even; IntegerIndefinite32 for NaN or out of range.
inline int32_t RoundSingle(float x) noexcept {
  const double r = std::nearbyint(static_cast<double>(x));
  return rounding_detail::FitsInt32(r) ? static_cast<int32_t>(r) : IntegerIndefinite32;
}
// Toward zero.
inline int64_t TruncToInt64(double x) noexcept {
  const double r = std::trunc(x);
  return rounding_detail::FitsInt64(r) ? static_cast<int64_t>(r) : IntegerIndefinite64;
}
inline int32_t TruncSingle(float x) noexcept {
  const double r = std::trunc(static_cast<double>(x));
  return rounding_detail::FitsInt32(r) ? static_cast<int32_t>(r) : IntegerIndefinite32;
}
// x - Trunc(x), with the sign of x.
inline double FracPart(double x) noexcept { return x - std::trunc(x); }
inline int64_t FloorToInt64(double x) noexcept { return RoundToInt64(std::floor(x)); }
inline int64_t CeilToInt64(double x) noexcept { return RoundToInt64(std::ceil(x)); }

// x - d * Floor(x / d): the result has the sign of d.
inline double FloatMod(double d, double x) noexcept { return x - d * std::floor(x / d); }

inline int SignInt(int64_t i) noexcept { return (i > 0) - (i < 0); }
inline int SignFloat(double x) noexcept { return (x > 0) - (x < 0); }

// Returns its argument; a do-nothing conversion where a converter is required.
inline double PassValue(double x) noexcept { return x; }
