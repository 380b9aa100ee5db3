// The reference the chart exports are checked against: the chart steps with
// MPFR's correctly rounded arc tangent, every step (the arc tangent
// included) rounded in the thread's rounding mode.
#pragma once

#include <stdint.h>

#include "atan2_oracle.h"
#include "chart_steps.h"

namespace velmar::test {

// The chart steps at (x, y) with vertical weight w; *in_range is false when
// no sector holds the angle, which then lies outside [0, 360).
inline Triple reference(int32_t x, int32_t y, double w, bool* in_range) {
  double angle;
  const Triple levels = chart_steps(
      x, y, w, [](double v, double u) { return mpfr_atan2_rounded(v, u, current_mpfr_rounding()); },
      &angle);
  *in_range = 0.0 <= angle && angle < 360.0;
  return levels;
}

}  // namespace velmar::test
