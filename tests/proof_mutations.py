#!/usr/bin/env python3
"""Each mutation below, applied to a copy of src/atan2, must make a proof
that reads the code fail (and each of PROOF_MUTATIONS, applied to a copy
of the proofs, must make check_statements.py fail): the margins at their definitions and their use
sites, dropped terms, a reordered sum, narrowed guards, a table entry, a
proof step commented out with another written beside it. A mutation the
proofs let through is a change to proved code that no proof notices.

usage: proof_mutations.py ATAN2_DIR PROOF_DIR WORK_DIR
"""
import os
import pathlib
import shutil
import subprocess
import sys

# (file, text, replacement, what the change does)
MUTATIONS = [
    ("tier1.h", "kVariant == kChartTier1      ? kTier1ErrChart",
     "kVariant == kChartTier1      ? kTier1Err", "the chart variant given arctan2's margin at the use site"),
    ("tier1.h", "kVariant == kDirectedTier1 ? kTier1ErrDirected",
     "kVariant == kDirectedTier1 ? kTier1Err", "the directed variant given the margin to nearest"),
    ("tier1.h", "kTier1ErrDirected = 0x1.8p-65", "kTier1ErrDirected = 0x1.4p-66",
     "the directed variant's margin made smaller"),
    ("tier1.h", " - (q == 0x1p-8 ? 1u : 0u)", "",
     "the directed breakpoint's tie at 2^-8 sent to i = 1"),
    ("tier1.h", "(u * (s * s)) * (a[2] + a[3] * s)", "(u * (s * s)) * a[2]",
     "the t^9 term dropped from arctan2's tier 1"),
    ("tier1.h", "hi + (((k_lo + err) + tl) + cubic)", "hi + ((k_lo + err) + (tl + cubic))",
     "tier 1's upper sum regrouped"),
    ("tier2.h", "r.hi * kTier2Err", "r.hi * (0.5 * kTier2Err)", "tier 2's margin halved at the use site"),
    ("tier2.h", "s.hi * v + s.lo * v", "s.hi * v", "s.lo v dropped in tier 2"),
    ("tier2.h", "kTier2Err = 0x1.8p-100", "kTier2Err = 0x1.7p-100", "tier 2's margin made smaller"),
    ("tier3.h", "kTier3ErrAtan = 4", "kTier3ErrAtan = 3", "a tier 3 margin one unit smaller"),
    ("tier3.h", "tf = newton_step(newton_step(tf, zero, b), zero, b);",
     "// tf = newton_step(newton_step(tf, zero, b), zero, b);\n      tf = newton_step(tf, zero, b);",
     "a Newton step commented out, a one-step version beside it"),
    ("tier3.h", "if (diff > 61) {", "if (diff > 41) {", "tier 3's closed-form guard narrowed"),
    ("dispatch.h", "else if (diff <= 61)", "else if (diff <= 41)", "the rare path's scaling guard narrowed"),
    ("last_step.h", "err = 4 * err + 1;", "err = err + 1;", "the last step's offset margin shrunk"),
    ("closed_form.h", "diff + 53 - 1074", "diff + 53 - 1075",
     "the directed closed form's subnormal shift one bit short"),
    ("closed_form.h", "dir == kTowardZero ? bits - 1 : bits", "dir == kAwayFromZero ? bits - 1 : bits",
     "the closed form's directed rounding turned around"),
    ("tier1.h", "kRowSign[8] = {0.0, -0.0, -0.0, 0.0,", "kRowSign[8] = {0.0, -0.0, 0.0, -0.0,",
     "two of tier 1's row signs swapped"),
    ("table/atan2_table.h", "0x167c18baeb9bc958ull", "0x167c18baeb9bc959ull",
     "a tier 3 table entry one unit off"),
    ("table/atan2_table.h", "{0x1.911fb69994f3bp+1, -0x1.3f79e578ebe82p-57}",
     "{0x1.911fb69994f3bp+1, -0x1.3f79e578ebe83p-57}", "a base angle's low part one ulp off"),
    ("table/atan2_table.h", "0x1.c71c71c71c71cp-4, -0x1.745d1745d1746p-4",
     "0x1.c71c71c71c71dp-4, -0x1.745d1745d1746p-4", "a tier 2 coefficient one ulp off"),
]


# Changes to a Gappa script's model alone, the code unchanged: (script,
# text, replacement, what the change does).
PROOF_MUTATIONS = [
    ("tier1_test.gappa", "up_lo = rnd(rnd(rnd(k_lo + err) + tl) + cubic);",
     "up_lo = rnd(rnd(k_lo + err) + rnd(tl + cubic));",
     "tier 1's upper sum regrouped in its model"),
    ("tier1_series.gappa", "cdh = rnd(c * dh);", "cdh = c * dh;",
     "a product by c taken as exact in tier 1's model"),
    ("tier2_series.gappa", "# exact: sv - wd -- Fast2Sum: |sv| <= 0x1.999999999999ap-3",
     "# exact: sv - wd", "a step written as exact without its lemma and precondition"),
]


def mutated(source, work, file, text, replacement):
    """A copy of the directory `source` in `work` with `text` in `file`
    replaced, or None unless `file` holds `text` once."""
    copy = work / source.name
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(source, copy)
    path = copy / file
    original = path.read_text()
    if original.count(text) != 1:
        return None
    path.write_text(original.replace(text, replacement))
    return copy


def proofs_fail(copy, proof_dir):
    """The code-reading proofs that fail on the sources in `copy`."""
    env = dict(os.environ, VELMAR_ATAN2_SOURCES=str(copy))
    runs = [[proof_dir / "check_margins.py", copy, proof_dir],
            [proof_dir / "check_statements.py", copy, proof_dir]]
    runs += [[script] for script in sorted(proof_dir.glob("tier3_*.py"))]
    runs += [[proof_dir / name] for name in ("double_tables.py", "closed_form.py", "quadrants.py",
                                              "breakpoints.py", "closed_form_steps.py")]
    failed = []
    for run in runs:
        result = subprocess.run([sys.executable, "-B"] + [str(a) for a in run], env=env,
                                capture_output=True, text=True)
        if result.returncode != 0 or "FAILED" in result.stdout:
            failed.append(pathlib.Path(run[0]).name)
    return failed


def main(source, proof_dir, work):
    source, proof_dir, work = pathlib.Path(source), pathlib.Path(proof_dir), pathlib.Path(work)
    copy = work / "atan2"
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(source, copy)
    unchanged = proofs_fail(copy, proof_dir)
    problems = [f"the unchanged sources already fail {', '.join(unchanged)}"] if unchanged else []
    for mutations, changed in ((MUTATIONS, source), (PROOF_MUTATIONS, proof_dir)):
        for file, text, replacement, what in mutations:
            copied = mutated(changed, work / "mutated", file, text, replacement)
            if copied is None:
                problems.append(f"{what}: {file} does not hold {text!r} once")
                continue
            if changed == source:
                failed = proofs_fail(copied, proof_dir)
            else:
                failed = proofs_fail(copy, copied)
            if failed:
                print(f"refused by {', '.join(failed)}: {what}")
            else:
                problems.append(f"no proof fails: {what}")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
