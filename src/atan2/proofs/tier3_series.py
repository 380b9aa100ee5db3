#!/usr/bin/env python3
"""Tier 3 of the arc tangent (atan2.cpp, odd_series): the 11-term series
P(x) = sum_{k<=10} (-1)^k x^k/(2k + 1) by Horner in 192-bit fixed point,
in exact rationals.

odd_series(w) with x = w 2^-192 computes, in units of 2^-191,
  acc_10 = C_10,  acc_k = C_k - floor(w acc_(k+1) / 2^192) = C_k - x acc_(k+1) + f_k,
with f_k in [0, 1) and C_k = kInvOddFix[k] within 1/2 of 2^191/(2k + 1)
(tier3_tables.py). Against P_k = 2^191/(2k + 1) - x P_(k+1), the error
E_k = acc_k - P_k obeys E_10 = g_10, E_k = g_k + f_k - x E_(k+1),
|g_k| <= 1/2: an interval recurrence over x in [0, xmax] gives the bounds
of E_0 (horner_error). Every acc_k stays in (0, 2^192), since
P_k >= 2^191 (1/(2k + 1) - x/(2k + 3)): mul_high's unsigned operands.

Against G(x) = atan(sqrt x)/sqrt x, for sqrt x <= B = 0.5002/256:
  |P(x) - G(x)| <= 2^-200 G(x) <= 2^-200 (tier3_tail.sollya, relative error
    of sqrt(x) P(x) against atan; also checked here by the alternating
    series bound x^11/23, its terms decreasing as x < 1);
  |G'(x)| <= 1/3: G'(x) = sum_{k>=1} (-1)^k k x^(k-1)/(2k + 1), alternating,
    each term at most 6x/5 < 1 times the one before, so a w truncated by
    less than one unit moves 2^191 G by at most 1/6 unit.

The statements of atan2.cpp modelled here are listed in MODELLED; the
script fails when the code no longer has one of them.
"""
import sys
from fractions import Fraction as F

sys.dont_write_bytecode = True  # nothing written beside the sources
from tier3_newton import finish, missing_statements  # noqa: E402

TERMS = 11
B = F(5002, 10000 * 256)  # the range tier3_tail.sollya certifies
TAIL = F(1, 2**200)       # its relative bound
SLOPE = F(1, 3)           # |G'| on [0, B^2]
UNIT = 2**191
MODELLED = [
    "U192 acc = fixed(tab::kInvOddFix[terms - 1]);",
    "for (int k = terms - 2; k >= 0; --k) acc = sub(fixed(tab::kInvOddFix[k]), mul_high(w, acc));",
    "odd_series(w, 11)",
]


def horner_error(xmax):
    """[lo, hi] containing acc_0 - 2^191 P(x) for x in [0, xmax]."""
    lo, hi = F(-1, 2), F(1, 2)
    for _ in range(TERMS - 1):
        # g_k + f_k - x E_(k+1): the product with x in [0, xmax] spans 0.
        lo, hi = F(-1, 2) - xmax * max(hi, 0), F(3, 2) + xmax * max(-lo, 0)
    return lo, hi


def partial_sums_positive(xmax):
    """Every acc_k in (0, 2^192) for x in [0, xmax]."""
    lo, hi = F(-1, 2), F(1, 2)
    ok = True
    for k in range(TERMS - 1, -1, -1):
        smallest = UNIT * (F(1, 2 * k + 1) - (xmax * F(1, 2 * k + 3) if k < TERMS - 1 else 0))
        ok &= smallest + lo > 0 and UNIT * F(1, 2 * k + 1) + hi < 2**192
        lo, hi = F(-1, 2) - xmax * max(hi, 0), F(3, 2) + xmax * max(-lo, 0)
    return ok


def series_error(xmax, w_error):
    """|acc_0 - 2^191 G(X)| for x = w 2^-192 <= xmax and |w - X 2^192| < w_error."""
    lo, hi = horner_error(xmax)
    return max(-lo, hi) + UNIT * TAIL + SLOPE * w_error / 2


def facts_hold(xmax):
    """The conditions the bounds above rely on, for x up to xmax."""
    alternating = xmax**TERMS / (2 * TERMS + 1)
    return (xmax <= B * B and F(6, 5) * xmax < 1 and alternating <= TAIL
            and partial_sums_positive(xmax))


def main():
    failed = [f"the code no longer has: {x}" for x in missing_statements(MODELLED)]
    lo, hi = horner_error(B * B)
    if not facts_hold(B * B):
        failed.append("the series' conditions fail on [0, B^2]")
    if not (lo > F(-5001, 10000) and hi < F(15001, 10000)):
        failed.append(f"Horner error in [{float(lo)}, {float(hi)}]")
    return finish(failed, [f"odd_series within [{float(lo):.7f}, {float(hi):.7f}] units of P(x) for"
                           f" sqrt x <= 0.5002/256, every partial sum in (0, 2^192); P within"
                           f" 2^-200 of atan(sqrt x)/sqrt x, slope below 1/3"])


if __name__ == "__main__":
    sys.exit(main())
