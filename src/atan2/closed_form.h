// The arc tangent of quotients below 2^-61, in closed form.
#pragma once

#include "atan2/double_double.h"
#include "atan2/fixed192.h"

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

// The same closed form rounded toward or away from zero, in integers only:
// F = floor(mn 2^53 / md) in [2^52, 2^54), from the quotient of doubles
// (within one of its ulps, under any rounding, so within 2 of F) corrected by
// exact products, and whether mn 2^53 / md exceeds F. z 2^(53 + diff) is F
// plus that fraction, which is either 0 or at least 1/md >= 2^-53, far above
// the e z 2^(53 + diff) < 2^-68 by which atan z lies below z. Every double
// near the result is a multiple of 2^(-53 - diff) (the grid of z's binade or
// the coarser subnormal one), so atan z lies strictly between the same two
// doubles as z, or, when z is a double, just below it.
[[gnu::noinline]] double tiny_atan_directed(u64 mn, u64 md, int diff, Direction dir) {
  const U128 scaled_n = {mn << 53, mn >> 11};  // mn 2^53
  const auto at_most = [&](u64 f) {            // f md <= mn 2^53
    const U128 p = mul_wide(f, md);
    return p.hi < scaled_n.hi || (p.hi == scaled_n.hi && p.lo <= scaled_n.lo);
  };
  // The quotient q in [1/2, 2] as q 2^53 = m 2^(e(q) + 1), an integer.
  const u64 qb = bits_of(scaled(mn, 0) / scaled(md, 0));
  u64 f = ((qb & kFrac) | kHidden) << (static_cast<int>(qb >> 52) - 1022);
  while (!at_most(f)) --f;
  while (at_most(f + 1)) ++f;
  const U128 p = mul_wide(f, md);
  const bool exact = p.hi == scaled_n.hi && p.lo == scaled_n.lo;
  // z 2^(53 + diff) = f + fraction; its leading bit has weight 2^(top - 53 - diff).
  const int top = 63 - countl_zero(f);
  const int e = top - 53 - diff;
  // Bits of f to drop: down to 53 bits when normal, to multiples of 2^-1074 otherwise.
  int k = e >= -1022 ? top - 52 : diff + 53 - 1074;
  if (k > 63) k = 63;
  const u64 kept = f >> k, dropped = f & ((u64{1} << k) - 1);
  // The bits of the double kept 2^(e - top + k) on its grid: a normal one
  // carries the hidden bit into the exponent field.
  const u64 bits = e >= -1022 ? (static_cast<u64>(e + 1022) << 52) + kept : kept;
  if (dropped == 0 && exact) return from_bits(dir == kTowardZero ? bits - 1 : bits);
  return from_bits(dir == kAwayFromZero ? bits + 1 : bits);
}

// pi/4 times `quarters` (1 to 4) rounded in direction `dir`: to nearest from
// the table's doubles, otherwise from the 192-bit values, within 1.5 units
// of 2^-190 of these angles and so, as no double lies that close to one of
// them, rounding the same way.
[[gnu::noinline]] double directed_angle(int quarters, Direction dir) {
  const U192 pi = fixed(tab::kPiFix), half_pi = fixed(tab::kPi2Fix);
  if (quarters == 1) return round_fixed(half_pi, -191, dir);
  if (quarters == 3) return round_fixed(sub(pi, shift_right(half_pi, 1)), -190, dir);
  return round_fixed(quarters == 2 ? half_pi : pi, -190, dir);
}

inline double rounded_angle(int quarters, Direction dir) {
  if (dir != kNearestEven) [[unlikely]]
    return directed_angle(quarters, dir);
  return quarters == 4   ? tab::kPi
         : quarters == 2 ? tab::kPi2
         : quarters == 1 ? tab::kPi4
                         : tab::kPi34;
}

// The result for z < 2^-61. The other kinds lie within 2^-61 of pi or pi/2,
// closer than either lies to a double (2^-54 of it), so they round as pi and
// pi/2 do.
double tiny_result(u64 mn, u64 md, int diff, unsigned kind, Direction dir) {
  if (kind == kAtan)
    return dir == kNearestEven ? tiny_atan(mn, md, diff) : tiny_atan_directed(mn, md, diff, dir);
  return rounded_angle(kind == kPiMinus ? 4 : 2, dir);
}

}  // namespace
}  // namespace velmar
