// libFuzzer target: velmar::arctan2 against MPFR on fuzzer-chosen pairs, in
// each rounding mode. Each 17 bytes are a mode byte and two 64-bit words;
// the mode byte picks how the words become (y, x): as raw bit patterns, as a
// pair of nearby magnitudes (the small reduced arguments where the rounding
// is hardest), or as the arguments of a chart point; and, in bits 4 and 5,
// the rounding mode of the call, against MPFR rounding in the same mode.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <bit>

#include "atan2/atan2.h"
#include "atan2_oracle.h"
#include "chart_steps.h"

namespace {

using velmar::test::chart_scaled;
using velmar::test::hex;
using velmar::test::kWeight1;
using velmar::test::kWeight6;

std::pair<double, double> decode(uint8_t mode, uint64_t a, uint64_t b) {
  switch (mode % 3) {
    case 0:
      return {std::bit_cast<double>(a), std::bit_cast<double>(b)};
    case 1: {  // x within 2^20 units in the last place of |y|, either sign
      const int64_t offset = static_cast<int64_t>(b % (1u << 21)) - (1 << 20);
      const uint64_t x = (a & 0x7fffffffffffffffull) + static_cast<uint64_t>(offset);
      return {std::bit_cast<double>(a),
              std::bit_cast<double>((x & 0x7fffffffffffffffull) | (b & 0x8000000000000000ull))};
    }
    default: {  // chart arguments of a 32-bit point
      const double u = chart_scaled(static_cast<int32_t>(a), 0.1);
      const double v = chart_scaled(static_cast<int32_t>(b), mode & 4 ? kWeight6 : kWeight1);
      return {v, u};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 17 <= size; at += 17) {
    uint64_t a, b;
    memcpy(&a, data + at + 1, 8);
    memcpy(&b, data + at + 9, 8);
    const std::pair<double, double> yx = decode(data[at], a, b);
    const double y = yx.first, x = yx.second;
    const velmar::test::RoundingMode& mode = velmar::test::kRoundingModes[(data[at] >> 4) & 3];
    const double got = velmar::test::in_mode(mode, [&] { return velmar::arctan2(y, x); });
    const double want = velmar::test::mpfr_atan2_rounded(y, x, mode.mpfr);
    if (!velmar::test::same_double(got, want)) {
      fprintf(stderr, "%s: atan2(%s, %s) = %s, MPFR %s\n", mode.name, hex(y).c_str(),
              hex(x).c_str(), hex(got).c_str(), hex(want).c_str());
      abort();
    }
  }
  return 0;
}
