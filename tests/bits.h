// Bit patterns of floating-point values, for exact comparison (the sign of
// zero and every last bit count).
#pragma once

#include <stdint.h>

#include <bit>

namespace velmar::test {

inline uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }
inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace velmar::test
