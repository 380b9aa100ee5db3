#!/usr/bin/env python3
"""The rounding-test margins of atan2.cpp are those its proofs establish.

Every proof script here that proves a rounding test defines the test's
margin under the name the code gives it: a Gappa script as a double
(kTier2Err = 0x1.8p-100;, and in a directed mode its variant's, modes.py),
an exact-rational script as a whole number of units of the value it rounds
(kTier3ErrAtan = 4), which the script itself checks. This check fails
unless atan2.cpp defines each such name with the same value (constexpr
double, or constexpr u64 for the units), and unless every margin of
atan2.cpp (kTier<N>Err, kTier<N>Err<Case>) has a proof here.

usage: check_margins.py ATAN2_SOURCE_DIR PROOF_DIR
"""
import pathlib
import re
import sys

import modes
import sources

HEX = r"(-?0x[0-9a-fA-F.]+p[-+]?\d+)"
MARGIN = r"kTier\d+Err[A-Z]\w*|kTier\d+Err"


def main(source, proof_dir):
    text = sources.atan2_sources(source)
    code = {name: float.fromhex(value) for name, value in
            re.findall(r"constexpr double (k\w+) = " + HEX + ";", text)}
    code.update({name: int(value) for name, value in
                 re.findall(r"constexpr (?:u64|uint64_t) (" + MARGIN + r") = (\d+)u?(?:ll)?;", text)})
    proved = {}
    proofs = pathlib.Path(proof_dir)
    for proof in sorted(proofs.glob("*.gappa")):
        for mode, text in modes.variants(proof).items():
            where = proof.name if mode == "ne" else f"{proof.name} rounding {mode}"
            for name, value in re.findall(r"^(k\w+) = " + HEX + ";", text, re.M):
                proved.setdefault(name, []).append((where, float.fromhex(value)))
    for proof in sorted(proofs.glob("tier*.py")):
        for name, value in re.findall(r"^(" + MARGIN + r") = (\d+)$", proof.read_text(), re.M):
            proved.setdefault(name, []).append((proof.name, int(value)))
    problems = []
    for name, uses in proved.items():
        for proof, value in uses:
            shown = value.hex() if isinstance(value, float) else value
            if name not in code:
                problems.append(f"{proof}: {name} is not a constant of {source}")
            elif type(code[name]) is not type(value) or code[name] != value:
                problems.append(f"{proof}: {name} = {shown}, the code has {code[name]}")
            else:
                print(f"{name} = {shown}: proved by {proof}")
    for name in sorted(code):
        if re.fullmatch(MARGIN, name) and name not in proved:
            problems.append(f"{name}: no proof establishes this margin")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems or not proved else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
