// 192-bit fixed-point arithmetic for tier 3, from 64-bit integer operations.
#pragma once

#include "atan2/common.h"

namespace velmar {
namespace {

// --- tier 3: 192-bit fixed point ----------------------------------------------
// Three 64-bit words, w[2] the most significant, read as unsigned or as two's
// complement. Only standard 64-bit integer operations: products of 32-bit
// halves, additions with carries found by comparison, and shifts, so that
// every target, 32-bit ones included, computes the same words inline.
struct U192 {
  u64 w[3];
};

// A 128-bit unsigned value as two words.
struct U128 {
  u64 lo, hi;
};

inline U192 fixed(const uint64_t (&t)[3]) { return {{t[2], t[1], t[0]}}; }

// a + b + carry mod 2^64 for carry in {0, 1}; carry becomes the carry out.
// a + b and the carry's addition cannot both wrap around.
inline u64 add_carry(u64 a, u64 b, u64& carry) {
  const u64 s = a + b;
  const u64 r = s + carry;
  carry = static_cast<u64>(s < a) | static_cast<u64>(r < s);
  return r;
}

// a b exactly, from the four products of 32-bit halves (each below 2^64).
// The middle sum is below 3 2^32 and its high part carries into hi; hi
// cannot wrap, as a b < 2^128.
inline U128 mul_wide(u64 a, u64 b) {
  constexpr u64 kLow32 = 0xffffffffu;
  const u64 a0 = a & kLow32, a1 = a >> 32, b0 = b & kLow32, b1 = b >> 32;
  const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const u64 mid = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {(mid << 32) | (p00 & kLow32), p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32)};
}

inline U192 add(U192 a, U192 b) {
  U192 r;
  u64 carry = 0;
  for (int k = 0; k < 3; ++k) r.w[k] = add_carry(a.w[k], b.w[k], carry);
  return r;
}

inline U192 negate(U192 a) {
  U192 r;
  u64 carry = 1;
  for (int k = 0; k < 3; ++k) r.w[k] = add_carry(~a.w[k], 0, carry);
  return r;
}

inline U192 sub(U192 a, U192 b) { return add(a, negate(b)); }
inline bool is_negative(U192 a) { return (a.w[2] >> 63) != 0; }
inline U192 magnitude(U192 a) { return is_negative(a) ? negate(a) : a; }

// a 2^-s for 0 <= s < 192, and a 2^s (mod 2^192).
inline U192 shift_right(U192 a, int s) {
  const int words = s >> 6, bitsft = s & 63;
  U192 r;
  for (int k = 0; k < 3; ++k) {
    const int src = k + words;
    const u64 lo = src < 3 ? a.w[src] : 0;
    const u64 hi = src + 1 < 3 ? a.w[src + 1] : 0;
    r.w[k] = bitsft ? (lo >> bitsft) | (hi << (64 - bitsft)) : lo;
  }
  return r;
}

inline U192 shift_left(U192 a, int s) {
  const int words = s >> 6, bitsft = s & 63;
  U192 r;
  for (int k = 0; k < 3; ++k) {
    const int src = k - words;
    const u64 hi = src >= 0 ? a.w[src] : 0;
    const u64 lo = src >= 1 ? a.w[src - 1] : 0;
    r.w[k] = bitsft ? (hi << bitsft) | (lo >> (64 - bitsft)) : hi;
  }
  return r;
}

// a b mod 2^192: the products of weight 2^0 and 2^64 in full, those of
// weight 2^128 by their low words.
inline U192 mul_low(U192 a, U128 b) {
  const U128 p00 = mul_wide(a.w[0], b.lo), p10 = mul_wide(a.w[1], b.lo);
  const U128 p01 = mul_wide(a.w[0], b.hi);
  u64 c1 = 0, c2 = 0;
  const u64 mid = add_carry(add_carry(p00.hi, p10.lo, c1), p01.lo, c2);
  const u64 top = p10.hi + p01.hi + a.w[2] * b.lo + a.w[1] * b.hi + c1 + c2;
  return {{p00.lo, mid, top}};
}

// floor(a b / 2^192), exact: schoolbook product into six words. Each step
// adds a word product and two words, at most (2^64 - 1)^2 + 2 (2^64 - 1) =
// 2^128 - 1, so its high word takes every carry.
inline U192 mul_high(U192 a, U192 b) {
  u64 r[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 3; ++j) {
      const U128 t = mul_wide(a.w[i], b.w[j]);
      u64 c1 = 0, c2 = 0;
      r[i + j] = add_carry(add_carry(t.lo, r[i + j], c1), carry, c2);
      carry = t.hi + c1 + c2;
    }
    r[i + 3] = carry;
  }
  return {{r[3], r[4], r[5]}};
}

// trunc(v 2^k) as two's complement, for |v 2^k| < 2^191.
inline U192 to_fixed(double v, int k) {
  const u64 b = bits_of(v);
  const int biased = static_cast<int>((b >> 52) & 0x7ff);
  if (biased == 0) return {{0, 0, 0}};  // zero, or far below one unit here
  // |v| = m 2^(biased - 1023 - 52), so |v| 2^k is m shifted left by s.
  const U192 m = {{(b & kFrac) | kHidden, 0, 0}};
  const int s = biased - 1023 - 52 + k;
  const U192 r = s >= 0 ? shift_left(m, s) : (s > -64 ? shift_right(m, -s) : U192{{0, 0, 0}});
  return (b & kSign) ? negate(r) : r;
}

// A two's-complement value to about 52 bits (for small corrections only):
// each word rounds once as it is added, so the result is within
// (1 + 2^-53)^3 - 1 of the value, relative.
inline double approx(U192 v) {
  const U192 a = magnitude(v);
  double r = 0.0;
  for (int k = 2; k >= 0; --k) {  // both 32-bit halves convert exactly
    const double hi = static_cast<double>(static_cast<int64_t>(a.w[k] >> 32));
    const double lo = static_cast<double>(static_cast<int64_t>(a.w[k] & 0xffffffffu));
    r = r * 0x1p64 + (hi * 0x1p32 + lo);
  }
  return is_negative(v) ? -r : r;
}

// One Newton step toward q = num/den 2^k: given q0 and num 2^k mod 2^192,
// the residual num 2^k - den q0 is exact mod 2^192 while it is below 2^191
// in magnitude; q0 + residual/den in double precision (approx() of both and
// the quotient, within 7.0001 2^-53 together) leaves at most 2^-50.19 of q0's
// error, plus under one unit where the correction is truncated
// (tier3_newton.py).
inline U192 newton_step(U192 q0, U192 num_shifted, U128 den) {
  const U192 res = sub(num_shifted, mul_low(q0, den));
  const U192 den192 = {{den.lo, den.hi, 0}};
  return add(q0, to_fixed(approx(res) / approx(den192), 0));
}

// sum_{k<terms} (-1)^k w^k / (2k+1) in units of 2^-191, w in units of
// 2^-192, w 2^-192 at most (0.5002/256)^2, just over 2^-18. Horner from the
// innermost term; every partial sum stays positive. Each step floors, losing
// under one unit, and the coefficients are within half a unit: the result
// lies within -1/2 and 3/2 units of the sum (tier3_series.py).
inline U192 odd_series(U192 w, int terms) {
  U192 acc = fixed(tab::kInvOddFix[terms - 1]);
  for (int k = terms - 2; k >= 0; --k) acc = sub(fixed(tab::kInvOddFix[k]), mul_high(w, acc));
  return acc;
}

// v 2^e rounded in direction `dir`, for v > 0 and a normal result.
inline double round_fixed(U192 v, int e, Direction dir) {
  const int lz = v.w[2]   ? countl_zero(v.w[2])
                 : v.w[1] ? 64 + countl_zero(v.w[1])
                          : 128 + countl_zero(v.w[0]);
  const U192 top = shift_left(v, lz);
  u64 mant = top.w[2] >> 11;
  const u64 rest_hi = top.w[2] & 0x7ff;  // with top.w[1], top.w[0] below
  const bool rest_low = (top.w[1] | top.w[0]) != 0;
  if (dir == kNearestEven ? rest_hi > 0x400 || (rest_hi == 0x400 && (rest_low || (mant & 1)))
                          : dir == kAwayFromZero && (rest_hi != 0 || rest_low))
    ++mant;
  // v's leading bit, bit 191 - lz, has weight 2^(191 - lz + e): the biased
  // exponent is 191 - lz + e + 1023, one less in the field because mant's
  // leading bit 2^52 adds one to it (and a carry to 2^53 one more).
  return from_bits((static_cast<u64>(e - lz + 191 + 1022) << 52) + mant);
}

}  // namespace
}  // namespace velmar
