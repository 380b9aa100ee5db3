#pragma once

#include "binary64/binary64.h"

namespace velmar {

// Two-argument arc tangent in radians, correctly rounded for every pair of
// doubles in the caller's rounding mode (to nearest-even, downward, upward or
// toward zero; told by arithmetic, not read from the floating-point
// environment), subnormal results included, with the C Annex F values for
// zeros, infinities and NaNs (pi, pi/2 and the like rounded in that mode, the
// zeros' signs as Annex F gives them in every mode). Pure: no tables built at
// run time, no state, no floating-point environment access, no library calls.
double arctan2(double y, double x);

// The first and fastest step of arctan2(y, x), for a caller that has the
// smaller and the larger of |y| and |x| as n and d, both in [2^-128,
// 2^128), knows the signs of y and x (1 for negative) and whether |y| > |x|
// (1 if so), and has n/d to within 5.0001 2^-53 of it, relative, in
// `quotient`: true with arctan2(y, x) in `result` when that step decides
// the rounding, false (rarely) when only arctan2 itself can tell, and for
// the two quotients just above 2^-8, where the step's proof does not hold. Only when
// rounding to nearest: its steps differ from arctan2's, so other rounding
// modes would give other bits than arctan2 gives.
bool arctan2_tier1(double n, double d, double quotient, unsigned y_negative, unsigned x_negative,
                   unsigned y_larger, double& result);

}  // namespace velmar
