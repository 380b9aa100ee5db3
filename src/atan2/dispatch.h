// From (y, x) to the tiers: the window test, the kind and the rare path.
#pragma once

#include "atan2/tier1.h"
#include "binary64/rounding_mode.h"

namespace velmar {
namespace {

constexpr u64 kWindowLow = u64{1023 - 128} << 52;  // 2^-128
constexpr u64 kWindowSpan = u64{256} << 52;        // up to 2^128; a power of two

// Steps 2 to 5 for n, d in the window: tier 1, and the later tiers where
// its test refuses.
inline double window_path(double n, double d, unsigned row) {
  double result;
  unsigned i;
  if (tier1<kNearestTier1>(n, d, n / d, row, result, i)) [[likely]]
    return result;
  return tier2(n, d, row & 3, i, u64{row >> 2} << 63);
}

// The caller's directed mode as it acts on the magnitude of a result of
// sign `negative`.
inline Direction directed_rounding(bool negative) {
  if (rounds_upward()) return negative ? kTowardZero : kAwayFromZero;
  if (rounds_downward()) return negative ? kAwayFromZero : kTowardZero;
  return kTowardZero;
}

// Step 6 for the pairs outside the window, with the sign of y (kNearest),
// and for every pair when the caller rounds in a directed mode (!kNearest).
// Those go, scaled into the window, to tier 1's directed variant, and where
// its test refuses or z < 2^-61, to tier 3; both are proved in every mode
// and round as the mode gives.
template <bool kNearest>
double rare_path_in(double y, double x) {
  const u64 by = bits_of(y), bx = bits_of(x);
  const u64 ay = by & ~kSign, ax = bx & ~kSign, sy = by & kSign;
  const bool x_neg = (bx & kSign) != 0;
  // A NaN argument gives its own bits, quieted: y's if y is a NaN, else
  // x's. Chosen from the bits, not by an addition, whose operand order (and
  // so the payload kept) differs between compilers.
  if (ay > kInf || ax > kInf) [[unlikely]]
    return from_bits((ay > kInf ? by : bx) | kQuiet);
  const Direction dir = kNearest ? kNearestEven : directed_rounding(sy != 0);
  double r;
  if (ay == 0) {
    r = x_neg ? rounded_angle(4, dir) : 0.0;
  } else if (ax == 0) {
    r = rounded_angle(2, dir);
  } else if (ay == kInf) {
    r = rounded_angle(ax == kInf ? (x_neg ? 3 : 1) : 2, dir);
  } else if (ax == kInf) {
    r = x_neg ? rounded_angle(4, dir) : 0.0;
  } else {
    // Finite positive doubles order like their bit patterns.
    const bool swap = ay > ax;
    const Unpacked n = unpack(swap ? ax : ay), d = unpack(swap ? ay : ax);
    const int diff = d.e - n.e;
    const unsigned kind = (x_neg ? 1u : 0u) + (swap ? 2u : 0u);
    // Scaling both by 2^-e(d) keeps z and puts n in [2^-61, 2), d in [1, 2).
    if (!kNearest) {
      if (diff <= 61) {
        const double ns = scaled(n.m, -diff), ds = scaled(d.m, 0);
        unsigned i;
        if (tier1<kDirectedTier1>(ns, ds, ns / ds, kind + (sy ? 4 : 0), r, i)) return r;
      }
      r = tier3_magnitude(n.m, d.m, diff, kind, dir);
    } else if (diff <= 61)
      return window_path(scaled(n.m, -diff), scaled(d.m, 0), kind + (sy ? 4 : 0));
    else
      r = tiny_result(n.m, d.m, diff, kind, kNearestEven);
  }
  return from_bits(bits_of(r) | sy);
}

[[gnu::noinline]] double directed_path(double y, double x) { return rare_path_in<false>(y, x); }

[[gnu::noinline]] double rare_path(double y, double x, bool nearest) {
  if (!nearest) [[unlikely]]
    return directed_path(y, x);
  return rare_path_in<true>(y, x);
}

// velmar::arctan2's body (atan2.cpp), which a test or benchmark that
// defines the hook calls as its own copy. Inlined into arctan2 before
// arctan2's callers are compiled, so that they see one large function (and
// call it) rather than a small one to inline.
[[gnu::always_inline]] inline double atan2_body(double y, double x) {
  const double ay = __builtin_fabs(y), ax = __builtin_fabs(x);
  const u64 by = bits_of(ay), bx = bits_of(ax);
  // NaNs, like zeros, subnormals and infinities, have bits outside the
  // window. The mode test depends on nothing: it is off the critical path.
  const bool nearest = rounds_to_nearest();
  if (((by - kWindowLow) | (bx - kWindowLow)) >= kWindowSpan || !nearest) [[unlikely]]
    return rare_path(y, x, nearest);
  // Two independent selections (minimum and maximum instructions where the
  // target has them); the kind from the bits, which order like the values.
  const double n = ax < ay ? ax : ay;
  const double d = ax > ay ? ax : ay;
  const unsigned kind = static_cast<unsigned>(bits_of(x) >> 63) | (by > bx ? 2u : 0u);
  // Results lie in (0, pi]; the sign of y gives the rest.
  return window_path(n, d, kind | static_cast<unsigned>(bits_of(y) >> 63) << 2);
}

// velmar::arctan2_tier1's body: the chart's tier 1 on its own quotient.
[[gnu::always_inline]] inline bool tier1_given_quotient(double n, double d, double quotient,
                                                        unsigned y_negative, unsigned x_negative,
                                                        unsigned y_larger, double& result) {
  // A quotient just above 2^-8 (the two doubles there within 5.0001 2^-53
  // of a z below 2^-8) picks c = 1/128 with c/z > 2, where n - c dh is not
  // exact (Sterbenz); tier 1's proofs take z >= 2^-8 for c >= 1/128, which
  // every other quotient gives, RN(n/d) included. Those two decline (one
  // unsigned test on the bits of the positive quotient).
  if (bits_of(quotient) - (bits_of(0x1p-8) + 1) < 2) [[unlikely]]
    return false;
  const unsigned kind = x_negative | y_larger << 1;
  unsigned i;
  return tier1<kChartTier1>(n, d, quotient, kind | y_negative << 2, result, i);
}

}  // namespace
}  // namespace velmar
