"""The chart and progress suites: pixels decoded back against the worked
chart values, the picture's metadata, threads, standard output, and the
progress line."""

import os
import re
import struct
import subprocess
import tempfile

import png_decode
from tool_files import check_long_names, check_output_files, check_own_descriptors, check_unicode_names
from tool_signals import check_console_interrupt, check_default_jobs, check_failed_writes, check_missing_library
from tool_support import INT32_MIN, failure, read_png, run_on_terminal, usage_error


# --- Charts. Expected pixels come from the worked chart values through
# mcafunc2's mapping, written out here on its own.

SINE_FACTOR = float.fromhex("0x1.fffd83622aa18p-1")


def scale(level):
    """mcafunc2: each step one double operation, then truncation."""
    t = ((level - 0.5) * SINE_FACTOR) * 255.0 + 128.0
    if not (-2147483649.0 < t < 2147483648.0):
        return INT32_MIN
    return int(t)


def display(levels):
    return tuple(min(255, max(0, scale(level))) for level in levels)


# Worked levels of chart points: (export, x, y) -> levels.
WORKED = {
    ("mcafunc1", 0, 0): (0.5, 0.5, 0.5),
    ("mcafunc6", 0, 0): (0.5, 0.5, 0.5),
    ("mcafunc1", 1, 0): (0.5003921568627451, 0.5003921568627451, 0.4996078431372549),
    ("mcafunc1", 0, 1): (0.4992156862745098, 0.5007843137254901, 0.5),
    ("mcafunc1", 255, 0): (0.6, 0.6, 0.4),
    ("mcafunc1", 0, 255): (0.3, 0.7, 0.5),
    ("mcafunc1", -255, 0): (0.4, 0.4, 0.6),
    ("mcafunc1", 0, -255): (0.7, 0.3, 0.49999999999999994),
    ("mcafunc6", 0, 255): (0.4, 0.6, 0.5),
    ("mcafunc6", 0, -255): (0.6, 0.4, 0.5),
    ("mcafunc1", 255, 255): (0.276393202250021, 0.7236067977499789, 0.301995799140976),
    ("mcafunc1", -255, 255): (0.276393202250021, 0.7236067977499789, 0.6980042008590239),
    ("mcafunc1", -255, -255): (0.7236067977499789, 0.276393202250021, 0.6980042008590238),
    ("mcafunc1", 255, -255): (0.7236067977499789, 0.276393202250021, 0.3019957991409761),
    ("mcafunc6", 255, 255): (0.4292893218813453, 0.6414213562373096, 0.35857864376269044),
    ("mcafunc6", -255, 255): (0.35857864376269044, 0.5707106781186548, 0.6414213562373096),
    ("mcafunc6", -255, -255): (0.5707106781186547, 0.35857864376269044, 0.6414213562373096),
    ("mcafunc6", 255, -255): (0.6414213562373096, 0.4292893218813452, 0.35857864376269044),
}

CORNERS_AND_AXES = [(-255, 255), (255, 255), (-255, -255), (255, -255),
                    (0, 255), (0, -255), (0, 0)]

# (extra arguments, size, export, [(column, row, x, y)]): the pixels to
# check and the chart points they must show.
CHART_CASES = [
    ([], 511, "mcafunc1",
     [(x + 255, 255 - y, x, y) for x, y in CORNERS_AND_AXES + [(255, 0), (-255, 0), (1, 0), (0, 1)]]),
    (["--export", "mcafunc6"], 511, "mcafunc6",
     [(x + 255, 255 - y, x, y) for x, y in CORNERS_AND_AXES]),
    (["--export", "mcafunc1", "--size", "256"], 256, "mcafunc1",
     [(0, 0, -255, 255), (255, 0, 255, 255), (0, 255, -255, -255), (255, 255, 255, -255)]),
    (["--range", "1", "--size", "3"], 3, "mcafunc1",
     [(1, 1, 0, 0), (2, 1, 1, 0), (1, 0, 0, 1)]),
    # Nine pixels for five points: columns show x = -2 -2 -1 -1 0 1 1 2 2.
    (["--range", "2", "--size", "9"], 9, "mcafunc1",
     [(4, 4, 0, 0), (5, 4, 1, 0), (6, 4, 1, 0), (4, 3, 0, 1), (4, 2, 0, 1)]),
]


def render(runner, arguments, directory, name):
    path = os.path.join(directory, name)
    status, out, err = runner.run(["chart", "--out", path] + arguments)
    return path, status, out, err


def run_charts(runner, options):
    with tempfile.TemporaryDirectory() as directory:
        for index, (arguments, size, export, pixels) in enumerate(CHART_CASES):
            path, status, out, err = render(runner, arguments, directory, "c%d.png" % index)
            problems = []
            if (status, out, err) != (0, "", ""):
                problems.append("render gave status %d, stdout %r, stderr %r" % (status, out, err))
            else:
                width, height, rows = read_png(path)
                if (width, height) != (size, size):
                    problems.append("size %dx%d, want %dx%d" % (width, height, size, size))
                for column, row, x, y in pixels:
                    got = tuple(rows[row][3 * column:3 * column + 3])
                    want = display(WORKED[(export, x, y)])
                    if got != want:
                        problems.append("pixel %d,%d (chart %d,%d) is %r, want %r"
                                        % (column, row, x, y, got, want))
            runner.report(["chart"] + arguments, problems)

        # What the picture says about itself: sRGB, then what was drawn.
        path, status, _, _ = render(runner, ["--range", "7", "--size", "5", "--export", "mcafunc6"],
                                    directory, "meta.png")
        want = [(b"sRGB", b"\0"), (b"tEXt", ("Software", "velmar " + options.version)),
                (b"tEXt", ("Export", "mcafunc6")), (b"tEXt", ("Range", "7")), (b"tEXt", ("Size", "5"))]
        with open(path, "rb") if status == 0 else open(os.devnull, "rb") as f:
            got = png_decode.ancillary(f.read()) if status == 0 else "status %d" % status
        runner.report(["chart", "--range", "7", "--size", "5", "--export", "mcafunc6", "(metadata)"],
                      [] if got == want else ["chunks %r, want %r" % (got, want)])

        # Nine pixels from one chart point: every pixel is the centre's grey.
        path, status, _, _ = render(runner, ["--range", "0", "--size", "3"], directory, "grey.png")
        problems = [] if status == 0 else ["status %d" % status]
        if status == 0:
            _, _, rows = read_png(path)
            if rows != [bytes([128] * 9)] * 3:
                problems.append("pixels %r, want all 128" % rows)
        runner.report(["chart", "--range", "0", "--size", "3"], problems)

        check_threads_and_stdout(runner, directory)
        check_replacing(runner, directory)
        check_output_files(runner, directory)
        check_unicode_names(runner, directory)
        check_default_jobs(runner, directory)
        if runner.native:
            check_failed_writes(runner, directory)
        else:
            check_console_interrupt(runner, directory)
        if runner.crlf:
            check_missing_library(runner, directory)

        check_long_names(runner, directory)
        if runner.native:
            check_own_descriptors(runner, directory)

        # Unwritable outputs; a missing folder is named.
        missing = os.path.join(directory, "no-such-directory", "c.png")
        runner.check(["chart", "--out", missing], 1, "",
                     failure("chart", "cannot open '%s': no folder '%s'"
                             % (re.escape(missing), re.escape(os.path.dirname(missing)))))
        # A file name is quoted as any argument: visibly.
        hidden = os.path.join(directory, "no\x1b[31m", "c.png")
        runner.check(["chart", "--out", hidden], 1, "",
                     failure("chart", re.escape("cannot open $'%s': " % hidden.replace("\x1b", "\\x1b")) + ".+"))
        if not options.emulator and os.path.exists("/dev/full"):
            runner.check(["chart", "--out", "/dev/full"], 1, "",
                         failure("chart", "cannot write '/dev/full': No space left on device"))


def check_threads_and_stdout(runner, directory):
    """The same bytes from any number of threads and on standard output;
    standard output that is a terminal is refused."""
    arguments = ["--size", "301", "--range", "1000"]
    pictures = []
    for jobs in ["1", "3", "16"]:
        path, status, _, err = render(runner, arguments + ["--jobs", jobs], directory, "j%s.png" % jobs)
        with open(path, "rb") if status == 0 else open(os.devnull, "rb") as f:
            pictures.append(f.read() if status == 0 else "status %d, stderr %r" % (status, err))
    problems = [] if isinstance(pictures[0], bytes) and pictures.count(pictures[0]) == 3 else \
        ["--jobs 1, 3 and 16 differ: %r" % [p if isinstance(p, str) else len(p) for p in pictures]]
    runner.report(["chart"] + arguments + ["--jobs", "1|3|16"], problems)

    result = subprocess.run(runner.stream_command + ["chart", "--out", "-"] + arguments,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    runner.report(["chart", "--out", "-"] + arguments,
                  [] if (result.returncode, result.stderr, result.stdout) == (0, b"", pictures[0])
                  else ["status %d, stderr %r, %d bytes on stdout, not the file's"
                        % (result.returncode, result.stderr, len(result.stdout))])

    terminals = [("-", "standard output is a terminal")]
    if runner.native:
        terminals += [("/dev/stdout", "a terminal"), ("/dev/tty", "a terminal")]
    elif runner.crlf:
        terminals += [("CON", "a terminal"), ("CONOUT$", "a terminal")]
    for out, message in terminals:
        status, _, err = run_on_terminal(runner.stream_command + ["chart", "--out", out],
                                         "stdout", controlling=True)
        err = err.decode("utf-8", "replace").replace("\r\n", "\n")
        pattern = usage_error("chart", re.escape("--out %s: %s" % (
            out if out == "-" else "'%s'" % out, message)))
        runner.report(["chart", "--out", out, "(stdout a terminal)"],
                      [] if status == 2 and re.fullmatch(pattern, err)
                      else ["status %d, stderr %r" % (status, err)])


def check_replacing(runner, directory):
    """A render replaces an existing file and leaves nothing else behind."""
    folder = os.path.join(directory, "replace")
    os.mkdir(folder)
    path = os.path.join(folder, "old.png")
    with open(path, "wb") as f:
        f.write(b"old contents")
    status, out, err = runner.run(["chart", "--out", path, "--size", "5", "--range", "2"])
    problems = [] if (status, out, err) == (0, "", "") else ["status %d, stderr %r" % (status, err)]
    if os.listdir(folder) != ["old.png"]:
        problems.append("folder holds %r" % sorted(os.listdir(folder)))
    elif status == 0 and read_png(path)[:2] != (5, 5):
        problems.append("not replaced by the 5x5 picture")
    runner.report(["chart", "--out", "old.png (existing)"], problems)
    if runner.native or runner.crlf:
        # Through a symbolic link the file it names is replaced; the link
        # stays (on Windows too, for the links Wine shows it).
        link = os.path.join(folder, "link.png")
        os.symlink("old.png", link)
        status, out, err = runner.run(["chart", "--out", link, "--size", "3", "--range", "1"])
        problems = [] if (status, out, err) == (0, "", "") else ["status %d, stderr %r" % (status, err)]
        if not os.path.islink(link) or sorted(os.listdir(folder)) != ["link.png", "old.png"]:
            problems.append("folder holds %r, link.png a link: %r"
                            % (sorted(os.listdir(folder)), os.path.islink(link)))
        elif status == 0 and read_png(path)[:2] != (3, 3):
            problems.append("old.png is not the 3x3 picture")
        runner.report(["chart", "--out", "link.png (a link to old.png)"], problems)


def run_progress(runner, options):
    """--progress shows a render's rows on stderr from the start: on a
    terminal one line rewritten, elsewhere a line for each report, ending
    at the last row; nothing with --quiet or, without --progress, when
    stderr is a file or pipe; the picture is complete either way. (Without
    --progress a terminal shows it only after a second, which depends on
    the machine's speed, so that is not tested here.)"""
    size = 1500
    arguments = ["--size", str(size), "--jobs", "1"]
    report = r"velmar: chart: row \d+ of %d \(\d+%%\)" % size
    last = "row %d of %d (100%%)\n" % (size, size)
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "big.png")
        command = runner.command + ["chart", "--out", path]
        if runner.native:
            status, err, out = run_on_terminal(command + arguments + ["--progress"], "stderr")
            problems = [] if (status, out) == (0, b"") else ["status %d, stdout %r" % (status, out)]
            pattern = r"(\r%s)+\n" % report
            if not re.fullmatch(pattern, err):
                problems.append("stderr %r does not match %r" % (err[-200:], pattern))
            elif not err.endswith(last):
                problems.append("progress does not end at the last row: %r" % err[-80:])
            runner.report(["chart"] + arguments + ["--progress", "(stderr a terminal)"], problems)

            status, err, _ = run_on_terminal(command + arguments + ["--quiet"], "stderr")
            runner.report(["chart"] + arguments + ["--quiet", "(stderr a terminal)"],
                          [] if (status, err) == (0, "") else ["status %d, stderr %r" % (status, err)])

        status, out, err = runner.run(["chart", "--out", path] + arguments + ["--progress"])
        err = err.replace("\r\n", "\n")
        problems = [] if (status, out) == (0, "") else ["status %d, stdout %r" % (status, out)]
        if not re.fullmatch(r"(%s\n)+" % report, err) or not err.endswith(last):
            problems.append("stderr %r, want lines of progress ending at the last row" % err[-200:])
        runner.report(["chart"] + arguments + ["--progress", "(stderr a pipe)"], problems)

        status, out, err = runner.run(["chart", "--out", path] + arguments)
        problems = [] if (status, out, err) == (0, "", "") else \
            ["status %d, stdout %r, stderr %r" % (status, out, err[-200:])]
        if status == 0:
            with open(path, "rb") as f:
                width, height = struct.unpack(">II", f.read(24)[16:24])
            if (width, height) != (size, size):
                problems.append("size %dx%d" % (width, height))
        runner.report(["chart"] + arguments + ["(stderr not a terminal)"], problems)
