// What every tier of the arc tangent shares: the bit-level view of doubles,
// the kind of step 1 (atan2.cpp's outline) and the test hook.
//
// The arc tangent's headers define their functions in an unnamed namespace:
// each is compiled into the unit that includes it, which is the library's
// single unit (src/library.cpp) or a test or benchmark that defines the hook
// to watch or force the tiers. Nothing here has external linkage.
#pragma once

#include <stdint.h>

#include "atan2/table/atan2_table.h"
#include "binary64/bit_ops.h"

// Test builds define VELMAR_ATAN2_ACCEPT(tier, hi, lo, ok) to count the tier
// that returns or to force a later one; hi + lo is the tier's approximation
// before rounding and ok its rounding test. The library keeps ok as it is.
#ifndef VELMAR_ATAN2_ACCEPT
#define VELMAR_ATAN2_ACCEPT(tier, hi, lo, ok) (ok)
#endif

namespace velmar {
namespace {

namespace tab = atan2_table;
using u64 = uint64_t;

constexpr u64 kSign = 0x8000000000000000ull;
constexpr u64 kInf = 0x7ff0000000000000ull;
constexpr u64 kFrac = 0x000fffffffffffffull;
constexpr u64 kHidden = 0x0010000000000000ull;
constexpr u64 kQuiet = 0x0008000000000000ull;  // the quiet bit of a NaN

inline u64 bits_of(double v) { return bit_cast<u64>(v); }
inline double from_bits(u64 b) { return bit_cast<double>(b); }
// v with its sign bit flipped where `sign` has it set (the cold tiers).
inline double flip_sign(double v, u64 sign) { return from_bits(bits_of(v) ^ sign); }

// Bit operations on the doubles of tier 1, where the sign is a mask held as
// a double (+0.0 or -0.0). Standard C++ moves the bits through an integer
// register and back; clang turns that into one instruction on the
// floating-point register, g++ does not, and the transfers would lie on the
// arc tangent's dependency chain. For g++ on x86 each operation is the one
// SSE2 instruction, written out: only the low lane is read afterwards, so
// whatever the upper lane holds does not matter. On other targets g++ gets
// the same operations on a vector of two doubles, which it keeps in the
// floating-point register, at the cost of clearing the upper lane first (on
// x86 seven instructions per call that the renamer cannot drop, one of them
// on the chain).
// Every form gives the same bits; VELMAR_PORTABLE_BITS selects the standard
// one, which the tests build and compare with the others.
// high_part<bits>(v) is v with the low `bits` bits of its significand
// cleared: the same sign and exponent, 53 - bits significant bits, truncated
// toward zero.
#if defined(__GNUC__) && !defined(__clang__) && !defined(VELMAR_PORTABLE_BITS) && \
    defined(__SSE2_MATH__)
inline double xor_sign(double v, double sign) {
  __asm__("xorpd %1, %0" : "+x"(v) : "x"(sign));
  return v;
}
template <int bits>
inline double high_part(double v) {
  const double mask = bit_cast<double>(~((u64{1} << bits) - 1));
  __asm__("andpd %1, %0" : "+x"(v) : "x"(mask));
  return v;
}
#elif defined(__GNUC__) && !defined(__clang__) && !defined(VELMAR_PORTABLE_BITS)
typedef double F64x2 __attribute__((vector_size(16)));
typedef u64 U64x2 __attribute__((vector_size(16)));
inline double xor_sign(double v, double sign) {
  const F64x2 a = {v, 0.0}, m = {sign, 0.0};
  return reinterpret_cast<F64x2>(reinterpret_cast<U64x2>(a) ^ reinterpret_cast<U64x2>(m))[0];
}
template <int bits>
inline double high_part(double v) {
  const F64x2 a = {v, 0.0};
  const U64x2 m = {~((u64{1} << bits) - 1), 0};
  return reinterpret_cast<F64x2>(reinterpret_cast<U64x2>(a) & m)[0];
}
#else
inline double xor_sign(double v, double sign) { return from_bits(bits_of(v) ^ bits_of(sign)); }
template <int bits>
inline double high_part(double v) {
  return from_bits(bits_of(v) & ~((u64{1} << bits) - 1));
}
#endif

// How a result's magnitude is rounded: to nearest-even, or the caller's
// directed mode as it acts on a result of that sign (downward is toward zero
// for a positive result and away from zero for a negative one).
enum Direction { kNearestEven, kTowardZero, kAwayFromZero };

// The kind of step 1; its value is k = (x < 0) + 2 (|y| > |x|).
enum Kind { kAtan = 0, kPiMinus = 1, kHalfPiMinus = 2, kHalfPiPlus = 3 };

// S of step 1 as a sign bit: the kinds pi - atan z and pi/2 - atan z.
inline u64 sign_of_atan(unsigned kind) { return static_cast<u64>((kind ^ (kind >> 1)) & 1) << 63; }

// A finite nonzero magnitude as m * 2^(e - 52), m in [2^52, 2^53).
struct Unpacked {
  u64 m;
  int e;
};

inline Unpacked unpack(u64 b) {
  const int biased = static_cast<int>(b >> 52);
  if (biased == 0) {
    const int s = countl_zero(b) - 11;
    return {b << s, -1022 - s};
  }
  return {(b & kFrac) | kHidden, biased - 1023};
}

// (m / 2^52) 2^e for m in [2^52, 2^53) and a normal result.
inline double scaled(u64 m, int e) {
  return from_bits((static_cast<u64>(1023 + e) << 52) | (m & kFrac));
}

}  // namespace
}  // namespace velmar
