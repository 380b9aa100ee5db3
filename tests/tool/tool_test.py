"""Runs the velmar tool over a table of command lines and checks each one's
exact standard output, standard error (a regular expression matched against
all of it) and exit status; then renders charts and decodes pixels back.

    tool_test.py commands|chart|progress --tool PATH --version X.Y.Z
                 [--emulator PROGRAM]... [--stream-emulator PROGRAM]... [--crlf]

--emulator runs the tool through another program (Wine for velmar.exe);
--stream-emulator does so with the tool writing to the test's own streams
(pipes and terminals), where --emulator may pass its output on through
files; --crlf expects Windows line ends on both output streams.
"""

import argparse
import fcntl
import json
import os
import pty
import pwd
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_decode  # noqa: E402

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


# --- The command table: (arguments, exit status, stdout, stderr pattern).
# An empty stderr pattern means stderr must be empty.

VERIFY_MATCH = "".join("mcafunc%d: match\n" % n for n in range(1, 7))


def usage_error(command, message):
    """The two lines of a usage error: message, then the usage hint."""
    prefix = "velmar: " + (command + ": " if command else "")
    hint = "usage: velmar " + (re.escape(command) + " " if command else r"\[OPTIONS\] COMMAND ") + ".*"
    return prefix + message + "\n" + hint + r"\(see velmar --help\)\n"


def failure(command, message):
    return "velmar: " + command + ": " + message + "\n"


# Operand names of the integer commands; X and Y cases give 1 for the other.
OPERANDS = {"mcafunc1": "XY", "mcafunc6": "XY", "mcafunc3": "S", "mcafunc4": "S", "mcafunc5": "V"}


def integer_case(command, name, text, message):
    operands = [text if n == name else "1" for n in OPERANDS[command]]
    return ([command] + operands, 2, "",
            usage_error(command, "%s: '%s' %s" % (name, re.escape(text), message)))


def not_integer(command, name, text):
    return integer_case(command, name, text, "is not a decimal integer")


def out_of_range(command, name, text):
    return integer_case(command, name, text,
                        r"is outside the 32-bit range -2147483648\.\.2147483647")


def not_level(text):
    return (["mcafunc2", text], 2, "",
            usage_error("mcafunc2", r"LEVEL: '%s' is not a number \(decimal, 0x "
                        r"hexadecimal, inf or nan\)" % re.escape(text)))


def chart_error(arguments, message):
    return (["chart"] + arguments, 2, "", usage_error("chart", message))


def levels_line(levels, hex_format=False):
    return " ".join(hex_text(v) if hex_format else repr(v) for v in levels) + "\n"


COMMAND_CASES = [
    # Worked values, printed as the shortest round-trip decimal.
    (["mcafunc1", "255", "255"], 0, "0.276393202250021 0.7236067977499789 0.301995799140976\n", ""),
    (["mcafunc1", "0", "-255"], 0, "0.7 0.3 0.49999999999999994\n", ""),
    (["mcafunc1", "0", "0"], 0, "0.5 0.5 0.5\n", ""),
    (["mcafunc1", "1", "0"], 0, "0.5003921568627451 0.5003921568627451 0.4996078431372549\n", ""),
    (["mcafunc1", "-2147483648", "-2147483648"], 0,
     "1883106.1539204828 -1883105.1539204828 1667493.768941417\n", ""),
    (["mcafunc6", "255", "255"], 0, "0.4292893218813453 0.6414213562373096 0.35857864376269044\n", ""),
    (["mcafunc6", "0", "-255"], 0, "0.6 0.4 0.5\n", ""),
    (["mcafunc6", "2147483647", "2147483647"], 0,
     "-595489.7938356542 1190981.0876713083 -1190980.0876713083\n", ""),
    (["mcafunc2", "0.5"], 0, "128\n", ""),
    (["mcafunc2", "1"], 0, "255\n", ""),
    (["mcafunc2", "0"], 0, "0\n", ""),
    (["mcafunc2", "-0"], 0, "0\n", ""),
    (["mcafunc2", "+1"], 0, "255\n", ""),
    (["mcafunc2", "-.5"], 0, "-126\n", ""),
    (["mcafunc2", "1e-400"], 0, "0\n", ""),
    (["mcafunc2", "-1e-400"], 0, "0\n", ""),
    (["mcafunc2", "2e-324"], 0, "0\n", ""),
    (["mcafunc2", "Infinity"], 0, "-2147483648\n", ""),
    (["mcafunc2", "-INF"], 0, "-2147483648\n", ""),
    (["mcafunc2", ".25"], 0, "64\n", ""),
    (["mcafunc2", "2e0"], 0, "510\n", ""),
    (["mcafunc2", "0.276393202250021"], 0, "70\n", ""),
    (["mcafunc2", "0.0019513350100875682"], 0, "1\n", ""),
    (["mcafunc2", "0.001951335010087568"], 0, "0\n", ""),
    (["mcafunc2", "8421664.28129006"], 0, "2147483647\n", ""),
    (["mcafunc2", "8421664.281290062"], 0, "-2147483648\n", ""),
    (["mcafunc2", "0x1.8p-1"], 0, "191\n", ""),
    (["mcafunc2", "0X1P-1"], 0, "128\n", ""),
    (["mcafunc2", "-0x1p0"], 0, "-254\n", ""),
    (["mcafunc2", "0x.4p0"], 0, "64\n", ""),
    (["mcafunc2", "nan"], 0, "-2147483648\n", ""),
    (["mcafunc2", "-nan"], 0, "-2147483648\n", ""),
    (["mcafunc2", "inf"], 0, "-2147483648\n", ""),
    (["mcafunc2", "-inf"], 0, "-2147483648\n", ""),
    (["mcafunc3", "-3"], 0, "0.9708738\n", ""),
    (["mcafunc3", "3"], 0, "1.03\n", ""),
    (["mcafunc3", "0"], 0, "1\n", ""),
    (["mcafunc3", "2147483647"], 0, "21474838\n", ""),
    (["mcafunc3", "-2147483648"], 0, "4.6566125e-08\n", ""),
    (["mcafunc4", "7"], 0, "1.14\n", ""),
    (["mcafunc4", "-7"], 0, "0.877193\n", ""),
    (["mcafunc5", "1229254610"], 0, "6521398\n", ""),
    (["mcafunc5", "-1229254610"], 0, "-6521398\n", ""),
    (["mcafunc5", "60"], 0, "0.31830987\n", ""),
    (["mcafunc5", "-0"], 0, "0\n", ""),
    # --hex: the same values' exact bits, before or after the command.
    (["--hex", "mcafunc3", "3"], 0, hex_text(float32(1.03)) + "\n", ""),
    (["mcafunc3", "-2147483648", "--hex"], 0, hex_text(float32(4.6566125e-08)) + "\n", ""),
    (["mcafunc4", "--hex", "-7"], 0, hex_text(float32(0.877193)) + "\n", ""),
    (["mcafunc5", "--hex", "-60"], 0, hex_text(float32(-0.31830987)) + "\n", ""),
    (["mcafunc5", "--hex", "0"], 0, "0x0p+0\n", ""),
    (["mcafunc1", "255", "--hex", "255"], 0,
     levels_line([0.276393202250021, 0.7236067977499789, 0.301995799140976], True), ""),
    (["--hex", "mcafunc6", "-255", "-255"], 0,
     levels_line([0.5707106781186547, 0.35857864376269044, 0.6414213562373096], True), ""),
    (["--hex", "mcafunc2", "0.5"], 0, "128\n", ""),
    # Command-line shape.
    ([], 2, "", usage_error("", "missing command")),
    (["foo"], 2, "", usage_error("", "unknown command 'foo'")),
    (["MCAFUNC1", "1", "1"], 2, "",
     usage_error("", r"unknown command 'MCAFUNC1' \(did you mean mcafunc1\?\)")),
    (["--bogus"], 2, "", usage_error("", "unknown option '--bogus'")),
    (["mcafunc1", "--bogus", "1", "2"], 2, "", usage_error("mcafunc1", "unknown option '--bogus'")),
    (["mcafunc1", "-x", "1", "2"], 2, "", usage_error("mcafunc1", "unknown option '-x'")),
    (["mcafunc3", "-x", "3"], 2, "", usage_error("mcafunc3", "unknown option '-x'")),
    (["mcafunc3", "-x"], 2, "", usage_error("mcafunc3", "unknown option '-x'")),
    (["mcafunc3", "--hex=1", "3"], 2, "", usage_error("mcafunc3", "--hex takes no value")),
    (["--hex", "mcafunc3", "--hex", "3"], 2, "", usage_error("mcafunc3", "--hex given twice")),
    (["mcafunc3", "--hex", "3", "--hex"], 2, "", usage_error("mcafunc3", "--hex given twice")),
    # One dash and several letters: flags together, else an option nobody
    # takes, named as typed.
    (["mcafunc1", "-hex", "1", "2"], 2, "",
     usage_error("mcafunc1", r"unknown option '-hex' \(did you mean --hex\?\)")),
    (["-hex", "mcafunc3", "1"], 2, "", usage_error("mcafunc3", r"unknown option '-hex' \(did you mean --hex\?\)")),
    (["-hex"], 2, "", usage_error("", r"unknown option '-hex' \(did you mean --hex\?\)")),
    (["chart", "--out", "a.png", "-qx"], 2, "", usage_error("chart", r"unknown option '-qx' \(did you mean -q\?\)")),
    (["chart", "--out", "a.png", "--quiet=no"], 2, "", usage_error("chart", "--quiet takes no value")),
    # '--' ends the options; negative numbers are operands anywhere.
    (["mcafunc3", "--", "1"], 0, "1.01\n", ""),
    (["mcafunc3", "--", "-3"], 0, "0.9708738\n", ""),
    (["mcafunc3", "--hex", "--", "3"], 0, hex_text(float32(1.03)) + "\n", ""),
    (["mcafunc2", "--", "-inf"], 0, "-2147483648\n", ""),
    (["mcafunc1", "-255", "--", "-255"], 0,
     "0.7236067977499789 0.276393202250021 0.6980042008590238\n", ""),
    (["mcafunc3", "1", "--", "--hex"], 2, "", usage_error("mcafunc3", "extra argument '--hex'")),
    (["mcafunc3", "--", "--", "1"], 2, "", usage_error("mcafunc3", r"S: '--' is not a decimal integer")),
    (["mcafunc2", "--", "--1"], 2, "",
     usage_error("mcafunc2", r"LEVEL: '--1' is not a number \(decimal, 0x hexadecimal, inf or nan\)")),
    # '--' before the command: the command, then operands only.
    (["--", "mcafunc3", "1"], 0, "1.01\n", ""),
    (["--hex", "--", "mcafunc3", "-3"], 0, hex_text(float32(0.9708738)) + "\n", ""),
    (["--", "mcafunc3", "--hex"], 2, "", usage_error("mcafunc3", r"S: '--hex' is not a decimal integer")),
    (["--", "bogus"], 2, "", usage_error("", "unknown command 'bogus'")),
    (["--", "mcafunc3", "--help"], 2, "", usage_error("mcafunc3", "S: '--help' is not a decimal integer")),
    (["--", "--help"], 2, "", usage_error("", "unknown command '--help'")),
    (["--", "--version"], 2, "", usage_error("", "unknown command '--version'")),
    (["--", "-h"], 2, "", usage_error("", "unknown command '-h'")),
    (["mcafunc2", "--", "-h"], 2, "",
     usage_error("mcafunc2", r"LEVEL: '-h' is not a number \(decimal, 0x hexadecimal, inf or nan\)")),
    (["--"], 2, "", usage_error("", "missing command")),
    (["mcafunc1"], 2, "", usage_error("mcafunc1", "missing argument X")),
    (["mcafunc1", "1"], 2, "", usage_error("mcafunc1", "missing argument Y")),
    (["mcafunc6", "1", "2", "3"], 2, "", usage_error("mcafunc6", "extra argument '3'")),
    (["mcafunc2"], 2, "", usage_error("mcafunc2", "missing argument LEVEL")),
    (["mcafunc2", "0.5", "0.5"], 2, "", usage_error("mcafunc2", "extra argument '0.5'")),
    (["mcafunc3"], 2, "", usage_error("mcafunc3", "missing argument S")),
    (["mcafunc4", "1", "2"], 2, "", usage_error("mcafunc4", "extra argument '2'")),
    (["mcafunc5"], 2, "", usage_error("mcafunc5", "missing argument V")),
    (["mcafunc1", "--out", "x.png", "1", "2"], 2, "", usage_error("mcafunc1", "--out applies only to chart")),
    (["mcafunc1", "--out=x.png", "1", "2"], 2, "", usage_error("mcafunc1", "--out applies only to chart")),
    (["mcafunc1", "1", "2", "chart"], 2, "", usage_error("mcafunc1", "extra argument 'chart'")),
    (["mcafunc3", "--size", "3", "1"], 2, "", usage_error("mcafunc3", "--size applies only to chart")),
    # Integers: empty, not a number, trailing or leading junk, other bases.
    not_integer("mcafunc3", "S", ""),
    not_integer("mcafunc1", "X", ""),
    not_integer("mcafunc6", "Y", ""),
    not_integer("mcafunc5", "V", ""),
    not_integer("mcafunc1", "X", "abc"),
    not_integer("mcafunc1", "Y", "abc"),
    not_integer("mcafunc6", "Y", "1.5"),
    not_integer("mcafunc3", "S", "12x"),
    not_integer("mcafunc3", "S", "1 "),
    not_integer("mcafunc3", "S", " 1"),
    not_integer("mcafunc3", "S", "+5"),
    not_integer("mcafunc3", "S", "-"),
    not_integer("mcafunc3", "S", "-+5"),
    not_integer("mcafunc3", "S", "5-"),
    not_integer("mcafunc4", "S", "0x10"),
    not_integer("mcafunc4", "S", "1e3"),
    not_integer("mcafunc5", "V", "nan"),
    # Integers outside 32 bits are refused, never wrapped.
    out_of_range("mcafunc3", "S", "2147483648"),
    out_of_range("mcafunc3", "S", "-2147483649"),
    out_of_range("mcafunc5", "V", "4294967296"),
    out_of_range("mcafunc1", "X", "99999999999999999999"),
    out_of_range("mcafunc6", "Y", "-4294967296"),
    # Levels.
    not_level(""),
    not_level("abc"),
    not_level("0.5x"),
    not_level(" 0.5"),
    not_level("0.5 "),
    not_level("1,5"),
    not_level("+-1"),
    not_level("nan(123)"),
    not_level("-"),
    not_level("-+1"),
    not_level("1-"),
    not_level("0x"),
    not_level("-0x"),
    not_level("0x-1p0"),
    not_level("0xinf"),
    not_level("0x1.8p"),
    not_level("0x1.8q0"),
    not_level("nan("),
    not_level("infinityx"),
    (["mcafunc2", "1e400"], 2, "",
     usage_error("mcafunc2", "LEVEL: '1e400' is outside the range of double")),
    (["mcafunc2", "-1e400"], 2, "",
     usage_error("mcafunc2", "LEVEL: '-1e400' is outside the range of double")),
    (["mcafunc2", "0x1p99999"], 2, "",
     usage_error("mcafunc2", "LEVEL: '0x1p99999' is outside the range of double")),
    # Chart options (checked before anything is rendered).
    chart_error([], "--out FILE.png is required"),
    chart_error(["--out"], "--out needs a value"),
    chart_error(["--out", ""], "--out is empty"),
    chart_error(["--out", "a.png", "--out", "b.png"], "--out given twice"),
    chart_error(["--out", "a.png", "extra"], "extra argument 'extra'"),
    chart_error(["--hex", "--out", "a.png"], "--hex does not apply to chart"),
    chart_error(["--out", "a.png", "--export", "mcafunc3"], "--export: 'mcafunc3' is not mcafunc1 or mcafunc6"),
    chart_error(["--out", "a.png", "--export", ""], "--export: '' is not mcafunc1 or mcafunc6"),
    chart_error(["--out", "a.png", "--size", "0"], r"--size: '0' is outside 1\.\.32768"),
    chart_error(["--out", "a.png", "--size", "32769"], r"--size: '32769' is outside 1\.\.32768"),
    chart_error(["--out", "a.png", "--size", "-1"], r"--size: '-1' is outside 1\.\.32768"),
    chart_error(["--out", "a.png", "--size", "2147483648"],
                r"--size: '2147483648' is outside 1\.\.32768"),
    chart_error(["--out", "a.png", "--range", "2147483648"], r"--range: '2147483648' is outside 0\.\.2147483647"),
    chart_error(["--out", "a.png", "--size", "3", "--size", "4"], "--size given twice"),
    chart_error(["--out", "a.png", "-q", "--quiet"], "--quiet given twice"),
    chart_error(["--out", "a.png", "-q", "--progress"], "--quiet and --progress do not go together"),
    chart_error(["--out", "a.png", "--size", "12px"], "--size: '12px' is not a decimal integer"),
    chart_error(["--out", "a.png", "--size", ""], "--size: '' is not a decimal integer"),
    chart_error(["--out", "a.png", "--size="], "--size needs a value"),
    chart_error(["--out=a.png", "--size=0"], r"--size: '0' is outside 1\.\.32768"),
    chart_error(["--out", "a.png", "--jobs", "0"], r"--jobs: '0' is outside 1\.\.256"),
    chart_error(["--out", "a.png", "-j", "257"], r"--jobs: '257' is outside 1\.\.256"),
    chart_error(["--out", "a.png", "--size", "-1.5"], "--size: '-1.5' is not a decimal integer"),
    chart_error(["-o"], "-o needs a value"),
    chart_error(["--out="], "--out needs a value"),
    chart_error(["--out", "a.png", "--range", "-1"], r"--range: '-1' is outside 0\.\.2147483647"),
    chart_error(["--out", "a.png", "--range", "x"], "--range: 'x' is not a decimal integer"),
    chart_error(["--out", "a.png", "--range"], "--range needs a value"),
    # An option that needs a value takes neither '--' nor another option.
    chart_error(["--out", "--", "--size", "3"], "--out needs a value"),
    chart_error(["--out", "--size", "3"], "--out needs a value"),
    chart_error(["--out", "a.png", "--size", "--quiet"], "--size needs a value"),
    chart_error(["-o", "--"], "-o needs a value"),
    (["chart", "--out", "-", "--size", "--", "3"], 2, "", usage_error("chart", "--size needs a value")),
    # Flags take no value, --help and --version too.
    (["mcafunc3", "--help=1"], 2, "", usage_error("mcafunc3", "--help takes no value")),
    (["--help=yes", "mcafunc3", "3"], 2, "", usage_error("mcafunc3", "--help takes no value")),
    (["--version=1"], 2, "", usage_error("", "--version takes no value")),
    (["chart", "--out", "a.png", "-q=1"], 2, "", usage_error("chart", "-q takes no value")),
    # The nearest command or option for a slip of the keyboard; none for
    # words far from every name.
    (["mcafnuc1", "1", "2"], 2, "", usage_error("", r"unknown command 'mcafnuc1' \(did you mean mcafunc1\?\)")),
    (["chrat", "--out", "a.png"], 2, "", usage_error("", r"unknown command 'chrat' \(did you mean chart\?\)")),
    (["verfy"], 2, "", usage_error("", r"unknown command 'verfy' \(did you mean verify\?\)")),
    (["--verison"], 2, "", usage_error("", r"unknown option '--verison' \(did you mean --version\?\)")),
    (["mcafunc3", "--hx", "3"], 2, "", usage_error("mcafunc3", r"unknown option '--hx' \(did you mean --hex\?\)")),
    (["chart", "--out", "a.png", "--sise", "3"], 2, "",
     usage_error("chart", r"unknown option '--sise' \(did you mean --size\?\)")),
    (["chart", "--out", "a.png", "--jbos=2"], 2, "",
     usage_error("chart", r"unknown option '--jbos=2' \(did you mean --jobs\?\)")),
    (["mcafunc", "1"], 2, "", usage_error("", "unknown command 'mcafunc'")),
    (["bat"], 2, "", usage_error("", "unknown command 'bat'")),
    (["help", "chrat"], 2, "", usage_error("help", r"unknown command 'chrat' \(did you mean chart\?\)")),
    (["help", "chart", "verify"], 2, "", usage_error("help", "extra argument 'verify'")),
    # Arguments in messages: invisible characters as bash reads them back
    # inside $'...', long ones shortened around "..." with their length.
    (["mcafunc3", "\x1b[31mRED"], 2, "",
     usage_error("mcafunc3", re.escape("S: $'\\x1b[31mRED' is not a decimal integer"))),
    (["mcafunc3", "1\t2\r\n"], 2, "",
     usage_error("mcafunc3", re.escape("S: $'1\\t2\\r\\n' is not a decimal integer"))),
    (["mcafunc3", "it's\\\x7f"], 2, "",
     usage_error("mcafunc3", re.escape("S: $'it\\'s\\\\\\x7f' is not a decimal integer"))),
    (["mcafunc3", "a" * 5000], 2, "",
     usage_error("mcafunc3", re.escape("S: '%s...%s' (5000 bytes) is not a decimal integer"
                                       % ("a" * 61, "a" * 16)))),
    (["mcafunc3", "b" * 80], 2, "", usage_error("mcafunc3", "S: '%s' is not a decimal integer" % ("b" * 80))),
    (["mcafunc3", "\x01" * 81], 2, "",
     usage_error("mcafunc3", re.escape("S: $'%s...%s' (81 bytes) is not a decimal integer"
                                       % ("\\x01" * 15, "\\x01" * 4)))),
    (["--\x1b"], 2, "", usage_error("", re.escape("unknown option $'--\\x1b'"))),
    (["\x1b"], 2, "", usage_error("", re.escape("unknown command $'\\x1b'"))),
    # verify: the built library against the built-in digests.
    (["verify", "1"], 2, "",
     r"velmar: verify: extra argument '1'\nusage: velmar verify \[--format text\|json\] \(see velmar --help\)\n"),
    (["verify", "--hex"], 2, "", usage_error("verify", "--hex does not apply to verify")),
    (["verify", "--format", "xml"], 2, "", usage_error("verify", "--format: 'xml' is not text or json")),
    (["verify", "--out", "a.png"], 2, "", usage_error("verify", "--out applies only to chart")),
]


# Characters beyond ASCII, which the Windows build takes from its wide
# command line.
UNICODE_CASES = [
    (["mcafunc3", "\u202eabc"], 2, "", usage_error("mcafunc3", re.escape("S: $'\\u202eabc' is not a decimal integer"))),
    (["mcafunc3", "x\u0085\u200b"], 2, "",
     usage_error("mcafunc3", re.escape("S: $'x\\u0085\\u200b' is not a decimal integer"))),
    (["mcafunc3", "snow\u2603man"], 2, "", usage_error("mcafunc3", "S: 'snow\u2603man' is not a decimal integer")),
    # Shortened between characters, never inside one.
    (["mcafunc3", "\u00e9" * 100], 2, "",
     usage_error("mcafunc3", "S: '%s...%s' \\(200 bytes\\) is not a decimal integer" % ("\u00e9" * 30, "\u00e9" * 8))),
]

# Bytes that are not UTF-8 (given as surrogate escapes), which only a POSIX
# command line can hold.
NATIVE_CASES = [
    (["mcafunc3", "\udcff\udcc3("], 2, "", usage_error("mcafunc3", re.escape("S: $'\\xff\\xc3(' is not a decimal integer"))),
]

VERSION_TEXT = ("velmar %s\n"
                "Copyright (c) 2026 the velmar developers.\n"
                "Licence: MIT <https://opensource.org/licenses/MIT>: you may use, copy,\n"
                "change and pass on this program freely. There is NO WARRANTY.\n")


def tool_cases(version, native):
    return COMMAND_CASES + UNICODE_CASES + (NATIVE_CASES if native else []) + [
        (["--version"], 0, VERSION_TEXT % version, ""),
        (["mcafunc1", "--version"], 0, VERSION_TEXT % version, ""),
    ]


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


def wait_for_rows(folder, old=None):
    """Waits, a minute at the most, until a file in folder other than old
    has bytes in it: a render's temporary file, once it has rows."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not any(
            os.path.getsize(os.path.join(folder, n)) > 0 for n in os.listdir(folder) if n != old):
        time.sleep(0.02)


def read_png(path):
    with open(path, "rb") as f:
        return png_decode.decode_rgb(f.read())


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


def nobody():
    """A preexec_fn that runs the tool as user nobody, for whom permission
    bits count (root's writes ignore them), or None if this test runs as
    another user already."""
    if os.geteuid() != 0:
        return None
    user = pwd.getpwnam("nobody")

    def drop_privileges():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return drop_privileges


def check_output_files(runner, directory):
    """What the output file becomes: links stay links and the file they name
    gets the picture; a replaced file keeps its permissions; a file that may
    not be written, a folder where no temporary file can be made and a
    folder as the output are refused, saying what failed, with nothing
    left behind."""
    folder = os.path.join(directory, "files")
    os.mkdir(folder)
    # Open to user nobody.
    os.chmod(directory, 0o755)
    os.chmod(folder, 0o777)
    small = ["--size", "3", "--range", "1"]

    def path(*names):
        return os.path.join(folder, *names)

    def is_small_picture(name):
        return os.path.isfile(path(name)) and read_png(path(name))[:2] == (3, 3)

    def report(label, status, err, want_status, want_err, problems):
        """Adds a problem unless the status and stderr are as wanted
        (exactly, whatever the line ends)."""
        if (status, err.replace("\r\n", "\n")) != (want_status, want_err):
            problems.insert(0, "status %d, stderr %r; want %d and %r"
                            % (status, err, want_status, want_err))
        runner.report(["chart", "--out", label], problems)

    if runner.native:
        # A dangling link gets the file it names created, through a
        # relative link in another folder too.
        os.symlink("made.png", path("dangling.png"))
        os.mkdir(path("sub"))
        os.symlink("../made-too.png", path("sub", "up.png"))
        for link, made in [("dangling.png", "made.png"), ("sub/up.png", "made-too.png")]:
            status, _, err = runner.run(["chart", "--out", path(link)] + small)
            problems = [] if os.path.islink(path(link)) else ["%s is no longer a link" % link]
            if not is_small_picture(made):
                problems.append("%s is not the 3x3 picture" % made)
            report(link + " (a dangling link to %s)" % made, status, err, 0, "", problems)
        # Links that name each other name no file.
        os.symlink("loop-b.png", path("loop-a.png"))
        os.symlink("loop-a.png", path("loop-b.png"))
        status, _, err = runner.run(["chart", "--out", path("loop-a.png")] + small)
        report("loop-a.png (links in a loop)", status, err, 1,
               failure("chart", "cannot open '%s': Too many levels of symbolic links"
                       % path("loop-a.png")), [])
        os.remove(path("loop-a.png"))
        os.remove(path("loop-b.png"))
        leftovers = sorted(os.listdir(folder)) + sorted(os.listdir(path("sub")))
        runner.report(["chart", "--out", "(links)", "leaves nothing behind"],
                      [] if leftovers == ["dangling.png", "made-too.png", "made.png", "sub",
                                          "up.png"] else ["folders hold %r" % leftovers])

        # The permissions of a replaced file stay.
        for mode in [0o600, 0o751, 0o664]:
            name = "mode%o.png" % mode
            with open(path(name), "wb") as f:
                f.write(b"old")
            os.chmod(path(name), mode)
            status, _, err = runner.run(["chart", "--out", path(name)] + small)
            got = os.stat(path(name)).st_mode & 0o7777
            problems = [] if got == mode else ["mode %o, want %o" % (got, mode)]
            if not is_small_picture(name):
                problems.append("not replaced by the 3x3 picture")
            report(name + " (mode %o)" % mode, status, err, 0, "", problems)

        # So do its owner and group, where the tool may give them (as root).
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            with open(path("owned.png"), "wb") as f:
                f.write(b"old")
            os.chown(path("owned.png"), user.pw_uid, user.pw_gid)
            status, _, err = runner.run(["chart", "--out", path("owned.png")] + small)
            info = os.stat(path("owned.png"))
            problems = [] if (info.st_uid, info.st_gid) == (user.pw_uid, user.pw_gid) else \
                ["owned by %d:%d, want %d:%d" % (info.st_uid, info.st_gid, user.pw_uid, user.pw_gid)]
            if not is_small_picture("owned.png"):
                problems.append("not replaced by the 3x3 picture")
            report("owned.png (owned by nobody)", status, err, 0, "", problems)

        # Refused as writing in place would be: a read-only file; and a
        # writable file in a folder where no temporary file can be made.
        locked = path("locked")
        os.mkdir(locked)
        for name, file_mode, folder_mode, want in [
                ("read-only.png", 0o444, 0o777,
                 "cannot open '%s': Permission denied" % path("read-only.png")),
                ("locked/writable.png", 0o666, 0o555,
                 "cannot create a temporary file in '%s': Permission denied" % locked)]:
            with open(path(name), "wb") as f:
                f.write(b"old contents")
            os.chmod(path(name), file_mode)
            os.chmod(locked, folder_mode)
            before = sorted(os.listdir(folder)) + sorted(os.listdir(locked))
            result = subprocess.run(runner.command + ["chart", "--out", path(name)] + small,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=nobody(), timeout=300)
            problems = []
            with open(path(name), "rb") as f:
                if f.read() != b"old contents":
                    problems.append("%s changed" % name)
            after = sorted(os.listdir(folder)) + sorted(os.listdir(locked))
            if after != before:
                problems.append("folders hold %r, held %r" % (after, before))
            report(name + " (as user nobody)", result.returncode, result.stderr.decode(), 1,
                   failure("chart", want), problems)
            os.chmod(locked, 0o777)

    else:
        # Windows: a read-only file (Wine's for mode 444) is refused even
        # for an administrator.
        name = path("read-only.png")
        with open(name, "wb") as f:
            f.write(b"old contents")
        os.chmod(name, 0o444)
        status, _, err = runner.run(["chart", "--out", name] + small)
        with open(name, "rb") as f:
            problems = [] if f.read() == b"old contents" else ["read-only.png changed"]
        if sorted(os.listdir(folder)) != ["read-only.png"]:
            problems.append("folder holds %r" % sorted(os.listdir(folder)))
        report("read-only.png (mode 444)", status, err, 1,
               failure("chart", "cannot open '%s': Permission denied" % name), problems)
        os.remove(name)

    # A folder is not a file to write, with the same message everywhere.
    status, _, err = runner.run(["chart", "--out", folder] + small)
    report("(a folder)", status, err, 1,
           failure("chart", "cannot open '%s': Is a directory" % folder), [])


# The environment for names outside ASCII: Wine reads the command line and
# writes to terminals in the locale's character set.
UTF8_ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")


def check_long_names(runner, directory):
    """A path longer than Windows' classic 260 characters, and a file name
    of 250 bytes (near the 255 a name may have), are written like any."""
    deep = os.path.join(directory, *[letter * 90 for letter in "abc"])
    os.makedirs(deep)
    for folder, name in [(deep, "x.png"), (directory, "n" * 246 + ".png")]:
        target = os.path.join(folder, name)
        status, out, err = runner.run(["chart", "--out", target, "--size", "3", "--range", "1"])
        problems = [] if (status, out, err) == (0, "", "") else \
            ["status %d, stdout %r, stderr %r" % (status, out, err)]
        if status == 0 and read_png(target)[:2] != (3, 3):
            problems.append("not the 3x3 picture")
        leftovers = [n for n in os.listdir(folder) if n.startswith(".") or n.endswith(".tmp")]
        if leftovers:
            problems.append("left behind %r" % leftovers)
        runner.report(["chart", "--out", "(%d characters: %s...)" % (len(target), name[:8])],
                      problems)
        if os.path.exists(target):
            os.remove(target)


def check_own_descriptors(runner, directory):
    """--out /dev/stdout and /dev/fd/1 write through the tool's standard
    output: into a pipe, and into a file at its offset, so that what the
    shell writes before and after stays around the picture."""
    small = ["--size", "3", "--range", "1"]
    _, _, _ = runner.run(["chart", "--out", os.path.join(directory, "ref.png")] + small)
    with open(os.path.join(directory, "ref.png"), "rb") as f:
        picture = f.read()
    for out in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]:
        result = subprocess.run(runner.command + ["chart", "--out", out] + small,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        runner.report(["chart", "--out", out, "| (a pipe)"],
                      [] if (result.returncode, result.stderr, result.stdout) == (0, b"", picture)
                      else ["status %d, stderr %r, %d bytes" % (result.returncode, result.stderr,
                                                                 len(result.stdout))])
        path = os.path.join(directory, "framed.bin")
        with open(path, "wb") as f:
            f.write(b"before\n")
            f.flush()
            result = subprocess.run(runner.command + ["chart", "--out", out] + small, stdout=f,
                                    stderr=subprocess.PIPE, timeout=300)
            f.write(b"after\n")
        with open(path, "rb") as f:
            got = f.read()
        runner.report(["chart", "--out", out, "> (a file)"],
                      [] if (result.returncode, result.stderr, got) ==
                      (0, b"", b"before\n" + picture + b"after\n")
                      else ["status %d, stderr %r, file %r" % (result.returncode, result.stderr,
                                                               got[:40])])


def check_unicode_names(runner, directory):
    """File names outside ASCII (and outside any ANSI code page of Windows)
    are written as given and shown as given in messages, on a pipe and on a
    terminal."""
    folder = os.path.join(directory, "unicode")
    os.mkdir(folder)
    for name in ["snow\u2603man.png", "\u65e5\u672c.png", "caf\u00e9.png"]:
        status, _, err = runner.run(["chart", "--out", os.path.join(folder, name), "--size", "3",
                                     "--range", "1"], env=UTF8_ENVIRONMENT)
        problems = [] if (status, err) == (0, "") else ["status %d, stderr %r" % (status, err)]
        if name not in os.listdir(folder):
            problems.append("folder holds %r" % os.listdir(folder))
        elif read_png(os.path.join(folder, name))[:2] != (3, 3):
            problems.append("not the 3x3 picture")
        runner.report(["chart", "--out", name], problems)
    missing = os.path.join(folder, "\u65e5\u672c", "snow\u2603man.png")
    want = failure("chart", "cannot open '%s': .+" % re.escape(missing))
    status, _, err = runner.run(["chart", "--out", missing], env=UTF8_ENVIRONMENT)
    err = err.replace("\r\n", "\n")
    runner.report(["chart", "--out", missing, "(missing folder)"],
                  [] if status == 1 and re.fullmatch(want, err)
                  else ["status %d, stderr %r" % (status, err)])
    status, text, _ = run_on_terminal(runner.stream_command + ["chart", "--out", missing], "stderr",
                                      env=UTF8_ENVIRONMENT)
    # Wine's console adds control sequences and breaks lines at 80 columns.
    shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\n", "")
    runner.report(["chart", "--out", missing, "(missing folder, stderr a terminal)"],
                  [] if status == 1 and "cannot open '%s': " % missing in shown
                  else ["status %d, terminal shows %r" % (status, text)])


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

    # A signal ignored when the tool starts (nohup, trap '' INT) stays
    # ignored: the render goes on, and SIGTERM then interrupts it.
    for ignored in [signal.SIGHUP, signal.SIGINT]:
        def start_ignoring(ignored=ignored):
            no_core_dump()
            signal.signal(ignored, signal.SIG_IGN)
        process = subprocess.Popen(runner.command + ["chart", "--out", old, "--size", "20000",
                                                     "--jobs", "2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=start_ignoring)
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
        process = subprocess.Popen(runner.command + ["chart", "--out", old, "--size", "20000",
                                                     "--jobs", "2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=no_core_dump)
        # Interrupt once the temporary file has rows in it.
        wait_for_rows(folder, "old.png")
        process.send_signal(sig)
        out, err = process.communicate(timeout=60)
        name = signal.Signals(sig).name if sig in signal.Signals.__members__.values() \
            else "signal %d" % sig
        check_untouched(["old.png", "--size", "20000", "(%s)" % name],
                        process.returncode, err.decode(), want_status, want_err)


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=["commands", "chart", "progress"])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--stream-emulator", action="append", default=[])
    parser.add_argument("--crlf", action="store_true")
    options = parser.parse_args()
    runner = Runner(options)
    {"commands": run_commands, "chart": run_charts, "progress": run_progress}[options.suite](
        runner, options)
    print("%s: %d failed" % (options.suite, runner.failures))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
