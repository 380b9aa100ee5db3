// The caller's rounding mode, told arithmetically: the library reads no
// floating-point environment. The build keeps these sums to run time
// (-frounding-math; WebAssembly, built without it, only rounds to nearest).
#pragma once

namespace velmar {

// 1 + 0.75 2^-52 rounds to 1 + 2^-52 when rounding to nearest or upward and
// to 1 otherwise, 1 + 0.25 2^-52 to 1 except upward; only to nearest is the
// first the larger.
inline bool rounds_to_nearest() {
  const double three_quarters = 1.0 + 0x1.8p-53, one_quarter = 1.0 + 0x1p-54;
  return three_quarters > one_quarter;
}

// In a directed mode: 1 + 2^-54 exceeds 1 only upward, -1 - 2^-54 lies below
// -1 only downward; toward zero neither.
inline bool rounds_upward() {
  const double above_one = 1.0 + 0x1p-54;
  return above_one > 1.0;
}

inline bool rounds_downward() {
  const double below_minus_one = -1.0 - 0x1p-54;
  return below_minus_one < -1.0;
}

}  // namespace velmar
