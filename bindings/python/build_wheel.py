"""Builds the velmar wheel with the standard library alone (no build
backend, no network): the package's sources, the given libvelmar.so.1 and
the metadata, every member dated TIME, so that the same inputs give the
same bytes.

    build_wheel.py OUTPUT_DIR VERSION LIBRARY LICENSE PLATFORM_TAG TIME

PLATFORM_TAG may hold several tags joined by dots, as in wheel file names.
"""
import base64
import hashlib
import os
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

METADATA = """\
Metadata-Version: 2.1
Name: velmar
Version: {version}
Summary: Chart points and integer settings to colour levels and factors, bit-identical everywhere
License: MIT
Requires-Python: >=3.7
Provides-Extra: numpy
Requires-Dist: numpy; extra == "numpy"
Description-Content-Type: text/plain

The six functions of the velmar C library (mcafunc1 to mcafunc6), from a
bundled libvelmar.so.1 loaded with ctypes: nothing is compiled when
installing. numpy, where installed, adds array arguments.
"""


def main():
    output_dir, version, library, licence, platform, stamp = sys.argv[1:7]
    date = time.gmtime(max(int(stamp), 315532800))[:6]
    with open(os.path.join(HERE, "velmar", "__init__.py"), encoding="utf-8") as f:
        init = f.read().replace("@VERSION@", version)
    with open(library, "rb") as f:
        library_bytes = f.read()
    with open(licence, "rb") as f:
        licence_bytes = f.read()
    info = "velmar-%s.dist-info" % version
    tags = "".join("Tag: py3-none-%s\n" % tag for tag in platform.split("."))
    members = [
        ("velmar/__init__.py", init.encode(), 0o644),
        ("velmar/py.typed", b"", 0o644),
        ("velmar/libvelmar.so.1", library_bytes, 0o755),
        (info + "/METADATA", METADATA.format(version=version).encode(), 0o644),
        (info + "/LICENSE", licence_bytes, 0o644),
        (info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: velmar build_wheel.py\n"
                           "Root-Is-Purelib: false\n" + tags).encode(), 0o644),
    ]
    record = "".join("%s,sha256=%s,%d\n" % (
        name, base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode(),
        len(data)) for name, data, _ in members) + info + "/RECORD,,\n"
    members.append((info + "/RECORD", record.encode(), 0o644))

    wheel = os.path.join(output_dir, "velmar-%s-py3-none-%s.whl" % (version, platform))
    with zipfile.ZipFile(wheel + ".part", "w") as archive:
        for name, data, mode in members:
            entry = zipfile.ZipInfo(name, date)
            entry.create_system = 3
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(wheel + ".part", wheel)


if __name__ == "__main__":
    main()
