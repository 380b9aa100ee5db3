#!/usr/bin/env python3
"""The integer steps of the closed form (closed_form.h), for every exponent
gap diff in 62..2097 and every shape of the quantities they work on:
closed_form.py proves that atan z rounds as z (or as a value just below z
when z lies on the grid), this script that the steps compute that rounding.

tiny_atan_directed, z = (mn/md) 2^-diff, mn, md in [2^52, 2^53):
  start  q = the double quotient of mn 2^-52 and md 2^-52, within an ulp of
         mn/md in (1/2, 2) under any rounding, so q in [1/2, 2]; with qb its
         bits, ((qb & kFrac) | kHidden) << (biased - 1022) is q 2^53 exactly,
         within 2 of F = floor(mn 2^53 / md) (checked below at both ends).
  at_most(f) compares the exact products f md < 2^109 and mn 2^53 < 2^106
         (scaled_n's halves are mn << 53 and mn >> 11): 128-bit, no overflow.
  loops  the first ends with at_most(f), the second keeps it and ends with
         !at_most(f + 1): f = F, after at most two steps each (F within 2).
  shape  F in [2^52, 2^54), so top = 52 or 53; for each (diff, top) the
         result exponent e, the shift k (clamped at 63) and the bit pattern
         `bits` are checked below to be the largest double <= z, on its grid
         of spacing 2^(k - 53 - diff), with `exact && dropped == 0` exactly
         when z is that double.
  round  toward zero: the double below atan z, which is bits - 1 when z is
         on the grid (atan z < z) and bits otherwise; away from zero, bits
         and bits + 1: positive doubles order like their bit patterns, across
         binades and from subnormal to normal, and no result reaches 2^-60.
tiny_atan (to nearest), q = RN(mn/md) in [1/2, 2]:
  above  the sign of the exact remainder mn - q md: p = two_prod(q, d1) is
         exact (Dekker, q and d1 in [1/2, 2], far from underflow), n1 - p.hi
         exact (Sterbenz: p.hi = RN(q d1) within a factor 2 of n1), and the
         last subtraction's rounding keeps the sign of its exact result.
  normal e >= -1022: q 2^-diff is a double, z's rounding to nearest
         (closed_form.py: z is never a midpoint's neighbour closer than atan z).
  subnormal: q 2^-diff = m 2^(e - 52), kept = m >> k with k = -1022 - e
         (clamped at 63) the bits below 2^-1074; the midpoint between the two
         subnormals around z is dropped == half, a point of q's own grid, so
         z (within half an ulp of q) is on q's side of it unless dropped ==
         half, and then on the side that `above` tells (atan z below it when
         z is exactly the midpoint).
"""
import sys
from fractions import Fraction as F

from tier3_newton import finish, missing_statements

MODELLED = [
    "const U128 scaled_n = {mn << 53, mn >> 11};",
    "const U128 p = mul_wide(f, md);",
    "return p.hi < scaled_n.hi || (p.hi == scaled_n.hi && p.lo <= scaled_n.lo);",
    "const u64 qb = bits_of(scaled(mn, 0) / scaled(md, 0));",
    "u64 f = ((qb & kFrac) | kHidden) << (static_cast<int>(qb >> 52) - 1022);",
    "while (!at_most(f)) --f;",
    "while (at_most(f + 1)) ++f;",
    "const bool exact = p.hi == scaled_n.hi && p.lo == scaled_n.lo;",
    "const int top = 63 - countl_zero(f);",
    "const int e = top - 53 - diff;",
    "int k = e >= -1022 ? top - 52 : diff + 53 - 1074;",
    "if (k > 63) k = 63;",
    "const u64 kept = f >> k, dropped = f & ((u64{1} << k) - 1);",
    "const u64 bits = e >= -1022 ? (static_cast<u64>(e + 1022) << 52) + kept : kept;",
    "if (dropped == 0 && exact) return from_bits(dir == kTowardZero ? bits - 1 : bits);",
    "return from_bits(dir == kAwayFromZero ? bits + 1 : bits);",
    "const DD p = two_prod(q, d1);",
    "const bool above = (n1 - p.hi) - p.lo > 0.0;",
    "const int e = static_cast<int>(qb >> 52) - 1023 - diff;",
    "if (e >= -1022) return from_bits((static_cast<u64>(e + 1023) << 52) | (qb & kFrac));",
    "const int k = -1022 - e > 63 ? 63 : -1022 - e;",
    "const u64 half = u64{1} << (k - 1);",
    "const u64 dropped = m & ((half << 1) - 1);",
    "if (dropped > half || (dropped == half && above)) ++kept;",
]

MN_LO, MN_HI = 2**52, 2**53 - 1
LARGEST_DIFF = 1023 + 1074
SUBNORMAL_ULP = F(1, 2**1074)


def double_value(bits):
    """The positive double with these bits (finite)."""
    biased, frac = bits >> 52, bits & (2**52 - 1)
    if biased == 0:
        return frac * SUBNORMAL_ULP
    return (2**52 + frac) * F(2)**(biased - 1075)


def start_claims():
    """q 2^53 from q's bits: q in [1/2, 2] has biased exponent b in 1022..1024
    and q = m 2^(b - 1075), so m << (b - 1022), a shift of 0 to 2, is
    m 2^(b - 1022) = q 2^53. q within one ulp (<= 2^-52) of mn/md puts it
    within 2 of mn 2^53 / md, so within 2 of F. at_most's products:
    f <= F + 2 < 2^54 + 2 times md < 2^53, and mn 2^53 < 2^106."""
    ok = True
    for b, m in ((1022, 2**52), (1022, 2**53 - 1), (1023, 2**52), (1023, 2**53 - 1), (1024, 2**52)):
        q = m * F(2)**(b - 1075)
        ok = ok and b - 1022 >= 0 and F(1, 2) <= q <= 2
        ok = ok and m * 2**(b - 1022) == q * 2**53
    return ok and (2**54 + 2) * MN_HI < 2**128 and MN_HI * 2**53 < 2**128


def shape_claims(diff, top, problems):
    """For F with leading bit 2^top: the double with the bits the code forms
    is kept 2^(k - 53 - diff), kept = F >> k, the largest point at most z =
    (F + frac) 2^(-53 - diff) (frac in [0, 1)) of that grid, and the grid is
    the doubles' there: a normal result keeps 53 bits in one binade, a
    subnormal one is in units of 2^-1074. Both the bits and the value are
    affine in kept over that range, so its two ends settle it. Consecutive
    bit patterns are consecutive doubles (IEEE 754's encoding), and every
    result lies below 2^-60, so bits + 1 is finite."""
    e = top - 53 - diff
    k = top - 52 if e >= -1022 else diff + 53 - 1074
    k_code = min(k, 63)
    spacing = F(2)**(k - 53 - diff)
    f_lo, f_hi = 2**top, 2**(top + 1) - 1
    kept_lo, kept_hi = f_lo >> k_code, f_hi >> k_code
    if (kept_lo, kept_hi) != (f_lo >> k, f_hi >> k):
        problems.append(f"diff {diff}, top {top}: the clamp at 63 changes kept")
    if e >= -1022:
        if not (2**52 <= kept_lo and kept_hi < 2**53 and 0 < e + 1023 < 2047):
            problems.append(f"diff {diff}, top {top}: a normal result without 53 bits")
        if spacing != F(2)**(e - 52):
            problems.append(f"diff {diff}, top {top}: the grid is not the binade's")
    elif kept_hi >= 2**53 or spacing != SUBNORMAL_ULP:
        problems.append(f"diff {diff}, top {top}: a subnormal result off the grid of 2^-1074")
    for kept in (kept_lo, kept_hi):
        bits = ((e + 1022) << 52) + kept if e >= -1022 else kept
        if double_value(bits) != kept * spacing:
            problems.append(f"diff {diff}, top {top}: bits {bits:#x} is not kept * spacing")
    if (kept_hi + 1) * spacing >= F(1, 2**60):
        problems.append(f"diff {diff}, top {top}: a result reaches 2^-60")


def nearest_claims(diff, problems):
    """tiny_atan for q = m 2^(q_exp - 52) in [1/2, 2]: a normal result's bits
    decode to q 2^-diff; a subnormal result's kept bits are the multiple of
    2^-1074 below it, and the code's tests on the dropped bits (dropped >
    half, dropped == half, the shift clamped at 63) say whether q 2^-diff
    lies above or on the midpoint to the next one. Checked for significands
    at both ends, one past the low end, and one on a midpoint."""
    for q_exp in (-1, 0, 1):  # q in [1/2, 1), [1, 2), or q = 2
        e = q_exp - diff
        k = -1022 - e
        for m in sorted({2**52, 2**52 + 1, 2**53 - 1,
                         min(2**53 - 1, 2**52 | (1 << (k - 1))) if 1 <= k <= 53 else 2**52}):
            if q_exp == 1 and m != 2**52:
                continue  # q = 2 only
            value = m * F(2)**(e - 52)
            if e >= -1022:
                bits = ((e + 1023) << 52) | (m - 2**52)
                if not 0 < e + 1023 < 2047 or double_value(bits) != value:
                    problems.append(f"diff {diff}: a normal result's bits are not q 2^-diff")
                continue
            k_code = min(k, 63)
            half = 1 << (k_code - 1)
            dropped, kept = m & ((half << 1) - 1), m >> k_code
            midpoint = (kept + F(1, 2)) * SUBNORMAL_ULP
            if not (kept * SUBNORMAL_ULP <= value < (kept + 1) * SUBNORMAL_ULP
                    and (dropped > half) == (value > midpoint)
                    and (dropped == half) == (value == midpoint)):
                problems.append(f"diff {diff}, m {m:#x}: the subnormal rounding misreads z")


def main():
    problems = [f"the code no longer has: {x}" for x in missing_statements(MODELLED)]
    if not start_claims():
        problems.append("the quotient's bits do not give q 2^53, or at_most overflows")
    for diff in range(62, LARGEST_DIFF + 1):
        for top in (52, 53):
            shape_claims(diff, top, problems)
        nearest_claims(diff, problems)
    return finish(problems[:20], [
        "tiny_atan_directed: f starts within 2 of F = floor(mn 2^53 / md) and the loops end"
        " on F; at_most's products fit 128 bits",
        f"diff 62..{LARGEST_DIFF}, both leading bits of F: bits is the double kept times"
        " the doubles' grid there, results below 2^-60",
        f"tiny_atan, diff 62..{LARGEST_DIFF}: normal results' bits are q 2^-diff; subnormal"
        " ones keep the multiple of 2^-1074 below and test the midpoint as z lies",
    ])


if __name__ == "__main__":
    sys.exit(main())
