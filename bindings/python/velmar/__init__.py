"""velmar: chart points and integer settings to colour levels and factors,
with the same bits on every platform.

The six functions of the C library, from the libvelmar.so.1 bundled with
this package, loaded with ctypes:

    mcafunc1(x, y), mcafunc6(x, y)  the three levels of a chart point
    mcafunc2(level)                 a level on the 8-bit scale
    mcafunc3(setting), mcafunc4(setting)
                                    setting factors, step 0.01 and 0.02
    mcafunc5(value)                 (value / 60) / pi

Integer arguments must be 32-bit integers (TypeError for other types,
OverflowError outside the range). Where numpy is installed, each function
also takes arrays and returns arrays, element by element.
"""
from __future__ import annotations

import ctypes
import numbers
import operator
import os
from typing import TYPE_CHECKING, Any, Callable, Tuple, overload

if TYPE_CHECKING:
    import numpy
    import numpy.typing

__all__ = ["mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6",
           "library_path"]
__version__ = "@VERSION@"

#: The bundled C library that the functions call.
library_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libvelmar.so.1")

_lib = ctypes.CDLL(library_path)
_Levels = ctypes.c_double * 3
for _chart in (_lib.mcafunc1, _lib.mcafunc6):
    _chart.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_double)]
    _chart.restype = None
_lib.mcafunc2.argtypes = [ctypes.c_void_p, ctypes.c_double]
_lib.mcafunc2.restype = ctypes.c_int32
for _factor in (_lib.mcafunc3, _lib.mcafunc4, _lib.mcafunc5):
    _factor.argtypes = [ctypes.c_int32]
    _factor.restype = ctypes.c_float

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


def _int32(value: Any, name: str) -> int:
    try:
        integer = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    if not _INT32_MIN <= integer <= _INT32_MAX:
        raise OverflowError("%s = %d is outside the 32-bit range" % (name, integer))
    return integer


def _numpy_array(value: Any) -> Any:
    """value itself if it is a numpy array, else None (also without numpy)."""
    if type(value).__module__ != "numpy":
        return None
    import numpy
    return value if isinstance(value, numpy.ndarray) else None


def _int32_array(value: Any, name: str) -> Any:
    import numpy
    array = numpy.asarray(value)
    if array.dtype.kind not in "iu":
        raise TypeError("%s must hold integers, not %s" % (name, array.dtype))
    if array.size and (array.min() < _INT32_MIN or array.max() > _INT32_MAX):
        raise OverflowError("%s holds values outside the 32-bit range" % name)
    return array


def _chart(function: Callable[..., None], x: Any, y: Any) -> Any:
    if _numpy_array(x) is None and _numpy_array(y) is None:
        levels = _Levels()
        function(_int32(x, "x"), _int32(y, "y"), levels)
        return (levels[0], levels[1], levels[2])
    import numpy
    xs, ys = numpy.broadcast_arrays(_int32_array(x, "x"), _int32_array(y, "y"))
    result = numpy.empty(xs.shape + (3,), dtype=numpy.float64)
    address = result.ctypes.data
    for index, (a, b) in enumerate(zip(xs.ravel().tolist(), ys.ravel().tolist())):
        function(a, b, ctypes.cast(address + 24 * index, ctypes.POINTER(ctypes.c_double)))
    return result


def _factor(function: Callable[[int], float], argument: Any, name: str) -> Any:
    if _numpy_array(argument) is None:
        return function(_int32(argument, name))
    import numpy
    array = _int32_array(argument, name)
    return numpy.array([function(a) for a in array.ravel().tolist()],
                       dtype=numpy.float32).reshape(array.shape)


@overload
def mcafunc1(x: int, y: int) -> Tuple[float, float, float]: ...
@overload
def mcafunc1(x: "numpy.typing.ArrayLike", y: "numpy.typing.ArrayLike") -> "numpy.ndarray": ...
def mcafunc1(x: Any, y: Any) -> Any:
    """The levels of chart point (x, y), vertical weight 0.2: three floats,
    or for arrays a float64 array with a last axis of 3."""
    return _chart(_lib.mcafunc1, x, y)


@overload
def mcafunc6(x: int, y: int) -> Tuple[float, float, float]: ...
@overload
def mcafunc6(x: "numpy.typing.ArrayLike", y: "numpy.typing.ArrayLike") -> "numpy.ndarray": ...
def mcafunc6(x: Any, y: Any) -> Any:
    """As mcafunc1 with vertical weight 0.1."""
    return _chart(_lib.mcafunc6, x, y)


@overload
def mcafunc2(level: float) -> int: ...
@overload
def mcafunc2(level: "numpy.ndarray") -> "numpy.ndarray": ...
def mcafunc2(level: Any) -> Any:
    """level on the 8-bit scale (0.0 -> 0, 0.5 -> 128, 1.0 -> 255), not
    clamped; NaN, infinities and results beyond 32 bits give -2**31. For
    arrays an int32 array."""
    if _numpy_array(level) is not None:
        import numpy
        if level.dtype.kind not in "fiu":
            raise TypeError("level must hold real numbers, not %s" % level.dtype)
        levels = level.astype(numpy.float64)
        return numpy.array([_lib.mcafunc2(None, v) for v in levels.ravel().tolist()],
                           dtype=numpy.int32).reshape(levels.shape)
    if not isinstance(level, numbers.Real):
        raise TypeError("level must be a real number, not %s" % type(level).__name__)
    return _lib.mcafunc2(None, float(level))


@overload
def mcafunc3(setting: int) -> float: ...
@overload
def mcafunc3(setting: "numpy.ndarray") -> "numpy.ndarray": ...
def mcafunc3(setting: Any) -> Any:
    """1 + 0.01 setting, or 1 / (1 - 0.01 setting) below 0, as a float32
    value (for arrays a float32 array)."""
    return _factor(_lib.mcafunc3, setting, "setting")


@overload
def mcafunc4(setting: int) -> float: ...
@overload
def mcafunc4(setting: "numpy.ndarray") -> "numpy.ndarray": ...
def mcafunc4(setting: Any) -> Any:
    """As mcafunc3 with step 0.02."""
    return _factor(_lib.mcafunc4, setting, "setting")


@overload
def mcafunc5(value: int) -> float: ...
@overload
def mcafunc5(value: "numpy.ndarray") -> "numpy.ndarray": ...
def mcafunc5(value: Any) -> Any:
    """(value / 60) / pi as a float32 value (for arrays a float32 array)."""
    return _factor(_lib.mcafunc5, value, "value")
