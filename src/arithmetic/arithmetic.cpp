// Every expression below is one IEEE-754 double operation per step, in the
// order written; the build forbids contraction into fused multiply-add, so
// each product and sum is rounded on its own exactly as written.
#include "arithmetic/arithmetic.h"

#include "atan2/atan2.h"
#include "binary64/bit_ops.h"
#include "binary64/rounding_mode.h"

namespace velmar {

namespace {

constexpr double kHorizontalWeight = 0.1;
constexpr double kChartUnits = 255.0;
constexpr double kSectorDegrees = 60.0;

// Where each sector puts its levels: the channels that hold hi and lo, and
// the slots that receive the falling level hi - ramp and the rising level
// ramp + lo. The moving channel gets the one its sector uses; the other is
// written to the hi or lo channel, which receives its own level afterwards.
// Sector k covers [60 k, 60 (k + 1)) degrees; channel 0 falls in sector 0,
// channel 2 rises in 1, channel 1 falls in 2, channel 0 rises in 3,
// channel 2 falls in 4 and channel 1 rises in 5.
struct SectorLayout {
  unsigned char falling, rising, hi, lo;
};
// clang-format off
constexpr SectorLayout kSectors[6] = {
    {0, 2, 1, 2}, {1, 2, 1, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 0, 1}, {0, 1, 0, 2},
};
// clang-format on
// Sector k's bounds are entries k and k + 1.
constexpr double kSectorBounds[7] = {0.0, 60.0, 120.0, 180.0, 240.0, 300.0, 360.0};
// tan 60 degrees in units of 2^-30, for a first guess at the sector from
// the integers (any nearby value would do: the guess is checked against
// the angle).
constexpr int64_t kTan60Q30 = 1859775393;
// 60 as a bit pattern: as unsigned integers, the bits of every double in
// [+0, 60) lie below it and those of 60 and up, and of every negative double
// (its sign bit set), at or above it.
constexpr uint64_t kSectorWidthBits = 0x404e000000000000ull;

// A coordinate k (an integer, exactly a double) in chart units.
inline double to_chart_units(double k, double weight) { return (k * weight) / kChartUnits; }

// The chart point scaled to u and v, and the radius.
struct ChartPoint {
  double u, v, r;
};
inline ChartPoint scale(int32_t x, int32_t y, double vertical_weight) {
  // Conversions from 32-bit integers to double are exact.
  const double u = to_chart_units(static_cast<double>(x), kHorizontalWeight);
  const double v = to_chart_units(static_cast<double>(y), vertical_weight);
  return {u, v, __builtin_sqrt(v * v + u * u)};
}

// The levels from the radius r and the angle a = arctan2(v, u) in radians.
inline void place_levels(double r, double a, int32_t x, int32_t y, int32_t vertical_tenths,
                         double* levels) {
  double t = a * kDegreesPerRadian;

  const double hi = r + 0.5;
  const double lo = 0.5 - r;
  const double d = r * 2.0;

  // Each sector owns its lower bound; t is the folded angle. The angle is
  // negative exactly when y < 0: then v < 0 and arctan2 returns a negative
  // double, at least 9e-10 in magnitude for 32-bit inputs, and the folded
  // angle lies in (180, 360) (below 360: the largest is about
  // 359.99999995), sectors 3 to 5. For y >= 0 the angle lies in [0, 180],
  // sectors 0 to 3 (180 itself is the negative horizontal axis).
  //
  // The sector is guessed from the integers while the arc tangent is still
  // being computed: v/u is (w/0.1) (y/x) up to rounding, so the 60 and 120
  // degree lines (and 240, 300), v = +-tan(60) u, lie within rounding of
  // (w/0.1) y = +-tan(60) x, compared here in 64-bit integers scaled by 2^30
  // (exact: both sides stay below 2^62). The guess is then checked against
  // t by one unsigned comparison of the offset's bits: the offset t - 60 k
  // lies in [+0, 60) exactly when t lies in sector k (exact there; below the
  // sector it is negative, or -0 when t is the bound in downward rounding;
  // above it, at least 60). A wrong guess (points within rounding of a
  // sector bound) counts the bounds below t instead. So the sector's tables
  // are read early and the work after the arc tangent waits only for the
  // check, a branch that almost never changes its outcome. The branch on the
  // sign of y is decided as soon as the call starts, so a mispredicted one
  // costs little.
  const int64_t vy = (int64_t{y} * vertical_tenths) << 30, wx = int64_t{x} * kTan60Q30;
  unsigned sector;
  if (y < 0) {
    t = t + 360.0;
    sector = 3 + (vy <= wx) + (vy >= -wx);
  } else {
    sector = (vy >= wx) + (vy <= -wx);
  }
  // The offset t - 60 k is exact, and in sector 0 it is t itself (t - 0 = t;
  // for t = +0 the offset -0 that rounding downward gives, which goes the
  // counting way back to sector 0, changes neither level below, as hi > 0).
  // It is scaled by the span first, then divided by the sector width.
  double offset = t - kSectorBounds[sector];
  if (bit_cast<uint64_t>(offset) >= kSectorWidthBits) [[unlikely]] {
    sector = (t >= 60.0) + (t >= 120.0) + (t >= 180.0) + (t >= 240.0) + (t >= 300.0);
    offset = t - kSectorBounds[sector];
  }
  const double ramp = (offset * d) / kSectorDegrees;
  const SectorLayout at = kSectors[sector];
  levels[at.falling] = hi - ramp;
  levels[at.rising] = ramp + lo;
  levels[at.hi] = hi;
  levels[at.lo] = lo;
}

// Any point: arctan2 returns radians in [-pi, pi]; zero coordinates scale
// to +0.0, so the positive horizontal axis and the centre give +0 degrees.
[[gnu::noinline]] void chart_levels_any(int32_t x, int32_t y, double vertical_weight,
                                        int32_t vertical_tenths, double* levels) {
  const ChartPoint p = scale(x, y, vertical_weight);
  place_levels(p.r, arctan2(p.v, p.u), x, y, vertical_tenths, levels);
}

}  // namespace

void chart_levels(int32_t x, int32_t y, double vertical_weight, int32_t vertical_tenths,
                  double* levels) {
  // A nonzero 32-bit coordinate scales to a magnitude in [0.1/255,
  // 2^31 0.2/255], inside the arc tangent's first step's window, with the
  // sign of the integer. That step decides nearly every point; the rest,
  // and points on an axis, go the general way, which repeats the scaling.
  // So this path calls nothing and saves nothing across a call.
  //
  // Rounding to nearest, the point is scaled from the magnitudes of the
  // integers. 0.2 is 2 times 0.1 exactly, so u = f(x) and v = f(tenths y)
  // with f(k) = RN(RN(0.1 k)/255), and f(-k) = -f(k): the arc tangent's n
  // and d, min and max of |u| and |v|, are f of min and max of |x| and
  // |tenths y| (f is strictly increasing on the integers up to 2^32: 0.1 k
  // and 0.1 k' differ by at least 2^-32 of themselves there, far more than
  // the 2^-52 two roundings can take away), and so is which of them is
  // larger, which picks the arc tangent's table row. The radius is the same
  // double too: squares drop the signs, and the sum of the two is the same
  // in either order. So the choices are made on integers, and no
  // floating-point operation takes magnitudes or orders them.
  //
  // The arc tangent starts from the quotient of those integers instead of
  // n/d, so that its first division runs beside the scaling's (written
  // before them: the divider takes the oldest division that is ready). RN
  // of it lies within 5 2^-53 of n/d, relative: two roundings in each of
  // f's values and one in the quotient (tier1_given_quotient.gappa). Only the
  // arc tangent's result matters, and rounding to nearest it is the same
  // double from either quotient. Other rounding modes take the general way,
  // whose steps, and so whose bits, stay those of arctan2.
  const int64_t ty = int64_t{y} * vertical_tenths;
  const int64_t ax = x < 0 ? -int64_t{x} : int64_t{x}, ay = ty < 0 ? -ty : ty;
  const bool y_larger = ay > ax;
  const int64_t lesser = y_larger ? ax : ay, greater = y_larger ? ay : ax;
  if (lesser == 0 || !rounds_to_nearest()) [[unlikely]]
    return chart_levels_any(x, y, vertical_weight, vertical_tenths, levels);
  // Conversions of integers below 2^53 to double are exact.
  const double il = static_cast<double>(lesser), ig = static_cast<double>(greater);
  const double quotient = il / ig;
  const double n = to_chart_units(il, kHorizontalWeight);
  const double d = to_chart_units(ig, kHorizontalWeight);
  const double r = __builtin_sqrt(n * n + d * d);
  double a;
  if (!arctan2_tier1(n, d, quotient, static_cast<uint32_t>(y) >> 31, static_cast<uint32_t>(x) >> 31,
                     y_larger, a)) [[unlikely]]
    return chart_levels_any(x, y, vertical_weight, vertical_tenths, levels);
  place_levels(r, a, x, y, vertical_tenths, levels);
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
