#!/usr/bin/env python3
"""Tier 3 of the arc tangent: its 192-bit constants (atan2_table.h) lie
within half a unit of the values they stand for, checked here
independently of the generator's MPFR, in integers and exact rationals:

  kInvOddFix[k] = 2^191/(2k + 1) to 1/2       k = 0..10
  kAtanFix[i]   = atan(i/256) 2^192 to 1/2    i = 0..256
  kPiFix        = pi 2^190 to 1/2,  kPi2Fix = pi/2 2^190 to 1/2

atan x for rational x = p/256 comes from Euler's series
  atan x = x/(1 + x^2) sum_k a_k,  a_0 = 1,  a_k = a_(k-1) (2k)/(2k + 1) y,
  y = x^2/(1 + x^2) <= 1/2,
with positive terms whose ratio is below y, so the tail from a_K on is
below a_K/(1 - y) <= 2 a_K; pi = 4 atan 1. Each term is floored to
2^-PREC from the floored one before it, which loses below 2 units per
term, so the sum is bracketed by an interval narrower than 2^-100 units around
the exact value, and every entry must be within half a unit of both ends. tier3_sums.py takes these half units as given.

usage: tier3_tables.py [ATAN2_TABLE_H]
"""
import pathlib
import re
import sys
from fractions import Fraction as F

import sources

PREC = 320
TABLE = sources.DIR / "table" / "atan2_table.h"


def read_words(text, name):
    """The three-word constants of `name`, most significant word first."""
    body = re.search(r"\b" + name + r"\b[^=]*=\s*(\{.*?\});", text, re.S).group(1)
    groups = re.findall(r"\{\s*(0x[0-9a-f]+)ull,\s*(0x[0-9a-f]+)ull,\s*(0x[0-9a-f]+)ull\s*\}", body)
    if not groups:  # a single constant: {w0, w1, w2}
        groups = [re.findall(r"0x[0-9a-f]+", body)]
    return [(int(a, 16) << 128) | (int(b, 16) << 64) | int(c, 16) for a, b, c in groups]


def atan_bracket(p, q):
    """[lo, hi] with lo <= atan(p/q) 2^PREC <= hi, for 0 <= p <= q."""
    if p == 0:
        return 0, 0
    one = 1 << PREC
    den = q * q + p * p  # y = p^2/den, x/(1 + x^2) = p q/den
    term = one  # a_k 2^PREC, floored
    total, k, terms = 0, 0, 0
    while term > 0:
        total += term
        terms += 1
        k += 1
        term = term * (2 * k) * p * p // ((2 * k + 1) * den)
    # By induction term_k <= a_k 2^PREC < term_k + L_k with
    # L_k <= L_(k-1) y + 1 < 2. The loop stops at the first zero term, where
    # a_K 2^PREC < 2, and the tail from there on is below 2 a_K 2^PREC < 4.
    lost = 2 * terms + 4
    lo = F(total * p * q, den)
    hi = F((total + lost) * p * q, den)
    return lo, hi


def main(table=TABLE):
    text = pathlib.Path(table).read_text()
    failures = []

    inv_odd = read_words(text, "kInvOddFix")
    if len(inv_odd) != 11:
        failures.append(f"kInvOddFix has {len(inv_odd)} entries, not 11")
    worst = max(abs(F(c) - F(2**191, 2 * k + 1)) for k, c in enumerate(inv_odd))
    if worst > F(1, 2):
        failures.append(f"kInvOddFix: an entry is {float(worst)} units away")

    atan_fix = read_words(text, "kAtanFix")
    if len(atan_fix) != 257:
        failures.append(f"kAtanFix has {len(atan_fix)} entries, not 257")
    scale = F(2**192, 2**PREC)
    worst_atan = F(0)
    for i, c in enumerate(atan_fix):
        lo, hi = atan_bracket(i, 256)
        if (hi - lo) * scale > F(1, 2**100):
            failures.append(f"kAtanFix[{i}]: bracket too wide")
        worst_atan = max(worst_atan, abs(c - lo * scale), abs(c - hi * scale))
    if worst_atan > F(1, 2):
        failures.append(f"kAtanFix: an entry is {float(worst_atan)} units away")

    lo, hi = atan_bracket(1, 1)  # pi/4
    for name, shift in (("kPiFix", 192), ("kPi2Fix", 191)):  # pi 2^190, pi/2 2^190
        (c,) = read_words(text, name)
        s = F(2**shift, 2**PREC)
        off = max(abs(c - lo * s), abs(c - hi * s))
        if off > F(1, 2):
            failures.append(f"{name} is {float(off)} units away")

    for f in failures:
        print("FAILED:", f)
    if failures:
        return 1
    print("proved: kInvOddFix within", float(worst), "units; kAtanFix within", float(worst_atan),
          "units; kPiFix, kPi2Fix within 1/2")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
