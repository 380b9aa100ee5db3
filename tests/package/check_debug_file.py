"""check_debug_file.py DLL DEBUG_FILE

Checks that DEBUG_FILE holds the debug information of DLL and that DLL
points to it: for velmar.pdb (clang), the DLL's CodeView record names
velmar.pdb with the PDB's own GUID and age, and the PDB has debug
information and the six exports among its public symbols; for
velmar.dll.debug (mingw-w64), the DLL's .gnu_debuglink names the file with
its CRC-32, and the file has DWARF sections and the six functions in its
symbol table. Prints every problem found and exits non-zero if there is any.
"""

import os
import re
import subprocess
import sys
import zlib

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "binary"))
from check_pe import section_name  # noqa: E402

EXPORTS = ["mcafunc%d" % n for n in range(1, 7)]
problems = []


def check(condition, message):
    if not condition:
        problems.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def check_pdb(pe, path):
    records = [entry.entry for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])
               if getattr(entry.entry, "PdbFileName", None) is not None]
    if not records:
        check(False, "the DLL has no CodeView record")
        return
    record = records[0]
    check(record.PdbFileName.rstrip(b"\0") == os.path.basename(path).encode(),
          "the DLL names %r" % record.PdbFileName)
    guid = "{%08X-%04X-%04X-%02X%02X-%s}" % (
        record.Signature_Data1, record.Signature_Data2, record.Signature_Data3,
        record.Signature_Data4, record.Signature_Data5, record.Signature_Data6.hex().upper())
    summary = run("llvm-pdbutil", "dump", "-summary", path)
    check("GUID: %s" % guid in summary, "the PDB's GUID is not the DLL's %s" % guid)
    check(re.search(r"Age: %d\b" % record.Age, summary), "the PDB's age is not %d" % record.Age)
    check("Has Debug Info: true" in summary, "the PDB has no debug information")
    publics = run("llvm-pdbutil", "dump", "-publics", path)
    for name in EXPORTS:
        check("`%s`" % name in publics, "the PDB has no public symbol %s" % name)


def check_debuglink(pe, path):
    links = [section for section in pe.sections
             if section_name(pe, section) == ".gnu_debuglink"]
    if not links:
        check(False, "the DLL has no .gnu_debuglink section")
        return
    data = links[0].get_data()[:links[0].Misc_VirtualSize]
    name = data[:data.index(b"\0")]
    crc = int.from_bytes(data[-4:], "little")
    check(name == os.path.basename(path).encode(), "the DLL links to %r" % name)
    with open(path, "rb") as debug_file:
        check(crc == zlib.crc32(debug_file.read()),
              "the link's CRC-32 0x%08x is not the debug file's" % crc)
    debug = pefile.PE(path)
    names = [section_name(debug, section) for section in debug.sections]
    check(".debug_info" in names and ".debug_line" in names,
          "the debug file has no DWARF: sections %r" % names)
    symbols = run("x86_64-w64-mingw32-nm", "--defined-only", path).split()
    for export in EXPORTS:
        check(export in symbols, "the debug file has no symbol %s" % export)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dll, debug_file = sys.argv[1:]
    pe = pefile.PE(dll)
    if debug_file.endswith(".pdb"):
        check_pdb(pe, debug_file)
    else:
        check_debuglink(pe, debug_file)
    for problem in problems:
        print("FAIL: %s: %s" % (debug_file, problem))
    if problems:
        sys.exit(1)
    print("ok: %s" % debug_file)


if __name__ == "__main__":
    main()
