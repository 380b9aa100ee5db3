"""batch: its text and JSON Lines output, the files and streams it reads
and writes, its command line, and its memory for long input."""

import json
import os
import re
import select
import struct
import subprocess

from tool_support import INT32_MIN, failure, float32, hex_text, levels_line, usage_error


# --- Batch: (input, status, stdout, stderr pattern) for `batch FILE`, and
# with --format json the expected objects, one per line.

BATCH_INPUT = ("mcafunc1 255 255\n"
               "mcafunc1 --hex 255 255\n"
               "\n"
               " \t mcafunc3\t3  \n"
               "mcafunc3 x\n"
               "chart --out a.png\n"
               "mcafunc2 inf\r\n"
               "--hex mcafunc5 -60\n"
               "mcafunc2 -- -inf\n"
               "mcafnuc1 1 2\n"
               "mcafunc3 --help\n"
               "mcafunc1 \x1b 1\n"
               "mcafunc6 0 -255")  # no line end

# One output line for each input line: blank and refused ones give an
# empty one, so that the output pairs with the input line by line.
BATCH_TEXT = ("0.276393202250021 0.7236067977499789 0.301995799140976\n"
              + levels_line([0.276393202250021, 0.7236067977499789, 0.301995799140976], True)
              + "\n1.03\n\n\n-2147483648\n" + hex_text(float32(-0.31830987)) + "\n-2147483648\n"
              "\n\n\n0.6 0.4 0.5\n")

BATCH_ERRORS = ("velmar: line 5: mcafunc3: S: 'x' is not a decimal integer\n"
                "velmar: line 6: chart: only mcafunc1 to mcafunc6 run in batch lines\n"
                "velmar: line 10: unknown command 'mcafnuc1' (did you mean mcafunc1?)\n"
                "velmar: line 11: mcafunc3: --help and --version do not apply to batch lines\n"
                "velmar: line 12: mcafunc1: X: $'\\x1b' is not a decimal integer\n")

LEVELS_255 = [0.276393202250021, 0.7236067977499789, 0.301995799140976]

# Float results as JSON numbers are the doubles the floats are.
BATCH_JSON = [
    {"line": 1, "command": "mcafunc1", "results": LEVELS_255, "hex": [hex_text(v) for v in LEVELS_255]},
    {"line": 2, "command": "mcafunc1", "results": LEVELS_255, "hex": [hex_text(v) for v in LEVELS_255]},
    {"line": 4, "command": "mcafunc3", "results": [float32(1.03)], "hex": [hex_text(float32(1.03))]},
    {"line": 5, "command": "mcafunc3", "error": "S: 'x' is not a decimal integer", "code": "bad-number"},
    {"line": 6, "command": "chart", "error": "only mcafunc1 to mcafunc6 run in batch lines",
     "code": "not-a-value-command"},
    {"line": 7, "command": "mcafunc2", "results": [INT32_MIN]},
    {"line": 8, "command": "mcafunc5", "results": [float32(-0.31830987)],
     "hex": [hex_text(float32(-0.31830987))]},
    {"line": 9, "command": "mcafunc2", "results": [INT32_MIN]},
    {"line": 10, "command": None, "error": "unknown command 'mcafnuc1' (did you mean mcafunc1?)",
     "code": "unknown-command"},
    {"line": 11, "command": "mcafunc3", "error": "--help and --version do not apply to batch lines",
     "code": "help-in-batch"},
    {"line": 12, "command": "mcafunc1", "error": "X: $'\\x1b' is not a decimal integer", "code": "bad-number"},
    {"line": 13, "command": "mcafunc6", "results": [0.6, 0.4, 0.5], "hex": [hex_text(v) for v in [0.6, 0.4, 0.5]]},
]


def strict_json(line):
    """A JSON text as RFC 8259 has it: no NaN or Infinity, no trailing junk."""
    def refuse(name):
        raise ValueError("not JSON: " + name)
    return json.loads(line, parse_constant=refuse)


def json_problems(out, want_objects):
    """What is wrong with JSON Lines `out` against the objects wanted, keys
    in order; numbers are compared by their bits (a float result is read as
    the double it is, never rounded to a float)."""
    problems = []
    lines = out.replace("\r\n", "\n").splitlines()
    if len(lines) != len(want_objects):
        problems.append("%d lines, want %d: %r" % (len(lines), len(want_objects), out))
    for line, want in zip(lines, want_objects):
        try:
            got = strict_json(line)
        except ValueError as error:
            problems.append("%r: %s" % (line, error))
            continue
        bits = lambda values: [struct.pack("<d", v) for v in values]  # noqa: E731
        if got != want or list(got) != list(want) or \
                bits(got.get("results", [])) != bits(want.get("results", [])):
            problems.append("%r, want %r" % (got, want))
    return problems


def check_batch(runner, directory):
    path = os.path.join(directory, "lines.txt")
    with open(path, "wb") as f:
        f.write(BATCH_INPUT.encode())
    runner.check(["batch", path], 1, BATCH_TEXT, re.escape(BATCH_ERRORS))

    # JSON Lines: every line valid JSON, the objects as expected; refused
    # lines are objects alone, on standard error too only with --verbose.
    for verbose in [[], ["--verbose"]]:
        status, out, err = runner.run(["batch", "--format", "json"] + verbose + [path])
        want_err = BATCH_ERRORS if verbose else ""
        problems = [] if (status, err.replace("\r\n", "\n")) == (1, want_err) else \
            ["status %d, stderr %r" % (status, err)]
        runner.report(["batch", "--format", "json"] + verbose + ["lines.txt"],
                      problems + json_problems(out, BATCH_JSON))

    # A number that keeps its bits exactly through JSON: shortest decimal
    # as a JSON number, with the sign of zero; a float as the double it is.
    exact = os.path.join(directory, "exact.txt")
    with open(exact, "wb") as f:
        f.write(b"mcafunc1 0 -255\nmcafunc5 -0\nmcafunc2 0\nmcafunc5 60\n")
    runner.check(["batch", "--format=json", exact], 0,
                 '{"line":1,"command":"mcafunc1","results":[0.7,0.3,0.49999999999999994],'
                 '"hex":["0x1.6666666666666p-1","0x1.3333333333333p-2","0x1.fffffffffffffp-2"]}\n'
                 '{"line":2,"command":"mcafunc5","results":[0],"hex":["0x0p+0"]}\n'
                 '{"line":3,"command":"mcafunc2","results":[0]}\n'
                 '{"line":4,"command":"mcafunc5","results":[0.31830987334251404],'
                 '"hex":["0x1.45f306p-2"]}\n', "")

    # A line too long to hold, and a NUL, are refused; the lines around them run.
    odd = os.path.join(directory, "odd.txt")
    with open(odd, "wb") as f:
        f.write(b"mcafunc3 1\n" + b"7" * 70000 + b"\nmcafunc3 2\nmcafunc3 \0 3\nmcafunc3 3\n")
    runner.check(["batch", odd], 1, "1.01\n\n1.02\n\n1.03\n",
                 re.escape("velmar: line 2: longer than 65536 bytes\n"
                           "velmar: line 4: holds a NUL character\n"))
    empty = os.path.join(directory, "empty.txt")
    open(empty, "wb").close()
    runner.check(["batch", empty], 0, "", "")
    runner.check(["batch", "--format", "json", empty], 0, "", "")

    # '++' is an operand in a batch line as on the command line.
    plus = os.path.join(directory, "plus.txt")
    with open(plus, "wb") as f:
        f.write(b"--hex mcafunc6 ++ -0 2\nmcafunc3 3 ++\nmcafunc3 3\n")
    runner.check(["batch", plus], 1, "\n\n1.03\n",
                 re.escape("velmar: line 1: mcafunc6: X: '++' is not a decimal integer\n"
                           "velmar: line 2: mcafunc3: extra argument '++'\n"))

    # What editors write: a UTF-8 byte order mark is skipped, UTF-16 is
    # refused in plain words; '#' comments to the end of a line.
    for name, data, status, out, err in [
            ("bom.txt", b"\xef\xbb\xbfmcafunc3 3\r\nmcafunc3 1\r\n", 0, "1.03\n1.01\n", ""),
            ("utf16.txt", "mcafunc3 3\r\nmcafunc3 1\r\n".encode("utf-16"), 1, "\n",
             "velmar: line 1: the input is UTF-16, which is not supported (save it as UTF-8)\n"),
            ("comments.txt", b"# settings\nmcafunc3 3 # three\n  # indented\nmcafunc3 1#\n", 0,
             "\n1.03\n\n1.01\n", "")]:
        target = os.path.join(directory, name)
        with open(target, "wb") as f:
            f.write(data)
        runner.check(["batch", target], status, out, re.escape(err))

    # Several files in turn, line numbers per file and the file named; --hex
    # for the whole batch; stopping at the first or the Nth refused line.
    second = os.path.join(directory, "second.txt")
    with open(second, "wb") as f:
        f.write(b"mcafunc3 x\nmcafunc3 3\nfoo\nmcafunc3 4\n")
    quoted = "'%s'" % second
    runner.check(["batch", exact, second], 1,
                 "0.7 0.3 0.49999999999999994\n0\n0\n0.31830987\n\n1.03\n\n1.04\n",
                 re.escape("velmar: %s: line 1: mcafunc3: S: 'x' is not a decimal integer\n"
                           "velmar: %s: line 3: unknown command 'foo'\n" % (quoted, quoted)))
    status, out, err = runner.run(["batch", "--format", "json", "--fail-fast", second, exact])
    runner.report(["batch", "--format", "json", "--fail-fast", "second.txt", "exact.txt"],
                  ([] if (status, err) == (1, "") else ["status %d, stderr %r" % (status, err)]) +
                  json_problems(out, [{"file": second, "line": 1, "command": "mcafunc3",
                                       "error": "S: 'x' is not a decimal integer", "code": "bad-number"}]))
    runner.check(["batch", "--max-errors", "2", "--hex", second, second], 1,
                 "\n" + hex_text(float32(1.03)) + "\n\n",
                 re.escape("velmar: %s: line 1: mcafunc3: S: 'x' is not a decimal integer\n"
                           "velmar: %s: line 3: unknown command 'foo'\n" % (quoted, quoted)))

    # Standard input, as '-' or by default.
    for arguments in [["batch"], ["batch", "-"], ["batch", "--format", "text", "-"]]:
        result = subprocess.run(runner.stream_command + arguments, input=b"mcafunc3 3\nmcafunc4 -7\n",
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        got = (result.returncode, result.stdout.decode().replace("\r\n", "\n"), result.stderr)
        runner.report(arguments + ["(standard input)"],
                      [] if got == (0, "1.03\n0.877193\n", b"") else ["gives %r" % (got,)])

    # Each line's result comes out before the next line is written, as at a
    # terminal or in a pipeline of processes that wait for each other.
    process = subprocess.Popen(runner.stream_command + ["batch"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    problems = []
    for line, want in [(b"mcafunc3 3\n", b"1.03"), (b"mcafunc4 7\n", b"1.14")]:
        process.stdin.write(line)
        process.stdin.flush()
        ready, _, _ = select.select([process.stdout], [], [], 60)
        got = process.stdout.readline().rstrip(b"\r\n") if ready else b"(nothing within 60 s)"
        if got != want:
            problems.append("after %r: %r, want %r" % (line, got, want))
    process.stdin.close()
    status = process.wait(timeout=60)
    if status != 0:
        problems.append("status %d" % status)
    runner.report(["batch", "(one line at a time)"], problems)

    # A line that never ends is refused as soon as it is too long.
    process = subprocess.Popen(runner.stream_command + ["batch"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    process.stdin.write(b"7" * 70000)
    process.stdin.flush()
    ready, _, _ = select.select([process.stderr], [], [], 60)
    got = process.stderr.readline().rstrip(b"\r\n") if ready else b"(nothing within 60 s)"
    process.kill()
    process.communicate()
    runner.report(["batch", "(a line without an end)"],
                  [] if got == b"velmar: line 1: longer than 65536 bytes" else ["stderr %r" % got])

    # Standard output that cannot take the results: a closed pipe ends the
    # output quietly, a full device is an error with its cause.
    read_end, write_end = os.pipe()
    os.close(read_end)
    result = subprocess.run(runner.stream_command + ["batch", exact], stdout=write_end,
                            stderr=subprocess.PIPE, timeout=300)
    os.close(write_end)
    runner.report(["batch", "exact.txt", "(closed pipe)"],
                  [] if (result.returncode, result.stderr) == (0, b"")
                  else ["status %d, stderr %r" % (result.returncode, result.stderr)])
    if os.path.exists("/dev/full"):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(runner.stream_command + ["batch", exact], stdout=full,
                                    stderr=subprocess.PIPE, timeout=300)
        err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        want = "velmar: batch: writing standard output: %s\n" % (
            "No space left on device" if not runner.crlf else ".+")
        runner.report(["batch", "exact.txt", "> /dev/full"],
                      [] if result.returncode == 1 and re.fullmatch(want, err)
                      else ["status %d, stderr %r; want 1 and %r" % (result.returncode, err, want)])

    # The command line of batch itself; a folder is refused alike everywhere.
    missing = os.path.join(directory, "no-such-file.txt")
    runner.check(["batch", missing], 1, "", failure("batch", "cannot open '%s': .+" % re.escape(missing)))
    runner.check(["batch", directory], 1, "",
                 failure("batch", "cannot read '%s': Is a directory" % re.escape(directory)))
    for arguments, message in [(["--format", "xml", path], "--format: 'xml' is not text or json"),
                               (["--format", "json", "--format", "text", path], "--format given twice"),
                               (["--format"], "--format needs a value"),
                               ([""], r"FILE is empty \(give - for standard input\)"),
                               ([path, ""], r"FILE is empty \(give - for standard input\)"),
                               (["--max-errors", "0", path], r"--max-errors: '0' is outside 1\.\.2147483647"),
                               (["--fail-fast", "--max-errors", "2", path],
                                "--fail-fast and --max-errors do not go together"),
                               (["--verbose", path], "--verbose applies only to --format json"),
                               (["--out", "a.png"], "--out applies only to chart")]:
        runner.check(["batch"] + arguments, 2, "", usage_error("batch", message))


def check_batch_memory(runner, directory):
    """Memory stays the same for any length of input: a run over some 60 MB
    of lines, one of them 8 MB long, peaks at no more than a small one."""
    small = os.path.join(directory, "small.txt")
    with open(small, "wb") as f:
        f.write(b"mcafunc1 1 2\n")
    big = os.path.join(directory, "big.txt")
    with open(big, "wb") as f:
        chunk = b"".join(b"mcafunc1 %d %d\nmcafunc3 --hex %d\n" % (i, -i, i) for i in range(10000))
        for _ in range(150):
            f.write(chunk)
        f.write(b"mcafunc2 " + b"1" * (8 << 20) + b"\n")
    peaks = []
    for path in [small, big]:
        process = subprocess.Popen(runner.command + ["batch", path], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        err = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        peaks.append(usage.ru_maxrss)  # KiB
    problems = [] if peaks[1] <= peaks[0] + 1024 else \
        ["peak memory %d KiB, for one line %d KiB" % (peaks[1], peaks[0])]
    if err != b"velmar: line 3000001: longer than 65536 bytes\n":
        problems.append("stderr %r" % err)
    runner.report(["batch", "big.txt (%d MB)" % (os.path.getsize(big) >> 20)], problems)
