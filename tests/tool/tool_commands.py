"""The commands suite: the command table, verify, help, output streams
that cannot take the output, and batch."""

import os
import re
import subprocess
import tempfile

from command_cases import tool_cases
from tool_batch import check_batch, check_batch_memory, strict_json


VERIFY_MATCH = "".join("mcafunc%d: match\n" % n for n in range(1, 7))


def check_help(runner):
    status, out, err = runner.run(["--help"])
    out = out.replace("\r\n", "\n")
    problems = [] if status == 0 else ["exit status %d, want 0" % status]
    if err:
        problems.append("stderr %r, want nothing" % err)
    # A usage line and an option list (as help2man reads them); every
    # command and option is described, and the display clamping and the
    # --hex format are stated.
    if not out.splitlines()[1].startswith("Usage: velmar "):
        problems.append("second line is not the usage line")
    for needle in ["mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6",
                   "chart", "verify", "--out", "--export", "--range", "--size", "--jobs", "--quiet",
                   "--hex", "--version", "-h,--help", "inf, infinity or nan",
                   "clamped to 0..255 for display only", "0x1.07ae14p+0", "Exit status"]:
        if needle not in out:
            problems.append("help does not mention %r" % needle)
    runner.report(["--help"], problems)
    status, short_out, _ = runner.run(["-h"])
    runner.report(["-h"], [] if (status, short_out.replace("\r\n", "\n")) == (0, out)
                  else ["differs from --help"])
    # Each command's own help: its usage line, operands and options.
    for arguments, needles in [(["mcafunc3", "--help"], ["Usage: velmar mcafunc3 [--hex] S\n", "  S ", "  --hex "]),
                               (["--help", "mcafunc1"], ["Usage: velmar mcafunc1 [--hex] X Y\n", "  --hex "]),
                               (["chart", "-h"], ["Usage: velmar chart --out FILE.png [OPTIONS]\n",
                                                  "-o,--out FILE.png   required: ",
                                                  "--export", "--range", "--size", "-j,--jobs",
                                                  "-q,--quiet"]),
                               (["batch", "-h"], ["Usage: velmar batch [OPTIONS] [FILE...]\n", "  FILE ",
                                                  "--format text|json", "JSON Lines"]),
                               (["help", "verify"], ["Usage: velmar verify", "Verify:\n"])]:
        status, command_out, err = runner.run(arguments)
        command_out = command_out.replace("\r\n", "\n")
        problems = [] if (status, err) == (0, "") else ["status %d, stderr %r" % (status, err)]
        problems += ["help does not show %r" % n for n in needles if n not in command_out]
        if command_out == out:
            problems.append("the same as velmar --help")
        runner.report(arguments, problems)

    # Headed sections, each after an empty line, and no line wider than 80
    # columns, in the help and in every command's.
    problems = ["no heading %r" % h for h in ["Command lines:", "Arguments:", "Output:", "Chart:",
                                              "Verify:", "Batch:", "Exit status:"]
                if "\n\n%s\n" % h not in out]
    runner.report(["--help", "(sections)"], problems)
    commands = ["mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6", "chart",
                "verify", "batch", "help"]
    for arguments in [["--help"]] + [[c, "--help"] for c in commands]:
        _, text, _ = runner.run(arguments)
        wide = [line for line in text.replace("\r\n", "\n").splitlines() if len(line) > 80]
        runner.report(arguments + ["(80 columns)"], ["%d columns: %r" % (len(w), w) for w in wide])

    # A usage error's hint is the usage line of the help, at most 80 columns.
    for command in [""] + commands:
        _, text, _ = runner.run(([command] if command else []) + ["--help"])
        usage = re.search(r"^Usage: (.*)$", text.replace("\r\n", "\n"), re.M).group(1)
        _, _, err = runner.run(([command] if command else []) + ["--bogus"])
        hints = re.findall(r"^usage: (.*) \(see velmar --help\)$", err.replace("\r\n", "\n"), re.M)
        runner.report([command, "--bogus", "(usage hint)"],
                      [] if hints == [usage] and len("usage: %s (see velmar --help)" % usage) <= 80
                      else ["hint %r, help's usage line %r" % (hints, usage)])

    # Help wins wherever it stands, over bad operands and options too;
    # velmar help [COMMAND] gives the same.
    for arguments, same_as in [(["mcafunc3", "bad", "-h"], ["mcafunc3", "--help"]),
                               (["mcafunc1", "1", "2", "3", "--help"], ["mcafunc1", "--help"]),
                               (["chart", "--size", "0", "--bogus", "-h"], ["chart", "--help"]),
                               (["--hex", "verify", "--help"], ["verify", "--help"]),
                               (["help", "mcafunc3"], ["mcafunc3", "--help"]),
                               (["help", "batch"], ["batch", "--help"]),
                               (["help", "help"], ["help", "--help"]),
                               (["help"], ["--help"]),
                               (["bogus", "--help"], ["--help"]),
                               (["chart", "-qh"], ["chart", "--help"]),
                               (["-hh"], ["--help"]),
                               (["mcafunc1", "-hh"], ["mcafunc1", "--help"]),
                               (["--help", "--version"], ["--help"])]:
        got = runner.run(arguments)
        want = runner.run(same_as)
        runner.report(arguments, [] if got == want and got[0] == 0 and got[1]
                      else ["gives %r, not what velmar %s gives" % (got, " ".join(same_as))])


def check_streams(runner):
    """Standard output that cannot take the output: a full device is an
    error with its cause, a pipe nobody reads is the end of the output."""
    for arguments in [["--help"], ["mcafunc1", "1", "1"], ["chart", "--out", "-", "--size", "700"]]:
        read_end, write_end = os.pipe()
        os.close(read_end)
        result = subprocess.run(runner.stream_command + arguments, stdout=write_end,
                                stderr=subprocess.PIPE, timeout=300)
        os.close(write_end)
        problems = [] if (result.returncode, result.stderr) == (0, b"") else \
            ["status %d, stderr %r; want 0 and nothing" % (result.returncode, result.stderr)]
        runner.report(arguments + ["(closed pipe)"], problems)
    if os.path.exists("/dev/full"):
        # Windows names the cause in its own words.
        cause = "No space left on device" if not runner.crlf else ".+"
        for arguments, command in [(["mcafunc1", "1", "1"], "mcafunc1: "), (["verify"], "verify: "),
                                   (["--help"], "")]:
            with open("/dev/full", "wb") as full:
                result = subprocess.run(runner.stream_command + arguments, stdout=full,
                                        stderr=subprocess.PIPE, timeout=300)
            err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
            want = "velmar: %swriting standard output: %s\n" % (command, cause)
            problems = [] if result.returncode == 1 and re.fullmatch(want, err) else \
                ["status %d, stderr %r; want 1 and %r" % (result.returncode, err, want)]
            runner.report(arguments + ["> /dev/full"], problems)


def check_verify(runner, version):
    """verify names the library file it checked, and its version: the same
    in text and in JSON, a file that exists and is the library."""
    status, out, err = runner.run(["verify"])
    lines = out.replace("\r\n", "\n").splitlines(True)
    problems = [] if (status, err) == (0, "") else ["status %d, stderr %r" % (status, err)]
    match = re.fullmatch(r"library: (.+), version (.+)\n", lines[0]) if lines else None
    if match is None or "".join(lines[1:]) != VERIFY_MATCH:
        problems.append("stdout %r" % out)
    status, out, err = runner.run(["verify", "--format", "json"])
    try:
        got = strict_json(out)
    except ValueError as error:
        got = {"(not JSON)": str(error)}
    if (status, err) != (0, "") or out.count("\n") != 1:
        problems.append("json: status %d, stderr %r, %d lines" % (status, err, out.count("\n")))
    want = {"library": {"path": match.group(1) if match else None, "version": version},
            "exports": [{"export": "mcafunc%d" % n, "result": "match"} for n in range(1, 7)],
            "match": True}
    if got != want or (match and match.group(2) != version):
        problems.append("json %r, want %r" % (got, want))
    if match:
        path = match.group(1)
        name = os.path.basename(path.replace("\\", "/")).lower()
        if runner.native and not (os.path.isfile(path) and name == "libvelmar.so." + version):
            problems.append("%r is not the library's file" % path)
        if not runner.native and name != "velmar.dll":
            problems.append("%r is not velmar.dll" % path)
    runner.report(["verify", "(text and JSON)"], problems)


def run_commands(runner, options):
    for arguments, status, stdout, stderr_pattern in tool_cases(options.version, runner.native):
        runner.check(arguments, status, stdout, stderr_pattern)
    check_verify(runner, options.version)
    check_help(runner)
    check_streams(runner)
    with tempfile.TemporaryDirectory() as directory:
        check_batch(runner, directory)
        if runner.native:
            check_batch_memory(runner, directory)
