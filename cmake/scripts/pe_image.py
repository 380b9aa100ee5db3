"""What the post-link edits of the DLL share: the image named on the command
line, read whole, and written back over the same file."""

import sys

import pefile


def image_from_command_line(usage):
    """The path given as the only argument and its parsed image; with any
    other arguments, exits with the usage text."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    path = sys.argv[1]
    with open(path, "rb") as image:
        return path, pefile.PE(data=image.read())


def write_image(pe, path):
    """Writes the edited image over path. An image that carries a checksum
    gets it made anew for the edited bytes; one whose checksum is 0 (none,
    as the loader reads it) keeps 0."""
    if pe.OPTIONAL_HEADER.CheckSum != 0:
        pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
    pe.write(path)
