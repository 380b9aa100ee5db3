#!/usr/bin/env python3
"""The double constants of the arc tangent's table (table/atan2_table.h),
in exact rationals, independently of MPFR (which generated them):

  kBase[i][row] = {hi, lo}: hi = RN(v), lo = RN(v - hi) for v = B + S atan(c),
    c = i/128, i = 0..128, the kind k = row & 3 giving atan c, pi - atan c,
    pi/2 - atan c, pi/2 + atan c, negated for rows 4..7 (y < 0);
  kTier1Odd[k] = RN((-1)^(k+1)/(2k+3)), k = 0..3;
  kTier2Odd[k] = RN((-1)^(k+1)/(2k+7)), k = 0..3;
  kTier2A3, kTier2A5 = {hi, lo} of -1/3 and 1/5;
  kPi, kPi2, kPi4, kPi34 = RN(pi), RN(pi/2), RN(pi/4), RN(3 pi/4).

atan c and pi = 4 atan 1 are bracketed by Euler's series at 320 bits
(tier3_tables.atan_bracket); a double d is RN(v) when the whole bracket of
v lies strictly within half an ulp of d (a quarter of one below a power of
two, where the doubles below are twice as dense). No such v is a tie.
"""
import pathlib
import re
import sys
from fractions import Fraction as F

import sources
from size_relations import T_MAX
from tier3_tables import PREC, atan_bracket

TABLE = sources.DIR / "table" / "atan2_table.h"
HEX = r"-?0x[0-9a-fA-F.]+p[-+]?\d+"


def doubles(text, name):
    """The doubles of table `name` in the order written, as exact fractions."""
    body = re.search(r"\b" + name + r"\b[^=]*=\s*(\{.*?\}|[^;{]*);", text, re.S).group(1)
    return [F(float.fromhex(x)) for x in re.findall(HEX, body)]


def nearest(d, lo, hi):
    """d is the double nearest every value in [lo, hi]."""
    if d == 0:
        return lo == hi == 0
    m, e = abs(d), 0
    while m >= 2:
        m, e = m / 2, e + 1
    while m < 1:
        m, e = m * 2, e - 1
    half = F(2)**(e - 53)
    below = half / 2 if m == 1 else half  # the spacing halves below a power of two
    return d - below < lo and hi < d + half if d > 0 else d - half < lo and hi < d + below


def pair_ok(hi_d, lo_d, lo, hi):
    """{hi_d, lo_d} = {RN(v), RN(v - RN(v))} for every v in [lo, hi]."""
    return nearest(hi_d, lo, hi) and nearest(lo_d, lo - hi_d, hi - hi_d)


# What tier1_test.gappa and tier2_test.gappa take from kBase, relative to
# the angle v = B + S atan c: |hi + lo - v| <= BASE_ERROR |v| and
# |lo| <= BASE_LO |v| (check_links.py carries them there).
BASE_ERROR = F(2**-106) * (1 + F(1, 2**50))
BASE_LO = F(2**-53) * (1 + F(1, 2**50))


def main(table=TABLE):
    text = pathlib.Path(table).read_text()
    failures = []
    one = F(2**PREC)
    q_lo, q_hi = atan_bracket(1, 1)
    pi = (4 * q_lo / one, 4 * q_hi / one)

    base = doubles(text, "kBase")
    if len(base) != 129 * 8 * 2:
        failures.append(f"kBase has {len(base)} doubles, not {129 * 8 * 2}")
    else:
        for i in range(129):
            a_lo, a_hi = atan_bracket(i, 128)
            a = (a_lo / one, a_hi / one)
            values = [a, (pi[0] - a[1], pi[1] - a[0]), (pi[0] / 2 - a[1], pi[1] / 2 - a[0]),
                      (pi[0] / 2 + a[0], pi[1] / 2 + a[1])]
            for row in range(8):
                lo, hi = values[row & 3]
                if row >= 4:
                    lo, hi = -hi, -lo
                k = 2 * (8 * i + row)
                if not pair_ok(base[k], base[k + 1], lo, hi):
                    failures.append(f"kBase[{i}][{row}] is not the double-double of its angle")
                elif lo != 0 or hi != 0:
                    v_min = min(abs(lo), abs(hi))
                    off = max(abs(base[k] + base[k + 1] - lo), abs(base[k] + base[k + 1] - hi))
                    if off > BASE_ERROR * v_min or abs(base[k + 1]) > BASE_LO * v_min:
                        failures.append(f"kBase[{i}][{row}] beyond BASE_ERROR or BASE_LO")

    # The precondition of the sums hi = base.hi + th (tier 1) and
    # fast_two_sum(base.hi, at.hi) (tier 2): base.hi is 0 (i = 0, kind 0,
    # where hi = th) or at least twice the largest |th|, so that base.hi + th
    # lies within [base.hi/2, 2 base.hi] and so, rounded in any mode, does
    # hi: hi - base.hi is exact (Sterbenz). |th| <= RN-or-directed((q - c) /
    # (1 + c q)) with |q - c| <= 2^-8 (breakpoints.py; for i = 0, |q| <=
    # T_MAX), and for i = 1 also c q >= 2^-15 (q > 2^-8), within three
    # roundings of 2^-52; tier 2's |at.hi| <= |th| <= |t| (1 + 2^-51).
    a1_lo, _ = atan_bracket(1, 128)
    floor = a1_lo / one * (1 - F(1, 2**52))  # below RN(atan(1/128)) too
    roundings = 1 + F(1, 2**50)
    th_max = {0: T_MAX * roundings, 1: F(1, 2**8) / (1 + F(1, 2**15)) * roundings}
    if len(base) == 129 * 8 * 2:
        for k in range(0, len(base), 2):
            i = k // 16
            bound = th_max.get(i, F(1, 2**8) * roundings)
            if base[k] != 0 and abs(base[k]) < 2 * bound:
                failures.append(f"kBase[{i}]: |base.hi| below twice |th| <= {float(bound):.9g}")
            if base[k] == 0 and (i != 0 or (k // 2) % 8 not in (0, 4)):
                failures.append(f"kBase[{i}]: a zero high part outside kind 0 of i = 0")
        if not all(base[k] == 0 or abs(base[k]) >= floor for k in range(0, len(base), 2)):
            failures.append("a base angle's high part is neither 0 nor above atan(1/128)")

    series = {"kTier1Odd": [F((-1)**(k + 1), 2 * k + 3) for k in range(4)],
              "kTier2Odd": [F((-1)**(k + 1), 2 * k + 7) for k in range(4)]}
    for name, want in series.items():
        got = doubles(text, name)
        if len(got) != len(want) or not all(nearest(g, w, w) for g, w in zip(got, want)):
            failures.append(f"{name} is not RN of its coefficients")
    for name, v in (("kTier2A3", F(-1, 3)), ("kTier2A5", F(1, 5))):
        got = doubles(text, name)
        if len(got) != 2 or not pair_ok(got[0], got[1], v, v):
            failures.append(f"{name} is not the double-double of {v}")
    for name, (num, den) in (("kPi", (1, 1)), ("kPi2", (1, 2)), ("kPi4", (1, 4)), ("kPi34", (3, 4))):
        got = doubles(text, name)
        if len(got) != 1 or not nearest(got[0], pi[0] * num / den, pi[1] * num / den):
            failures.append(f"{name} is not RN({num}/{den} pi)")

    for f in failures:
        print("FAILED:", f)
    if failures:
        return 1
    print("proved: kBase (129 x 8 double-doubles), kTier1Odd, kTier2Odd, kTier2A3, kTier2A5,"
          " kPi, kPi2, kPi4, kPi34 are the roundings to nearest they stand for; kBase within"
          " BASE_ERROR, its low parts within BASE_LO of the angle; every high part is 0 (i = 0,"
          " kind 0) or at least twice |th|, so that the sums with it subtract back exactly"
          " (Sterbenz) in every mode")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
