"""Worked results of the six exports, as bit patterns, for the Python tests.

The values are the C tests' worked values (tests/values_test.cpp): chart
levels as shortest decimal doubles, factors as the bits of the C float.
"""
import struct

INT32_MIN = -2**31

# (export, x, y, three levels)
CHART = [
    (1, 0, 0, ("0.5", "0.5", "0.5")),
    (1, 0, -255, ("0.7", "0.3", "0.49999999999999994")),
    (1, 255, 255, ("0.276393202250021", "0.7236067977499789", "0.301995799140976")),
    (1, -2**31, -2**31, ("1883106.1539204828", "-1883105.1539204828", "1667493.768941417")),
    (6, 0, 255, ("0.4", "0.6", "0.5")),
    (6, 2**31 - 1, 2**31 - 1,
     ("-595489.7938356542", "1190981.0876713083", "-1190980.0876713083")),
]

# (level, result of mcafunc2)
SCALE = [
    ("0.5", 128), ("-0.0", 0), ("1.0", 255), ("1000.0", 254995),
    ("0.0019513350100875682", 1), ("-0.005891951052745593", -1),
    ("8421664.28129006", 2**31 - 1), ("8421664.281290062", INT32_MIN),
    ("inf", INT32_MIN), ("nan", INT32_MIN),
]

# (export, argument, bits of the float result)
FACTOR = [
    (3, 0, 0x3F800000), (3, 3, 0x3F83D70A), (3, -3, 0x3F788B2F),
    (3, 2**31 - 1, 0x4BA3D70B), (3, INT32_MIN, 0x3347FFFF),
    (4, 7, 0x3F91EB85), (4, -100, 0x3EAAAAAB), (4, INT32_MIN, 0x32C80000),
    (5, 1, 0x3BADD6F3), (5, 1229254610, 0x4AC7046C), (5, INT32_MIN, 0xCB2DD6F3),
]


def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def float_bits(value):
    """Bits of a float32 value held in a Python float (exact, no rounding)."""
    return struct.unpack("<I", struct.pack("<f", value))[0]
