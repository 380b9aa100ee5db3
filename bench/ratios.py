#!/usr/bin/env python3
"""Reads Google Benchmark JSON from repeated runs and prints, for every
benchmark with a velmar and a system contender, the medians and their ratio
(velmar / system) as a Markdown table."""
import json
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            out[run["run_name"]] = run
    return out


def main():
    med = medians(sys.argv[1])
    print("| benchmark | velmar ns | system ns | velmar cycles | system cycles | ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, run in med.items():
        if not name.endswith("/velmar"):
            continue
        base = name[: -len("/velmar")]
        other = med.get(base + "/system")
        if other is None:
            continue
        ratio = run["real_time"] / other["real_time"]
        print("| %s | %.2f | %.2f | %.1f | %.1f | %.2f |" % (
            base, run["real_time"], other["real_time"], run.get("cycles", 0),
            other.get("cycles", 0), ratio))


if __name__ == "__main__":
    main()
