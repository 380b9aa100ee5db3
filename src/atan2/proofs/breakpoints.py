#!/usr/bin/env python3
"""Tier 1's breakpoints (tier1.h): for every double q in [0, 1], both
breakpoint_to_nearest (rounding to nearest) and breakpoint_any_rounding
(every mode) give c = i/128 with i in [0, 128] and
  |q - c| <= 2^-8,   and   i >= 1 only for q > 2^-8,
the hypotheses of the tier 1 scripts (|q - c| <= 2^-8; z >= 2^-8 for
i >= 1, since a z <= 2^-8 rounds to a q <= 2^-8 in every mode, 2^-8 being a
double). breakpoint_to_nearest's index is the low 8 bits of k's bits.

The doubles of [0, 1] are covered by the 257 intervals [m/256, (m+1)/256)
(m = 0..255) and q = 1, on each of which floor(256 q) = m. Exact rationals
throughout: each claim is checked on the interval's closure, which contains
every double of it.
  breakpoint_any_rounding: 256 q is exact (a power of two) and the
    conversion truncates in every mode, so j = m - [q == 2^-8] and
    i = (j + 1) >> 1.
  breakpoint_to_nearest: k = RN(q + 1.5 2^45); on [1.5 2^45, 2^46) the
    doubles are the multiples of 2^-7, so k = 1.5 2^45 + i/128 with i the
    nearest integer to 128 q, ties (q = (2i + 1)/256) to even; c = k -
    1.5 2^45 = i/128 exactly (Sterbenz), and k's significand is 3 2^51 + i,
    whose low 8 bits are i for i <= 128.
"""
import sys
from fractions import Fraction as F

from tier3_newton import finish, missing_statements

MODELLED = [
    "const double k = q + kToMultipleOf128th;",
    "const double c = k - kToMultipleOf128th;",
    "const unsigned i = static_cast<unsigned>(bits_of(k)) & 0xff;",
    "const unsigned j = static_cast<unsigned>(q * 256.0) - (q == 0x1p-8 ? 1u : 0u);",
    "const unsigned i = (j + 1) >> 1;",
    "return {i * 0x1p-7, i};",
    "constexpr double kToMultipleOf128th = 0x1.8p45;",
]

QUARTER_OF_128TH = F(1, 256)  # 2^-8


def nearest_even(x):
    """The integer nearest x, ties to even."""
    lo = x.numerator // x.denominator
    rest = x - lo
    return lo + 1 if rest > F(1, 2) or (rest == F(1, 2) and lo % 2) else lo


def check(name, q_lo, q_hi, i, problems, lo_open=False):
    """The claims for every q in [q_lo, q_hi] (q_lo excluded if lo_open)
    with index i."""
    c = F(i, 128)
    if not 0 <= i <= 128:
        problems.append(f"{name}: index {i} for q in [{q_lo}, {q_hi}]")
    if max(abs(q_lo - c), abs(q_hi - c)) > QUARTER_OF_128TH:
        problems.append(f"{name}: |q - c| > 2^-8 for q in [{q_lo}, {q_hi}], i = {i}")
    if i >= 1 and (q_lo < QUARTER_OF_128TH or (q_lo == QUARTER_OF_128TH and not lo_open)):
        problems.append(f"{name}: i = {i} for q = {q_lo} <= 2^-8")


def main():
    problems = missing_statements(MODELLED)
    intervals = [(F(m, 256), F(m + 1, 256), m) for m in range(256)] + [(F(1), F(1), 256)]
    pieces = 0
    for q_lo, q_hi, m in intervals:
        # Any rounding: q = 2^-8 alone, then the rest of its interval.
        if q_lo == QUARTER_OF_128TH:
            check("breakpoint_any_rounding", q_lo, q_lo, ((m - 1) + 1) >> 1, problems)
            pieces += 1
        check("breakpoint_any_rounding", q_lo, q_hi, (m + 1) >> 1, problems,
              lo_open=q_lo == QUARTER_OF_128TH)
        pieces += 1
        # Rounding to nearest: within the interval 128 q runs over [m/2,
        # (m+1)/2]; its nearest integer is constant except at the tie
        # (m odd, q_lo the tie) and at q_hi, which the next interval holds.
        if m % 2 and q_lo < 1:
            check("breakpoint_to_nearest", q_lo, q_lo, nearest_even(128 * q_lo), problems)
            pieces += 1
        inner = nearest_even(128 * (q_lo + q_hi) / 2) if q_lo < q_hi else nearest_even(128 * q_lo)
        check("breakpoint_to_nearest", q_lo, q_hi, inner, problems, lo_open=m % 2 == 1)
        pieces += 1
        # The low bits of k: 3 2^51 + i with i <= 128 < 2^8.
        if ((3 << 51) + inner) & 0xff != inner:
            problems.append(f"breakpoint_to_nearest: low bits of k are not {inner}")
    return finish(problems, [
        f"both breakpoints on the {pieces} pieces covering [0, 1]: i in [0, 128],"
        " |q - i/128| <= 2^-8, i >= 1 only for q > 2^-8, the index in k's low 8 bits"])


if __name__ == "__main__":
    sys.exit(main())
