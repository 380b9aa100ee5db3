"""A render stopped part-way, by signals, Ctrl-C or a file size limit,
leaves no trace; the threads a render starts; and the Windows tool
without its library."""

import os
import re
import resource
import shutil
import signal
import subprocess
import time


def wait_for_rows(folder, old=None):
    """Waits, a minute at the most, until a file in folder other than old
    has bytes in it: a render's temporary file, once it has rows."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not any(
            os.path.getsize(os.path.join(folder, n)) > 0 for n in os.listdir(folder) if n != old):
        time.sleep(0.02)


def check_console_interrupt(runner, directory):
    """Windows: Ctrl-C (a console control event for the process group) stops
    a render as SIGINT does on Linux: the temporary file goes, the old file
    stays, a message and exit status 130."""
    folder = os.path.join(directory, "interrupt")
    os.mkdir(folder)
    old = os.path.join(folder, "old.png")
    with open(old, "wb") as f:
        f.write(b"old contents")
    process = subprocess.Popen(runner.stream_command + ["chart", "--out", old, "--size", "20000",
                                                        "--jobs", "2"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    wait_for_rows(folder, "old.png")
    os.killpg(process.pid, signal.SIGINT)
    try:
        _, err = process.communicate(timeout=60)
        status, err = process.returncode, err.decode("utf-8", "replace").replace("\r\n", "\n")
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        status, err = None, "(still running a minute after Ctrl-C)"
    problems = [] if (status, err) == (130, "velmar: chart: interrupted; '%s' not written\n" % old) \
        else ["status %r, stderr %r" % (status, err)]
    with open(old, "rb") as f:
        if f.read() != b"old contents":
            problems.append("old.png changed")
    if os.listdir(folder) != ["old.png"]:
        problems.append("folder holds %r" % sorted(os.listdir(folder)))
    runner.report(["chart", "--out", "old.png", "--size", "20000", "(Ctrl-C)"], problems)


def check_missing_library(runner, directory):
    """Windows: the tool without velmar.dll beside it names the library it
    could not load, for the commands that call it; help, the version and
    usage errors need none."""
    folder = os.path.join(directory, "alone")
    os.mkdir(folder)
    alone = os.path.join(folder, os.path.basename(runner.command[-1]))
    shutil.copy(runner.command[-1], alone)
    for arguments, status, out in [(["mcafunc3", "3"], 1, None), (["verify"], 1, None),
                                   (["batch", "-"], 1, None),
                                   (["--version"], 0, r"velmar .+"), (["--help"], 0, r"velmar .+"),
                                   (["mcafunc3"], 2, None)]:
        result = subprocess.run(runner.command[:-1] + [alone] + arguments, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=300)
        err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        got_out = result.stdout.decode("utf-8", "replace")
        if status == 1:
            ok = (result.returncode, got_out) == (1, "") and \
                re.fullmatch(r"velmar: cannot load velmar\.dll: .+\n", err)
        elif status == 2:
            ok = result.returncode == 2 and err.startswith("velmar: mcafunc3: missing argument S")
        else:
            ok = (result.returncode, err) == (0, "") and re.match(out, got_out)
        runner.report(arguments + ["(no velmar.dll)"],
                      [] if ok else ["status %d, stdout %r, stderr %r"
                                     % (result.returncode, got_out[:80], err)])


def check_default_jobs(runner, directory):
    """Without --jobs, one thread computes rows for each processor the tool
    may run on (its affinity mask), beside the main thread: exactly so on
    Linux; under Wine, which may have threads of its own, one more thread
    for one more processor."""
    def threads_on(processors):
        folder = os.path.join(directory, "jobs%d" % len(processors))
        os.mkdir(folder)
        process = subprocess.Popen(
            runner.stream_command + ["chart", "--out", os.path.join(folder, "j.png"),
                                     "--size", "20000"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lambda: os.sched_setaffinity(0, processors))
        wait_for_rows(folder)
        with open("/proc/%d/status" % process.pid) as f:
            threads = int(re.search(r"^Threads:\s*(\d+)$", f.read(), re.M).group(1))
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=60)
        return threads

    processors = sorted(os.sched_getaffinity(0))
    if len(processors) < 2:
        print("skip velmar chart (default --jobs): this test may run on one processor only")
        return
    one, two = threads_on(processors[:1]), threads_on(processors[:2])
    problems = [] if two == one + 1 else ["%d threads on one processor, %d on two" % (one, two)]
    if runner.native and (one, two) != (2, 3):
        problems.append("%d and %d threads, want 2 and 3" % (one, two))
    runner.report(["chart", "(default --jobs on one and on two processors)"], problems)


def check_failed_writes(runner, directory):
    """A write that fails part-way (a file size limit, with SIGXFSZ at its
    default action, which would kill the tool) and a render stopped by
    SIGINT or SIGTERM, or ended by any other signal that ends a process,
    leave an existing file byte for byte as it was, create no new one, and
    leave no temporary file behind."""
    folder = os.path.join(directory, "atomic")
    os.mkdir(folder)
    old = os.path.join(folder, "old.png")
    status, _, _ = runner.run(["chart", "--out", old, "--size", "3"])
    with open(old, "rb") as f:
        original = f.read()

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

    def check_untouched(label, result_status, err, want_status, want_err):
        problems = []
        if (result_status, err) != (want_status, want_err):
            problems.append("status %d, stderr %r; want %d and %r"
                            % (result_status, err, want_status, want_err))
        with open(old, "rb") as f:
            if f.read() != original:
                problems.append("old.png changed")
        if sorted(os.listdir(folder)) != ["old.png"]:
            problems.append("folder holds %r" % sorted(os.listdir(folder)))
        runner.report(["chart", "--out"] + label, problems)

    for name in ["old.png", "new.png"]:
        target = os.path.join(folder, name)
        result = subprocess.run(runner.command + ["chart", "--out", target, "--size", "2000"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=limit_file_size, timeout=300)
        check_untouched([name, "--size", "2000", "(16 KiB file size limit)"], result.returncode,
                        result.stderr.decode(), 1,
                        "velmar: chart: cannot write '%s': File too large\n" % target)

    def no_core_dump():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    # A render long enough to be stopped part-way, into old.png.
    def long_render(preexec_fn):
        return subprocess.Popen(runner.command + ["chart", "--out", old, "--size", "20000",
                                                  "--jobs", "2"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=preexec_fn)

    # A signal ignored when the tool starts (nohup, trap '' INT) stays
    # ignored: the render goes on, and SIGTERM then interrupts it.
    for ignored in [signal.SIGHUP, signal.SIGINT]:
        def start_ignoring(ignored=ignored):
            no_core_dump()
            signal.signal(ignored, signal.SIG_IGN)
        process = long_render(start_ignoring)
        wait_for_rows(folder, "old.png")
        process.send_signal(ignored)
        time.sleep(0.5)
        running = process.poll() is None
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=60)
        label = ["old.png", "--size", "20000", "(%s ignored at start)" % signal.Signals(ignored).name]
        if not running:
            runner.report(["chart", "--out"] + label, ["ended by the ignored signal: status %d"
                                                         % process.returncode])
        else:
            check_untouched(label, process.returncode, err.decode(), 143,
                            "velmar: chart: interrupted; '%s' not written\n" % old)

    # SIGINT and SIGTERM interrupt, with a message and 128 plus the signal's
    # number; the others end the tool as they would any process (the shell
    # reports 128 plus the number), silently.
    ending = [signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
              signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGRTMIN + 3]
    for sig, want_status, want_err in (
            [(signal.SIGINT, 130, "velmar: chart: interrupted; '%s' not written\n" % old),
             (signal.SIGTERM, 143, "velmar: chart: interrupted; '%s' not written\n" % old)] +
            [(sig, -sig, "") for sig in ending]):
        process = long_render(no_core_dump)
        # Interrupt once the temporary file has rows in it.
        wait_for_rows(folder, "old.png")
        process.send_signal(sig)
        out, err = process.communicate(timeout=60)
        name = signal.Signals(sig).name if sig in signal.Signals.__members__.values() \
            else "signal %d" % sig
        check_untouched(["old.png", "--size", "20000", "(%s)" % name],
                        process.returncode, err.decode(), want_status, want_err)
