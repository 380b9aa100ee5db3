// Every expression below is one IEEE-754 double operation per step, in the
// order written; the build forbids contraction into fused multiply-add, so
// each product and sum is rounded on its own exactly as written.
#include "arithmetic.h"

#include "atan2.h"

namespace velmar {

namespace {

constexpr double kHorizontalWeight = 0.1;
constexpr double kChartUnits = 255.0;
constexpr double kSectorDegrees = 60.0;

// Level offset from hi or lo for an angle `offset` degrees into its sector:
// the offset is scaled by the span first, then divided by the sector width.
inline double sector_ramp(double offset, double span) {
  return (offset * span) / kSectorDegrees;
}

}  // namespace

void chart_levels(int32_t x, int32_t y, double vertical_weight, double *levels) {
  // Conversions from 32-bit integers to double are exact.
  const double u = (static_cast<double>(x) * kHorizontalWeight) / kChartUnits;
  const double v = (static_cast<double>(y) * vertical_weight) / kChartUnits;
  const double r = __builtin_sqrt(v * v + u * u);

  // arctan2 returns radians in [-pi, pi]; zero coordinates scale to +0.0,
  // so the positive horizontal axis and the centre give +0 degrees.
  double t = arctan2(v, u) * kDegreesPerRadian;
  if (t < 0.0) t = t + 360.0;

  const double hi = r + 0.5;
  const double lo = 0.5 - r;
  const double d = r * 2.0;

  // Each sector owns its lower bound. For 32-bit inputs t stays below
  // 360 (the largest folded angle is about 359.99999995), so the last
  // branch covers exactly [300, 360).
  double c0, c1, c2;
  if (t < 60.0) {
    c0 = hi - sector_ramp(t, d); c1 = hi; c2 = lo;
  } else if (t < 120.0) {
    c0 = lo; c1 = hi; c2 = sector_ramp(t - 60.0, d) + lo;
  } else if (t < 180.0) {
    c0 = lo; c1 = hi - sector_ramp(t - 120.0, d); c2 = hi;
  } else if (t < 240.0) {
    c0 = sector_ramp(t - 180.0, d) + lo; c1 = lo; c2 = hi;
  } else if (t < 300.0) {
    c0 = hi; c1 = lo; c2 = hi - sector_ramp(t - 240.0, d);
  } else {
    c0 = hi; c1 = sector_ramp(t - 300.0, d) + lo; c2 = lo;
  }
  levels[0] = c0;
  levels[1] = c1;
  levels[2] = c2;
}

int32_t level_to_scale(double level) {
  const double d = level - 0.5;
  const double p = kSineFactor * d;
  const double q = p * 255.0;
  const double t = q + 128.0;
  // Truncation lies in the 32-bit range exactly when -2^31 - 1 < t < 2^31.
  // NaN fails both comparisons; everything outside maps to INT32_MIN, which
  // also keeps the conversion itself defined.
  if (!(t > -2147483649.0 && t < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(t);
}

double setting_factor(int32_t setting, double step) {
  const double p = static_cast<double>(setting) * step;
  if (setting >= 0) return p + 1.0;
  // p < 0, so 1 - p = 1 + |p| equals the growth value of -setting exactly:
  // opposite settings give reciprocal doubles.
  const double n = 1.0 - p;
  return 1.0 / n;
}

double pi_quotient(int32_t value) {
  const double q = static_cast<double>(value) / 60.0;
  return q / kPi;
}

}  // namespace velmar
