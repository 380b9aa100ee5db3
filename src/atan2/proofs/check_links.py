#!/usr/bin/env python3
"""The links between the proofs: each hypothesis below, in the script that
assumes it, must follow from the conclusions of the scripts named with it,
read from their goals (Gappa), their certified bounds (Sollya) or their
constants (Python), and summed here, not typed in.

A link is a hypothesis `EXPR in [-B, B]` (or `|EXPR| <= B`) of one script
and, for each case it covers, terms (script, conclusion, factor): the
hypothesis holds when sum(factor * bound) <= B. The factors are the few
size relations between the quantities the scripts normalise by, listed in
FACTS and proved by size_relations.py, which also gives the scripts'
hypotheses that are such relations themselves (RELATIONS).
"""
import pathlib
import re
import sys
from fractions import Fraction as F

import double_tables
import size_relations as sizes
import tier3_newton

DIR = pathlib.Path(__file__).resolve().parent

# Size relations (size_relations.py, for every breakpoint and kind):
# |t| <= T_OVER_Z z for i >= 1, |t| <= T_OVER_R |R| and |B + S atan c| <=
# MB_OVER_R |R|.
FACTS = {"t/z": sizes.T_OVER_Z, "t/R": sizes.T_OVER_R, "MB/R": sizes.MB_OVER_R}
# Hypotheses that are size relations (script, expression, proved bound): the
# breakpoint |q - c|, |t|, and for i = 0 z = t, MB / R and z / R.
RELATIONS = [(script, "q - c", sizes.BREAKPOINT)
             for script in ("tier1_series.gappa", "tier1_chart_series.gappa")]
RELATIONS += [(script, "T", sizes.T_MAX)
              for script in ("tier1_series.gappa", "tier1_chart_series.gappa")]
RELATIONS += [(script, "z", sizes.T_MAX)
              for script in ("tier1_series0.gappa", "tier1_chart_series0.gappa")]
RELATIONS += [(script, "mb", sizes.MB_OVER_R)
              for script in ("tier1_test.gappa", "tier1_chart_test.gappa", "tier2_test.gappa")]
RELATIONS += [(script, "zr", sizes.Z_OVER_R)
              for script in ("tier1_test.gappa", "tier1_chart_test.gappa")]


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


def goal(script):
    """{expression: bound} for the hypotheses and the conclusions of a Gappa
    script's goal, symmetric intervals and |x| <= b alike."""
    text = (DIR / script).read_text()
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


def term_bound(source, expression):
    if source.endswith(".sollya"):
        return sollya_bound(source)
    if source.endswith(".py"):
        return getattr(double_tables, expression)
    hyps, concl = goal(source)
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
# |s_lo| <= |s_lo / s_hi| s_hi, with s_hi at most tier2_series' own range.
S_HI_RANGE = ("tier2_series.gappa", "s_hi")



def main():
    problems, proved = [], []
    for script, expression, cases in LINKS:
        hyps, _ = goal(script)
        if expression not in hyps:
            problems.append(f"{script} has no hypothesis {expression}")
            continue
        for case, terms in cases.items():
            total = sum(term_bound(s, e) * f for s, e, f in terms)
            if script == "tier2_series.gappa":
                total *= goal(S_HI_RANGE[0])[0][S_HI_RANGE[1]]
            if total > hyps[expression]:
                problems.append(f"{script}, {case}: {expression} assumed within"
                                f" {float(hyps[expression]):.6g}, the proofs give {float(total):.6g}")
            else:
                proved.append(f"{script}, {case}: {expression} <= {float(total):.6g}"
                              f" <= {float(hyps[expression]):.6g}")
    for script in ("tier1_test.gappa", "tier1_chart_test.gappa", "tier2_test.gappa"):
        hyps, _ = goal(script)
        table = [e for e in hyps if "MB) / R" in e]
        low = [e for e in hyps if e in ("base_lo / R", "base1 / R")]
        for expression, bound in ((table, double_tables.BASE_ERROR), (low, double_tables.BASE_LO)):
            if len(expression) != 1:
                problems.append(f"{script}: no single hypothesis on the table")
                continue
            total = bound * FACTS["MB/R"]
            if total > hyps[expression[0]]:
                problems.append(f"{script}: {expression[0]} assumed within"
                                f" {float(hyps[expression[0]]):.6g}, double_tables gives {float(total):.6g}")
            else:
                proved.append(f"{script}: {expression[0]} <= {float(total):.6g}")
    for script, expression, proved_bound in RELATIONS:
        hyps, _ = goal(script)
        if expression not in hyps:
            problems.append(f"{script} has no hypothesis {expression}")
        elif proved_bound > hyps[expression]:
            problems.append(f"{script} assumes {expression} within {float(hyps[expression]):.6g},"
                            f" size_relations.py proves {float(proved_bound):.6g}")
        else:
            proved.append(f"{script}: {expression} within {float(proved_bound):.6g}"
                          f" (size_relations.py)")
    # Conclusions that a Python proof or another Gappa script takes as is.
    as_is = [("tier3_start0.gappa", "(qh + ql - q) / q", "tier3_newton.py", tier3_newton.START_SMALL),
             ("tier3_start.gappa", "(th + tl - T) / c", "tier3_newton.py", tier3_newton.START_ATAN),
             ("tier1_given_quotient.gappa", "(q0 - z) / z", "size_relations.py",
              sizes.QUOTIENT_ERROR)]
    for script in ("tier1_series.gappa", "tier1_quotient0.gappa", "tier1_series0.gappa",
                   "tier1_tiny0.gappa", "tier1_chart_series.gappa", "tier1_chart_series0.gappa",
                   "tier1_chart_tiny0.gappa"):
        hyps, _ = goal(script)
        quotient = [e for e in hyps if e.endswith("-/ z")]
        if len(quotient) != 1:
            problems.append(f"{script}: no single hypothesis on the quotient's relative error")
            continue
        as_is.append(("tier1_given_quotient.gappa", "(q0 - z) / z", script, hyps[quotient[0]]))
    for source, expression, user, assumed in as_is:
        given = term_bound(source, expression)
        if given > assumed:
            problems.append(f"{user} assumes {float(assumed):.6g}, {source} proves {float(given):.6g}")
        else:
            proved.append(f"{user}: {source}'s {expression} <= {float(given):.6g}"
                          f" <= {float(assumed):.6g}")
    for p in problems:
        print("FAILED:", p)
    if not problems:
        for line in proved:
            print("proved:", line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
