#!/usr/bin/env python3
"""The size relations between the quantities that tiers 1 and 2 of the arc
tangent normalise by (tier1.h, tier2.h), in exact rationals, for every
breakpoint i = 0..128 and every kind 0..3 (quadrants.py: R = B + S atan z
with B = 0, pi, pi/2, pi/2 and S = 1, -1, -1, 1, every R > 0).

Hypotheses: z = n/d in (0, 1]; the breakpoint c = i/128 within BREAKPOINT
= 2^-8 of q (breakpoints.py, both breakpoints); q within QUOTIENT_ERROR z
of z, which covers RN(n/d) (2^-53 z), one division in a directed mode
(2^-52 z) and the chart's quotient (tier1_given_quotient.gappa's 5 2^-53 z,
which check_links.py checks against QUOTIENT_ERROR). So breakpoint i >= 1
takes z in [(c - h)/(1 + e), (c + h)/(1 - e)] and i = 0 takes z in
(0, h/(1 - e)], with h = BREAKPOINT and e = QUOTIENT_ERROR.

Claims, with t = (z - c)/(1 + c z) and MB = B + S atan c (t = z for i = 0):
  |t| <= T_OVER_Z z for i >= 1,   |t| <= T_MAX for every i (z = t for i = 0),
  |t| <= T_OVER_R R,  |MB| <= MB_OVER_R R,  z <= Z_OVER_R R.
On an interval [a, b] of z a ratio is at most sup(numerator) /
inf(denominator), each taken where it is reached: |z - c| <= max(c - a,
b - c); 1 + c z >= 1 + c a; atan is increasing (its derivative 1/(1 + z^2)
is positive), so R's infimum is at a when S = 1 and at b when S = -1; atan
at those rational points and pi = 4 atan 1 are bracketed by Euler's series
(tier3_tables.atan_bracket). Where that does not prove a claim, the
interval is halved, at most DEPTH times. For i = 0 and kind 0, R = atan z
tends to 0 with z; there t = z and z/atan z <= 1/(1 - z^2/3) <= 1/(1 -
b^2/3), since atan z >= z - z^3/3 on [0, 1] (for 0 <= z <= 1 the Taylor
series of atan alternates with terms falling in size, so its partial sums
bracket it), and MB = 0.

check_links.py and double_tables.py take these constants from here.
"""
import functools
import sys
from fractions import Fraction as F

from breakpoints import QUARTER_OF_128TH as BREAKPOINT
from quadrants import B_PI, S
from tier3_newton import finish
from tier3_tables import PREC, atan_bracket

# The hypothesis on the quotient and the claims.
QUOTIENT_ERROR = F(50001, 10000) / 2**53
T_OVER_Z = 1 + F(1, 2**43)
T_MAX = F(1, 2**8) * (1 + F(1, 2**44))
T_OVER_R = F(10001, 10000)
MB_OVER_R = F(20001, 10000)
Z_OVER_R = F(12739, 10000)
DEPTH = 12

ONE = F(2**PREC)
PI = tuple(4 * x / ONE for x in atan_bracket(1, 1))


@functools.lru_cache(maxsize=None)
def atan(x):
    """[lo, hi] around atan x, rational x in [0, 1]."""
    lo, hi = atan_bracket(x.numerator, x.denominator)
    return lo / ONE, hi / ONE


def z_interval(i):
    c, h, e = F(i, 128), BREAKPOINT, QUOTIENT_ERROR
    if i == 0:
        return F(0), min(F(1), h / (1 - e))
    return max(F(0), (c - h) / (1 + e)), min(F(1), (c + h) / (1 - e))


def t_sup(c, a, b):
    return max(c - a, b - c, F(0)) / (1 + c * a)


def r_inf(kind, a, b):
    """inf of R = B + S atan z over [a, b]."""
    base = B_PI[kind] * PI[0]
    return base + atan(a)[0] if S[kind] == 1 else base - atan(b)[1]


def mb_sup(kind, c):
    base_lo, base_hi = B_PI[kind] * PI[0], B_PI[kind] * PI[1]
    a_lo, a_hi = atan(c)
    return max(abs(base_lo + S[kind] * a_lo), abs(base_hi + S[kind] * a_hi),
               abs(base_lo + S[kind] * a_hi), abs(base_hi + S[kind] * a_lo))


def sup(bound, a, b, claim, depth=DEPTH):
    """An upper bound of a ratio over [a, b], from bound(a', b') on pieces
    [a', b'] of it, halved where a piece's bound exceeds the claim."""
    v = bound(a, b)
    if v <= claim or depth == 0:
        return v
    m = (a + b) / 2
    return max(sup(bound, a, m, claim, depth - 1), sup(bound, m, b, claim, depth - 1))


def relations():
    """The worst bound of each relation over every breakpoint and kind, and
    the breakpoints and kinds where R is not shown positive."""
    worst = {"t/z": F(0), "t": F(0), "t/R": F(0), "MB/R": F(0), "z/R": F(0)}
    failed = []
    for i in range(129):
        c = F(i, 128)
        a, b = z_interval(i)
        worst["t"] = max(worst["t"], t_sup(c, a, b))
        if i >= 1:
            over_z = sup(lambda lo, hi: t_sup(c, lo, hi) / lo, a, b, T_OVER_Z)
            worst["t/z"] = max(worst["t/z"], over_z)
        for kind in range(4):
            if i == 0 and kind == 0:
                small = 1 / (1 - b * b / 3)  # z/atan z, t = z, MB = 0
                worst["t/R"] = max(worst["t/R"], small)
                worst["z/R"] = max(worst["z/R"], small)
                continue
            if r_inf(kind, a, b) <= 0:
                failed.append(f"i = {i}, kind {kind}: R not shown positive")
                continue
            ratios = {"t/R": (lambda lo, hi: t_sup(c, lo, hi) / r_inf(kind, lo, hi), T_OVER_R),
                      "MB/R": (lambda lo, hi: mb_sup(kind, c) / r_inf(kind, lo, hi), MB_OVER_R),
                      "z/R": (lambda lo, hi: hi / r_inf(kind, lo, hi), Z_OVER_R)}
            for name, (bound, claim) in ratios.items():
                worst[name] = max(worst[name], sup(bound, a, b, claim))
    return worst, failed


def main():
    worst, failed = relations()
    if QUOTIENT_ERROR < F(1, 2**52):
        failed.append("QUOTIENT_ERROR does not cover a division rounded in any mode")
    claims = [("t/z", T_OVER_Z, "|t| <= T_OVER_Z z for i >= 1"), ("t", T_MAX, "|t| <= T_MAX"),
              ("t/R", T_OVER_R, "|t| <= T_OVER_R R"), ("MB/R", MB_OVER_R, "|MB| <= MB_OVER_R R"),
              ("z/R", Z_OVER_R, "z <= Z_OVER_R R")]
    for name, claim, text in claims:
        if worst[name] > claim:
            failed.append(f"{text}: the bounds reach {show(name, worst[name])},"
                          f" above {show(name, claim)}")
    return finish(failed, [f"{text}: every i and kind within {show(name, worst[name])}"
                           f" <= {show(name, claim)}" for name, claim, text in claims])


def show(name, bound):
    """A bound for printing (floats for the text alone)."""
    return f"2^-8 * {float(bound * 2**8):.17g}" if name == "t" else f"{float(bound):.17g}"


if __name__ == "__main__":
    sys.exit(main())
