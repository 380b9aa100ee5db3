#!/usr/bin/env python3
"""Tier 3 of the arc tangent (atan2.cpp, accurate_path): the error of the
value it rounds, in units of that value, for every diff and breakpoint i
the code admits; the three margins of its rounding test are these bounds.

Taken from the other scripts: after the two Newton steps |q - Q| < E2_SMALL
and |tf - T| < E2_ATAN (tier3_newton.py, which also gives the ranges of z,
i and diff); odd_series' error against atan(sqrt x)/sqrt x
(tier3_series.py); every table entry within 1/2 unit (tier3_tables.py).
mul_high and shift_right floor (their operands are nonnegative here).

i == 0, units of 2^(-189-diff), for each diff in 8..61:
  w = floor(q^2 / 2^(192 + 2 diff - 4)), the exact X = Q^2/2^(192 + 2 diff - 4)
    (z^2 in units of 2^-192): |w - X| < 1 + (2 Q E2 + E2^2)/2^(188 + 2 diff);
  acc = odd_series(w) within series_error of 2^191 atan(z)/z;
  az = floor(q acc / 2^192) against AZ = Q 2^191 (atan(z)/z) / 2^192
    = atan(z) 2^(189 + diff):
    |az - AZ| < 1 + (E2 acc + Q |acc - 2^191 atan(z)/z|) / 2^192.
i >= 1, units of 2^-192, for each i in 1..256 (c = i/256, |z - c| < DELTA/256,
|t| <= (DELTA/256)/(1 + c (c - DELTA/256))):
  at = |tf|, x = at 2^-192, w = floor(at^2/2^192) within one unit of x^2 2^192,
    acc = odd_series(w) within series_error of 2^191 atan(x)/x;
  s = 2 floor(at acc / 2^192) against atan(x) 2^192:
    |error| < 2 + 2 x |acc - 2^191 atan(x)/x|;
  sum = kAtanFix[i] +- s against (atan c + atan t) 2^192 = atan(z) 2^192, the
    sign that of tf: |error| < 1/2 + |s error| + |tf - T|, as atan is
    odd and 1-Lipschitz; c - s stays positive and the sum below 2^192.
pi and pi/2 kinds, units of 2^-190: v = floor(az / 2^(diff-1)) or
  floor(sum / 4), within 1 + (its source's bound)/2^shift of atan(z) 2^190;
  r = kPiFix - v, kPi2Fix -+ v: |error| < 1/2 + |v error|, r in (0, 2^192).

The statements of atan2.cpp modelled here are listed in MODELLED; the
script fails when the code no longer has one of them.
"""
import sys
from fractions import Fraction as F

sys.dont_write_bytecode = True  # nothing written beside the sources
import tier3_newton as newton  # noqa: E402
import tier3_series as series  # noqa: E402

MODELLED = [
    "const U192 w = shift_right(mul_high(q, q), 2 * diff - 4);",
    "const U192 az = mul_high(q, odd_series(w, 11));",
    "v = shift_right(az, diff - 1);",
    "const U192 at = magnitude(tf);",
    "const U192 w = mul_high(at, at);",
    "const U192 s = shift_left(mul_high(at, odd_series(w, 11)), 1);",
    "const U192 c = fixed(tab::kAtanFix[i]);",
    "const U192 sum = is_negative(tf) ? sub(c, s) : add(c, s);",
    "v = shift_right(sum, 2);",
    "const U192 r = kind == kPiMinus ? sub(fixed(tab::kPiFix), v)"
    " : kind == kHalfPiMinus ? sub(fixed(tab::kPi2Fix), v) : add(fixed(tab::kPi2Fix), v);",
]

# The margins of tier 3's rounding test, in units of the value rounded:
# the error is below these.
kTier3ErrSmall = 3
kTier3ErrAtan = 4
kTier3ErrOffset = 3


def small_path(failed):
    """max |az - AZ| over diff, and max |v - V| of its offset kinds."""
    _, z0, _ = newton.breakpoint_bounds()
    e2 = newton.E2_SMALL
    worst_az = worst_v = F(0)
    for diff in range(8, 62):
        zmax = min(newton.MN_MD_HI / 2**diff, z0 / 256)
        q_max = zmax * 2**diff * 2**190
        spread = (2 * q_max * e2 + e2 * e2) / 2**(188 + 2 * diff)
        w_error = 1 + spread
        xmax = zmax * zmax + spread / 2**192
        if not series.facts_hold(xmax):
            failed.append(f"i == 0, diff = {diff}: the series' conditions fail")
        s_error = series.series_error(xmax, w_error)
        acc_max = 2**191 + series.horner_error(xmax)[1]
        az = 1 + (e2 * acc_max + q_max * s_error) / 2**192
        worst_az = max(worst_az, az)
        worst_v = max(worst_v, 1 + az / 2**(diff - 1))
    return worst_az, worst_v


def atan_path(failed):
    """max |sum - atan(z) 2^192| over i, and max |v - V| of its offset kinds."""
    e2 = newton.E2_ATAN
    delta = newton.DELTA / 256
    worst_sum = worst_v = F(0)
    for i in range(1, 257):
        c = F(i, 256)
        t_max = delta / (1 + c * (c - delta))
        xa_max = t_max + e2 / 2**192
        xmax = xa_max * xa_max
        if not series.facts_hold(xmax):
            failed.append(f"i = {i}: the series' conditions fail")
        s_error = 2 + 2 * xa_max * series.series_error(xmax, 1)
        total = F(1, 2) + s_error + e2
        # atan c >= c - c^3/3, atan|t| <= |t|; atan z <= pi/4 < 0.7854
        if (c - c**3 / 3 - xa_max) * 2**192 <= F(1, 2) + s_error:
            failed.append(f"i = {i}: c - s may not be positive")
        if F(7854, 10000) * 2**192 + total >= 2**192:
            failed.append(f"i = {i}: the sum may reach 2^192")
        worst_sum = max(worst_sum, total)
        worst_v = max(worst_v, 1 + total / 4)
    return worst_sum, worst_v


def main():
    failed = [f"the code no longer has: {x}" for x in newton.missing_statements(MODELLED)]
    small, v_small = small_path(failed)
    atan, v_atan = atan_path(failed)
    offset = F(1, 2) + max(v_small, v_atan)
    # r = kPiFix - v, kPi2Fix - v, kPi2Fix + v with atan z in [0, pi/4], pi < 22/7
    if not (F(22, 7) * 2**190 + offset < 2**192 and F(1, 4) * 2**190 > offset):
        failed.append("r may leave (0, 2^192)")
    for name, bound, margin in (("kTier3ErrSmall", small, kTier3ErrSmall),
                                ("kTier3ErrAtan", atan, kTier3ErrAtan),
                                ("kTier3ErrOffset", offset, kTier3ErrOffset)):
        if not bound < margin:
            failed.append(f"{name} = {margin}, but the error may reach {float(bound)}")
        elif not bound > margin - 1:
            failed.append(f"{name} = {margin} is wider than needed: {float(bound)}")
    return newton.finish(failed, [
        f"i == 0, az within {float(small):.6f} units of 2^(-189-diff) (kTier3ErrSmall ="
        f" {kTier3ErrSmall}); i >= 1, sum within {float(atan):.6f} units of 2^-192"
        f" (kTier3ErrAtan = {kTier3ErrAtan}); pi and pi/2 kinds, r within {float(offset):.6f}"
        f" units of 2^-190 (kTier3ErrOffset = {kTier3ErrOffset})"])


if __name__ == "__main__":
    sys.exit(main())
