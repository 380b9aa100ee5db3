#!/usr/bin/env python3
"""The rounding-test margins of atan2.cpp are those its proofs establish.

Every proof script here that proves a rounding test defines the test's
margin under the name the code gives it (kTier2Err = 0x1.8p-100;). This
check fails unless atan2.cpp defines each such name with the same value,
and unless every margin of atan2.cpp (kTier<N>Err) has a proof here.

usage: check_margins.py ATAN2_CPP PROOF_DIR
"""
import pathlib
import re
import sys

HEX = r"(-?0x[0-9a-fA-F.]+p[-+]?\d+)"


def main(source, proof_dir):
    code = {name: float.fromhex(value) for name, value in
            re.findall(r"constexpr double (k\w+) = " + HEX + ";", pathlib.Path(source).read_text())}
    proved = {}
    for proof in sorted(pathlib.Path(proof_dir).glob("*.gappa")):
        for name, value in re.findall(r"^(k\w+) = " + HEX + ";", proof.read_text(), re.M):
            proved.setdefault(name, []).append((proof.name, float.fromhex(value)))
    problems = []
    for name, uses in proved.items():
        for proof, value in uses:
            if name not in code:
                problems.append(f"{proof}: {name} is not a constant of {source}")
            elif code[name] != value:
                problems.append(f"{proof}: {name} = {value.hex()}, the code has {code[name].hex()}")
            else:
                print(f"{name} = {value.hex()}: proved by {proof}")
    for name in sorted(code):
        if re.fullmatch(r"kTier\d+Err", name) and name not in proved:
            problems.append(f"{name}: no proof establishes this margin")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems or not proved else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
