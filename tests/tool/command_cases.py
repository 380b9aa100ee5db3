"""The table of command lines for the value commands, the command-line
shape, chart options, help, verify and the quoting of arguments: each
with its exit status, its exact standard output and a pattern for its
standard error."""

import re

from tool_support import float32, hex_text, levels_line, usage_error


# --- The command table: (arguments, exit status, stdout, stderr pattern).
# An empty stderr pattern means stderr must be empty.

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
    # '++' is an operand like any other argument that does not begin with
    # '-': it neither ends the command's arguments nor goes unnoticed.
    (["--hex", "mcafunc6", "++", "-0", "2"], 2, "",
     usage_error("mcafunc6", r"X: '\+\+' is not a decimal integer")),
    (["mcafunc3", "3", "++"], 2, "", usage_error("mcafunc3", r"extra argument '\+\+'")),
    (["mcafunc2", "++"], 2, "",
     usage_error("mcafunc2", r"LEVEL: '\+\+' is not a number \(decimal, 0x hexadecimal, inf or nan\)")),
    (["help", "++"], 2, "", usage_error("help", r"unknown command '\+\+'")),
    (["verify", "++"], 2, "", usage_error("verify", r"extra argument '\+\+'")),
    (["++", "mcafunc3", "3"], 2, "", usage_error("", r"unknown command '\+\+'")),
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
