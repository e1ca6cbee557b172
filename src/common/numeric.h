// Integer rules the game relies on: Round is to nearest with ties to even, Trunc and div cut
// toward zero. Conversions from double saturate instead of overflowing, and NaN becomes 0, so a
// wild value can never cause undefined behaviour.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace wv {

inline int32_t SaturateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Round to nearest, ties to even (banker's rounding).
inline int32_t Round(double v) { return SaturateToInt32(std::nearbyint(v)); }
// Cut toward zero.
inline int32_t Trunc(double v) { return SaturateToInt32(std::trunc(v)); }

// Integer division and remainder cutting toward zero; a zero divisor gives 0 and the one
// overflowing case (min / -1) saturates.
inline int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == std::numeric_limits<int32_t>::min() && b == -1) return std::numeric_limits<int32_t>::max();
  return a / b;
}
inline int32_t Mod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

}  // namespace wv
