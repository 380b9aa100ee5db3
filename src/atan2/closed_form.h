// The arc tangent of quotients below 2^-61, in closed form.
#pragma once

#include "atan2/double_double.h"

namespace velmar {
namespace {

// --- closed form for z < 2^-61 ----------------------------------------------
// z = (mn/md) 2^-diff < 2^-61. Then atan z = z (1 - e) with 0 < e < 2^-122.
// pi - atan z and pi/2 -+ atan z round to RN(pi), RN(pi/2): those lie at
// least 2^-54 from a rounding boundary. For atan z itself: q = RN(mn/md) and
// the exact remainder r = mn - q md tell on which side of q the quotient
// lies; if r != 0 it lies at least 2^-107 q from every point halfway between
// doubles (its distance to such a point is a nonzero multiple of
// ulp(md) ulp(q) / 2, divided by md), far beyond e. So atan z rounds like z,
// and when r == 0 like a value just below q. That settles both normal and
// subnormal results; a subnormal one is rounded here bit by bit.
double tiny_atan(u64 mn, u64 md, int diff) {
  const double n1 = scaled(mn, 0), d1 = scaled(md, 0);
  const double q = n1 / d1;
  const DD p = two_prod(q, d1);
  const bool above = (n1 - p.hi) - p.lo > 0.0;  // both steps exact
  const u64 qb = bits_of(q);
  const int e = static_cast<int>(qb >> 52) - 1023 - diff;  // result exponent
  if (e >= -1022) return from_bits((static_cast<u64>(e + 1023) << 52) | (qb & kFrac));
  // q 2^-diff = m 2^(e-52); keep the multiples of 2^-1074, i.e. drop k bits.
  const u64 m = (qb & kFrac) | kHidden;
  const int k = -1022 - e > 63 ? 63 : -1022 - e;
  const u64 half = u64{1} << (k - 1);
  const u64 dropped = m & ((half << 1) - 1);
  u64 kept = m >> k;
  if (dropped > half || (dropped == half && above)) ++kept;
  return from_bits(kept);
}

double tiny_result(u64 mn, u64 md, int diff, unsigned kind) {
  if (kind == kAtan) return tiny_atan(mn, md, diff);
  return kind == kPiMinus ? tab::kPi : tab::kPi2;
}

}  // namespace
}  // namespace velmar
