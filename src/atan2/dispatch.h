// From (y, x) to the tiers: the window test, the kind and the rare path.
#pragma once

#include "atan2/tier1.h"

namespace velmar {
namespace {

constexpr u64 kWindowLow = u64{1023 - 128} << 52;  // 2^-128
constexpr u64 kWindowSpan = u64{256} << 52;        // up to 2^128; a power of two

// Steps 2 to 5 for n, d in the window: tier 1, and the later tiers where
// its test refuses.
inline double window_path(double n, double d, unsigned row) {
  double result;
  unsigned i;
  if (tier1<false>(n, d, n / d, row, result, i)) [[likely]]
    return result;
  return tier2(n, d, row & 3, i, u64{row >> 2} << 63);
}

// Step 6 for the pairs outside the window, with the sign of y.
[[gnu::noinline]] double rare_path(double y, double x) {
  const u64 by = bits_of(y), bx = bits_of(x);
  const u64 ay = by & ~kSign, ax = bx & ~kSign, sy = by & kSign;
  const bool x_neg = (bx & kSign) != 0;
  // A NaN argument gives its own bits, quieted: y's if y is a NaN, else
  // x's. Chosen from the bits, not by an addition, whose operand order (and
  // so the payload kept) differs between compilers.
  if (ay > kInf || ax > kInf) [[unlikely]]
    return from_bits((ay > kInf ? by : bx) | kQuiet);
  double r;
  if (ay == 0) {
    r = x_neg ? tab::kPi : 0.0;
  } else if (ax == 0) {
    r = tab::kPi2;
  } else if (ay == kInf) {
    r = ax == kInf ? (x_neg ? tab::kPi34 : tab::kPi4) : tab::kPi2;
  } else if (ax == kInf) {
    r = x_neg ? tab::kPi : 0.0;
  } else {
    // Finite positive doubles order like their bit patterns.
    const bool swap = ay > ax;
    const Unpacked n = unpack(swap ? ax : ay), d = unpack(swap ? ay : ax);
    const int diff = d.e - n.e;
    const unsigned kind = (x_neg ? 1u : 0u) + (swap ? 2u : 0u);
    // Scaling both by 2^-e(d) keeps z and puts n in [2^-61, 2), d in [1, 2).
    if (diff <= 61) return window_path(scaled(n.m, -diff), scaled(d.m, 0), kind + (sy ? 4 : 0));
    r = tiny_result(n.m, d.m, diff, kind);
  }
  return from_bits(bits_of(r) | sy);
}

// velmar::arctan2's body (atan2.cpp), which a test or benchmark that
// defines the hook calls as its own copy. Inlined into arctan2 before
// arctan2's callers are compiled, so that they see one large function (and
// call it) rather than a small one to inline.
[[gnu::always_inline]] inline double atan2_body(double y, double x) {
  const double ay = __builtin_fabs(y), ax = __builtin_fabs(x);
  const u64 by = bits_of(ay), bx = bits_of(ax);
  // NaNs, like zeros, subnormals and infinities, have bits outside the window.
  if (((by - kWindowLow) | (bx - kWindowLow)) >= kWindowSpan) [[unlikely]]
    return rare_path(y, x);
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
  const unsigned kind = x_negative | y_larger << 1;
  unsigned i;
  return tier1<true>(n, d, quotient, kind | y_negative << 2, result, i);
}

}  // namespace
}  // namespace velmar
