"""Runs the velmar tool over a table of command lines and checks each one's
exact standard output, standard error (a regular expression matched against
all of it) and exit status; then renders charts and decodes pixels back.

    tool_test.py commands|chart|progress --tool PATH --version X.Y.Z
                 [--emulator PROGRAM]... [--stream-emulator PROGRAM]... [--crlf]

--emulator runs the tool through another program (Wine for velmar.exe);
--stream-emulator does so with the tool writing to the test's own streams
(pipes and terminals), where --emulator may pass its output on through
files; --crlf expects Windows line ends on both output streams.

The modules beside this file hold the suites: command_cases and
tool_commands (with tool_batch) the commands suite, tool_charts (with
tool_files and tool_signals) the chart and progress suites, tool_support
what they share.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_charts import run_charts, run_progress  # noqa: E402
from tool_commands import run_commands  # noqa: E402
from tool_support import Runner  # noqa: E402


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
