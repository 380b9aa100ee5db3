// The reduction to atan c + atan t, and tier 2 in double-double arithmetic.
#pragma once

#include "atan2/tier3.h"

namespace velmar {
namespace {

// --- the reduction ---------------------------------------------------------------
// For 2^-128 <= n <= d < 2^128 (no product or residual below can overflow or
// leave the normal range) and c = i/128, i in [0, 128], with |z - c| <=
// 2^-8 (1 + 2^-45) (see tier1.h).
//  Numerator: d = dh + dl with dh of 46 bits, dl of at most 7; c has at most
//    7 significant bits (i <= 127, or i = 128), so c dh and c dl are exact.
//    n - c dh is exact (Sterbenz: c/z lies in [0.66, 2) for i >= 1, since
//    z > 2^-8 when i = 1; c = 0 for i = 0), and two_sum gives num = n - c d
//    exactly as hi + lo.
//  Denominator: cn = RN(c n), its error c nh - cn + c nl with c nh exact,
//    the difference exact (Sterbenz), one rounding of 2^-106 c n;
//    den = RN(d + cn) with its exact error (d >= c n): den + den_lo within
//    1.5 2^-105 of d + c n, den alone within 1.5 2^-53 of it.
//  Then t = (num.hi + num.lo)/(d + c n) and |t| = |z - c|/(1 + c z) <= 2^-8 (1 + 2^-44)
//  (size_relations.py).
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
// scripts named (src/atan2/proofs; ctest runs them, label "proof").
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
//    (size_relations.py). With atan t within 15 2^-104 |result| (the three bounds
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
      tab::kTier2Odd[0] +
      s.hi * (tab::kTier2Odd[1] + s.hi * (tab::kTier2Odd[2] + s.hi * tab::kTier2Odd[3]));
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

}  // namespace
}  // namespace velmar
