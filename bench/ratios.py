#!/usr/bin/env python3
"""Reads Google Benchmark JSON from repeated runs and prints, for every
benchmark with a velmar contender and another (default "system"; name others
after the file, e.g. `ratios.py out.json hand baseline`), the medians of the
repetitions, their spread (lowest-highest) and the ratio of the medians
(velmar / other) as a Markdown table. Times are nanoseconds per benchmark
iteration unless the benchmark reports its own "ns" counter (per call);
"cycles" and "ticks" are the benchmark's counters where it has them.
Benchmarks named .../paired/<other>, which time the library and another
contender in alternate rounds and report the median of the rounds' ratios
as "ratio", get a second table: the median of that ratio over the
repetitions, with its spread."""
import json
import statistics
import sys


def repetitions(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for run in runs:
        if run.get("run_type") != "iteration":
            continue
        ns = run["ns"] if "ns" in run else run["real_time"]
        out.setdefault(run["run_name"], []).append(
            {"ns": ns, "cycles": run.get("cycles", 0.0), "ticks": run.get("ticks", 0.0),
             "ratio": run.get("ratio", 0.0), "other_ticks": run.get("other_ticks", 0.0)})
    return out


def summary(runs, key):
    values = [r[key] for r in runs]
    return statistics.median(values), min(values), max(values)


def main():
    reps = repetitions(sys.argv[1])
    others = sys.argv[2:] or ["system"]
    print("| benchmark | contender | runs | ns (spread) | cycles | ticks | velmar / contender |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for name, runs in reps.items():
        if not name.endswith("/velmar"):
            continue
        base = name[: -len("/velmar")]
        for other in others:
            theirs = reps.get(base + "/" + other)
            if theirs is None:
                continue
            mine_ns = summary(runs, "ns")
            their_ns = summary(theirs, "ns")
            paired = [a["ns"] / b["ns"] for a, b in zip(runs, theirs)]
            ratio = "%.2f (%.2f-%.2f)" % (mine_ns[0] / their_ns[0], min(paired), max(paired))
            for label, r, s in (("velmar", runs, mine_ns), (other, theirs, their_ns)):
                print("| %s | %s | %d | %.2f (%.2f-%.2f) | %.1f | %.1f | %s |" % (
                    base, label, len(r), s[0], s[1], s[2], summary(r, "cycles")[0],
                    summary(r, "ticks")[0],
                    ratio if label != "velmar" else ""))

    paired = [(name, runs) for name, runs in reps.items() if "/paired/" in name]
    if paired:
        print()
        print("| benchmark | against | runs | velmar ticks | other ticks | velmar / other |")
        print("|---|---|---:|---:|---:|---:|")
        for name, runs in paired:
            base, other = name.split("/paired/")
            r = summary(runs, "ratio")
            print("| %s | %s | %d | %.1f | %.1f | %.2f (%.2f-%.2f) |" % (
                base, other, len(runs), summary(runs, "ticks")[0],
                summary(runs, "other_ticks")[0], r[0], r[1], r[2]))


if __name__ == "__main__":
    main()
