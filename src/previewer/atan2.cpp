// Correctly rounded atan2 for binary64.
//
// Outline (all work on |y|, |x|; the sign of y is put back at the end):
//  1. Zeros, infinities and NaNs follow C Annex F.
//  2. With n = min(|y|,|x|), d = max(|y|,|x|) and z = n/d in (0, 1]:
//       |x| >= |y|, x > 0:  atan(z)        |y| > |x|, x > 0:  pi/2 - atan(z)
//       |x| >= |y|, x < 0:  pi - atan(z)   |y| > |x|, x < 0:  pi/2 + atan(z)
//  3. z < 2^-61 has closed-form answers (tiny_result).
//  4. Otherwise, with c = i/256 a breakpoint within 2^-9 of z, the Taylor
//     series of atan about c to degree 8, in double-double where it
//     matters, with a relative error below 2^-66.5 (general_path); kept
//     when a rounding test with margin 2^-65 shows that the error cannot
//     change the rounded result.
//  5. Otherwise atan(z) = atan(c) + atan(t), t = (z - c)/(1 + z c), in
//     192-bit fixed point, relative error below 2^-178 (accurate_path),
//     rounded directly from its bits.
//
// Every constant comes from tools/gen-atan2-table.cpp (MPFR). The library is
// built with -ffp-contract=off: every product and sum below is one IEEE
// operation, and the exact products use Veltkamp/Dekker splitting.
#include "atan2.h"

#include <stdint.h>

#include "atan2_table.h"

// bench/atan2_paths_bench.cpp compiles this file with a hook that counts the
// inputs taking the accurate path; in the library it expands to nothing.
#ifndef VELMAR_ATAN2_ON_ACCURATE_PATH
#define VELMAR_ATAN2_ON_ACCURATE_PATH()
#endif

namespace velmar {
namespace {

namespace tab = atan2_table;
using u64 = uint64_t;
using u128 = unsigned __int128;

constexpr u64 kSign = 0x8000000000000000ull;
constexpr u64 kInf = 0x7ff0000000000000ull;
constexpr u64 kFrac = 0x000fffffffffffffull;
constexpr u64 kHidden = 0x0010000000000000ull;

inline u64 bits_of(double v) { return __builtin_bit_cast(u64, v); }
inline double from_bits(u64 b) { return __builtin_bit_cast(double, b); }

struct DD {
  double hi, lo;
};

// a*b = hi + lo exactly (Dekker), splitting each factor into 26 + 27 bits
// with Veltkamp's constant 2^27 + 1. Needs no overflow or underflow in the
// partial products, which the scaling in arctan2 guarantees.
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

// A finite nonzero magnitude as m * 2^(e - 52), m in [2^52, 2^53).
struct Unpacked {
  u64 m;
  int e;
};

inline Unpacked unpack(u64 b) {
  const int biased = static_cast<int>(b >> 52);
  if (biased == 0) {
    const int s = __builtin_clzll(b) - 11;
    return {b << s, -1022 - s};
  }
  return {(b & kFrac) | kHidden, biased - 1023};
}

// The case of step 2: its constant term and the sign of atan(z) in it.
enum Kind { kAtan = 0, kPiMinus = 1, kHalfPiMinus = 2, kHalfPiPlus = 3 };

// --- step 3 -----------------------------------------------------------------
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
  const double n1 = from_bits((u64{1023} << 52) | (mn & kFrac));
  const double d1 = from_bits((u64{1023} << 52) | (md & kFrac));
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

double tiny_result(u64 mn, u64 md, int diff, Kind kind) {
  if (kind == kAtan) return tiny_atan(mn, md, diff);
  return kind == kPiMinus ? tab::kPiHi : tab::kPi2Hi;
}

// --- step 5: 192-bit fixed point ------------------------------------------------
// Three 64-bit words, w[2] the most significant, read as unsigned or as two's
// complement. Only products of 64-bit words, additions and shifts: all of
// them inline on every target.
struct U192 {
  u64 w[3];
};

inline U192 fixed(const uint64_t (&t)[3]) { return {{t[2], t[1], t[0]}}; }

inline U192 add(U192 a, U192 b) {
  U192 r;
  u128 c = 0;
  for (int k = 0; k < 3; ++k) {
    c += u128{a.w[k]} + b.w[k];
    r.w[k] = static_cast<u64>(c);
    c >>= 64;
  }
  return r;
}

inline U192 negate(U192 a) {
  U192 r;
  u128 c = 1;
  for (int k = 0; k < 3; ++k) {
    c += u128{~a.w[k]};
    r.w[k] = static_cast<u64>(c);
    c >>= 64;
  }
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

// a b mod 2^192, b < 2^128.
inline U192 mul_low(U192 a, u128 b) {
  const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  const u128 p0 = u128{a.w[0]} * b0, p1 = u128{a.w[1]} * b0, q0 = u128{a.w[0]} * b1;
  const u128 mid = (p0 >> 64) + static_cast<u64>(p1) + static_cast<u64>(q0);
  const u64 top = static_cast<u64>(p1 >> 64) + static_cast<u64>(q0 >> 64) +
                  a.w[2] * b0 + a.w[1] * b1 + static_cast<u64>(mid >> 64);
  return {{static_cast<u64>(p0), static_cast<u64>(mid), top}};
}

// floor(a b / 2^192), exact: schoolbook product into six words.
inline U192 mul_high(U192 a, U192 b) {
  u64 r[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 3; ++j) {
      const u128 t = u128{a.w[i]} * b.w[j] + r[i + j] + carry;
      r[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    r[i + 3] = carry;
  }
  return {{r[3], r[4], r[5]}};
}

// trunc(v 2^k) as two's complement, for |v 2^k| < 2^190.
inline U192 to_fixed(double v, int k) {
  const u64 b = bits_of(v);
  const int biased = static_cast<int>((b >> 52) & 0x7ff);
  if (biased == 0) return {{0, 0, 0}};  // zero, or far below one unit here
  const U192 m = {{(b & kFrac) | kHidden, 0, 0}};
  const int s = biased - 1075 + k;
  const U192 r = s >= 0 ? shift_left(m, s) : (s > -64 ? shift_right(m, -s) : U192{{0, 0, 0}});
  return (b & kSign) ? negate(r) : r;
}

// A two's-complement value to about 52 bits (for small corrections only).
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
// in magnitude; q0 + residual/den in double precision cuts the error of q0
// by a factor of 2^50 or more, down to one unit at the end.
inline U192 newton_step(U192 q0, U192 num_shifted, u128 den) {
  const U192 res = sub(num_shifted, mul_low(q0, den));
  const U192 den192 = {{static_cast<u64>(den), static_cast<u64>(den >> 64), 0}};
  return add(q0, to_fixed(approx(res) / approx(den192), 0));
}

// sum_{k<terms} (-1)^k w^k / (2k+1) in units of 2^-191, w in units of
// 2^-192, w < 2^-18. Horner from the innermost term; every partial sum stays
// positive. Each step loses under one unit and the coefficients are within
// half a unit, so the error is below 2 units plus the truncated tail.
inline U192 odd_series(U192 w, int terms) {
  U192 acc = fixed(tab::kInvOddFix[terms - 1]);
  for (int k = terms - 2; k >= 0; --k) acc = sub(fixed(tab::kInvOddFix[k]), mul_high(w, acc));
  return acc;
}

// RN(v 2^e) for v > 0 and a normal result.
inline double round_fixed(U192 v, int e) {
  const int lz = v.w[2] ? __builtin_clzll(v.w[2])
                 : v.w[1] ? 64 + __builtin_clzll(v.w[1])
                          : 128 + __builtin_clzll(v.w[0]);
  const U192 top = shift_left(v, lz);
  u64 mant = top.w[2] >> 11;
  const u64 rest_hi = top.w[2] & 0x7ff;  // with top.w[1], top.w[0] below
  const bool rest_low = (top.w[1] | top.w[0]) != 0;
  if (rest_hi > 0x400 || (rest_hi == 0x400 && (rest_low || (mant & 1)))) ++mant;
  // mant in [2^52, 2^53]; adding it carries into the exponent field.
  return from_bits((static_cast<u64>(e - lz + 139 + 52 + 1022) << 52) + mant);
}

// t = (z - c)/(1 + z c) for z = (mn/md) 2^-diff, c = i/256, i >= 1, as a
// double-double, starting the accurate path's Newton steps. With
// n = (mn/2^52) 2^-diff and d = md/2^52: num = n - c d (c d exact, one
// two_sum, one rounding of the low part), den = d + c n (relative error
// 2^-105), th = RN(num/den) with the remainder num_hi - th den_hi taken
// exactly: |th + tl - t| <= 2^-103 (|t| + c).
DD reduced_argument(u64 mn, u64 md, int diff, int i) {
  const double d = from_bits((u64{1023} << 52) | (md & kFrac));
  const double n = from_bits((static_cast<u64>(1023 - diff) << 52) | (mn & kFrac));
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

// atan(z), z = (mn/md) 2^-diff in [2^-62, 1], given the breakpoint index i
// of the fast path. Errors in units of the last place:
//   i == 0 (z < 1.0002 2^-9, diff >= 8): q = mn/md to 2^-190 by two Newton steps
//     from the double-double quotient; atan z = z P(z^2), P the series to
//     w^10 (tail below 2^-202). Relative error below 2^-186.
//   i >= 1 (diff <= 10): t = a/b exactly with integers
//     a = 256 mn - i md 2^diff, b = 256 md 2^diff + i mn  (b < 2^72);
//     t to 2^-192 by two Newton steps from th + tl; atan t = t P(t^2), P to
//     t^20 (tail below 2^-206); plus atan(c_i) to 2^-193: absolute error
//     below 2^-189 on results above 2^-9.1, relative below 2^-179.
//   pi and pi/2 carry 2^-191 and the shift to units of 2^-190 one more unit,
//   on results above pi/4.
// Results nearer than 2^-178 (relative) to a point halfway between doubles
// would be rounded on the strength of these bounds alone; the hardest known
// cases for atan2 lie about 2^-155 away.
double accurate_path(u64 mn, u64 md, int diff, int i, Kind kind) {
  U192 v;  // atan z in units of 2^-190 for the constant-term kinds
  if (i == 0) {
    const double n1 = from_bits((u64{1023} << 52) | (mn & kFrac));
    const double d1 = from_bits((u64{1023} << 52) | (md & kFrac));
    const double qh = n1 / d1;
    const DD p = two_prod(qh, d1);
    const double ql = ((n1 - p.hi) - p.lo) / d1;
    // mn 2^190 mod 2^192 is (mn mod 4) 2^190. q0 is within 2^-103 q, i.e.
    // 2^88 units, so the residuals stay below 2^53 2^88 and 2^53 2^39.
    const U192 num = {{0, 0, (mn & 3) << 62}};
    U192 q = add(to_fixed(qh, 190), to_fixed(ql, 190));
    q = newton_step(newton_step(q, num, md), num, md);
    // z = q 2^(-190-diff); z^2 = mul_high(q, q) 2^(-188-2 diff).
    const U192 w = shift_right(mul_high(q, q), 2 * diff - 4);
    const U192 az = mul_high(q, odd_series(w, 11));  // atan z = az 2^(-189-diff)
    if (kind == kAtan) return round_fixed(az, -189 - diff);
    v = shift_right(az, diff - 1);
  } else {
    // a 2^192 vanishes mod 2^192. th + tl is within 2^-103 (|t| + c) of t,
    // i.e. 2^90 units, so the residuals stay below 2^72 2^90 and 2^72 2^41.
    const u128 b = (u128{md} << (diff + 8)) + u128(i) * mn;
    const DD t = reduced_argument(mn, md, diff, i);
    const U192 zero = {{0, 0, 0}};
    U192 tf = add(to_fixed(t.hi, 192), to_fixed(t.lo, 192));
    tf = newton_step(newton_step(tf, zero, b), zero, b);
    const U192 at = magnitude(tf);
    const U192 w = mul_high(at, at);                              // t^2, units of 2^-192
    const U192 s = shift_left(mul_high(at, odd_series(w, 11)), 1);  // |atan t|, 2^-192
    const U192 c = fixed(tab::kAtanFix[i]);
    const U192 sum = is_negative(tf) ? sub(c, s) : add(c, s);
    if (kind == kAtan) return round_fixed(sum, -192);
    v = shift_right(sum, 2);
  }
  const U192 r = kind == kPiMinus       ? sub(fixed(tab::kPiFix), v)
                 : kind == kHalfPiMinus ? sub(fixed(tab::kPi2Fix), v)
                                        : add(fixed(tab::kPi2Fix), v);
  return round_fixed(r, -190);
}

// --- step 4: double-double -----------------------------------------------------
//  n = (mn/2^52) 2^-diff in [2^-62, 2), d = md/2^52 in [1, 2), z = n/d.
//  Quotient: zh = n RN(1/d), zl = (n - zh d) RN(1/d) with the residual from
//    an exact product: |zh + zl - z| <= 2^-102 z.
//  Breakpoint: i = floor(256 zh + 0.4999), c = i/256, so |z - c| < 0.5002/256
//    and z/c in [0.5, 1.5]: hh = zh - c is exact (Sterbenz), h = hh + zl.
//  Series: atan(c + h) = atan(c) + sum_k a_k h^k, and the derivatives of
//    atan give |a_k| = |sin(k (pi/2 - atan c))| / (k (1 + c^2)^(k/2)) <= 1/k,
//    so the tail after h^8 is below 1.01 |h|^9 / 9 < 2^-84.2, i.e. 2^-75.2
//    of the result (which is above 2^-9 for i >= 1 and near z for i = 0,
//    where the series is z - z^3/3 + z^5/5 - z^7/7).
//  Evaluation: a_1 h as a double-double (a_1 = 1/(1 + c^2) to 2^-106, the
//    exact product a1hi hh and both cross terms); the rest
//    Q = sum_{k=2..8} a_k h^k in double from hd = RN(h) by Estrin's scheme.
//    |Q| <= 2^-16.6 of the result (|a_2| <= c/(1 + c^2)^2 and z >= c/2),
//    and its at most 6 roundings plus those of hd and of the a_k cost
//    under 2^-50 |Q|, so 2^-66.6 of the result.
//  Sum: atan(c) = hi + lo within 2^-107; hi + (a_1 h)_hi is exact (|a_1 h|
//    < 2^-9 < hi for i >= 1; hi = 0 for i = 0); the low parts and the
//    constant terms pi, pi/2 (within 2^-107, on results above pi/4) add a
//    few roundings under 2^-100 of the result.
//  Together: relative error below 2^-66.5. The rounding test uses 2^-65,
//  which also covers the rounding of rl +- err.
constexpr double kErr = 0x1p-65;

double general_path(u64 mn, u64 md, int diff, Kind kind) {
  const double d = from_bits((u64{1023} << 52) | (md & kFrac));
  const double n = from_bits((static_cast<u64>(1023 - diff) << 52) | (mn & kFrac));
  const double rd = 1.0 / d;
  const double zh = n * rd;
  const DD p = two_prod(zh, d);
  const double zl = ((n - p.hi) - p.lo) * rd;

  const int i = static_cast<int>(zh * 256.0 + 0.4999);
  const double* row = tab::kFastRow[i];
  const double hh = zh - i * 0x1p-8;
  const double h = hh + zl;

  const DD a1h = two_prod(row[2], hh);
  const double h2 = h * h, h4 = h2 * h2;
  const double q = h2 * ((row[4] + h * row[5]) + h2 * (row[6] + h * row[7]) +
                         h4 * ((row[8] + h * row[9]) + h2 * row[10]));
  const DD a = fast_two_sum(row[0], a1h.hi);
  const double alo = a.lo + (row[1] + ((a1h.lo + (row[2] * zl + row[3] * hh)) + q));

  // Constant term and sign by kind: 0, pi - , pi/2 - , pi/2 +.
  constexpr double kBaseHi[4] = {0.0, tab::kPiHi, tab::kPi2Hi, tab::kPi2Hi};
  constexpr double kBaseLo[4] = {0.0, tab::kPiLo, tab::kPi2Lo, tab::kPi2Lo};
  constexpr double kSgn[4] = {1.0, -1.0, -1.0, 1.0};
  const DD b = fast_two_sum(kBaseHi[kind], kSgn[kind] * a.hi);
  const DD r = fast_two_sum(b.hi, b.lo + (kBaseLo[kind] + kSgn[kind] * alo));

  const double err = r.hi * kErr;
  const double up = r.hi + (r.lo + err);
  if (up == r.hi + (r.lo - err)) return up;
  VELMAR_ATAN2_ON_ACCURATE_PATH();
  return accurate_path(mn, md, diff, i, kind);
}

}  // namespace

double arctan2(double y, double x) {
  const u64 by = bits_of(y), bx = bits_of(x);
  const u64 ay = by & ~kSign, ax = bx & ~kSign, sy = by & kSign;
  const bool x_neg = (bx & kSign) != 0;
  if (ay > kInf || ax > kInf) return x + y;  // quiet NaN
  double r;
  if (ay == 0) {
    r = x_neg ? tab::kPiHi : 0.0;
  } else if (ax == 0) {
    r = tab::kPi2Hi;
  } else if (ay == kInf) {
    r = ax == kInf ? (x_neg ? tab::kPi34 : tab::kPi4) : tab::kPi2Hi;
  } else if (ax == kInf) {
    r = x_neg ? tab::kPiHi : 0.0;
  } else {
    // Finite positive doubles order like their bit patterns.
    const bool swap = ay > ax;
    const Unpacked n = unpack(swap ? ax : ay), d = unpack(swap ? ay : ax);
    const int diff = d.e - n.e;
    const Kind kind = static_cast<Kind>((x_neg ? 1 : 0) + (swap ? 2 : 0));
    r = diff > 61 ? tiny_result(n.m, d.m, diff, kind) : general_path(n.m, d.m, diff, kind);
  }
  return from_bits(bits_of(r) | sy);
}

}  // namespace velmar
