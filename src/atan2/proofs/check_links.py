#!/usr/bin/env python3
"""The links between the proofs: each hypothesis below, in the script that
assumes it, must follow from the conclusions of the scripts named with it,
read from their goals (Gappa), their certified bounds (Sollya) or their
constants (Python), and summed here, not typed in.

A link is a hypothesis `EXPR in [-B, B]` (or `|EXPR| <= B`) of one script
and, for each case it covers, terms (script, conclusion, factor): the
hypothesis holds when sum(factor * bound) <= B. The factors are the few
size relations between the quantities the scripts normalise by, listed in
FACTS and proved by size_relations.py, which with breakpoints.py also gives
the scripts' hypotheses that are such relations themselves (RELATIONS).
"""
import pathlib
import re
import sys
from fractions import Fraction as F

import breakpoints
import double_tables
import modes
import size_relations as sizes
import tier3_newton

DIR = pathlib.Path(__file__).resolve().parent

# Size relations (size_relations.py, for every breakpoint and kind):
# |t| <= T_OVER_Z z for i >= 1, |t| <= T_OVER_R |R| and |B + S atan c| <=
# MB_OVER_R |R|.
FACTS = {"t/z": sizes.T_OVER_Z, "t/R": sizes.T_OVER_R, "MB/R": sizes.MB_OVER_R}
# Hypotheses that are size relations (script, expression, proved bound,
# proof): the breakpoint |q - c|, |t|, and for i = 0 z = t, MB / R and z / R.
TIER1_SERIES = ("tier1_series.gappa", "tier1_chart_series.gappa")
RELATIONS = [(s, "q - c", breakpoints.QUARTER_OF_128TH, "breakpoints.py") for s in TIER1_SERIES]
RELATIONS += [(s, "T", sizes.T_MAX, "size_relations.py") for s in TIER1_SERIES]
RELATIONS += [(s, "z", sizes.T_MAX, "size_relations.py")
              for s in ("tier1_series0.gappa", "tier1_chart_series0.gappa")]
RELATIONS += [(s, "mb", sizes.MB_OVER_R, "size_relations.py")
              for s in ("tier1_test.gappa", "tier1_chart_test.gappa", "tier2_test.gappa")]
RELATIONS += [(s, "zr", sizes.Z_OVER_R, "size_relations.py")
              for s in ("tier1_test.gappa", "tier1_chart_test.gappa")]

def number(text):
    """A Gappa or Sollya number: 140b-73, 0x1.0001p-16, 1.0001, 2^-83, 56.99 * 2^-73."""
    text = text.strip()
    m = re.fullmatch(r"(.+?)\s*\*\s*2\^(-?\d+)", text)
    if m:
        return number(m.group(1)) * F(2)**int(m.group(2))
    m = re.fullmatch(r"2\^(-?\d+)", text)
    if m:
        return F(2)**int(m.group(1))
    m = re.fullmatch(r"(-?\d+)b(-?\d+)", text)
    if m:
        return F(int(m.group(1))) * F(2)**int(m.group(2))
    if text.lstrip("-").startswith("0x"):
        return F(float.fromhex(text))
    return F(text)


def goal(script, mode="ne"):
    """{expression: bound} for the hypotheses and the conclusions of a Gappa
    script's goal in `mode` (modes.py), symmetric intervals and |x| <= b
    alike."""
    text = modes.variant((DIR / script).read_text(), mode)
    block = re.search(r"^\{(.*?)\}\s*$", text, re.S | re.M).group(1)
    hyps, concl = block.split("->")
    def terms(part):
        out = {}
        for term in part.split("/\\"):
            term = " ".join(term.split())
            m = re.fullmatch(r"(.*) in \[(.*), (.*)\]", term)
            if m:
                out[m.group(1)] = max(abs(number(m.group(2))), abs(number(m.group(3))))
                continue
            m = re.fullmatch(r"\|(.*)\| <= (.*)", term)
            if m:
                out[m.group(1)] = number(m.group(2))
        return out
    return terms(hyps), terms(concl)


def sollya_bound(script):
    text = (DIR / script).read_text()
    return number(re.search(r"if \(sup\(e\) <= (.*?)\) then", text).group(1))


def term_bound(source, expression, mode="ne"):
    """A bound that `source` proves; in a directed mode, a Gappa script's
    bound in that mode (the series tails are exact mathematics, and the
    table's bounds hold in every mode)."""
    if source.endswith(".sollya"):
        return sollya_bound(source)
    if source.endswith(".py"):
        return getattr(double_tables, expression)
    if mode not in modes.variants(DIR / source):
        raise SystemExit(f"FAILED: {source} is not proved rounding {mode}")
    hyps, concl = goal(source, mode)
    if expression in concl:
        return concl[expression]
    if expression in hyps:  # a hypothesis of the consumer itself, such as a range
        return hyps[expression]
    raise SystemExit(f"FAILED: {source} has no goal term {expression}")


I1 = ("tier1_series.gappa", ["(ths + tl - T) / z", "(cubic - Ph) / z", "(Ph - Pt) / z", "(Pt - P) / z"])
I1_CHART = ("tier1_chart_series.gappa", ["(cubic - Ph) / z", "(Ph - Pt) / z", "(Pt - P) / z"])
Q0 = ("tier1_quotient0.gappa", ["(ths + tl - z) / z"])


def each(script_terms, factor=1):
    script, names = script_terms
    return [(script, name, factor) for name in names]


LINKS = [
    ("tier1_test.gappa", "(ths + tl + cubic - MA) / z", {
        "i >= 1": each(I1) + [("tier1_tail.sollya", "", FACTS["t/z"])],
        "i = 0": each(Q0) + each(("tier1_series0.gappa", ["(cubic - Ph) / z", "(Ph - Pt) / z",
                                                           "(Pt - P) / z"]))
                 + [("tier1_tail.sollya", "", 1)],
        "i = 0, z < 2^-140": each(Q0) + [("tier1_tiny0.gappa", "(cubic - P) / z", 1),
                                         ("tier1_tail.sollya", "", 1)],
    }),
    ("tier1_chart_test.gappa", "(ths + tl + cubic - MA) / z", {
        "i >= 1": [("tier1_series.gappa", "(ths + tl - T) / z", 1)] + each(I1_CHART)
                  + [("tier1_chart_tail.sollya", "", FACTS["t/z"])],
        "i = 0": each(Q0) + each(("tier1_chart_series0.gappa", ["(cubic - Ph) / z", "(Ph - Pt) / z",
                                                                 "(Pt - P) / z"]))
                 + [("tier1_chart_tail.sollya", "", 1)],
        "i = 0, z < 2^-140": each(Q0) + [("tier1_chart_tiny0.gappa", "(cubic - P) / z", 1),
                                         ("tier1_chart_tail.sollya", "", 1)],
    }),
    ("tier2_test.gappa", "(at_hi + at_lo - MA) / R", {
        "every i": [("tier2_cubic.gappa", "(at_hi + at_lo - MA) / Mt", FACTS["t/R"]),
                    ("tier2_quotient.gappa", "(th + tl - T) / T", FACTS["t/R"]),
                    ("tier2_tail.sollya", "", FACTS["t/R"])],
    }),
    ("tier2_series.gappa", "s_lo", {
        "every i": [("tier2_square.gappa", "s_lo / s_hi", 1)],
    }),
]
# One division rounded in a directed mode errs by less than an ulp of its
# result, 2^-52 of it.
DIRECTED_QUOTIENT = F(1, 2**52)

# |s_lo| <= |s_lo / s_hi| s_hi, with s_hi at most tier2_series' own range.
S_HI_RANGE = ("tier2_series.gappa", "s_hi")



# The sizes the rounding tests take of the terms they add, |th|, |tl| and
# |cubic| against z: for each case, every size comes from the conclusions
# of the scripts named for it, in the test's own mode.
SIZES = ("th / z", "tl / z", "cubic / z")
SIZE_LINKS = [
    ("tier1_test.gappa", {"i >= 1": ["tier1_series.gappa"],
                          "i = 0": ["tier1_quotient0.gappa", "tier1_series0.gappa"],
                          "i = 0, z < 2^-140": ["tier1_quotient0.gappa", "tier1_tiny0.gappa"]}),
    ("tier1_chart_test.gappa", {
        "i >= 1": ["tier1_series.gappa", "tier1_chart_series.gappa"],
        "i = 0": ["tier1_quotient0.gappa", "tier1_chart_series0.gappa"],
        "i = 0, z < 2^-140": ["tier1_quotient0.gappa", "tier1_chart_tiny0.gappa"]}),
]
# Tier 2's test takes |at| <= 1.0002 |R| and |at_lo| <= 9 2^-53 |R|.
# at = RN(th + c_hi) with c_hi / th in [-1, 0] (tier2_cubic) lies between 0
# and th, so |at| <= |th|; |th| <= |t| (1 + |th - t| / |t|) (tier2_quotient)
# and |t| <= T_OVER_R |R|; |at_lo| <= (at_lo / th) |th| (tier2_cubic).
TIER2_SIZES = ("tier2_test.gappa", "tier2_cubic.gappa", "tier2_quotient.gappa")


def size_problems(proved):
    problems = []
    for test, cases in SIZE_LINKS:
        for mode in modes.variants(DIR / test):
            hyps, _ = goal(test, mode)
            for case, sources in cases.items():
                for size in SIZES:
                    given = [goal(src, mode)[1][size] for src in sources
                             if size in goal(src, mode)[1]]
                    where = f"{test} rounding {mode}, {case}: {size}"
                    if not given or size not in hyps:
                        problems.append(f"{where}: no proof of it, or no such hypothesis")
                    elif max(given) > hyps[size]:
                        problems.append(f"{where} assumed within {float(hyps[size]):.6g},"
                                        f" the proofs give {float(max(given)):.6g}")
                    else:
                        proved.append(f"{where} <= {float(max(given)):.6g}")
    test, cubic, quotient = TIER2_SIZES
    hyps, _ = goal(test)
    th_over_r = (1 + goal(quotient)[1]["(th - T) / T"]) * FACTS["t/R"]
    if goal(cubic)[1].get("c_hi / th") is None:
        problems.append(f"{cubic} no longer bounds c_hi / th")
    for size, bound in (("at_hi / R", th_over_r),
                        ("at_lo / R", goal(cubic)[1]["at_lo / th"] * th_over_r)):
        if bound > hyps[size]:
            problems.append(f"{test}: {size} assumed within {float(hyps[size]):.6g},"
                            f" the proofs give {float(bound):.6g}")
        else:
            proved.append(f"{test}: {size} <= {float(bound):.6g}")
    return problems


def main():
    problems, proved = [], []
    problems += size_problems(proved)
    for script, expression, cases in LINKS:
        for mode in modes.variants(DIR / script):
            hyps, _ = goal(script, mode)
            if expression not in hyps:
                problems.append(f"{script} has no hypothesis {expression}")
                continue
            for case, terms in cases.items():
                total = sum(term_bound(s, e, mode) * f for s, e, f in terms)
                if script == "tier2_series.gappa":
                    total *= goal(S_HI_RANGE[0])[0][S_HI_RANGE[1]]
                where = f"{script} rounding {mode}, {case}"
                if total > hyps[expression]:
                    problems.append(f"{where}: {expression} assumed within"
                                    f" {float(hyps[expression]):.6g}, the proofs give {float(total):.6g}")
                else:
                    proved.append(f"{where}: {expression} <= {float(total):.6g}"
                                  f" <= {float(hyps[expression]):.6g}")
    for script, mode in [(s, m) for s in ("tier1_test.gappa", "tier1_chart_test.gappa",
                                          "tier2_test.gappa") for m in modes.variants(DIR / s)]:
        hyps, _ = goal(script, mode)
        table = [e for e in hyps if "MB) / R" in e]
        low = [e for e in hyps if e in ("base_lo / R", "base1 / R")]
        for expression, bound in ((table, double_tables.BASE_ERROR), (low, double_tables.BASE_LO)):
            if len(expression) != 1:
                problems.append(f"{script} rounding {mode}: no single hypothesis on the table")
                continue
            total = bound * FACTS["MB/R"]
            if total > hyps[expression[0]]:
                problems.append(f"{script} rounding {mode}: {expression[0]} assumed within"
                                f" {float(hyps[expression[0]]):.6g}, double_tables gives {float(total):.6g}")
            else:
                proved.append(f"{script} rounding {mode}: {expression[0]} <= {float(total):.6g}")
    for script, expression, proved_bound, proof in RELATIONS:
        for mode in modes.variants(DIR / script):
            hyps, _ = goal(script, mode)
            where = f"{script} rounding {mode}"
            if expression not in hyps:
                problems.append(f"{where} has no hypothesis {expression}")
            elif proved_bound > hyps[expression]:
                problems.append(f"{where} assumes {expression} within"
                                f" {float(hyps[expression]):.6g}, {proof} proves"
                                f" {float(proved_bound):.6g}")
            else:
                proved.append(f"{where}: {expression} within {float(proved_bound):.6g} ({proof})")
    # Conclusions that a Python proof or another Gappa script takes as is.
    as_is = [("tier3_start0.gappa", "(qh + ql - q) / q", "tier3_newton.py", tier3_newton.START_SMALL),
             ("tier3_start.gappa", "(th + tl - T) / c", "tier3_newton.py", tier3_newton.START_ATAN),
             ("tier1_given_quotient.gappa", "(q0 - z) / z", "size_relations.py",
              sizes.QUOTIENT_ERROR)]
    # The quotient: to nearest the chart's (the larger error) or RN(n/d);
    # in a directed mode the division's own, within an ulp: 2^-52 z.
    for script in ("tier1_series.gappa", "tier1_quotient0.gappa", "tier1_series0.gappa",
                   "tier1_tiny0.gappa", "tier1_chart_series.gappa", "tier1_chart_series0.gappa",
                   "tier1_chart_tiny0.gappa"):
        for mode in modes.variants(DIR / script):
            hyps, _ = goal(script, mode)
            quotient = [e for e in hyps if e.endswith("-/ z")]
            if len(quotient) != 1:
                problems.append(f"{script}: no single hypothesis on the quotient's relative error")
                continue
            if mode == "ne":
                as_is.append(("tier1_given_quotient.gappa", "(q0 - z) / z", script,
                              hyps[quotient[0]]))
            elif DIRECTED_QUOTIENT > hyps[quotient[0]]:
                problems.append(f"{script} rounding {mode} assumes the quotient within"
                                f" {float(hyps[quotient[0]]):.6g} z, not 2^-52 z")
            else:
                proved.append(f"{script} rounding {mode}: the quotient within 2^-52 z <="
                              f" {float(hyps[quotient[0]]):.6g} z")
    for source, expression, user, assumed in as_is:
        given = term_bound(source, expression)
        if given > assumed:
            problems.append(f"{user} assumes {float(assumed):.6g}, {source} proves {float(given):.6g}")
        else:
            proved.append(f"{user}: {source}'s {expression} <= {float(given):.6g}"
                          f" <= {float(assumed):.6g}")
    return tier3_newton.finish(problems, proved)


if __name__ == "__main__":
    sys.exit(main())
