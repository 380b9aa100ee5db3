"""Writes a zip archive whose bytes depend only on its members' contents:
members in the order given, every one dated TIME (seconds since 1970, UTC),
mode 0755 for programs and DLLs and 0644 otherwise, deflated at level 9.

    make_zip.py OUTPUT TIME NAME=PATH...
"""
import os
import sys
import time
import zipfile


def main():
    output, stamp = sys.argv[1], int(sys.argv[2])
    date = time.gmtime(max(stamp, 315532800))[:6]  # zip dates start in 1980
    with zipfile.ZipFile(output + ".part", "w") as archive:
        for member in sys.argv[3:]:
            name, path = member.split("=", 1)
            info = zipfile.ZipInfo(name, date)
            info.create_system = 3  # Unix, so that the modes below count
            mode = 0o755 if name.endswith((".exe", ".dll")) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    main()
