"""Checks velmar(1) as built: it has the sections a reader looks for, names
every command and every option the tool's help describes, keeps the LEVEL
grammar as a list under its term, and groff formats it without a warning
within 80 columns.

    man_page_test.py MAN_PAGE_GZ TOOL
"""

import gzip
import re
import subprocess
import sys


def main():
    page_path, tool = sys.argv[1:3]
    with gzip.open(page_path, "rt") as f:
        page = f.read()
    problems = []

    def check(condition, message):
        if not condition:
            problems.append(message)

    for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "COMMAND LINES",
                    "ARGUMENTS", "OUTPUT", "CHART", "VERIFY", "BATCH", "COMPLETION", "EXIT STATUS",
                    "EXAMPLES",
                    "COPYRIGHT", "SEE ALSO"]:
        check(re.search(r'^\.SH "?%s"?$' % section, page, re.M), "no section %s" % section)

    help_texts = [subprocess.run([tool, *arguments], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout
                  for arguments in [["--help"]] + [["help", c] for c in
                                                   ["mcafunc1", "chart", "verify", "batch", "help"]]]
    commands = re.findall(r"^  (\S+)  ", help_texts[0].split("Commands:\n")[1].split("\n\n")[0], re.M)
    options = sorted(set(re.findall(r"--[a-z][a-z-]*", "".join(help_texts))))
    text = page.replace("\\-", "-")
    for command in commands:
        check('.SS "velmar %s ' % command in text, "command %s has no subsection" % command)
    for option in options:
        check(re.search(r"\\fB[^\n]*%s" % re.escape(option), text), "option %s is not described" % option)

    # The LEVEL grammar: a tagged paragraph with its three forms as bullets.
    level = text.split(".TP\nLEVEL\n")[1].split(".SH")[0] if ".TP\nLEVEL\n" in text else ""
    check(level.count(".IP \\(bu") == 3, "LEVEL's forms are not three bullets: %r" % level[:300])
    check("Exit status:" not in text.split(".SH VERIFY")[-1].split(".SH")[0],
          "the verify text runs into the exit status")
    check("Copyright" in text and "MIT" in text, "no copyright or licence")

    formatted = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-rLL=80n"], input=page.encode(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(formatted.returncode == 0 and not formatted.stderr,
          "groff: %r" % formatted.stderr.decode()[:500])
    wide = [line for line in re.sub(r".\x08", "", formatted.stdout.decode()).splitlines()
            if len(line) > 80]
    check(not wide, "lines wider than 80 columns: %r" % wide[:3])
    broken = [line for line in re.sub(r".\x08", "", formatted.stdout.decode()).splitlines()
              if line.endswith(("\u2010", "-")) and not line.endswith(" -")]
    check(not broken, "words hyphenated at line ends: %r" % broken[:3])

    for problem in problems:
        print("FAIL " + problem)
    print("man page: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
