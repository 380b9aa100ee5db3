"""What the tool's tests share: the Runner, which runs the tool and reports
each check, the expected messages' shapes, the formats of printed values,
a run with a stream on a pseudo terminal and the reading of a chart."""

import fcntl
import os
import pty
import re
import struct
import subprocess
import termios

import png_decode


INT32_MIN = -2147483648


def float32(value):
    """The float nearest to `value`, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def hex_text(value):
    """`value` in the --hex format: Python's float.hex without the trailing
    zeros of the fraction (and without the point if nothing is left)."""
    text = float.hex(value)
    mantissa, exponent = text.split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent


def usage_error(command, message):
    """The two lines of a usage error: message, then the usage hint."""
    prefix = "velmar: " + (command + ": " if command else "")
    hint = "usage: velmar " + (re.escape(command) + " " if command else r"\[OPTIONS\] COMMAND ") + ".*"
    return prefix + message + "\n" + hint + r"\(see velmar --help\)\n"


def failure(command, message):
    return "velmar: " + command + ": " + message + "\n"


def levels_line(levels, hex_format=False):
    return " ".join(hex_text(v) if hex_format else repr(v) for v in levels) + "\n"


class Runner:
    def __init__(self, options):
        self.command = list(options.emulator) + [options.tool]
        self.stream_command = list(options.stream_emulator) + [options.tool]
        self.native = not options.emulator
        self.crlf = options.crlf
        self.failures = 0

    def run(self, arguments, stdout=subprocess.PIPE, env=None):
        result = subprocess.run(self.command + arguments, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=300, env=env)
        out = result.stdout.decode("utf-8", "replace") if result.stdout is not None else ""
        err = result.stderr.decode("utf-8", "replace")
        return result.returncode, out, err

    def line_ends(self, text):
        return text.replace("\n", "\r\n") if self.crlf else text

    def check(self, arguments, status, stdout, stderr_pattern, stdout_file=subprocess.PIPE):
        got_status, got_out, got_err = self.run(arguments, stdout_file)
        problems = []
        if got_status != status:
            problems.append("exit status %d, want %d" % (got_status, status))
        if stdout_file is subprocess.PIPE and got_out != self.line_ends(stdout):
            problems.append("stdout %r, want %r" % (got_out, self.line_ends(stdout)))
        err = got_err
        if self.crlf:
            if re.search(r"(?<!\r)\n", got_err):
                problems.append("stderr has a line end without CR")
            err = got_err.replace("\r\n", "\n")
        if not re.fullmatch(stderr_pattern, err):
            problems.append("stderr %r does not match %r" % (got_err, stderr_pattern))
        self.report(arguments, problems)

    def report(self, arguments, problems):
        label = "velmar " + " ".join(repr(a) if a == "" or " " in a else a for a in arguments)
        if problems:
            self.failures += 1
            print("FAIL " + label)
            for problem in problems:
                print("    " + problem)
        else:
            print("ok   " + label)


def read_png(path):
    with open(path, "rb") as f:
        return png_decode.decode_rgb(f.read())


def run_on_terminal(command, stream, controlling=False, env=None):
    """Runs `command` with `stream` ("stdout" or "stderr") on a pseudo
    terminal, which is its controlling terminal (/dev/tty) if asked, and the
    other one on a pipe; returns the status, the terminal's text with line
    ends as written, and the pipe's bytes."""
    master, slave = pty.openpty()
    other = "stderr" if stream == "stdout" else "stdout"
    fd = 1 if stream == "stdout" else 2
    process = subprocess.Popen(
        command, **{stream: slave, other: subprocess.PIPE}, start_new_session=controlling, env=env,
        preexec_fn=(lambda: fcntl.ioctl(fd, termios.TIOCSCTTY, 0)) if controlling else None)
    os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side has closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    piped = getattr(process, other).read()
    status = process.wait(timeout=300)
    os.close(master)
    # The terminal turns each line end into CR LF.
    text = b"".join(chunks).decode("utf-8", "replace").replace("\r\n", "\n")
    return status, text, piped
