// Random pairs of doubles for the arc tangent's checks, as case k of a seeded
// run (see Random::for_case).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "atan2_oracle.h"
#include "chart_steps.h"

namespace velmar::test {

// A double with the given sign, biased exponent and random fraction.
inline double make(Random& rng, int biased_exp) {
  return std::bit_cast<double>((rng() & 0x800fffffffffffffull) | (uint64_t(biased_exp) << 52));
}

// One random pair from a mix that reaches every branch: any bit pattern,
// nearby magnitudes (small reduced argument, near |y| = |x|), exponent
// gaps around the tiny-quotient threshold, subnormal quotients, huge ratios.
inline std::pair<double, double> random_pair(Random& rng) {
  const int ey = 1 + int(rng() % 2046);
  switch (rng() % 8) {
    case 0:
      return {std::bit_cast<double>(rng()), std::bit_cast<double>(rng())};
    case 1:
    case 2: {
      const int ex = std::clamp(ey + int(rng() % 9) - 4, 1, 2046);
      return {make(rng, ey), make(rng, ex)};
    }
    case 3: {  // |y| = |x| (1 +- small)
      const double x = make(rng, std::clamp(ey, 2, 2045));
      const double f = 1.0 + double(int64_t(rng() % 2001) - 1000) * 0x1p-40;
      return {x * f, rng() % 2 ? x : -x};
    }
    case 4: {  // exponent gaps of 50..75 either way
      const int gap = 50 + int(rng() % 26);
      const int lo = std::clamp(ey - gap, 1, 2046);
      return rng() % 2 ? std::pair{make(rng, lo), make(rng, ey)}
                       : std::pair{make(rng, ey), make(rng, lo)};
    }
    case 5: {  // subnormal or nearly subnormal quotients, subnormal inputs
      const double y = (rng() % 2) ? std::bit_cast<double>(rng() & 0x800fffffffffffffull)
                                   : make(rng, 1 + int(rng() % 200));
      return {y, make(rng, 1000 + int(rng() % 200))};
    }
    case 6: {  // small integers, as chart points have
      const auto y = static_cast<int32_t>(rng() % 511) - 255;
      const auto x = static_cast<int32_t>(rng() % 511) - 255;
      return {chart_scaled(y, 0.1), chart_scaled(x, 0.1)};
    }
    default:  // huge ratios
      return {make(rng, 1 + int(rng() % 2046)),
              std::bit_cast<double>(rng() & 0x800fffffffffffffull)};
  }
}

}  // namespace velmar::test
