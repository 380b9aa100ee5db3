// Fixed-point numbers of 256 to 2048 bits for the last step.
#pragma once

#include "atan2/fixed192.h"

namespace velmar {
namespace {

// --- the last step: Euler's series in wide fixed point ---------------------------
// Where tier 3's rounding test refuses, atan z is evaluated again from the
// exact inputs, at 256, 512, 1024 and 2048 bits in turn, each width with its
// own proved error bound and the same rounding test. Euler's series needs no
// table and no reduction: for z = n/d,
//   atan z = sum_{k>=0} a_k,  a_0 = z/(1 + z^2) = n d/(n^2 + d^2),
//   a_k = a_{k-1} y 2k/(2k+1),  y = z^2/(1 + z^2) = n^2/(n^2 + d^2),
// every term positive, and y <= 1/2 for z <= 1, so each term is at most half
// the one before. Here n = mn and d = md 2^diff are integers below 2^115.
//
// Why the widening ends: the exact result is never a point where the
// rounding changes, halfway between doubles when rounding to nearest or a
// double itself in a directed mode (the exact cases, zeros and infinities,
// stay in the rare path). Such a point m is a nonzero rational; if atan z, pi - atan z, pi/2 - atan
// z or pi/2 + atan z were m, then tan m would be z, -z, 1/z or -1/z, which is algebraic. But tan m
// = -i (e^(2im) - 1)/(e^(2im) + 1), and e^(2im) is transcendental for an algebraic m != 0
// (Lindemann-Weierstrass). So every input has a width past which the test decides. The widths stop
// at 2048 bits: there the result is rounded from its approximation even if the test refuses, which
// could misround only an input within about 2^-2030 (relative) of such a point. That is not proved
// impossible, only unexpected: the hardest known cases lie about 2^-155
// away, and tier 3's own test decides every input not within about 2^-180
// of one.
//
// Numbers are `words` 64-bit words (4 to 32), w[0] the least significant,
// with the operations of tier 3: no 128-bit integers, no integer division
// wider than 32 bits, and bounded storage on the stack (under 2 KB a frame).
// The longer loops stay out of line: the step is rare and the library small.
constexpr int kLastStepWords = 32;
struct Wide {
  u64 w[kLastStepWords];
};

inline void wide_zero(Wide& a, int words) {
  for (int k = 0; k < words; ++k) a.w[k] = 0;
}

// Copies word by word: a copy of the whole struct would be a call to memcpy
// under clang, which the freestanding library does not have.
inline void wide_copy(Wide& a, const Wide& b, int words) {
  for (int k = 0; k < words; ++k) a.w[k] = b.w[k];
}

inline bool wide_less(const Wide& a, const Wide& b, int words) {
  for (int k = words - 1; k >= 0; --k)
    if (a.w[k] != b.w[k]) return a.w[k] < b.w[k];
  return false;
}

[[gnu::noinline]] void wide_add(Wide& a, const Wide& b, int words) {
  u64 carry = 0;
  for (int k = 0; k < words; ++k) a.w[k] = add_carry(a.w[k], b.w[k], carry);
}

[[gnu::noinline]] void wide_sub(Wide& a, const Wide& b, int words) {
  u64 carry = 1;
  for (int k = 0; k < words; ++k) a.w[k] = add_carry(a.w[k], ~b.w[k], carry);
}

// a + v for a small v, or a - v; neither wraps where they are used.
inline void wide_add_small(Wide& a, u64 v, int words) {
  Wide b;
  wide_zero(b, words);
  b.w[0] = v;
  wide_add(a, b, words);
}

inline void wide_sub_small(Wide& a, u64 v, int words) {
  Wide b;
  wide_zero(b, words);
  b.w[0] = v;
  wide_sub(a, b, words);
}

// a 2^s (no bit is lost where it is used) and floor(a 2^-s), 0 <= s < 64 words.
[[gnu::noinline]] void wide_shift_left(Wide& a, int s, int words) {
  const int by = s >> 6, bit = s & 63;
  for (int k = words - 1; k >= 0; --k) {
    const u64 hi = k - by >= 0 ? a.w[k - by] : 0;
    const u64 lo = k - by - 1 >= 0 ? a.w[k - by - 1] : 0;
    a.w[k] = bit ? (hi << bit) | (lo >> (64 - bit)) : hi;
  }
}

[[gnu::noinline]] void wide_shift_right(Wide& a, int s, int words) {
  const int by = s >> 6, bit = s & 63;
  for (int k = 0; k < words; ++k) {
    const u64 lo = k + by < words ? a.w[k + by] : 0;
    const u64 hi = k + by + 1 < words ? a.w[k + by + 1] : 0;
    a.w[k] = bit ? (lo >> bit) | (hi << (64 - bit)) : lo;
  }
}

inline bool wide_is_zero(const Wide& a, int words) {
  u64 any = 0;
  for (int k = 0; k < words; ++k) any |= a.w[k];
  return any == 0;
}

// floor(a b / 2^(64 words)), exact: the schoolbook product of mul_high.
[[gnu::noinline]] void wide_mul_high(const Wide& a, const Wide& b, Wide& r, int words) {
  u64 p[2 * kLastStepWords];
  for (int k = 0; k < 2 * words; ++k) p[k] = 0;
  for (int i = 0; i < words; ++i) {
    u64 carry = 0;
    for (int j = 0; j < words; ++j) {
      const U128 t = mul_wide(a.w[i], b.w[j]);
      u64 c1 = 0, c2 = 0;
      p[i + j] = add_carry(add_carry(t.lo, p[i + j], c1), carry, c2);
      carry = t.hi + c1 + c2;
    }
    p[i + words] = carry;
  }
  for (int k = 0; k < words; ++k) r.w[k] = p[words + k];
}

// a = floor(a m / q) for m < q < 2^16: a m into one more word, then long
// division by 16-bit digits, each step a 32-bit division (remainder below
// 2^16 times 2^16, plus a digit).
[[gnu::noinline]] void wide_mul_ratio(Wide& a, uint32_t m, uint32_t q, int words) {
  u64 top = 0;
  for (int k = 0; k < words; ++k) {
    const U128 t = mul_wide(a.w[k], m);
    u64 carry = 0;
    a.w[k] = add_carry(t.lo, top, carry);
    top = t.hi + carry;
  }
  uint32_t rem = static_cast<uint32_t>(top);  // below m < q: the quotient fits
  for (int k = words - 1; k >= 0; --k) {
    u64 out = 0;
    for (int digit = 3; digit >= 0; --digit) {
      const uint32_t cur = (rem << 16) | static_cast<uint32_t>((a.w[k] >> (16 * digit)) & 0xffff);
      out = (out << 16) | (cur / q);
      rem = cur % q;
    }
    a.w[k] = out;
  }
}

// floor(num 2^s / den) for num < 2 den and den < 2^(64 words - 2), bit by
// bit (restoring division): the remainder stays below den, its double below
// 2^(64 words), and the quotient is below 2^(s+1) <= 2^(64 words).
[[gnu::noinline]] void wide_quotient(const Wide& numerator, const Wide& den, int s, Wide& q,
                                     int words) {
  Wide num;
  wide_copy(num, numerator, words);
  wide_zero(q, words);
  for (int j = s; j >= 0; --j) {
    if (j < s) wide_shift_left(num, 1, words);
    if (!wide_less(num, den, words)) {
      wide_sub(num, den, words);
      q.w[j >> 6] |= u64{1} << (j & 63);
    }
  }
}

// v 2^e rounded in direction `dir`, for v >= 2^53 and a normal result.
[[gnu::noinline]] double wide_round(const Wide& v, int e, int words, Direction dir) {
  int top = words - 1;
  while (v.w[top] == 0) --top;
  const int low = 64 * top + 63 - countl_zero(v.w[top]) - 52;  // weight of the last kept bit
  auto bit = [&](int j) { return (v.w[j >> 6] >> (j & 63)) & 1; };
  u64 mant = 0;
  for (int j = low + 52; j >= low; --j) mant = (mant << 1) | bit(j);
  bool below = false;  // a bit set under the halfway one
  for (int j = 0; j < low - 1; ++j) below = below || bit(j);
  if (dir == kNearestEven ? bit(low - 1) && (below || (mant & 1))
                          : dir == kAwayFromZero && (bit(low - 1) || below))
    ++mant;
  // The leading bit, low + 52, has weight 2^(low + 52 + e): the biased
  // exponent less one, as mant's leading bit 2^52 adds one to the field
  // (and a carry to 2^53 one more).
  return from_bits((static_cast<u64>(low + e + 52 + 1022) << 52) + mant);
}

// The last step's rounding test, tier 3's on wide numbers: true, with v 2^e
// rounded in direction `dir` in `r`, when v - err and v + err round to the
// same double.
inline bool wide_round_certain(const Wide& v, int e, u64 err, int words, Direction dir, double& r) {
  Wide up, down;
  wide_copy(up, v, words);
  wide_copy(down, v, words);
  wide_add_small(up, err, words);
  wide_sub_small(down, err, words);
  r = wide_round(up, e, words, dir);
  return r == wide_round(down, e, words, dir);
}

}  // namespace
}  // namespace velmar
