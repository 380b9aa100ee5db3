"""The arc tangent's C++ sources as one text, for the proofs that read the
code they model: atan2.cpp and the headers beside it, in name order."""
import pathlib

DIR = pathlib.Path(__file__).resolve().parent.parent


def atan2_sources(directory=DIR):
    files = sorted(pathlib.Path(directory).glob("*.h")) + [pathlib.Path(directory) / "atan2.cpp"]
    return "\n".join(f.read_text() for f in files)
