#!/usr/bin/env python3
"""The quadrant identities of the arc tangent, proved symbolically (SymPy):
for finite nonzero x, y, n = min(|y|, |x|), d = max(|y|, |x|), z = n/d and
the kind k = (x < 0) + 2 (|y| > |x|),

  atan2(y, x) = sgn(y) (B_k + S_k atan z),

with B_k pi and S_k from quadrants.py (B_PI, S), the constants that script
checks the code's encodings against. Zeros and infinities take the special
values instead (dispatch.h).

Taken as the definition: atan2(y, x) is the argument of (x, y), the one
theta in (-pi, pi] with cos theta = x/r and sin theta = y/r, r = sqrt(x^2 +
y^2) (cos and sin fix theta up to a multiple of 2 pi, and the interval
holds one of each class).

For each of the eight sign and order cases, with |x| = a > 0, |y| = b > 0
as positive symbols, the script checks that theta = sgn(y) (B_k + S_k atan
z) has cos theta - x/r and sin theta - y/r simplifying to 0, and that theta
lies in (-pi, pi]: z is in (0, 1], atan is increasing (its derivative
1/(1 + z^2) is positive) from atan 0 = 0 to atan 1 = pi/4, so atan z is in
(0, pi/4], and theta in the image of that interval under a linear map.
"""
import sys

import sympy as sp

from quadrants import B_PI, S
from tier3_newton import finish


def main():
    failed = []
    a, b = sp.symbols("a b", positive=True)
    v = sp.Symbol("v", real=True)
    r = sp.sqrt(a**2 + b**2)
    if not (sp.diff(sp.atan(v), v) - 1 / (1 + v**2) == 0 and (1 / (1 + v**2)).is_positive
            and sp.atan(0) == 0 and sp.atan(1) == sp.pi / 4):
        failed.append("atan is not shown increasing from atan 0 = 0 to atan 1 = pi/4")
    angles = sp.Interval.Lopen(0, sp.pi / 4)  # atan z for z in (0, 1]
    arguments = sp.Interval.Lopen(-sp.pi, sp.pi)
    for x_negative in (0, 1):
        for y_larger in (0, 1):
            for y_negative in (0, 1):
                kind = x_negative + 2 * y_larger
                x, y = -a if x_negative else a, -b if y_negative else b
                n, d = (a, b) if y_larger else (b, a)  # |y| > |x| is b > a
                sign = -1 if y_negative else 1
                theta = sign * (B_PI[kind] * sp.pi + S[kind] * sp.atan(n / d))
                case = f"x {'<' if x_negative else '>'} 0, |y| {'>' if y_larger else '<='} |x|," \
                       f" y {'<' if y_negative else '>'} 0 (kind {kind})"
                if (sp.simplify(sp.cos(theta) - x / r) != 0
                        or sp.simplify(sp.sin(theta) - y / r) != 0):
                    failed.append(f"{case}: cos or sin of sgn(y) (B + S atan z) is not x/r, y/r")
                theta_of = sp.Lambda(v, sign * (B_PI[kind] * sp.pi + S[kind] * v))
                values = sp.imageset(theta_of, angles)
                if not values.is_subset(arguments):
                    failed.append(f"{case}: sgn(y) (B + S atan z) can leave (-pi, pi]")
    return finish(failed, ["atan2(y, x) = sgn(y) (B + S atan z) for each kind and sign of y,"
                           " from the argument of (x, y) in (-pi, pi]"])


if __name__ == "__main__":
    sys.exit(main())
