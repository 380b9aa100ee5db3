// The chart steps evaluated one IEEE operation at a time with MPFR's
// correctly rounded arc tangent: the reference the chart exports are checked
// against. Code including this is built with -ffp-contract=off like the
// library, so each line is the same sequence of roundings, in the thread's
// rounding mode, and the arc tangent is rounded in that mode too.
#pragma once

#include <stdint.h>

#include <cmath>

#include "atan2_oracle.h"

namespace velmar::test {

struct Triple {
  double c[3];
};

// The chart steps at (x, y) with vertical weight w; *in_range is false when
// no sector holds the angle.
inline Triple reference(int32_t x, int32_t y, double w, bool* in_range) {
  const double u = (static_cast<double>(x) * 0.1) / 255.0;
  const double v = (static_cast<double>(y) * w) / 255.0;
  const double r = std::sqrt(v * v + u * u);
  double t = mpfr_atan2_rounded(v, u, current_mpfr_rounding()) * 57.29577951308232;
  if (t < 0.0) t = t + 360.0;
  const double hi = r + 0.5, lo = 0.5 - r, d = r * 2.0;
  *in_range = true;
  if (0.0 <= t && t < 60.0) return {{hi - ((d * t) / 60.0), hi, lo}};
  if (60.0 <= t && t < 120.0) return {{lo, hi, (((t - 60.0) * d) / 60.0) + lo}};
  if (120.0 <= t && t < 180.0) return {{lo, hi - (((t - 120.0) * d) / 60.0), hi}};
  if (180.0 <= t && t < 240.0) return {{(((t - 180.0) * d) / 60.0) + lo, lo, hi}};
  if (240.0 <= t && t < 300.0) return {{hi, lo, hi - (((t - 240.0) * d) / 60.0)}};
  if (300.0 <= t && t < 360.0) return {{hi, (((t - 300.0) * d) / 60.0) + lo, lo}};
  *in_range = false;  // no sector holds t
  return {{0.0, 0.0, 0.0}};
}

}  // namespace velmar::test
