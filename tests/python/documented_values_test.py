"""The results at the edges that the documents state, against the library.

    documented_values_test.py LIBRARY DOCUMENT...

Each document lists results as lines such as
    mcafunc2(NULL, 1000.0) = 254995
    mcafunc3(1) = 1.01f (0x3f8147ae)
    mcafunc1(0, -255) = {0.7, 0.3, 0.49999999999999994}
(a triple may go on over indented lines). Manual pages (.3, .3.gz) are
checked as man shows them: formatted without a warning within 80 columns.
Every statement must hold bit for bit, and every export must have some.
"""
import ctypes
import os
import re
import subprocess
import sys
import unittest

import cases

LIBRARY, DOCUMENTS = sys.argv[1], sys.argv[2:]

STATEMENT = re.compile(r"^\s*(mcafunc([1-6]))\(([^)]*)\) = (\{[^}]*\}|\S+(?: \(0x[0-9a-f]{8}\))?)",
                       re.M)


def library():
    lib = ctypes.CDLL(LIBRARY)
    for chart in (lib.mcafunc1, lib.mcafunc6):
        chart.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_double)]
        chart.restype = None
    lib.mcafunc2.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.mcafunc2.restype = ctypes.c_int32
    for factor in (lib.mcafunc3, lib.mcafunc4, lib.mcafunc5):
        factor.argtypes = [ctypes.c_int32]
        factor.restype = ctypes.c_float
    return lib


def text_of(document):
    if not re.search(r"\.3(\.gz)?$", document):
        with open(document, encoding="utf-8") as f:
            return f.read()
    shown = subprocess.run(["man", "--warnings", "-l", document], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"))
    assert shown.returncode == 0 and not shown.stderr, "man -l %s: %s" % (document, shown.stderr)
    wide = [line for line in shown.stdout.splitlines() if len(line) > 80]
    assert not wide, "%s: lines wider than 80 columns: %r" % (document, wide[:3])
    return shown.stdout


def number(text):
    return float(text.replace("NAN", "nan").replace("INFINITY", "inf"))


class DocumentedValues(unittest.TestCase):
    lib = library()

    def check_statement(self, export, arguments, stated):
        call = getattr(self.lib, "mcafunc%d" % export)
        if export in (1, 6):
            x, y = (int(a) for a in arguments.split(","))
            levels = (ctypes.c_double * 3)()
            call(x, y, levels)
            want = [cases.double_bits(float(v)) for v in stated.strip("{}").split(",")]
            self.assertEqual([cases.double_bits(v) for v in levels], want)
        elif export == 2:
            first, level = (a.strip() for a in arguments.split(","))
            self.assertEqual(first, "NULL")
            self.assertEqual(call(None, number(level)), int(stated))
        else:
            decimal, bits = re.fullmatch(r"(\S+)f \(0x([0-9a-f]{8})\)", stated).groups()
            got = cases.float_bits(call(int(arguments)))
            self.assertEqual(got, int(bits, 16))
            self.assertEqual(cases.float_bits(float(decimal)), got, "decimal and bits disagree")

    def test_documents(self):
        self.assertTrue(DOCUMENTS)
        for document in DOCUMENTS:
            statements = STATEMENT.findall(text_of(document))
            exports = sorted({int(s[1]) for s in statements})
            self.assertEqual(exports, [1, 2, 3, 4, 5, 6], "%s states results of %s" % (document, exports))
            for name, export, arguments, stated in statements:
                stated = re.sub(r"\s+", " ", stated.replace("\u2010", "-").replace("\u2212", "-"))
                with self.subTest(document=os.path.basename(document), call=name + "(" + arguments + ")"):
                    self.check_statement(int(export), arguments.replace("\u2212", "-"), stated)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
