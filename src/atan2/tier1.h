// Tier 1: the fast path in double arithmetic, with its rounding test.
#pragma once

#include "atan2/tier2.h"

namespace velmar {
namespace {

// --- tier 1 --------------------------------------------------------------------------
// For n, d in the window and the row k + 4 (y < 0) of the base table, k the
// kind of step 1. Every signed quantity below carries the final sign, that of
// y times S: the table row is signed already, the rest takes the row's sign
// mask. The result needs no sign change at the end.
//  Quotient: q = RN(n/d) in [0, 1], within 2^-53 z of z, or one the caller
//    gives (arctan2_tier1: the chart's, from its integers) within 5.0001
//    2^-53 z of z: the same steps follow either.
//  Breakpoint: c = i/128, i in [0, 128], nearest q (breakpoint_to_nearest,
//    breakpoint_any_rounding below); |q - c| <= 2^-8 (breakpoints.py), so
//    |z - c| <= 2^-8 + 5.0001 2^-53 z (2^-8 (1 + 2^-45) for q = RN(n/d)),
//    and z >= 2^-8 for i >= 1.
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
//  z >= 2^-8 (1 - 2^-44) for i >= 1; kinds 1-3: |t| <= 2^-8); these, |t| <=
//  (1 + 2^-43) z for i >= 1 and |B + S atan c| <= 2.0001 |result| are
//  proved for every i and kind by size_relations.py.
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
// Proved by Gappa (src/atan2/proofs) for any q within 5.0001 2^-53 z of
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
// Under directed rounding (the caller's mode, kDirectedTier1) the same steps
// run with each operation rounded in that mode, to within 2^-52 of its
// result rather than 2^-53: the quotient, the cubic part and the test's sums
// err about twice as much. The scripts above, run in each directed mode
// (their `# directed:` lines give the wider bounds), find up to 189 2^-73 z
// for ths + tl + cubic against atan t, and tier1_test.gappa proves the test
// with kTier1ErrDirected = 1.5 2^-65 in each mode: hi + down's low sum <= R <=
// hi + up's as reals, so that the caller's rounding, monotonic, gives down
// <= its rounding of R <= up, and up == down is that rounding. The exact
// steps stay exact: the products by c and of 26-bit halves, the Sterbenz
// subtractions (breakpoints.py proves z >= 2^-8 for i >= 1 here too), and
// cnh - (den - d), the error of d + cnh, a multiple of ulp(cnh) >= 2^-17
// ulp(d) below ulp(den), and hi - base.hi (|base.hi| >= 2 |th|,
// double_tables.py). But ths - (hi - base.hi) is not exact for a tiny th (hi
// may be an ulp from base.hi): the models round it in every mode, at most
// 2^-105 |R|.
constexpr double kTier1Err = 0x1.8p-66;
constexpr double kTier1ErrChart = 0x1.08p-65;
constexpr double kTier1ErrDirected = 0x1.8p-65;
constexpr double kToMultipleOf128th = 0x1.8p45;

// Tier 1's variants: arctan2's when the caller rounds to nearest, the
// chart's (arctan2_tier1, to nearest only) and arctan2's in a directed mode.
enum Tier1Variant { kNearestTier1, kChartTier1, kDirectedTier1 };

struct Breakpoint {
  double c;
  unsigned i;
};

// Rounding to nearest: adding 1.5 2^45, whose ulp is 2^-7, to q rounds it to
// c, the index read from the low bits of the sum. q = 2^-8 is a tie and goes
// to the even i = 0; any larger q with i = 1 comes from a z above 2^-8.
inline Breakpoint breakpoint_to_nearest(double q) {
  const double k = q + kToMultipleOf128th;
  const double c = k - kToMultipleOf128th;
  const unsigned i = static_cast<unsigned>(bits_of(k)) & 0xff;
  return {c, i};
}

// Any rounding: 256 q is exact and its conversion truncates in every mode,
// so j = floor(256 q) and i = (j + 1) / 2 is the nearest index, ties up,
// except that q = 2^-8 goes to i = 0: upward, a z just below 2^-8 rounds to
// it. A larger q comes from a z above 2^-8 in any rounding (2^-8 is a
// double, rounding monotonic), as i = 1 needs.
inline Breakpoint breakpoint_any_rounding(double q) {
  const unsigned j = static_cast<unsigned>(q * 256.0) - (q == 0x1p-8 ? 1u : 0u);
  const unsigned i = (j + 1) >> 1;
  return {i * 0x1p-7, i};
}

// The sign of y and S of step 1 together, as a sign mask for each row
// k + 4 (y < 0) of the base table.
constexpr double kRowSign[8] = {0.0, -0.0, -0.0, 0.0, -0.0, 0.0, 0.0, -0.0};

// Tier 1 alone, from a quotient q of n/d as above: true, with the result in
// `result`, when its rounding test decides; false otherwise, with the
// breakpoint's index in `index`.
template <Tier1Variant kVariant>
inline bool tier1(double n, double d, double q, unsigned row, double& result, unsigned& index) {
  const auto [c, i] =
      kVariant == kDirectedTier1 ? breakpoint_any_rounding(q) : breakpoint_to_nearest(q);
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
  const double cubic = kVariant == kChartTier1
                           ? u * ((a[0] + a[1] * s) + (s * s) * a[2])
                           : u * (a[0] + a[1] * s) + (u * (s * s)) * (a[2] + a[3] * s);

  const double base_hi = tab::kBase[i][row][0], base_lo = tab::kBase[i][row][1];
  const double hi = base_hi + th;
  const double k_lo = (ths - (hi - base_hi)) + base_lo;
  const double err = hi * (kVariant == kChartTier1      ? kTier1ErrChart
                           : kVariant == kDirectedTier1 ? kTier1ErrDirected
                                                        : kTier1Err);
  const double up = hi + (((k_lo + err) + tl) + cubic);
  const double down = hi + (((k_lo - err) + tl) + cubic);
  result = up;
  index = i;
  return VELMAR_ATAN2_ACCEPT(1, hi, (k_lo + tl) + cubic, up == down);
}

}  // namespace
}  // namespace velmar
