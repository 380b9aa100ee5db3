#pragma once

#include "binary64.h"

namespace velmar {

// Two-argument arc tangent in radians, correctly rounded to nearest-even for
// every pair of doubles, with the C Annex F values for zeros, infinities and
// NaNs. Pure: no tables built at run time, no state, no floating-point
// environment access, no library calls.
double arctan2(double y, double x);

}  // namespace velmar
