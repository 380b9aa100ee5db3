#!/usr/bin/env python3
"""The quadrant and sign fix-ups of the arc tangent: from (y, x) to the kind
k of step 1 and the sign of the result, as the code computes them.

For n = min(|y|, |x|), d = max(|y|, |x|) and z = n/d in [0, 1], with
atan odd and atan(1/w) = pi/2 - atan(w) for w > 0:
  |x| >= |y|, x > 0:  atan2(y, x) = sgn(y) atan z             (k = 0)
  |x| >= |y|, x < 0:  atan2(y, x) = sgn(y) (pi - atan z)      (k = 1)
  |y| > |x|,  x > 0:  atan2(y, x) = sgn(y) (pi/2 - atan z)    (k = 2)
  |y| > |x|,  x < 0:  atan2(y, x) = sgn(y) (pi/2 + atan z)    (k = 3)
so k = (x < 0) + 2 (|y| > |x|), S = -1 for k = 1, 2 and +1 otherwise, and
the sign of y multiplies the whole (the code's x < 0 is the sign bit, which
agrees for x = -0: Annex F's atan2(+-0, -0) = +-pi is kind 1 with z = 0).
This script checks, over all eight (kind, sign of y) rows, that the code's
encodings give these signs: kRowSign[row] for tier 1, sign_of_atan(kind)
for tiers 2 and 3, and the kind computed in atan2_body and rare_path. The
table's rows (kBase[i][row] = sgn(y) (B + S atan c)) are double_tables.py's.
"""
import re
import sys
from fractions import Fraction as F

import sources
from tier3_newton import finish, missing_statements

MODELLED = [
    "const unsigned kind = static_cast<unsigned>(bits_of(x) >> 63) | (by > bx ? 2u : 0u);",
    "return window_path(n, d, kind | static_cast<unsigned>(bits_of(y) >> 63) << 2);",
    "const unsigned kind = (x_neg ? 1u : 0u) + (swap ? 2u : 0u);",
    "return from_bits(bits_of(r) | sy);",
    "return flip_sign(tier3_magnitude(un.m, ud.m, ud.e - un.e, kind, kNearestEven), sign_y);",
    "return tier2(n, d, row & 3, i, u64{row >> 2} << 63);",
]

# The identities above as B = B_PI[k] pi and S = S[k] for each kind k;
# quadrant_identities.py proves them from the definition of atan2.
B_PI = {0: 0, 1: 1, 2: F(1, 2), 3: F(1, 2)}
S = {0: 1, 1: -1, 2: -1, 3: 1}


def main():
    text = sources.atan2_sources()
    failed = [f"the code no longer has: {x}" for x in missing_statements(MODELLED)]
    signs = re.search(r"kRowSign\[8\] = \{(.*?)\};", text).group(1).split(",")
    row_sign = [-1 if s.strip().startswith("-") else 1 for s in signs]
    expr = re.search(r"return static_cast<u64>\((.*?)\) << 63;", text).group(1)
    if expr != "(kind ^ (kind >> 1)) & 1":
        failed.append(f"sign_of_atan computes {expr}")
    for row in range(8):
        kind, y_negative = row & 3, row >> 2
        want = S[kind] * (-1 if y_negative else 1)
        if len(row_sign) != 8 or row_sign[row] != want:
            failed.append(f"kRowSign[{row}] is not sgn(y) S for kind {kind}")
        if (-1 if (kind ^ (kind >> 1)) & 1 else 1) != S[kind]:
            failed.append(f"sign_of_atan({kind}) is not S")
    return finish(failed, ["kRowSign, sign_of_atan and the kind formulas give sgn(y) (B + S atan z)"
                           " in every quadrant"])


if __name__ == "__main__":
    sys.exit(main())
