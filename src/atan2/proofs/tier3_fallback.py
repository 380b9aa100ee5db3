#!/usr/bin/env python3
"""The last step of the arc tangent (last_step in atan2.cpp): the error
bound of Euler's series in wide fixed point, for every width it uses.

The code sums, in units of 2^-(64 W - 2 + diff) for W words,
  A_0 = floor(mn md 4^diff 2^(64 W - 2) / D),  D = mn^2 + md^2 4^diff,
  Y   = floor(2 mn^2 2^(64 W - 1) / D)         (y = Y 2^-(64 W) + [0, 2^-(64 W)))
  A_k = floor(floor(A_(k-1) Y / 2^(64 W)) 2k / (2k + 1)),
until a term is zero. For every width, the sum lies below the exact value
alpha = atan z 2^(64 W - 2 + diff) by less than kLastStepErr(W) units:
  with e_k = alpha_k - A_k (alpha_k the exact terms), A_k <= alpha_k, and
    e_k < r_k (y e_(k-1) + A_(k-1) 2^-(64 W) + 1) + 1,  r_k = 2k/(2k + 1),
  where y <= 1/2 (z <= 1) and A_(k-1) < 2^(64 W - 1) (checked by the exact
  runs below as alpha_0 < 2^(64 W - 1)); the terms at least halve, so at
  most 64 W - 1 are nonzero, and after the first zero term A_K the exact
  tail is below 2 alpha_K = 2 e_K. The script runs this recurrence in exact rationals over
  every k the width allows and compares the total with the code's formula.
The exact runs take the code's integer steps in Python integers on inputs
covering every diff from 0 to 61, z = 1, z next to 1, the smallest z, and
pseudo-random significands, and check each hypothesis used above (sizes,
y <= 1/2, the term count) and the bound itself against atan z bracketed by
the same series at 200 more bits, with its own rigorous tail. The offset
kinds take pi = 4 atan 1 from the same series and atan z shifted right by
diff; their bound 4 E + 1 is checked there too. Both hypotheses the bound
rests on, the terms' size and the offset kinds' 4 E + 1, are also derived
for every input (general_claims), against the code's own offset margin.

usage: tier3_fallback.py [ATAN2_CPP]
"""
import pathlib
import random
import re
import sys
from fractions import Fraction as F

import sources

WIDTHS = (4, 8, 16, 32)
SOURCE = sources.DIR


def code_bound(source):
    """kLastStepErr(words) and kLastStepWords as the code defines them."""
    expr = re.search(r"constexpr u64 kLastStepErr\(int words\) \{ return (.*?); \}", source).group(1)
    expr = expr.replace("static_cast<u64>(words)", "words")
    if not re.fullmatch(r"[\d\s()*+\-words]+", expr):
        raise SystemExit(f"unexpected kLastStepErr: {expr}")
    widest = int(re.search(r"constexpr int kLastStepWords = (\d+);", source).group(1))
    return (lambda words: eval(expr, {}, {"words": words})), widest


def proved_bound(words):
    """Upper bound of the sum's error from the recurrence, exact."""
    y, a_part = F(1, 2), F(1, 2)
    e = F(1)  # e_0 < 1
    total = F(0)
    terms = 64 * words - 1  # nonzero terms at most
    for k in range(1, terms + 1):
        total += e  # the error of term k - 1, which may be nonzero
        r = F(2 * k, 2 * k + 1)
        e = r * (y * e + a_part + 1) + 1
    return total + 2 * e  # the tail after the first zero term


def series(mn, md, diff, words):
    """The code's sum, with the sizes it relies on checked."""
    w = 64 * words
    den = mn * mn + md * md * 4**diff
    assert den < 2**229 <= 2**(w - 2)
    assert 2 * mn * mn <= den  # z <= 1
    num_a = mn * md * 4**diff
    assert num_a < 2 * den
    term = (num_a << (w - 2)) // den
    y = ((2 * mn * mn) << (w - 1)) // den
    assert y <= 2**(w - 1)
    total, k = term, 0
    while term:
        assert term < 2**(w - 1)
        k += 1
        term = ((term * y) >> w) * (2 * k) // (2 * k + 1)
        total += term
    assert k <= w - 1, "more nonzero terms than allowed"
    assert total < 2**(w - 1)
    return total


def atan_bracket(mn, md, diff, bits):
    """lo <= atan(mn/(md 2^diff)) 2^bits <= hi, as fractions: the series
    with every term floored (lo) or rounded up (hi), 64 guard bits, and the
    tail after the last term kept, below twice that term, added to hi."""
    g = bits + 64
    den = mn * mn + md * md * 4**diff
    lo_term = (mn * md * 2**diff << g) // den
    hi_term = -((-(mn * md * 2**diff) << g) // den)
    lo = hi = 0
    k = 0
    while hi_term > 1:
        lo, hi = lo + lo_term, hi + hi_term
        k += 1
        lo_term = lo_term * 2 * k * mn * mn // ((2 * k + 1) * den)
        hi_term = -(-hi_term * 2 * k * mn * mn // ((2 * k + 1) * den))
    return F(lo, 2**64), F(hi + 2 * hi_term, 2**64)


def inputs():
    rng = random.Random(20261224)
    lo, hi = 2**52, 2**53 - 1
    cases = [(lo, lo, 0), (hi, hi, 0), (hi - 1, hi, 0), (lo, hi, 0), (hi, lo, 61), (lo, hi, 61)]
    for diff in range(62):
        for _ in range(2):
            mn, md = rng.randint(lo, hi), rng.randint(lo, hi)
            if diff == 0 and mn > md:
                mn, md = md, mn
            cases.append((mn, md, diff))
    return cases


# The statements of last_step_width and euler_series this script models;
# it fails when the code no longer has one of them.
MODELLED = [
    "wide_shift_left(den, 2 * diff, words);",
    "wide_shift_left(num, 1, words);",
    "wide_quotient(num, den, 64 * words - 1, y, words);",
    "wide_shift_left(num, 2 * diff, words);",
    "wide_quotient(num, den, 64 * words - 2, term, words);",
    "for (uint32_t k = 1; !wide_is_zero(term, words); ++k) {",
    "wide_mul_high(term, y, next, words);",
    "wide_mul_ratio(next, 2 * k, 2 * k + 1, words);",
    "int e = -(64 * words - 2) - diff;",
    "u64 err = kLastStepErr(words);",
    "wide_shift_right(v, diff, words);",
    "euler_series(kHidden, kHidden, 0, base, words);",
    "wide_shift_left(base, kind == kPiMinus ? 2 : 1, words);",
    "e = -(64 * words - 2);",
    "err = 4 * err + 1;",
    "return wide_round_certain(v, e, err, words, dir, r);",
]


def general_claims(code, err):
    """The two hypotheses of the bound for every input, not only sampled:
    the terms stay below 2^(64 W - 1), and the offset kinds' error is within
    the code's offset margin. Returns the problems."""
    problems = []
    # A_0 / 2^(64 W - 2) <= x 4^diff / (x^2 + 4^diff) <= x = mn/md < 2; the
    # terms only fall after that, as y <= 1/2 (2 mn^2 <= D when z <= 1) and
    # 2k/(2k + 1) < 1, and floors never raise them.
    if not F(2**53 - 1, 2**52) < 2:
        problems.append("mn/md reaches 2: the first term may reach 2^(64 W - 1)")
    # Offset kinds, in units of 2^-(64 W - 2): pi = 4 atan 1 from the sum for
    # mn = md, diff = 0 (that sum within [0, E) below atan 1, so pi within
    # [0, 4E) below pi, pi/2 within [0, 2E)), and v = floor(sum / 2^diff)
    # within [0, E + 1) below atan z. pi - v and pi/2 - v: error in
    # (-4E, E + 1); pi/2 + v: in (-(3E + 1), 0].
    m = re.search(r"err = (\d+) \* err \+ (\d+);", code)
    if not m:
        problems.append("no offset margin err = A * err + B in the code")
        return problems
    factor, extra = int(m.group(1)), int(m.group(2))
    for words in WIDTHS:
        e = err(words)
        worst = max(4 * e, e + 1, 3 * e + 1)
        if factor * e + extra < worst:
            problems.append(f"{words} words: offset margin {factor * e + extra} below {worst}")
    return problems


def main(source_path=SOURCE):
    text = sources.atan2_sources(source_path)
    err, widest = code_bound(text)
    code = " ".join(text.split())
    problems = [f"the code no longer has: {x}" for x in MODELLED if " ".join(x.split()) not in code]
    problems += general_claims(code, err)
    if widest != WIDTHS[-1]:
        problems.append(f"kLastStepWords = {widest}, this proof covers {WIDTHS}")
    for words in WIDTHS:
        bound = proved_bound(words)
        if F(err(words)) < bound:
            problems.append(f"{words} words: kLastStepErr = {err(words)} < proved {float(bound):.2f}")
        else:
            print(f"{words} words: error below {float(bound):.2f} units, kLastStepErr = {err(words)}")
    for words in WIDTHS:
        e = err(words)
        b = 64 * words - 2
        one = series(2**52, 2**52, 0, words)
        one_lo, one_hi = atan_bracket(2**52, 2**52, 0, b + 200)
        pi_lo, pi_hi = 4 * one_lo / 2**200, 4 * one_hi / 2**200
        for mn, md, diff in inputs() if words <= 16 else inputs()[:20]:
            s = series(mn, md, diff, words)
            lo, hi = atan_bracket(mn, md, diff, b + diff + 200)
            lo, hi = lo / 2**200, hi / 2**200
            if not (s <= lo and hi - s < e):
                problems.append(f"{words} words, atan({mn}/({md} 2^{diff})): sum off by {float(hi - s)}")
            v = s >> diff
            t_lo, t_hi = lo / 2**diff, hi / 2**diff
            for base, sign, scale in ((pi_lo, pi_hi), -1, 1), ((pi_lo, pi_hi), -1, 2), ((pi_lo, pi_hi), 1, 2):
                r = (one << (2 if scale == 1 else 1)) + sign * v
                x_lo = base[0] / scale + (sign * t_lo if sign > 0 else sign * t_hi)
                x_hi = base[1] / scale + (sign * t_hi if sign > 0 else sign * t_lo)
                if not (r - (4 * e + 1) <= x_lo and x_hi <= r + (4 * e + 1)):
                    problems.append(f"{words} words, offset kind, z = {mn}/({md} 2^{diff})")
        print(f"{words} words: the bound holds on every input tried, offset kinds within 4E + 1")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
