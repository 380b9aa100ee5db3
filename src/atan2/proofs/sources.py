"""The arc tangent's C++ sources as one text, for the proofs that read the
code they model: atan2.cpp and the headers beside it, in name order, with
the comments removed, so that a proof matches statements only. The
directory is this one's parent, or VELMAR_ATAN2_SOURCES where set (the
mutation test points it at a changed copy)."""
import os
import pathlib
import re

DIR = pathlib.Path(os.environ.get("VELMAR_ATAN2_SOURCES") or
                   pathlib.Path(__file__).resolve().parent.parent)


def without_comments(text):
    """C++ text with // and /* */ comments replaced by spaces (no comment
    markers occur inside the arc tangent's string or character literals)."""
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)


def atan2_sources(directory=DIR):
    files = sorted(pathlib.Path(directory).glob("*.h")) + [pathlib.Path(directory) / "atan2.cpp"]
    return "\n".join(without_comments(f.read_text()) for f in files)
