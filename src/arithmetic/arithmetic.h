// The computations behind the exports, in double precision. The exports in
// exports.cpp only bind these to their names and round or convert results.
#pragma once

#include <stdint.h>

#include "binary64/binary64.h"

namespace velmar {

// Constants given as decimals stand for the doubles nearest to them; tests
// re-derive each with MPFR.
inline constexpr double kDegreesPerRadian = 57.29577951308232;  // 180/pi
inline constexpr double kPi = 3.141592653589793;
// sin(1.5769563123901706), correctly rounded, where 1.5769563123901706 is
// the double nearest 128*pi/255. A constant of exactly this value gives the
// same results as evaluating the sine on every call.
inline constexpr double kSineAngle = 1.5769563123901706;
inline constexpr double kSineFactor = 0x1.fffd83622aa18p-1;

// Chart point to channel triple; vertical_weight is 0.2 or 0.1, and
// vertical_tenths the same weight in tenths (2 or 1).
void chart_levels(int32_t x, int32_t y, double vertical_weight, int32_t vertical_tenths,
                  double* levels);

// Channel level to the 8-bit scale, truncated toward zero.
int32_t level_to_scale(double level);

// 1 + step*s for s >= 0, 1 / (1 - step*s) for s < 0, before float rounding.
double setting_factor(int32_t setting, double step);

// (value / 60) / pi, before float rounding.
double pi_quotient(int32_t value);

}  // namespace velmar
