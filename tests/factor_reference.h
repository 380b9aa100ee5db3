// The setting factors (mcafunc3, mcafunc4) and the pi quotient (mcafunc5)
// written out one IEEE double operation at a time: the doubles the exports
// round once to float. Code including this is built with -ffp-contract=off
// like the library.
#pragma once

#include <stdint.h>

namespace velmar::test {

constexpr double kFactorStep3 = 0.01;  // mcafunc3
constexpr double kFactorStep4 = 0.02;  // mcafunc4

// Growth for setting >= 0, the reciprocal of the growth of -setting below.
inline double reference_factor(int32_t setting, double step) {
  const double p = static_cast<double>(setting) * step;
  if (setting >= 0) return p + 1.0;
  const double n = 1.0 - p;
  return 1.0 / n;
}

// Two divisions in this order: by 60, then by the double nearest pi.
inline double reference_quotient(int32_t value) {
  const double q = static_cast<double>(value) / 60.0;
  return q / 3.141592653589793;
}

}  // namespace velmar::test
