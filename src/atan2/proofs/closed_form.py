#!/usr/bin/env python3
"""The closed form for quotients below 2^-61 (closed_form.h: tiny_atan,
tiny_atan_directed, tiny_result) and the rare path's scaling (dispatch.h),
in exact integers and rationals, for every exponent gap the code meets.

z = (mn/md) 2^-diff with mn, md in [2^52, 2^53) and diff >= 62 (the code
takes the closed form exactly when diff > 61), so z < 2^-61. For 0 < z < 1
the series of atan alternates with falling terms: atan z = z (1 - e) with
0 < e < z^2/3. Checked here for every diff from 62 up to 2098 (the largest
gap of two doubles' exponents):
  - the grid: every double or point halfway between doubles within a factor
    2 of z (of z's binade, or the coarser subnormal grid) is a multiple of
    G = 2^(-54 - diff);
  - z/G = mn 2^54/md is either an integer or at least 1/md >= 2^-53 away
    from one, while e z/G < 2^-66: so atan z rounds, in every direction,
    as z does when z is not on the grid, and as a value just below z when
    it is. That is what both functions compute: tiny_atan from the sign of
    the exact remainder, tiny_atan_directed from F = floor(mn 2^53/md) and
    whether the remainder is zero (for the directed roundings the grid of
    doubles alone, G' = 2G, whose fraction is likewise 0 or >= 2^-53).
  - pi - atan z and pi/2 -+ atan z: pi and pi/2 lie further from every
    double and every midpoint than atan z < 2^-61 reaches (pi bracketed
    by Euler's series), so each rounds as pi or pi/2 does in every mode.
The rare path's scaling (to nearest into window_path, in a directed mode
into tier 1's directed variant): for diff <= 61, n 2^-e(d) = (mn/2^52) 2^-diff in
[2^-61, 2) and d 2^-e(d) = md/2^52 in [1, 2), exact (a power of two) and
inside the first step's window [2^-128, 2^128).
"""
import sys
from fractions import Fraction as F

from tier3_newton import finish, missing_statements
from tier3_tables import PREC, atan_bracket

MODELLED = [
    "if (diff > 61) {",
    "else if (diff <= 61)",
    "return window_path(scaled(n.m, -diff), scaled(d.m, 0), kind + (sy ? 4 : 0));",
    "if (diff <= 61) {",
    "const double ns = scaled(n.m, -diff), ds = scaled(d.m, 0);",
    "const U128 scaled_n = {mn << 53, mn >> 11};",
    "while (!at_most(f)) --f;",
    "while (at_most(f + 1)) ++f;",
    "int k = e >= -1022 ? top - 52 : diff + 53 - 1074;",
    "if (dropped == 0 && exact) return from_bits(dir == kTowardZero ? bits - 1 : bits);",
    "return from_bits(dir == kAwayFromZero ? bits + 1 : bits);",
    "const bool above = (n1 - p.hi) - p.lo > 0.0;",
    "if (dropped > half || (dropped == half && above)) ++kept;",
    "return rounded_angle(kind == kPiMinus ? 4 : 2, dir);",
]

MN_LO, MN_HI = 2**52, 2**53 - 1
LARGEST_DIFF = 1023 + 1074  # exponents of doubles run from -1074 to 1023


def grid_claims(diff):
    """The grid and distance claims for one exponent gap."""
    z_max = F(MN_HI, MN_LO) / 2**diff
    z_min = F(MN_LO, MN_HI) / 2**diff
    g = F(1, 2**(54 + diff))
    ok = z_max < F(1, 2**61)
    # Halfway points of z's binade: ulp(z)/2 >= 2^(floor(log2 z_min) - 53).
    e_min = -1 - diff  # z >= (1/2) 2^-diff
    ok = ok and F(2)**(e_min - 53) % g == 0 if e_min >= -1022 else ok
    # Subnormal results: the grid 2^-1075 (halfway points) is a multiple of G.
    if z_min < F(1, 2**1022):
        ok = ok and F(1, 2**1075) % g == 0
    e_bound = z_max**2 / 3
    ok = ok and e_bound * z_max / g < F(1, 2**66) and F(1, 2**66) < F(1, MN_HI)
    return ok


def angle_claims():
    """pi and pi/2 far from every rounding boundary, beyond atan z < 2^-61."""
    lo, hi = atan_bracket(1, 1)
    one = F(2**PREC)
    ok = True
    for scale in (4, 2):  # pi = 4 atan 1, pi/2 = 2 atan 1
        a, b = scale * lo / one, scale * hi / one
        e = 1 if scale == 4 else 0  # pi in [2, 4), pi/2 in [1, 2)
        half_ulp = F(2)**(e - 53)
        k = (a / half_ulp).__floor__()
        if (b / half_ulp).__floor__() != k:
            return False  # a boundary inside the bracket
        gap = min(a - k * half_ulp, (k + 1) * half_ulp - b)
        ok = ok and gap > F(1, 2**61)
    return ok


def scaling_claims():
    n_lo, n_hi = F(MN_LO, 2**52) / 2**61, F(MN_HI, 2**52)
    d_lo, d_hi = F(1), F(MN_HI, 2**52)
    return (n_lo >= F(1, 2**61) and n_hi < 2 and d_lo >= 1 and d_hi < 2
            and n_lo >= F(1, 2**128) and d_hi < 2**128)


def main():
    failed = [f"the code no longer has: {x}" for x in missing_statements(MODELLED)]
    bad = [diff for diff in range(62, LARGEST_DIFF + 1) if not grid_claims(diff)]
    if bad:
        failed.append(f"the closed form's grid claims fail for diff {bad[:5]}")
    if not angle_claims():
        failed.append("pi or pi/2 lies within 2^-61 of a rounding boundary")
    if not scaling_claims():
        failed.append("the rare path's scaling leaves the window")
    return finish(failed, [
        f"diff 62..{LARGEST_DIFF}: z < 2^-61, atan z within 2^-66 grid units of z, every"
        " boundary a multiple of the grid, fractions 0 or >= 2^-53",
        "pi and pi/2 more than 2^-61 from every double and midpoint",
        "the rare path's scaling puts n in [2^-61, 2) and d in [1, 2)",
    ])


if __name__ == "__main__":
    sys.exit(main())
