#!/usr/bin/env python3
"""The chart tier's Taylor coefficients (kChartPoly in atan2_table.h) are
exactly the stated roundings of the exact coefficients, checked here in
exact rationals, independently of the generator's MPFR and its recurrence.

For c = i/128 (i = 0..128), atan(c + W) - atan(c) = sum_{k>=1} a_k W^k.
Since 1/(1 + x^2) = Im(1/(x - I)) for real x, and
  1/((c - I) + W) = sum_{m>=0} (-1)^m W^m / (c - I)^(m+1),
the derivative 1/(1 + (c + W)^2) has W^m coefficient
  (-1)^m Im(1/(c - I)^(m+1)) = (-1)^m Im((c + I)^(m+1)) / (1 + c^2)^(m+1),
and integrating from 0 gives a_k = (-1)^(k-1) Im((c + I)^k) / (k (1 + c^2)^k).
With c = i/128 that is, in Gaussian integers,
  a_k = (-1)^(k-1) Im((i + 128 I)^k) 128^k / (k (i^2 + 16384)^k).

Row i of kChartPoly must hold, RN being round to nearest, ties to even:
  [0]  A1h = RN(a_1) with its low 27 significand bits cleared
  [1]  A1l = RN(a_1 - A1h)
  [k]  A_k = RN(a_k), k = 2..9
  [10] RN(2 a_2),  [11] RN(3 a_3)
bit for bit, zeros as +0.

usage: chart_poly_table.py [ATAN2_TABLE_H]
"""
import math
import pathlib
import re
import struct
import sys
from fractions import Fraction as F

TABLE = pathlib.Path(__file__).resolve().parent.parent / "atan2_table.h"
ROWS, COLUMNS, DEGREE = 129, 12, 9


def round_nearest(q):
    """The double nearest to the rational q, ties to even (no overflow)."""
    if q == 0:
        return 0.0
    if q < 0:
        return -round_nearest(-q)
    # e: the exponent of q's unit in the last place, 2^52 <= q / 2^e < 2^53
    # for a normal result, and never below the subnormals' 2^-1074.
    e = q.numerator.bit_length() - q.denominator.bit_length() - 53
    while q >= F(2) ** (e + 53):
        e += 1
    while q < F(2) ** (e + 52):
        e -= 1
    e = max(e, -1074)
    scaled = q / F(2) ** e
    m = scaled.numerator // scaled.denominator
    rest = scaled - m
    if rest > F(1, 2) or (rest == F(1, 2) and m % 2 == 1):
        m += 1
    return math.ldexp(m, e)  # m <= 2^53: exact


def clear_low_bits(v, bits):
    (u,) = struct.unpack("<Q", struct.pack("<d", v))
    (r,) = struct.unpack("<d", struct.pack("<Q", u & ~((1 << bits) - 1)))
    return r


def bits(v):
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def self_test():
    """round_nearest on cases whose answers are known by hand."""
    cases = [
        (F(1, 3), "0x1.5555555555555p-2"),
        (F(2, 3), "0x1.5555555555555p-1"),
        (F(1, 10), "0x1.999999999999ap-4"),
        (F(-1, 7), "-0x1.2492492492492p-3"),
        (1 + F(1, 2**53), "0x1p+0"),  # a tie, to the even 1
        (1 + F(3, 2**53), "0x1.0000000000002p+0"),  # a tie, up to the even
        (1 + F(1, 2**53) + F(1, 2**200), "0x1.0000000000001p+0"),  # just past the tie
        (2 - F(1, 2**54), "0x1p+1"),  # rounds up across the binade
        (F(2**53 + 1), "0x1p+53"),
        (F(3, 2**1076), "0x0.0000000000001p-1022"),  # subnormal, 3/4 of the last unit
        (F(1, 2**1075), "0x0p+0"),  # a tie between 0 and the least subnormal
    ]
    return [f"round_nearest({q}) = {round_nearest(q).hex()}, not {want}"
            for q, want in cases if bits(round_nearest(q)) != bits(float.fromhex(want))]


def exact_coefficients(i):
    """a_1 .. a_DEGREE for c = i/128, from the powers of the Gaussian integer i + 128 I."""
    re_part, im_part = 1, 0  # (i + 128 I)^0
    out = []
    for k in range(1, DEGREE + 1):
        re_part, im_part = re_part * i - im_part * 128, re_part * 128 + im_part * i
        sign = 1 if k % 2 else -1
        out.append(F(sign * im_part * 128**k, k * (i * i + 16384) ** k))
    return out


def expected_row(i):
    a = exact_coefficients(i)
    a1h = clear_low_bits(round_nearest(a[0]), 27)
    row = [a1h, round_nearest(a[0] - F(a1h))]
    row += [round_nearest(a[k - 1]) for k in range(2, DEGREE + 1)]
    row += [round_nearest(2 * a[1]), round_nearest(3 * a[2])]
    return row


def read_table(text):
    body = re.search(r"\bkChartPoly\s*\[\s*129\s*\]\s*\[\s*12\s*\]\s*=\s*\{(.*?)\n\};", text, re.S)
    if not body:
        return None
    rows = re.findall(r"\{([^{}]*)\}", body.group(1))
    return [[float.fromhex(v.strip()) for v in r.split(",") if v.strip()] for r in rows]


def main(table=TABLE):
    failures = self_test()
    for i in range(ROWS):  # the first two against their direct forms
        c = F(i, 128)
        a = exact_coefficients(i)
        if a[0] != 1 / (1 + c * c) or a[1] != -c / (1 + c * c) ** 2:
            failures.append(f"row {i}: a_1, a_2 are not 1/(1 + c^2), -c/(1 + c^2)^2")
    rows = read_table(pathlib.Path(table).read_text())
    if rows is None:
        failures.append("no kChartPoly[129][12] in the table")
        rows = []
    elif len(rows) != ROWS or any(len(r) != COLUMNS for r in rows):
        failures.append(f"kChartPoly has {len(rows)} rows, not {ROWS} of {COLUMNS}")
    worst_low = 0.0
    for i, row in enumerate(rows[:ROWS]):
        want = expected_row(i)
        for j, (got, exp) in enumerate(zip(row, want)):
            if bits(got) != bits(exp):
                failures.append(f"kChartPoly[{i}][{j}] = {got.hex()}, not {exp.hex()}")
        if row and row[0] != 0:
            worst_low = max(worst_low, abs(row[1] / row[0]))

    for f in failures:
        print("FAILED:", f)
    if failures:
        return 1
    print(f"proved: kChartPoly's {ROWS} rows are the exact coefficients rounded as stated;"
          f" A1l/A1h up to 2^{math.log2(worst_low):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
