"""The installed velmar package against the C library as built.

    wheel_test.py LIBRARY

Runs in a virtual environment the wheel was installed into. Every function
must give the C results bit for bit, for worked values and for many
arguments, as scalars and as numpy arrays, and refuse arguments that are
not 32-bit integers.
"""
import ctypes
import os
import random
import sys
import unittest

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

import velmar  # noqa: E402

C = ctypes.CDLL(sys.argv[1])
for chart in (C.mcafunc1, C.mcafunc6):
    chart.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_double)]
C.mcafunc2.argtypes = [ctypes.c_void_p, ctypes.c_double]
C.mcafunc2.restype = ctypes.c_int32
for factor in (C.mcafunc3, C.mcafunc4, C.mcafunc5):
    factor.argtypes = [ctypes.c_int32]
    factor.restype = ctypes.c_float

EDGES = [0, 1, -1, 2, -2, 255, -255, 1000, -1000, 2**31 - 1, -(2**31), 2**31 - 2, -(2**31) + 1]
rng = random.Random(29)
INTEGERS = EDGES + [rng.randint(-(2**31), 2**31 - 1) for _ in range(2000)]
LEVELS = [0.0, -0.0, 0.5, 1.0, 1000.0, 8421664.28129006, 8421664.281290062, float("nan"),
          float("inf"), -float("inf"), 5e-324] + [rng.uniform(-2.0, 3.0) for _ in range(2000)]


def c_chart(export, x, y):
    levels = (ctypes.c_double * 3)()
    getattr(C, "mcafunc%d" % export)(x, y, levels)
    return [cases.double_bits(v) for v in levels]


class Installed(unittest.TestCase):
    def test_from_the_environment_with_its_own_library(self):
        package = os.path.dirname(velmar.__file__)
        self.assertTrue(package.startswith(sys.prefix), package)
        self.assertEqual(velmar.library_path, os.path.join(package, "libvelmar.so.1"))
        self.assertTrue(os.path.isfile(os.path.join(package, "py.typed")))
        with open("/proc/self/maps") as maps:
            self.assertIn(velmar.library_path, maps.read())


class Scalars(unittest.TestCase):
    def test_worked_values(self):
        for export, x, y, expected in cases.CHART:
            got = getattr(velmar, "mcafunc%d" % export)(x, y)
            self.assertIsInstance(got, tuple)
            self.assertEqual([cases.double_bits(v) for v in got],
                             [cases.double_bits(float(v)) for v in expected], (export, x, y))
        for level, expected in cases.SCALE:
            self.assertEqual(velmar.mcafunc2(float(level)), expected, level)
        for export, argument, expected in cases.FACTOR:
            got = getattr(velmar, "mcafunc%d" % export)(argument)
            self.assertIsInstance(got, float)
            self.assertEqual(cases.float_bits(got), expected, (export, argument))

    def test_same_bits_as_the_c_library(self):
        pairs = list(zip(INTEGERS, reversed(INTEGERS)))
        for export in (1, 6):
            function = getattr(velmar, "mcafunc%d" % export)
            for x, y in pairs:
                self.assertEqual([cases.double_bits(v) for v in function(x, y)],
                                 c_chart(export, x, y), (export, x, y))
        for level in LEVELS:
            self.assertEqual(velmar.mcafunc2(level), C.mcafunc2(None, level), level)
        for export in (3, 4, 5):
            function, reference = getattr(velmar, "mcafunc%d" % export), getattr(C, "mcafunc%d" % export)
            for argument in INTEGERS:
                self.assertEqual(cases.double_bits(function(argument)),
                                 cases.double_bits(reference(argument)), (export, argument))

    def test_integer_types_and_range(self):
        self.assertEqual(velmar.mcafunc3(numpy.int64(3)), velmar.mcafunc3(3))
        self.assertEqual(velmar.mcafunc1(numpy.int16(255), 0), velmar.mcafunc1(255, 0))
        for bad in (1.0, "3", None, 3 + 0j, numpy.float64(3)):
            for call in (velmar.mcafunc3, velmar.mcafunc4, velmar.mcafunc5,
                         lambda a: velmar.mcafunc1(a, 0), lambda a: velmar.mcafunc6(0, a)):
                with self.assertRaises(TypeError, msg=repr(bad)):
                    call(bad)
        for outside in (2**31, -(2**31) - 1, 2**64):
            for call in (velmar.mcafunc3, velmar.mcafunc4, velmar.mcafunc5,
                         lambda a: velmar.mcafunc1(0, a), lambda a: velmar.mcafunc6(a, 0)):
                with self.assertRaises(OverflowError, msg=outside):
                    call(outside)

    def test_level_types(self):
        self.assertEqual(velmar.mcafunc2(1), 255)
        self.assertEqual(velmar.mcafunc2(numpy.float32(0.5)), 128)
        for bad in ("0.5", None, b"1", 1j):
            with self.assertRaises(TypeError, msg=repr(bad)):
                velmar.mcafunc2(bad)


class Arrays(unittest.TestCase):
    def test_chart_arrays(self):
        xs = numpy.array(INTEGERS[:400], dtype=numpy.int64).reshape(20, 20)
        ys = numpy.array(INTEGERS[400:420], dtype=numpy.int32)  # broadcast along rows
        for export in (1, 6):
            got = getattr(velmar, "mcafunc%d" % export)(xs, ys)
            self.assertEqual((got.shape, got.dtype), ((20, 20, 3), numpy.float64))
            for (i, j), x in numpy.ndenumerate(xs):
                self.assertEqual(got[i, j].view(numpy.uint64).tolist(),
                                 c_chart(export, int(x), int(ys[j])), (export, x, ys[j]))

    def test_scale_and_factor_arrays(self):
        levels = numpy.array(LEVELS[:1000]).reshape(10, 100)
        got = velmar.mcafunc2(levels)
        self.assertEqual((got.shape, got.dtype), ((10, 100), numpy.int32))
        self.assertEqual(got.ravel().tolist(), [C.mcafunc2(None, v) for v in LEVELS[:1000]])
        arguments = numpy.array(INTEGERS[:1000], dtype=numpy.int64).reshape(1000, 1)
        for export in (3, 4, 5):
            got = getattr(velmar, "mcafunc%d" % export)(arguments)
            self.assertEqual((got.shape, got.dtype), ((1000, 1), numpy.float32))
            reference = getattr(C, "mcafunc%d" % export)
            self.assertEqual(got.ravel().view(numpy.uint32).tolist(),
                             [cases.float_bits(reference(a)) for a in INTEGERS[:1000]], export)

    def test_array_refusals(self):
        with self.assertRaises(TypeError):
            velmar.mcafunc3(numpy.array([1.0, 2.0]))
        with self.assertRaises(TypeError):
            velmar.mcafunc1(numpy.array([1, 2]), numpy.array([0.5, 1.5]))
        with self.assertRaises(OverflowError):
            velmar.mcafunc5(numpy.array([0, 2**31]))
        with self.assertRaises(TypeError):
            velmar.mcafunc2(numpy.array(["0.5"]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
