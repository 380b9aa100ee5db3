// Tier 3: the arc tangent in 192-bit fixed point, and its way to the last step.
#pragma once

#include "atan2/closed_form.h"
#include "atan2/double_double.h"
#include "atan2/fixed192.h"
#include "atan2/last_step.h"

namespace velmar {
namespace {

// A value of tier 3 before rounding: the exact result lies within err units
// of v 2^e, and v 2^e is normal and far above err units.
struct Approximation {
  U192 v;
  int e;
  u64 err;
};

// Tier 3's rounding test: true, with the result rounded in direction `dir`
// in `r`, when v - err and v + err round to the same double; rounding in any
// direction is monotonic, so everything in between, the exact result
// included, rounds there too.
inline bool round_certain(const Approximation& a, Direction dir, double& r) {
  const U192 margin = {{a.err, 0, 0}};
  r = round_fixed(add(a.v, margin), a.e, dir);
  return r == round_fixed(sub(a.v, margin), a.e, dir);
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
// returns, proved in exact rationals by src/atan2/proofs/tier3_*.py:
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

// The starts of the Newton steps when rounding in a directed mode, where
// the double-double starts of rounding to nearest are not proved: one
// division of doubles gives the quotient in units of 2^-128, where a Newton
// step's residual cannot wrap; a step there, the shift to the final units
// and one more step than to nearest leave the same bounds
// (tier3_newton.py proves them for any rounding).
//   i == 0: q = (mn/md) 2^190, num = mn 2^190 mod 2^192.
inline U192 small_quotient_any_rounding(u64 mn, u64 md, U192 num) {
  const U192 num128 = {{0, 0, mn}};  // mn 2^128
  U192 q = to_fixed(scaled(mn, 0) / scaled(md, 0), 128);
  q = shift_left(newton_step(q, num128, {md, 0}), 62);
  return newton_step(newton_step(newton_step(q, num, {md, 0}), num, {md, 0}), num, {md, 0});
}

//   i >= 1: t = a/b in units of 2^-192, with a = 256 mn - i md 2^diff as
//   two's complement (|a| < 2^72) and a 2^128 mod 2^192 its low word
//   shifted up.
inline U192 reduced_any_rounding(u64 mn, u64 md, int diff, int i, U128 b) {
  const U128 imd = mul_wide(md << diff, static_cast<u64>(i));
  const U192 a = sub({{mn << 8, 0, 0}}, {{imd.lo, imd.hi, 0}});
  const U192 a128 = {{0, 0, a.w[0]}}, b192 = {{b.lo, b.hi, 0}}, zero = {{0, 0, 0}};
  U192 tf = to_fixed(approx(a) / approx(b192), 128);
  tf = shift_left(newton_step(tf, a128, b), 64);
  return newton_step(newton_step(tf, zero, b), zero, b);
}

Approximation accurate_path(u64 mn, u64 md, int diff, int i, unsigned kind, Direction dir) {
  U192 v;  // atan z in units of 2^-190 for the constant-term kinds
  if (i == 0) {
    // mn 2^190 mod 2^192 is (mn mod 4) 2^190. q0 is within 2^-103 q
    // (tier3_start0.gappa), i.e. 2^88 units, so the residuals stay below
    // 2^53 2^88 and 2^53 2^39.
    const U192 num = {{0, 0, (mn & 3) << 62}};
    U192 q;
    if (dir == kNearestEven) {
      const double n1 = scaled(mn, 0), d1 = scaled(md, 0);
      const double qh = n1 / d1;
      const DD p = two_prod(qh, d1);
      const double ql = ((n1 - p.hi) - p.lo) / d1;
      q = add(to_fixed(qh, 190), to_fixed(ql, 190));
      q = newton_step(newton_step(q, num, {md, 0}), num, {md, 0});
    } else {
      q = small_quotient_any_rounding(mn, md, num);
    }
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
    U192 tf;
    if (dir == kNearestEven) {
      const DD t = reduced_argument(mn, md, diff, i);
      const U192 zero = {{0, 0, 0}};
      tf = add(to_fixed(t.hi, 192), to_fixed(t.lo, 192));
      tf = newton_step(newton_step(tf, zero, b), zero, b);
    } else {
      tf = reduced_any_rounding(mn, md, diff, i, b);
    }
    const U192 at = magnitude(tf);
    const U192 w = mul_high(at, at);                                // t^2, units of 2^-192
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

// Tier 3 for z = (mn/md) 2^-diff <= 1, rounded in direction `dir`: the
// closed form when z < 2^-61, else the accurate path from its own breakpoint
// c' = i/256 within 0.5002/256 of z (zh within 2^-51 z of z under any
// rounding, so |256 zh - i| < 0.50011), and the last step where its test
// refuses. The magnitude of the result.
[[gnu::noinline]] double tier3_magnitude(u64 mn, u64 md, int diff, unsigned kind, Direction dir) {
  double r;
  if (diff > 61) {
    r = tiny_result(mn, md, diff, kind, dir);
    (void)VELMAR_ATAN2_ACCEPT(3, r, 0.0, true);
  } else {
    const double zh = scaled(mn, -diff) * (1.0 / scaled(md, 0));
    const Approximation a =
        accurate_path(mn, md, diff, static_cast<int>(zh * 256.0 + 0.4999), kind, dir);
    const bool ok = round_certain(a, dir, r);
    if (!VELMAR_ATAN2_ACCEPT(3, r, 0.0, ok)) r = last_step(mn, md, diff, kind, dir);
  }
  return r;
}

// Tier 3 after tier 2, rounding to nearest, for 2^-128 <= n <= d < 2^128.
[[gnu::noinline]] double tier3(double n, double d, unsigned kind, u64 sign_y) {
  const Unpacked un = unpack(bits_of(n)), ud = unpack(bits_of(d));
  return flip_sign(tier3_magnitude(un.m, ud.m, ud.e - un.e, kind, kNearestEven), sign_y);
}

}  // namespace
}  // namespace velmar
