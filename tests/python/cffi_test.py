"""python3-cffi reads velmar.h, preprocessed with -DVELMAR_API=, and calls
the library through those declarations.

cffi_test.py COMPILER HEADER LIBRARY
"""
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import cffi

import cases

COMPILER, HEADER, LIBRARY = sys.argv[1:4]

SIGNATURES = {
    "mcafunc1": "void(*)(int32_t, int32_t, double *)",
    "mcafunc2": "int32_t(*)(void *, double)",
    "mcafunc3": "float(*)(int32_t)",
    "mcafunc4": "float(*)(int32_t)",
    "mcafunc5": "float(*)(int32_t)",
    "mcafunc6": "void(*)(int32_t, int32_t, double *)",
}


def declarations(*defines):
    """The header after the preprocessor, with an empty <stdint.h>: cffi
    knows the fixed-width types itself."""
    with tempfile.TemporaryDirectory() as empty:
        open(os.path.join(empty, "stdint.h"), "w").close()
        return subprocess.run(
            [COMPILER, "-E", "-P", "-Werror", "-nostdinc", "-I", empty, *defines,
             "-x", "c", HEADER],
            check=True, capture_output=True, text=True).stdout


class HeaderThroughCffi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ffi = cffi.FFI()
        cls.ffi.cdef(declarations("-DVELMAR_API="))
        cls.lib = cls.ffi.dlopen(LIBRARY)

    def test_attribute_stops_the_parser_unless_replaced(self):
        with self.assertRaises(cffi.CDefError), warnings.catch_warnings():
            warnings.simplefilter("ignore")  # the attribute's string literal
            cffi.FFI().cdef(declarations())

    def test_six_declarations(self):
        self.assertEqual(sorted(dir(self.lib)), sorted(SIGNATURES))
        for name, signature in SIGNATURES.items():
            self.assertEqual(self.ffi.typeof(getattr(self.lib, name)).cname, signature, name)

    def test_results(self):
        levels = self.ffi.new("double[3]")
        for export, x, y, expected in cases.CHART:
            getattr(self.lib, "mcafunc%d" % export)(x, y, levels)
            self.assertEqual([cases.double_bits(v) for v in levels],
                             [cases.double_bits(float(v)) for v in expected], (export, x, y))
        for level, expected in cases.SCALE:
            self.assertEqual(self.lib.mcafunc2(self.ffi.NULL, float(level)), expected, level)
        for export, argument, expected in cases.FACTOR:
            result = getattr(self.lib, "mcafunc%d" % export)(argument)
            self.assertEqual(cases.float_bits(result), expected, (export, argument))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
