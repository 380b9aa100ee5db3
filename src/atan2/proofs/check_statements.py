#!/usr/bin/env python3
"""The statements of the arc tangent's functions that Gappa scripts model
are those the scripts say they model.

A Gappa script names each C++ statement it models on a comment line
`# code: STATEMENT;` (the statement as the code writes it, spacing aside)
next to its own model of it. This check fails unless every such statement
is a statement of the code (comments excluded), and unless every statement
of the functions in MODELLED_FUNCTIONS is named by some script: a change to
modelled code fails here until a proof names the new statement, and
whoever changes that line sees the model beside it. For the scripts in
TREE_SCRIPTS, the model must also compute what those statements compute:
the same operations, order and grouping, rounded where the code rounds
(model_trees.py). The Python proofs of tier 3 match their statements
against the code themselves.

usage: check_statements.py [ATAN2_SOURCE_DIR [PROOF_DIR]]
"""
import pathlib
import re
import sys

import double_tables
import model_trees
import sources
from fractions import Fraction

# The functions (in the headers of src/atan2) whose every statement a Gappa
# script models.
MODELLED_FUNCTIONS = ["tier1", "reduction", "tier2"]


# The Gappa scripts whose model is compared, operation by operation, with
# the statements they name, and the variant of tier1 each one models (None
# for tier 2, which has no variants).
TREE_SCRIPTS = {"tier1_series.gappa": "kNearestTier1", "tier1_test.gappa": "kNearestTier1",
                "tier1_chart_series.gappa": "kChartTier1", "tier1_chart_test.gappa": "kChartTier1",
                "tier2_quotient.gappa": None, "tier2_square.gappa": None,
                "tier2_series.gappa": None, "tier2_cubic.gappa": None, "tier2_test.gappa": None}


# The bodies of double_double.h's functions as model_trees.py follows them.
DD_BODIES = ["inline DD fast_two_sum(double a, double b) { const double s = a + b;"
             " return {s, b - (s - a)}; }",
             "inline DD dd_mul(DD a, DD b) { const DD p = two_prod(a.hi, b.hi);"
             " return {p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi)}; }"]


def tree_problems(source, proof_dir, text):
    """The TREE_SCRIPTS' definitions that compute otherwise than the code's
    statements they name, and how many definitions were compared."""
    table = (pathlib.Path(source) / "table" / "atan2_table.h").read_text()
    constants = {name: Fraction(float.fromhex(value)) for name, value in
                 re.findall(r"constexpr double (\w+) = (0x[0-9a-fA-F.]+p[-+]?\d+);", text)}
    arrays = dict(re.findall(r"const double\* (\w+) = tab::(\w+);", text))
    code = " ".join(text.split())
    problems = [f"double_double.h: no {body}" for body in DD_BODIES if body not in code]
    compared = 0
    for script, variant in TREE_SCRIPTS.items():
        proof = (pathlib.Path(proof_dir) / script).read_text()
        lines = [normal(x) for x in re.findall(r"^# code: (.*)$", proof, re.M)]
        try:
            found, count = model_trees.problems(script, proof, lines, variant, constants, arrays,
                                                lambda name: double_tables.doubles(table, name))
        except ValueError as e:
            found, count = [f"{script}: {e}"], 0
        if count == 0:
            found.append(f"{script}: no definition compared with the code")
        problems += found
        compared += count
    return problems, compared


# The table's constants as the Gappa scripts of each tier name them: a
# script's definition `name = value;` must give the table's double.
TABLE_CONSTANTS = {
    "tier1": {"a3": ("kTier1Odd", 0), "a5": ("kTier1Odd", 1), "a7": ("kTier1Odd", 2),
              "a9": ("kTier1Odd", 3)},
    "tier2": {"a3h": ("kTier2A3", 0), "a3l": ("kTier2A3", 1), "a5h": ("kTier2A5", 0),
              "a5l": ("kTier2A5", 1), "a7": ("kTier2Odd", 0), "a9": ("kTier2Odd", 1),
              "a11": ("kTier2Odd", 2), "a13": ("kTier2Odd", 3)},
}


def constant_problems(source, proof_dir):
    """The Gappa scripts' table constants that differ from the table's."""
    table = (pathlib.Path(source) / "table" / "atan2_table.h").read_text()
    problems = []
    for proof in sorted(pathlib.Path(proof_dir).glob("tier*.gappa")):
        names = TABLE_CONSTANTS.get(proof.name[:5], {})
        for name, value in re.findall(r"\b(\w+) = (-?0x[0-9a-fA-F.]+p[-+]?\d+);", proof.read_text()):
            if name in names:
                table_name, index = names[name]
                want = double_tables.doubles(table, table_name)[index]
                if Fraction(float.fromhex(value)) != want:
                    problems.append(f"{proof.name}: {name} = {value}, but {table_name}[{index}]"
                                    f" = {float(want).hex()}")
    return problems


def normal(statement):
    """A statement with its spacing normalised, without the final ';'."""
    return " ".join(statement.split()).rstrip(";").strip()


def function_body(text, name):
    """The text between the braces of the definition of `name`."""
    match = re.search(r"\b" + name + r"\([^;{]*\)\s*\{", text)
    if not match:
        return None
    depth, start = 1, match.end()
    for k in range(start, len(text)):
        depth += {"{": 1, "}": -1}.get(text[k], 0)
        if depth == 0:
            return text[start:k]
    return None


def statements(body):
    """The body's statements: split at each ';' outside brackets."""
    out, depth, current = [], 0, ""
    for ch in body:
        depth += {"(": 1, ")": -1, "[": 1, "]": -1, "{": 1, "}": -1}.get(ch, 0)
        if depth == 0 and ch == ";":
            out.append(normal(current))
            current = ""
        else:
            current += ch
    return [x for x in out if x]


def main(source=sources.DIR, proof_dir=pathlib.Path(__file__).resolve().parent):
    text = sources.atan2_sources(source)
    code = " ".join(text.split())
    named = {}
    for proof in sorted(pathlib.Path(proof_dir).glob("*.gappa")):
        for line in re.findall(r"^# code: (.*)$", proof.read_text(), re.M):
            named.setdefault(normal(line), []).append(proof.name)
    problems = constant_problems(source, proof_dir)
    for statement, proofs in sorted(named.items()):
        if statement not in code:
            problems.append(f"{', '.join(proofs)}: the code has no statement {statement};")
    for name in MODELLED_FUNCTIONS:
        body = function_body(text, name)
        if body is None:
            problems.append(f"no function {name} in the code")
            continue
        for statement in statements(body):
            if statement not in named:
                problems.append(f"{name}: no proof models {statement};")
    found, compared = tree_problems(source, proof_dir, text)
    problems += found
    for p in problems:
        print("FAILED:", p)
    if not problems:
        print(f"proved: {len(named)} statements of {len(MODELLED_FUNCTIONS)} functions named by"
              " their proofs, every statement of those functions among them, the scripts'"
              f" series coefficients those of the table, and {compared} definitions of"
              f" {len(TREE_SCRIPTS)} scripts computing what the code's statements compute")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
