// The last step: atan z from Euler's series at 256 to 2048 bits.
#pragma once

#include "atan2/wide.h"

namespace velmar {
namespace {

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
bool last_step_width(u64 mn, u64 md, int diff, unsigned kind, int words, Direction dir, double& r) {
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
  return wide_round_certain(v, e, err, words, dir, r);
}

// Tier 3's test refused: widen until a test decides (tiers 4 to 7 for the
// test hook), or round at the widest.
[[gnu::noinline]] double last_step(u64 mn, u64 md, int diff, unsigned kind, Direction dir) {
  double r;
  for (int words = 4, tier = 4;; words *= 2, ++tier) {
    const bool ok = last_step_width(mn, md, diff, kind, words, dir, r);
    if (VELMAR_ATAN2_ACCEPT(tier, r, 0.0, ok) || words == kLastStepWords) return r;
  }
}

}  // namespace
}  // namespace velmar
