// Correctly rounded atan2 for binary64, in three tiers.
//
// Outline (all work on |y|, |x|; the sign of y is put back at the end):
//  1. With n = min(|y|,|x|), d = max(|y|,|x|) and z = n/d in [0, 1]:
//       |x| >= |y|, x > 0:  atan(z)        |y| > |x|, x > 0:  pi/2 - atan(z)
//       |x| >= |y|, x < 0:  pi - atan(z)   |y| > |x|, x < 0:  pi/2 + atan(z)
//     written B + S atan(z) with the kind k = (x < 0) + 2 (|y| > |x|).
//     One unsigned test sends every pair with n or d outside [2^-128, 2^128)
//     (zeros, subnormals, infinities, NaNs, huge or tiny magnitudes) to the
//     rare path, step 6.
//  2. Reduction (reduce): c = i/128 nearest to q = RN(n/d) and
//       atan z = atan c + atan t,  t = (z - c)/(1 + c z) = (n - c d)/(d + c n);
//     th = RN((q - c)/(1 + c q)) by one division, and t - th from the
//     residual of th's high half against the exact numerator and the
//     double-double denominator.
//  3. Tier 1: t + th^3 P(th^2), P of degree 3 in double, added to
//     B + S atan(c) from a table (double-double). Relative error below
//     2^-66.1; a rounding test with margin 1.5 2^-66 keeps the result.
//     The chart's variant: P of degree 2, margin 1.03125 2^-65.
//  4. Tier 2 (tier2): the series to t^13 with double-double arithmetic where
//     it matters; relative error below 2^-100, rounding test with
//     1.5 2^-100, both proved by Gappa.
//  5. Tier 3 (tier3): atan(c') + atan(t') in 192-bit fixed point, error
//     below 3 or 4 units of its last bit (about 2^-181 relative), proved in
//     exact rationals; a rounding test with those margins, and where it
//     refuses, the last step: Euler's series at 256 to 2048 bits.
//  6. Rare path: C Annex F values for zeros and infinities; a NaN argument
//     quieted (y if y is a NaN, else x); quotients below 2^-61 in closed
//     form; other pairs scaled by a power of two into the window of step 1.
//
// Every constant comes from tools/gen-atan2-table.cpp (MPFR). The library is
// built with -ffp-contract=off: every product and sum below is one IEEE
// operation, and exact products split their factors instead of using a fused
// multiply-add, so that every target runs the same operations.
#include "atan2.h"

#include <stdint.h>

#include "atan2_table.h"
#include "bit_ops.h"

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

struct DD {
  double hi, lo;
};

// a*b = hi + lo exactly (Dekker), splitting each factor into 26 + 26 bits
// with Veltkamp's constant 2^27 + 1. Needs no overflow or underflow in the
// partial products, which every caller's scaling guarantees.
inline DD two_prod(double a, double b) {
  constexpr double kSplit = 134217729.0;
  const double ca = kSplit * a, cb = kSplit * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// a + b = hi + lo exactly when a == 0 or exponent(a) >= exponent(b).
inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b = hi + lo exactly, no precondition (Knuth).
inline DD two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// (a.hi + a.lo)(b.hi + b.lo) to about 2^-102 relative: the exact product of
// the high parts and both cross terms.
inline DD dd_mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return {p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi)};
}

// The kind of step 1; its value is k = (x < 0) + 2 (|y| > |x|).
enum Kind { kAtan = 0, kPiMinus = 1, kHalfPiMinus = 2, kHalfPiPlus = 3 };

// S of step 1 as a sign bit: the kinds pi - atan z and pi/2 - atan z.
inline u64 sign_of_atan(unsigned kind) {
  return static_cast<u64>((kind ^ (kind >> 1)) & 1) << 63;
}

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

// --- closed form for z < 2^-61 ----------------------------------------------
// z = (mn/md) 2^-diff < 2^-61. Then atan z = z (1 - e) with 0 < e < 2^-122.
// pi - atan z and pi/2 -+ atan z round to RN(pi), RN(pi/2): those lie at
// least 2^-54 from a rounding boundary. For atan z itself: q = RN(mn/md) and
// the exact remainder r = mn - q md tell on which side of q the quotient
// lies; if r != 0 it lies at least 2^-107 q from every point halfway between
// doubles (its distance to such a point is a nonzero multiple of
// ulp(md) ulp(q) / 2, divided by md), far beyond e. So atan z rounds like z,
// and when r == 0 like a value just below q. That settles both normal and
// subnormal results; a subnormal one is rounded here bit by bit.
double tiny_atan(u64 mn, u64 md, int diff) {
  const double n1 = scaled(mn, 0), d1 = scaled(md, 0);
  const double q = n1 / d1;
  const DD p = two_prod(q, d1);
  const bool above = (n1 - p.hi) - p.lo > 0.0;  // both steps exact
  const u64 qb = bits_of(q);
  const int e = static_cast<int>(qb >> 52) - 1023 - diff;  // result exponent
  if (e >= -1022) return from_bits((static_cast<u64>(e + 1023) << 52) | (qb & kFrac));
  // q 2^-diff = m 2^(e-52); keep the multiples of 2^-1074, i.e. drop k bits.
  const u64 m = (qb & kFrac) | kHidden;
  const int k = -1022 - e > 63 ? 63 : -1022 - e;
  const u64 half = u64{1} << (k - 1);
  const u64 dropped = m & ((half << 1) - 1);
  u64 kept = m >> k;
  if (dropped > half || (dropped == half && above)) ++kept;
  return from_bits(kept);
}

double tiny_result(u64 mn, u64 md, int diff, unsigned kind) {
  if (kind == kAtan) return tiny_atan(mn, md, diff);
  return kind == kPiMinus ? tab::kPi : tab::kPi2;
}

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
  const U192 m = {{(b & kFrac) | kHidden, 0, 0}};
  const int s = biased - 1075 + k;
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

// RN(v 2^e) for v > 0 and a normal result.
inline double round_fixed(U192 v, int e) {
  const int lz = v.w[2] ? countl_zero(v.w[2])
                 : v.w[1] ? 64 + countl_zero(v.w[1])
                          : 128 + countl_zero(v.w[0]);
  const U192 top = shift_left(v, lz);
  u64 mant = top.w[2] >> 11;
  const u64 rest_hi = top.w[2] & 0x7ff;  // with top.w[1], top.w[0] below
  const bool rest_low = (top.w[1] | top.w[0]) != 0;
  if (rest_hi > 0x400 || (rest_hi == 0x400 && (rest_low || (mant & 1)))) ++mant;
  // mant in [2^52, 2^53]; adding it carries into the exponent field.
  return from_bits((static_cast<u64>(e - lz + 139 + 52 + 1022) << 52) + mant);
}

// A value of tier 3 before rounding: the exact result lies within err units
// of v 2^e, and v 2^e is normal and far above err units.
struct Approximation {
  U192 v;
  int e;
  u64 err;
};

// Tier 3's rounding test: true, with RN(result) in `r`, when v - err and
// v + err round to the same double; rounding is monotonic, so everything in
// between, the exact result included, rounds there too.
inline bool round_certain(const Approximation& a, double& r) {
  const U192 margin = {{a.err, 0, 0}};
  r = round_fixed(add(a.v, margin), a.e);
  return r == round_fixed(sub(a.v, margin), a.e);
}

// t = (z - c)/(1 + z c) for z = (mn/md) 2^-diff, c = i/256, i >= 1, as a
// double-double, starting the accurate path's Newton steps. With
// n = (mn/2^52) 2^-diff and d = md/2^52: num = n - c d (c d exact, one
// two_sum, one rounding of the low part), den = d + c n (relative error
// 2^-104), th = RN(num/den) with the remainder num_hi - th den_hi taken
// exactly: |th + tl - t| <= 2^-99 c (tier3_start.gappa).
DD reduced_argument(u64 mn, u64 md, int diff, int i) {
  const double d = scaled(md, 0), n = scaled(mn, -diff);
  const double c = i * 0x1p-8;
  const DD cd = two_prod(c, d);
  const DD s = two_sum(n, -cd.hi);
  const DD num = fast_two_sum(s.hi, s.lo - cd.lo);
  const DD cn = two_prod(c, n);
  DD den = fast_two_sum(d, cn.hi);
  den.lo += cn.lo;
  const double th = num.hi / den.hi;
  const DD p = two_prod(th, den.hi);
  return {th, (((num.hi - p.hi) - p.lo) + num.lo - th * den.lo) / den.hi};
}

// atan(z), z = (mn/md) 2^-diff in [2^-62, 1], given a breakpoint c = i/256
// with |z - c| < 0.50011/256. Errors in units of the value each case
// returns, proved in exact rationals by src/previewer/proofs/tier3_*.py:
//   i == 0 (z < 1.00022 2^-9, diff in 8..61): q = mn/md within 1.0001 units
//     of 2^-190 after two Newton steps from the double-double quotient;
//     atan z = z P(z^2), P the series to w^10 (within 2^-200 of
//     atan(z)/z): az within 2.34 units of 2^(-189-diff).
//   i >= 1 (diff <= 10): t = a/b exactly with integers
//     a = 256 mn - i md 2^diff, b = 256 md 2^diff + i mn  (b < 2^72);
//     t within 1.006 units of 2^-192 after two Newton steps from th + tl;
//     atan t = t P(t^2), the same P; atan(c_i) to half a unit: the sum
//     within 3.52 units of 2^-192.
//   pi and pi/2 carry half a unit of 2^-190 and the shift to units of
//   2^-190 one more: r within 2.38 units.
// The rounding test takes each bound rounded up to whole units (checked
// against the proofs by proof.Margins):
//   kTier3ErrSmall   i == 0, kind atan: az, units of 2^(-189-diff);
//   kTier3ErrAtan    i >= 1, kind atan: sum, units of 2^-192;
//   kTier3ErrOffset  the pi and pi/2 kinds: r, units of 2^-190.
// A result within these few units of a point halfway between doubles (the
// hardest known cases for atan2 lie about 2^-155 away, relative) goes on to
// last_step.
constexpr u64 kTier3ErrSmall = 3;
constexpr u64 kTier3ErrAtan = 4;
constexpr u64 kTier3ErrOffset = 3;

Approximation accurate_path(u64 mn, u64 md, int diff, int i, unsigned kind) {
  U192 v;  // atan z in units of 2^-190 for the constant-term kinds
  if (i == 0) {
    const double n1 = scaled(mn, 0), d1 = scaled(md, 0);
    const double qh = n1 / d1;
    const DD p = two_prod(qh, d1);
    const double ql = ((n1 - p.hi) - p.lo) / d1;
    // mn 2^190 mod 2^192 is (mn mod 4) 2^190. q0 is within 2^-103 q
    // (tier3_start0.gappa), i.e. 2^88 units, so the residuals stay below
    // 2^53 2^88 and 2^53 2^39.
    const U192 num = {{0, 0, (mn & 3) << 62}};
    U192 q = add(to_fixed(qh, 190), to_fixed(ql, 190));
    q = newton_step(newton_step(q, num, {md, 0}), num, {md, 0});
    // z = q 2^(-190-diff); z^2 = mul_high(q, q) 2^(-188-2 diff).
    const U192 w = shift_right(mul_high(q, q), 2 * diff - 4);
    const U192 az = mul_high(q, odd_series(w, 11));  // atan z = az 2^(-189-diff)
    if (kind == kAtan) return {az, -189 - diff, kTier3ErrSmall};
    v = shift_right(az, diff - 1);
  } else {
    // a 2^192 vanishes mod 2^192. th + tl is within 2^-99 c of t
    // (tier3_start.gappa), i.e. 2^93 units, so the residuals stay below
    // 2^72 2^93 and 2^72 2^43.
    // b = md 2^(diff+8) + i mn, the shift in [8, 18] and i mn < 2^62.
    const int shift = diff + 8;
    u64 carry = 0;
    const u64 b_lo = add_carry(md << shift, static_cast<u64>(i) * mn, carry);
    const U128 b = {b_lo, (md >> (64 - shift)) + carry};
    const DD t = reduced_argument(mn, md, diff, i);
    const U192 zero = {{0, 0, 0}};
    U192 tf = add(to_fixed(t.hi, 192), to_fixed(t.lo, 192));
    tf = newton_step(newton_step(tf, zero, b), zero, b);
    const U192 at = magnitude(tf);
    const U192 w = mul_high(at, at);                              // t^2, units of 2^-192
    const U192 s = shift_left(mul_high(at, odd_series(w, 11)), 1);  // |atan t|, 2^-192
    const U192 c = fixed(tab::kAtanFix[i]);
    const U192 sum = is_negative(tf) ? sub(c, s) : add(c, s);
    if (kind == kAtan) return {sum, -192, kTier3ErrAtan};
    v = shift_right(sum, 2);
  }
  const U192 r = kind == kPiMinus       ? sub(fixed(tab::kPiFix), v)
                 : kind == kHalfPiMinus ? sub(fixed(tab::kPi2Fix), v)
                                        : add(fixed(tab::kPi2Fix), v);
  return {r, -190, kTier3ErrOffset};
}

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
// Why the widening ends: the exact result is never a point halfway between
// doubles (the exact cases, zeros and infinities, stay in the rare path).
// Such a point m is a nonzero rational; if atan z, pi - atan z, pi/2 - atan z
// or pi/2 + atan z were m, then tan m would be z, -z, 1/z or -1/z, which is
// algebraic. But tan m = -i (e^(2im) - 1)/(e^(2im) + 1), and e^(2im) is
// transcendental for an algebraic m != 0 (Lindemann-Weierstrass). So every
// input has a width past which the test decides. The widths stop at 2048
// bits: there the result is rounded from its approximation even if the test
// refuses, which could misround only an input within about 2^-2030
// (relative) of a point halfway between doubles. That is not proved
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
[[gnu::noinline]] void wide_quotient(const Wide& numerator, const Wide& den, int s, Wide& q, int words) {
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

// RN(v 2^e) for v >= 2^53 and a normal result.
[[gnu::noinline]] double wide_round(const Wide& v, int e, int words) {
  int top = words - 1;
  while (v.w[top] == 0) --top;
  const int low = 64 * top + 63 - countl_zero(v.w[top]) - 52;  // weight of the last kept bit
  auto bit = [&](int j) { return (v.w[j >> 6] >> (j & 63)) & 1; };
  u64 mant = 0;
  for (int j = low + 52; j >= low; --j) mant = (mant << 1) | bit(j);
  bool below = false;  // a bit set under the halfway one
  for (int j = 0; j < low - 1; ++j) below = below || bit(j);
  if (bit(low - 1) && (below || (mant & 1))) ++mant;
  // mant in [2^52, 2^53]; adding it carries into the exponent field.
  return from_bits((static_cast<u64>(low + e + 52 + 1022) << 52) + mant);
}

// The last step's rounding test, tier 3's on wide numbers: true, with
// RN(v 2^e) in `r`, when v - err and v + err round to the same double.
inline bool wide_round_certain(const Wide& v, int e, u64 err, int words, double& r) {
  Wide up, down;
  wide_copy(up, v, words);
  wide_copy(down, v, words);
  wide_add_small(up, err, words);
  wide_sub_small(down, err, words);
  r = wide_round(up, e, words);
  return r == wide_round(down, e, words);
}

// The series for z = mn/(md 2^diff) <= 1 in units of 2^-(64 words - 2 + diff):
// at most kLastStepErr(words) units below the exact atan z, never above.
//  n^2 + d^2 = mn^2 + md^2 4^diff < 2^229, a_0 = mn md 4^diff/(n^2 + d^2)
//  2^-diff and y = mn^2/(n^2 + d^2); the terms in units of 2^(64 words - 2 +
//  diff) stay below 2^(64 words - 1), as a_0 2^diff = (mn/md)/(1 + z^2) < 2,
//  and y in units of 2^-(64 words) is at most 2^(64 words - 1).
//  Each term truncates twice (the product with y, then the ratio 2k/(2k+1))
//  besides the error it inherits (y truncated costs under half a unit): its
//  error e_k < e_{k-1}/2 + 5/2, e_0 < 1, so every e_k < 5; the terms halve,
//  so none is left after 64 words - 1 of them, and the tail after the first
//  zero term is under 10 units. tier3_fallback.py checks this bound.
constexpr u64 kLastStepErr(int words) { return 5 * (64 * static_cast<u64>(words) - 1) + 10; }

[[gnu::noinline]] void euler_series(u64 mn, u64 md, int diff, Wide& sum, int words) {
  Wide den, num, y, term;
  const U128 n2 = mul_wide(mn, mn), d2 = mul_wide(md, md), nd = mul_wide(mn, md);
  wide_zero(den, words);
  den.w[0] = d2.lo, den.w[1] = d2.hi;
  wide_shift_left(den, 2 * diff, words);
  wide_zero(num, words);
  num.w[0] = n2.lo, num.w[1] = n2.hi;
  wide_add(den, num, words);
  // y = 2 mn^2 2^(64 words - 1) / den, 2 mn^2 <= den as z <= 1.
  wide_shift_left(num, 1, words);
  wide_quotient(num, den, 64 * words - 1, y, words);
  wide_zero(num, words);
  num.w[0] = nd.lo, num.w[1] = nd.hi;
  wide_shift_left(num, 2 * diff, words);
  wide_quotient(num, den, 64 * words - 2, term, words);
  wide_copy(sum, term, words);
  for (uint32_t k = 1; !wide_is_zero(term, words); ++k) {
    Wide next;
    wide_mul_high(term, y, next, words);
    wide_mul_ratio(next, 2 * k, 2 * k + 1, words);
    wide_copy(term, next, words);
    wide_add(sum, term, words);
  }
}

// One width of the last step: the approximation of B + S atan z and the
// rounding test; true when the test decides, with the result in `r`.
//  Kind atan: the sum, error in [0, E) units, E = kLastStepErr.
//  Other kinds, in units of 2^-(64 words - 2): pi = 4 atan 1 from the series
//  for mn = md, diff = 0 (error in [0, 4E)); atan z as the sum shifted right
//  by diff (error in [0, E + 1)); so r = pi - v, pi/2 - v or pi/2 + v lies
//  within 4E + 1 of the exact value either way.
bool last_step_width(u64 mn, u64 md, int diff, unsigned kind, int words, double& r) {
  Wide v;
  euler_series(mn, md, diff, v, words);
  int e = -(64 * words - 2) - diff;
  u64 err = kLastStepErr(words);
  if (kind != kAtan) {
    wide_shift_right(v, diff, words);
    Wide base;
    euler_series(kHidden, kHidden, 0, base, words);
    wide_shift_left(base, kind == kPiMinus ? 2 : 1, words);
    if (kind == kHalfPiPlus) {
      wide_add(v, base, words);
    } else {
      wide_sub(base, v, words);
      wide_copy(v, base, words);
    }
    e = -(64 * words - 2);
    err = 4 * err + 1;
  }
  return wide_round_certain(v, e, err, words, r);
}

// Tier 3's test refused: widen until a test decides (tiers 4 to 7 for the
// test hook), or round at the widest.
[[gnu::noinline]] double last_step(u64 mn, u64 md, int diff, unsigned kind) {
  double r;
  for (int words = 4, tier = 4;; words *= 2, ++tier) {
    const bool ok = last_step_width(mn, md, diff, kind, words, r);
    if (VELMAR_ATAN2_ACCEPT(tier, r, 0.0, ok) || words == kLastStepWords) return r;
  }
}

// Tier 3 for 2^-128 <= n <= d < 2^128: the closed form when n/d < 2^-61,
// else the accurate path from its own breakpoint c' = i/256 within
// 0.5002/256 of z (zh within 2^-52 z of z, so |256 zh - i| < 0.50011).
[[gnu::noinline]] double tier3(double n, double d, unsigned kind, u64 sign_y) {
  const Unpacked un = unpack(bits_of(n)), ud = unpack(bits_of(d));
  const int diff = ud.e - un.e;
  double r;
  if (diff > 61) {
    r = tiny_result(un.m, ud.m, diff, kind);
    (void)VELMAR_ATAN2_ACCEPT(3, r, 0.0, true);
  } else {
    const double zh = scaled(un.m, -diff) * (1.0 / scaled(ud.m, 0));
    const Approximation a =
        accurate_path(un.m, ud.m, diff, static_cast<int>(zh * 256.0 + 0.4999), kind);
    const bool ok = round_certain(a, r);
    if (!VELMAR_ATAN2_ACCEPT(3, r, 0.0, ok)) r = last_step(un.m, ud.m, diff, kind);
  }
  return flip_sign(r, sign_y);
}

// --- the reduction ---------------------------------------------------------------
// For 2^-128 <= n <= d < 2^128 (no product or residual below can overflow or
// leave the normal range) and c = i/128, i in [0, 128], with |z - c| <=
// 2^-8 (1 + 2^-45) (see reduce).
//  Numerator: d = dh + dl with dh of 46 bits, dl of at most 7; c has at most
//    7 significant bits (i <= 127, or i = 128), so c dh and c dl are exact.
//    n - c dh is exact (Sterbenz: c/z lies in [0.66, 2) for i >= 1, since
//    z > 2^-8 when i = 1; c = 0 for i = 0), and two_sum gives num = n - c d
//    exactly as hi + lo.
//  Denominator: cn = RN(c n), its error c nh - cn + c nl with c nh exact,
//    the difference exact (Sterbenz), one rounding of 2^-106 c n;
//    den = RN(d + cn) with its exact error (d >= c n): den + den_lo within
//    1.5 2^-105 of d + c n, den alone within 1.5 2^-53 of it.
//  Then t = (num.hi + num.lo)/(d + c n) and |t| = |z - c|/(1 + c z) <= 2^-8 (1 + 2^-44).
struct Reduction {
  DD num;
  double den, den_lo;
};

inline Reduction reduction(double n, double d, double c) {
  const double dh = high_part<7>(d), dl = d - dh;
  const double nh = high_part<7>(n), nl = n - nh;
  const double cn = c * n;
  const double den = d + cn;
  return {two_sum(n - c * dh, -(c * dl)), den, (cn - (den - d)) + ((c * nh - cn) + c * nl)};
}

// --- tier 2 ----------------------------------------------------------------------
// Every bound below is proved by Gappa, operation by operation, in the
// scripts named (src/previewer/proofs; ctest runs them, label "proof").
//  Reduction (reduction.gappa): den + den_lo = (d + c n)(1 + e), |e| <=
//    5 2^-107, and |den_lo| <= 1.57 2^-53 den.
//  t = th + tl (tier2_quotient.gappa): th = RN(num.hi/den), tl the residual
//    num - th (den + den_lo) over den, with th den exact (two_prod) and
//    num.hi - p.hi exact (Sterbenz): |th + tl - t| <= 6 2^-104 |t|, most of
//    it from dividing the residual by den rather than den + den_lo;
//    |tl| <= 3 2^-52 |th|.
//  Series: atan t = t + t^3 Q(t^2), Q(s) = sum_{k>=0} (-1)^(k+1) s^k / (2k+3)
//    to s^5; the rest is below 2^-115 |t| relative (tier2_tail.sollya,
//    Sollya's certified supnorm).
//  s = t^2 and t s as double-doubles (tier2_square.gappa): relative errors
//    2^-100 and 2^-98.
//  Q (tier2_series.gappa): v in double, w = a5 + s v with s.lo v kept (s.lo
//    carries 2 th tl, the part of t^2 that th^2 misses), then s w and a3 +
//    s w as double-doubles: within 2^-86 of Q(t^2) with the exact rational
//    coefficients, absolute; |Q| ~ 1/3 and t^3 Q = t (t^2 Q) with t^2 <=
//    2^-16, so this costs at most 2^-102 |t|.
//  atan t = th + (t s) q (tier2_cubic.gappa): within 8 2^-104 |t| of t +
//    t^3 Q(t^2).
//  Result and rounding test (tier2_test.gappa): base.hi + S at with the
//    exact low part, plus base.lo + S at_lo; the table within 2^-106 of B +
//    S atan c, |t| <= 1.0001 |result| and |B + S atan c| <= 2.0001 |result|
//    (see tier 1). With atan t within 15 2^-104 |result| (the three bounds
//    above), r.hi + (lo - err) <= result <= r.hi + (lo + err) for err =
//    r.hi kTier2Err, roundings of the test's sums included; so up == down
//    is the correctly rounded result. A margin of 2^-100 is not provable
//    from these bounds; 1.5 2^-100 is.
constexpr double kTier2Err = 0x1.8p-100;

[[gnu::noinline]] double tier2(double n, double d, unsigned kind, unsigned i, u64 sign_y) {
  const Reduction red = reduction(n, d, i * 0x1p-7);
  const double th = red.num.hi / red.den;
  const DD p = two_prod(th, red.den);
  const DD t = {th, (((red.num.hi - p.hi) - p.lo) + (red.num.lo - th * red.den_lo)) / red.den};

  DD s = two_prod(t.hi, t.hi);
  s.lo += 2.0 * (t.hi * t.lo);
  const double v =
      tab::kTier2Odd[0] + s.hi * (tab::kTier2Odd[1] + s.hi * (tab::kTier2Odd[2] + s.hi * tab::kTier2Odd[3]));
  DD w = fast_two_sum(tab::kTier2A5[0], s.hi * v + s.lo * v);
  w.lo += tab::kTier2A5[1];
  const DD sw = dd_mul(s, w);
  DD q = fast_two_sum(tab::kTier2A3[0], sw.hi);
  q.lo += tab::kTier2A3[1] + sw.lo;
  const DD cubic = dd_mul(dd_mul(t, s), q);
  const DD at = fast_two_sum(t.hi, cubic.hi);
  const double at_lo = at.lo + (t.lo + cubic.lo);

  const u64 sign = sign_of_atan(kind);
  const double* base = tab::kBase[i][kind];
  const DD r = fast_two_sum(base[0], flip_sign(at.hi, sign));
  const double lo = r.lo + (base[1] + flip_sign(at_lo, sign));
  const double err = r.hi * kTier2Err;
  const double up = r.hi + (lo + err), down = r.hi + (lo - err);
  if (VELMAR_ATAN2_ACCEPT(2, r.hi, lo, up == down)) return flip_sign(up, sign_y);
  return tier3(n, d, kind, sign_y);
}

// --- tier 1 --------------------------------------------------------------------------
// For n, d in the window and the row k + 4 (y < 0) of the base table, k the
// kind of step 1. Every signed quantity below carries the final sign, that of
// y times S: the table row is signed already, the rest takes the row's sign
// mask. The result needs no sign change at the end.
//  Quotient: q = RN(n/d) in [0, 1], within 2^-53 z of z, or one the caller
//    gives (arctan2_tier1: the chart's, from its integers) within 5.0001
//    2^-53 z of z: the same steps follow either.
//  Breakpoint: adding 1.5 2^45, whose ulp is 2^-7, to q
//    rounds it to c = i/128, i in [0, 128], the index read from the low bits
//    of the sum; |q - c| <= 2^-8, so |z - c| <= 2^-8 (1 + 2^-45).
//  Quick quotient th = RN((q - c)/RN(1 + RN(c q))), from q rather than from
//    the exact numerator so that its division starts early: q - c is exact
//    (Sterbenz, as in reduction), and the rest is three roundings:
//    |th - t| <= 1.5 2^-52 |t| + 2^-53 z for q = RN(n/d).
//  t = ths + tl with ths the 26 high bits of th and tl = (num - ths (den +
//    den_lo))/den: num = a - b, a = n - c dh and b = c dl exact as in
//    reduction; den = d + c nh (c nh exact), den_lo = c nh - (den - d)
//    (exact) + c nl (exact, 2^-45 c n), so den + den_lo is within 2^-98 of
//    d + c n; den alone only scales tl, through RN(1/den). With den = denh +
//    denl (denh its 26 high bits, denl = RN(den - denh + den_lo)) ths denh is
//    exact and a - ths denh rounded by 2^-53 of itself, at most 2^-24 |num| +
//    |b| with |b| <= 2^-46 c d; ths denl, the difference and the products with
//    RN(1/den) are below 2^-24 |num| and cost 2^-77 |t| each:
//    |tl - (t - ths)| <= 2^-75 |t| + 2^-98 c + 2^-103 z.
//  z <= 1.274 |result| (atan z >= 0.785 z on [0, 1]; kinds 1-3 have results
//  of pi/4 or more), and |t| <= 1.0001 |result| (kind 0: z/atan z for i = 0,
//  z >= 2^-8 (1 - 2^-44) for i >= 1; kinds 1-3: |t| <= 2^-8).
// Errors relative to the result:
//  series atan t = t - t^3/3 + t^5/5 - t^7/7 + t^9/9, tail |t|^11/11: 2^-83.4;
//    coefficients rounded to double, a3 within 2^-55: 2^-71.0;
//  tl: 2^-74;
//  the cubic part on th instead of t, its derivative below 1.0001 t^2 <=
//    2^-16 (1 + 2^-15): 2^-67.4 from |t| and 2^-68.6 from z;
//  its evaluation in double, 5.01 2^-53 of |th^3 P| <= 2^-17.58 |t|: 2^-68.3;
//  the three roundings of low parts next to it (the test's sums), each 2^-53
//    of 2^-17.58 |t|: 2^-69.0 in all;
//  hi = RN(base.hi + th) = base.hi + th + e (|base.hi| >= |th| or base.hi =
//    0, so hi - base.hi = th + e exactly); ths - (hi - base.hi) = -thl - e is
//    exact too (a multiple of ulp(th), below 2^-25 |th| + ulp(hi)), so hi and
//    that term add up to base.hi + ths; the table (2^-106 of |B + S atan c| <=
//    2.0001 |result|) and the rounding of the term plus base.lo: 2^-103.5.
//  Together below 2^-66.1, and the test's margin 1.5 2^-66 covers it with the
//  rounding of the margin itself. A given quotient within 5.0001 2^-53 z
//  makes the cubic part's share from z five times larger, and these bounds
//  would sum to 1.56 2^-66; the proofs follow q's error through the exact
//  derivative of t instead, and find 2^-65.52, inside the same margin.
// Proved by Gappa (src/previewer/proofs) for any q within 5.0001 2^-53 z of
// z: tier1_series.gappa (i >= 1) and tier1_quotient0, tier1_series0,
// tier1_tiny0.gappa (i = 0) bound the quotient, its correction and the
// cubic part against z (at most 139 and 115 2^-73 z), tier1_test.gappa the
// result and the rounding test with this margin, the test's own sums
// included.
// The chart's variant (arctan2_tier1, rounding to nearest only, where any
// sound variant gives the same bits) stops the series at t^7: cubic =
// u ((a3 + a5 s) + (s s) a7), eight operations instead of eleven, with the
// same chain from th, five dependent operations (s, s s, its product by
// a7, the add, the product by u). Evaluation and coefficients cost what
// arctan2's do, but the tail is |t|^9/9, up to 2^-67.17 |t| = 56.9 2^-73 |t|
// (tier1_chart_tail.sollya, Sollya's supnorm), with |t| <= (1 + 2^-43) z:
// 139 + 57 = 196 2^-73 z in all (tier1_chart_series, tier1_chart_series0,
// tier1_chart_tiny0.gappa for the cubic part, tier1_series and
// tier1_quotient0.gappa for ths + tl), beyond the 140 that 1.5 2^-66
// covers. tier1_chart_test.gappa proves the same test with the margin
// kTier1ErrChart = 1.03125 2^-65 (264 2^-73 of the result, against up to
// 250 2^-73 from z <= 1.2739 |result| and the sums' roundings); it declines
// about 1.4 times as often as arctan2's, 2^-12 to 2^-11 of the points.
// The sums stay arctan2's: sharing k_lo + tl between up and down saves an
// add but puts tl, ready some 13 cycles after th, two adds deeper, and
// measures slower.
constexpr u64 kWindowLow = u64{1023 - 128} << 52;  // 2^-128
constexpr u64 kWindowSpan = u64{256} << 52;        // up to 2^128; a power of two
constexpr double kTier1Err = 0x1.8p-66;
constexpr double kTier1ErrChart = 0x1.08p-65;
constexpr double kToMultipleOf128th = 0x1.8p45;

// The sign of y and S of step 1 together, as a sign mask for each row
// k + 4 (y < 0) of the base table.
constexpr double kRowSign[8] = {0.0, -0.0, -0.0, 0.0, -0.0, 0.0, 0.0, -0.0};

// Tier 1 alone, from a quotient q of n/d as above: true, with the result in
// `result`, when its rounding test decides; false otherwise, with the
// breakpoint's index in `index`. kChart selects the chart's variant (fewer
// operations, rounding to nearest only), arctan2's otherwise.
template <bool kChart>
inline bool tier1(double n, double d, double q, unsigned row, double& result, unsigned& index) {
  const double k = q + kToMultipleOf128th;
  const double c = k - kToMultipleOf128th;
  const unsigned i = static_cast<unsigned>(bits_of(k)) & 0xff;
  const double sign = kRowSign[row];
  const double th = xor_sign(q - c, sign) / (1.0 + c * q);

  const double dh = high_part<7>(d), dl = d - dh;
  const double nh = high_part<7>(n), nl = n - nh;
  const double num_a = xor_sign(n - c * dh, sign), num_b = xor_sign(c * dl, sign);
  const double cnh = c * nh, den = d + cnh;
  const double den_lo = (cnh - (den - d)) + c * nl;
  const double rcp = 1.0 / den;
  const double ths = high_part<27>(th);
  const double denh = high_part<27>(den), denl = (den - denh) + den_lo;
  const double tl = ((num_a - ths * denh) - (ths * denl + num_b)) * rcp;

  const double s = th * th, u = th * s;
  const double* a = tab::kTier1Odd;
  const double cubic = kChart ? u * ((a[0] + a[1] * s) + (s * s) * a[2])
                              : u * (a[0] + a[1] * s) + (u * (s * s)) * (a[2] + a[3] * s);

  const double base_hi = tab::kBase[i][row][0], base_lo = tab::kBase[i][row][1];
  const double hi = base_hi + th;
  const double k_lo = (ths - (hi - base_hi)) + base_lo;
  const double err = hi * (kChart ? kTier1ErrChart : kTier1Err);
  const double up = hi + (((k_lo + err) + tl) + cubic);
  const double down = hi + (((k_lo - err) + tl) + cubic);
  result = up;
  index = i;
  return VELMAR_ATAN2_ACCEPT(1, hi, (k_lo + tl) + cubic, up == down);
}

inline double reduce(double n, double d, unsigned row) {
  double result;
  unsigned i;
  if (tier1<false>(n, d, n / d, row, result, i)) [[likely]]
    return result;
  return tier2(n, d, row & 3, i, u64{row >> 2} << 63);
}

// Step 6 for the pairs outside the window, with the sign of y.
[[gnu::noinline]] double rare_path(double y, double x) {
  const u64 by = bits_of(y), bx = bits_of(x);
  const u64 ay = by & ~kSign, ax = bx & ~kSign, sy = by & kSign;
  const bool x_neg = (bx & kSign) != 0;
  // A NaN argument gives its own bits, quieted: y's if y is a NaN, else
  // x's. Chosen from the bits, not by an addition, whose operand order (and
  // so the payload kept) differs between compilers.
  if (ay > kInf || ax > kInf) [[unlikely]]
    return from_bits((ay > kInf ? by : bx) | kQuiet);
  double r;
  if (ay == 0) {
    r = x_neg ? tab::kPi : 0.0;
  } else if (ax == 0) {
    r = tab::kPi2;
  } else if (ay == kInf) {
    r = ax == kInf ? (x_neg ? tab::kPi34 : tab::kPi4) : tab::kPi2;
  } else if (ax == kInf) {
    r = x_neg ? tab::kPi : 0.0;
  } else {
    // Finite positive doubles order like their bit patterns.
    const bool swap = ay > ax;
    const Unpacked n = unpack(swap ? ax : ay), d = unpack(swap ? ay : ax);
    const int diff = d.e - n.e;
    const unsigned kind = (x_neg ? 1u : 0u) + (swap ? 2u : 0u);
    // Scaling both by 2^-e(d) keeps z and puts n in [2^-61, 2), d in [1, 2).
    if (diff <= 61) return reduce(scaled(n.m, -diff), scaled(d.m, 0), kind + (sy ? 4 : 0));
    r = tiny_result(n.m, d.m, diff, kind);
  }
  return from_bits(bits_of(r) | sy);
}

}  // namespace

double arctan2(double y, double x) {
  const double ay = __builtin_fabs(y), ax = __builtin_fabs(x);
  const u64 by = bits_of(ay), bx = bits_of(ax);
  // NaNs, like zeros, subnormals and infinities, have bits outside the window.
  if (((by - kWindowLow) | (bx - kWindowLow)) >= kWindowSpan) [[unlikely]]
    return rare_path(y, x);
  // Two independent selections (minimum and maximum instructions where the
  // target has them); the kind from the bits, which order like the values.
  const double n = ax < ay ? ax : ay;
  const double d = ax > ay ? ax : ay;
  const unsigned kind = static_cast<unsigned>(bits_of(x) >> 63) | (by > bx ? 2u : 0u);
  // Results lie in (0, pi]; the sign of y gives the rest.
  return reduce(n, d, kind | static_cast<unsigned>(bits_of(y) >> 63) << 2);
}

bool arctan2_tier1(double n, double d, double quotient, unsigned y_negative,
                   unsigned x_negative, unsigned y_larger, double& result) {
  const unsigned kind = x_negative | y_larger << 1;
  unsigned i;
  return tier1<true>(n, d, quotient, kind | y_negative << 2, result, i);
}

}  // namespace velmar
