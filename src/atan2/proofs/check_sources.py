#!/usr/bin/env python3
"""Every hypothesis of every Gappa script, in every mode it is proved in,
and every Sollya script's domain has a source: a bound the checks of
check_links.py derive from other proofs, an interval derived here from
other scripts' conclusions and the Python proofs' constants (and checked to
lie inside the hypothesis), or one of a few stated reasons, a normalisation
the script's comment explains (homogeneity) or a property of the code's
construction. A hypothesis with none of these fails, so that a new one
cannot be added without a source.

usage: check_sources.py
"""
import pathlib
import re
import sys
from fractions import Fraction as F

import breakpoints
import check_links as links
import modes
import size_relations as sizes
import tier3_newton

DIR = links.DIR
INF = float("inf")


def intervals(script, mode="ne", conclusions=False):
    """{expression: (lo, hi)} of a script's hypotheses, or of its
    conclusions, in `mode`."""
    text = modes.variant((DIR / script).read_text(), mode)
    block = re.search(r"^\{(.*?)\}\s*$", text, re.S | re.M).group(1)
    out = {}
    def add(expression, lo, hi):  # the hypotheses on one expression together
        old = out.get(expression, (-INF, INF))
        out[expression] = (max(old[0], lo), min(old[1], hi))
    for term in block.split("->")[1 if conclusions else 0].split("/\\"):
        term = " ".join(term.split())
        m = re.fullmatch(r"(.*) in \[(.*), (.*)\]", term)
        if m:
            add(m.group(1), links.number(m.group(2)), links.number(m.group(3)))
            continue
        m = re.fullmatch(r"\|(.*)\| <= (.*)", term)
        if m:
            b = links.number(m.group(2))
            add(m.group(1), -b, b)
            continue
        m = re.fullmatch(r"(.*) (<=|>=) (.*)", term)
        if m:
            b = links.number(m.group(3))
            add(m.group(1), *((-INF, b) if m.group(2) == "<=" else (b, INF)))
            continue
        if term.startswith("@"):  # @FIX(x, k), @FLT(x, p): a property, no interval
            out[term] = (-INF, INF)
    return out


def concl(script, expression):
    return intervals(script, conclusions=True)[expression]


def magnitude(interval):
    return max(abs(interval[0]), abs(interval[1]))


def symmetric(b):
    return (-b, b)


def inverse_error(r):
    """|x| for X = Y (1 + x) when |Y - X| <= r |X|: x = X/Y - 1."""
    return r / (1 - r)


SCALING = "normalisation: the script's steps are homogeneous (its comment)"

# Hypotheses that check_links.py derives (LINKS, RELATIONS, SIZE_LINKS, the
# table, the quotient): names only, the bounds are checked there.
LINKED = {(s, e) for s, e, _ in links.LINKS}
LINKED |= {(s, e) for s, e, _, _ in links.RELATIONS}
LINKED |= {(t, size) for t, _ in links.SIZE_LINKS for size in links.SIZES}
LINKED |= {(links.TIER2_SIZES[0], e) for e in ("at_hi / R", "at_lo / R")}
LINKED |= {(s, e) for s in ("tier1_test.gappa", "tier1_chart_test.gappa")
           for e in ("(base_hi + base_lo - MB) / R", "base_lo / R")}
LINKED |= {("tier2_test.gappa", e) for e in ("(base0 + base1 - MB) / R", "base1 / R")}
LINKED |= {(s, f"{q} -/ z") for s, q in (
    ("tier1_series.gappa", "q"), ("tier1_chart_series.gappa", "q"),
    ("tier1_quotient0.gappa", "th"), ("tier1_series0.gappa", "th"), ("tier1_tiny0.gappa", "th"),
    ("tier1_chart_series0.gappa", "th"), ("tier1_chart_tiny0.gappa", "th"))}


def derived():
    """(script, expression) -> (source, interval or reason)."""
    s_hi_max = (sizes.T_MAX * (1 + concl("tier2_quotient.gappa", "(th - T) / T")[1]))**2 \
        * (1 + F(1, 2**53))
    s_hi_min = (F(1, 2**256) * (1 - F(1, 2**51)))**2 * (1 - F(1, 2**53))
    ts_hi_max = s_hi_max * (1 + F(1, 2**53))  # RN(th s_hi) / th
    tier3_z_c = tier3_newton.DELTA / 256
    out = {
        ("reduction.gappa", "n / d"): ("n = min(|y|, |x|), d = max(|y|, |x|)", (F(0), F(1))),
        ("reduction.gappa", "c"): ("breakpoints.py: i in [0, 128]", (F(0), F(1))),
        ("reduction.gappa", "nl / n"): ("n - high_part<7>(n) is below 2^7 ulp(n) <= 2^-45 n",
                                        symmetric(F(2**7, 2**52))),
        ("tier1_quotient0.gappa", "z"): SCALING,
        ("tier1_given_quotient.gappa", "a"): "the chart's integer magnitudes, 1 to 2^32"
                                             " (chart_levels declines a zero)",
        ("tier2_cubic.gappa", "tl / th"): ("tier2_quotient.gappa",
                                           concl("tier2_quotient.gappa", "tl / th")),
        ("tier2_square.gappa", "tl / th"): ("tier2_quotient.gappa",
                                            concl("tier2_quotient.gappa", "tl / th")),
        ("tier2_cubic.gappa", "ts_hi / th"): (
            "RN(th s_hi) / th with s_hi in tier2_series' range", (s_hi_min / 2, ts_hi_max)),
        ("tier2_cubic.gappa", "ts_lo / th"): (
            "tier2_square's |ts_lo / ts_hi| times ts_hi / th",
            symmetric(magnitude(concl("tier2_square.gappa", "ts_lo / ts_hi")) * ts_hi_max)),
        ("tier2_cubic.gappa", "dts"): (
            "tier2_square's relative error of t s, inverted", symmetric(inverse_error(
                magnitude(concl("tier2_square.gappa", "(ts_hi + ts_lo - MTS) / MTS"))))),
        ("tier2_cubic.gappa", "q_hi"): ("tier2_series.gappa", concl("tier2_series.gappa", "q_hi")),
        ("tier2_cubic.gappa", "q_lo"): ("tier2_series.gappa", concl("tier2_series.gappa", "q_lo")),
        ("tier2_cubic.gappa", "dq"): ("tier2_series.gappa: dq = q_hi + q_lo - MQ",
                                      concl("tier2_series.gappa", "q_hi + q_lo - MQ")),
        ("tier2_quotient.gappa", "num_lo / num_hi"): (
            "two_sum's low part, at most half an ulp of its high part", symmetric(F(1, 2**53))),
        ("tier2_quotient.gappa", "den_lo / den"): ("reduction.gappa",
                                                   concl("reduction.gappa", "den_lo / den")),
        ("tier2_quotient.gappa", "dd"): (
            "reduction's relative error of den + den_lo, inverted",
            symmetric(inverse_error(magnitude(concl("reduction.gappa", "(E - D) / D"))))),
        ("tier2_series.gappa", "s_hi"): (
            "RN(th^2), th within 2^-51 of t (tier2_quotient), |t| <= T_MAX (size_relations);"
            " t != 0 (t = 0 makes every term 0) has |t| >= 2^-256: z >= 2^-256 (the window)"
            " for i = 0, |z - c| >= 2^-62 otherwise", (s_hi_min, s_hi_max)),
        ("tier2_series.gappa", "ds"): (
            "tier2_square's relative error of s, inverted", symmetric(inverse_error(
                magnitude(concl("tier2_square.gappa", "(s_hi + s_lo - MS) / MS"))))),
        ("tier3_start.gappa", "c"): ("tier 3's breakpoint i/256, i >= 1", (F(1, 256), F(1))),
        ("tier3_start.gappa", "z - c"): ("tier3_newton.py: |256 z - i| < DELTA",
                                         symmetric(tier3_z_c)),
        ("tier3_start.gappa", "z"): ("c - |z - c| and z <= 1", (F(1, 256) - tier3_z_c, F(1))),
        ("tier3_start0.gappa", "n1"): ("scaled(mn, 0) in [1, 2)", (F(1), F(2))),
        ("tier3_start0.gappa", "d1"): ("scaled(md, 0) in [1, 2)", (F(1), F(2))),
    }
    for script in ("tier1_series.gappa", "tier1_chart_series.gappa"):
        out[(script, "z")] = ("breakpoints.py: i >= 1 only for q > 2^-8, so z > 2^-8 in"
                              " every rounding (the chart's quotient: a guard), and z <= 1",
                              (breakpoints.QUARTER_OF_128TH, F(1)))
        out[(script, "c")] = ("breakpoints.py: i in [1, 128]", (F(1, 128), F(1)))
    for script in ("tier1_tiny0.gappa", "tier1_chart_tiny0.gappa"):
        out[(script, "z")] = ("the window: z >= 2^-256; the split at 2^-140 from series0",
                              (F(1, 2**256), F(1, 2**140)))
    for script in ("tier1_test.gappa", "tier1_chart_test.gappa"):
        out[(script, "zr")] = ("z >= 2^-256 (the window) over R <= pi; size_relations above",
                               (F(1, 2**256) / 4, sizes.Z_OVER_R))
    for script in ("tier2_cubic.gappa", "tier2_square.gappa"):
        out[(script, "th")] = SCALING
    for script, name in (("tier1_series.gappa", "d"), ("tier1_chart_series.gappa", "d"),
                         ("tier1_quotient0.gappa", "d"), ("tier1_test.gappa", "R"),
                         ("tier1_chart_test.gappa", "R"), ("tier2_test.gappa", "R"),
                         ("tier2_quotient.gappa", "num_hi"), ("tier2_quotient.gappa", "den"),
                         ("tier3_start.gappa", "d")):
        out[(script, name)] = SCALING
    out[("reduction.gappa", "d")] = SCALING
    out[("reduction.gappa", "@FIX(c, -7)")] = "tier2's c = i 2^-7, i an integer"
    for script in ("tier1_series.gappa", "tier1_chart_series.gappa"):
        out[(script, "@FIX(c, -7)")] = ("breakpoint_any_rounding's c = i 2^-7, or"
                                        " breakpoint_to_nearest's k - 1.5 2^45, ck in the"
                                        " script, proved a multiple of 2^-7 there")
    # n = z d restated for the exactness goals, from the sources of z and d.
    out[("reduction.gappa", "n")] = ("n = (n/d) d, n/d >= 2^-256 (the window), d in [1, 2]",
                                     (F(1, 2**256), F(2)))
    out[("tier1_series.gappa", "n")] = ("n = z d, z as above, n <= d < 2 (d = 2 scales to 1)",
                                        (breakpoints.QUARTER_OF_128TH, 2 - F(1, 2**52)))
    out[("tier3_start.gappa", "n")] = ("n = z d, z as above, d in [1, 2]",
                                       (F(1, 256) - tier3_z_c, F(2)))
    out[("tier1_given_quotient.gappa", "b")] = out[("tier1_given_quotient.gappa", "a")]
    return out


# The Sollya scripts' domains [-b, b] against the |t| they stand for.
SOLLYA_DOMAINS = [("tier1_tail.sollya", sizes.T_MAX, "size_relations.py: |t| <= T_MAX"),
                  ("tier1_chart_tail.sollya", sizes.T_MAX, "size_relations.py: |t| <= T_MAX"),
                  ("tier2_tail.sollya", sizes.T_MAX, "size_relations.py: |t| <= T_MAX"),
                  ("tier3_tail.sollya", tier3_newton.DELTA / 256,
                   "tier3_newton.py: |t'| <= |z - c'| < DELTA / 256")]


def sollya_domain(script):
    """The b of a Sollya script's `b = ...;`, products and sums of powers of
    two and decimals, in exact rationals."""
    text = re.search(r"^b = (.*);$", (DIR / script).read_text(), re.M).group(1)
    if not re.fullmatch(r"[\d.^*+() -]+", text):
        raise SystemExit(f"FAILED: {script}: cannot read b = {text}")
    exact = re.sub(r"\d+(?:\.\d+)?", lambda m: f"F('{m.group(0)}')", text).replace("^", "**")
    return eval(exact, {"F": F})  # digits, operators and F only


def main():
    problems, proved = [], []
    for script, needed, source in SOLLYA_DOMAINS:
        b = sollya_domain(script)
        if b < needed:
            problems.append(f"{script}: its domain [-b, b] misses |t| up to {float(needed):.9g}"
                            f" ({source})")
        else:
            proved.append(f"{script}: b = {float(b):.9g} covers {source}")
    sources = derived()
    for path in sorted(DIR.glob("*.gappa")):
        for mode in modes.variants(path):
            for expression, interval in intervals(path.name, mode).items():
                key = (path.name, expression)
                where = f"{path.name} rounding {mode}: {expression}"
                if key in LINKED:
                    proved.append(f"{where}: check_links.py")
                    continue
                if key not in sources:
                    problems.append(f"{where} in [{float(interval[0]):.6g},"
                                    f" {float(interval[1]):.6g}] has no source")
                    continue
                source = sources[key]
                if isinstance(source, str):
                    proved.append(f"{where}: {source}")
                    continue
                reason, (lo, hi) = source
                if not (interval[0] <= lo and hi <= interval[1]):
                    problems.append(f"{where}: {reason} gives [{float(lo):.6g}, {float(hi):.6g}],"
                                    f" outside the hypothesis")
                else:
                    proved.append(f"{where} from {reason}: [{float(lo):.6g}, {float(hi):.6g}]")
    return tier3_newton.finish(problems, proved)


if __name__ == "__main__":
    sys.exit(main())
