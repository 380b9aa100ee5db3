"""Writes the help2man include file for velmar(1) from what the built tool
prints: `velmar --help` for the options and the sections of its text, and
`velmar help COMMAND` for every command's usage, operands and options. The
text keeps its structure in the page: a definition ("NAME  text" with
continuation lines under the text) becomes a tagged paragraph, a "- " item
a bullet, other lines a filled paragraph. The sections of STATIC (EXAMPLES,
SEE ALSO) follow.

    man_include.py TOOL STATIC OUTPUT
"""

import re
import subprocess
import sys


def roff(text):
    """Plain text as roff: backslashes and dashes escaped, and no line may
    begin with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def blocks(help_text):
    """The help's headed blocks, in order: (heading, lines without their
    common two-space indentation)."""
    result = []
    current = None  # the lines of the block being read, until a blank line
    for line in help_text.splitlines():
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            result.append((line[:-1], []))
            current = result[-1][1]
        elif not line.strip():
            current = None
        elif current is not None:
            current.append(line[2:] if line.startswith("  ") else line)
    return result


def indent(line):
    return len(line) - len(line.lstrip(" "))


def structured(lines):
    """roff for lines of help text: definitions, bullets and paragraphs,
    nested by indentation."""
    out = []
    paragraph_indent = indent(lines[0]) if lines else 0
    i = 0
    while i < len(lines):
        line = lines[i]
        base = indent(line)
        definition = re.match(r"( *)(\S.*?)  +(\S.*)", line)
        if line.lstrip().startswith("- "):
            # A bullet and the lines indented under its text.
            body = [line.lstrip()[2:]]
            i += 1
            while i < len(lines) and indent(lines[i]) > base:
                body.append(lines[i].strip())
                i += 1
            out += [".RS", ".IP \\(bu 2", roff(" ".join(body)), ".RE"]
            continue
        if definition and i + 1 < len(lines) and indent(lines[i + 1]) > base or \
                definition and line.strip().startswith("-"):
            # A definition: the lines indented under its text belong to it.
            column = len(line) - len(definition.group(3))
            body = [definition.group(3)]
            i += 1
            nested = []
            while i < len(lines) and indent(lines[i]) > base:
                nested.append(lines[i][column:] if indent(lines[i]) >= column else lines[i].strip())
                i += 1
            text, rest = [], []
            for n, sub in enumerate(nested):
                if sub.lstrip().startswith("- ") or rest:
                    rest = nested[n:]
                    break
                text.append(sub.strip())
            out += [".TP", roff(definition.group(2)), roff(" ".join(body + text))]
            if rest:
                out += structured(rest)
            continue
        if out and base > paragraph_indent:
            # Lines set deeper under a paragraph: an example, as it is.
            out += [".PP", ".nf"]
            while i < len(lines) and indent(lines[i]) > paragraph_indent:
                out.append(roff(lines[i].strip()))
                i += 1
            out += [".fi"]
            continue
        # A paragraph: lines at this indentation.
        paragraph_indent = base
        body = []
        while i < len(lines) and indent(lines[i]) == base and \
                not lines[i].lstrip().startswith("- "):
            body.append(lines[i].strip())
            i += 1
        within = out and out[-1].startswith(".") and out[-1] != ".fi"
        out += [".IP" if within else ".PP", roff(" ".join(body))]
    return out


def option_list(lines):
    """CLI11's option list: NAME, spaces, description; a long name takes a
    line of its own, with the description under it."""
    out = []
    i = 0
    while i < len(lines):
        match = re.match(r"(\S+(?: \S+)?)(?:  +(\S.*))?$", lines[i])
        name, description = match.group(1), match.group(2)
        i += 1
        if description is None and i < len(lines) and lines[i].startswith(" "):
            description = lines[i].strip()
            i += 1
        out += [".TP", "\\fB" + roff(name) + "\\fR", roff(description or "")]
    return out


def main():
    tool, static, output = sys.argv[1:4]

    def run(*arguments):
        return subprocess.run([tool, *arguments], check=True, stdout=subprocess.PIPE,
                              text=True).stdout

    main_blocks = blocks(run("--help"))
    # No hyphenation from the description on: command and option names
    # (mcafunc2, --export) must not break at a line end.
    page = ["[<DESCRIPTION]", ".nh"]
    headings = dict(main_blocks)
    page += ["[=OPTIONS]"] + option_list(headings["Options"])

    page += ["", "[COMMANDS]"]
    for line in headings["Commands"]:
        name = line.split()[0]
        help_text = run("help", name)
        description = help_text.splitlines()[0]
        usage = re.search(r"^Usage: (.*)$", help_text, re.M).group(1)
        page += [".SS \"" + roff(usage) + "\"", roff(description) + "."]
        for heading, lines in blocks(help_text):
            if heading in ("Operands", "Options"):
                page += [".PP", heading + ":", ".RS"]
                page += option_list(lines) + [".RE"]

    for heading, lines in main_blocks:
        if heading in ("Options", "Commands"):
            continue
        page += ["", "[" + heading.upper() + "]"] + structured(lines)

    with open(static) as f:
        page += ["", f.read()]
    with open(output, "w") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
