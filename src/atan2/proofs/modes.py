#!/usr/bin/env python3
"""Gappa scripts proved in every rounding mode.

A script with the line `# rounding: every mode` models code that runs in the
caller's mode (tier 1's directed variant shares its statements with
arctan2's). Its text, as written, is the proof for rounding to nearest; for
each directed mode (Gappa's up, dn and zr) the rounding operator
`@rnd = float<ieee_64, ne>;` takes that mode, and every line
`# directed: OLD => NEW` replaces the text OLD by NEW, in order: the wider
bounds and the margin that directed rounding needs, or a step that is exact
only to nearest written as rounded. The checkers read the same variants
(check_margins, check_links, check_statements), so a bound or margin is
proved, and linked, in the mode it serves.

usage: modes.py GAPPA SCRIPT MODE   runs GAPPA on SCRIPT's variant for MODE
"""
import pathlib
import re
import subprocess
import sys

MODES = ("ne", "up", "dn", "zr")
DIRECTED = MODES[1:]
RND = "@rnd = float<ieee_64, ne>;"


def every_mode(text):
    return re.search(r"^# rounding: every mode$", text, re.M) is not None


def variant(text, mode):
    """The script's text for `mode`; a replacement that finds nothing to
    replace is an error, so that a changed script cannot drop one silently."""
    if mode == "ne":
        return text
    if not every_mode(text) or RND not in text:
        raise ValueError(f"not a script for every mode: no '# rounding: every mode' or {RND}")
    out = text.replace(RND, RND.replace(" ne>", f" {mode}>"))
    for old, new in re.findall(r"^# directed: (.*?) => (.*)$", text, re.M):
        head, marker, body = out.partition("\n@")  # leave the comments as written
        if old not in body:
            raise ValueError(f"directed replacement finds no '{old}'")
        out = head + marker + body.replace(old, new)
    return out


def variants(path):
    """{mode: text} for every mode the script is proved in."""
    text = pathlib.Path(path).read_text()
    return {m: variant(text, m) for m in (MODES if every_mode(text) else MODES[:1])}


def main(gappa, script, mode):
    text = variant(pathlib.Path(script).read_text(), mode)
    run = subprocess.run([gappa, "-Eprecision=200"], input=text, text=True,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    print(f"{pathlib.Path(script).name} rounding {mode}:")
    print(run.stdout, end="")
    return run.returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
