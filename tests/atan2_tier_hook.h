// What the tier tests share: the arc tangent compiled in with a hook that
// sees every tier's approximation before its rounding test and can refuse
// the earlier tiers, the hard cases, and the measure of a tier's error
// against MPFR. Each test source that includes it has a copy of its own.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "atan2_hard_cases.h"
#include "atan2_oracle.h"
#include "atan2_pairs.h"
#include "chart_steps.h"

namespace velmar::test {
namespace {

// What the hook does on this thread: tiers below `forced` may not return;
// `ended` is the tier that returned last; `observe`, when set, sees each
// approximation hi + lo of tier `tier` for the pair in (y, x).
struct TierHook {
  int forced = 1;
  int ended = 0;
  void (*observe)(int tier, double hi, double lo) = nullptr;
};
thread_local TierHook hook;

bool accept(int tier, double hi, double lo, bool ok) {
  if (hook.observe) hook.observe(tier, hi, lo);
  if (tier < hook.forced) return false;
  if (ok) hook.ended = tier;
  return ok;
}

}  // namespace
}  // namespace velmar::test

#define VELMAR_ATAN2_ACCEPT(tier, hi, lo, ok) ::velmar::test::accept(tier, hi, lo, ok)
#include "atan2/dispatch.h"

namespace velmar::test {
namespace {

constexpr uint64_t kSeed = 0x71e25eedull;

std::vector<std::pair<double, double>> hard_pairs() {
  const HardCases cases = read_hard_cases(VELMAR_ATAN2_HARD_CASES);
  EXPECT_EQ(cases.problem, "");
  return cases.pairs;
}

constexpr int kTiers = 7;

// The largest relative error |hi + lo - atan2(y, x)| / |atan2(y, x)| seen
// per tier, against MPFR at 320 bits.
struct Worst {
  double log2_error[3] = {-1000, -1000, -1000};
};

// Per-thread MPFR numbers of one precision; MPFR's per-thread cache of
// constants goes with them when the thread ends.
template <int N>
struct MpfrScratch {
  mpfr_t v[N];
  explicit MpfrScratch(mpfr_prec_t precision) {
    for (auto& x : v) mpfr_init2(x, precision);
  }
  ~MpfrScratch() {
    for (auto& x : v) mpfr_clear(x);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  }
};

thread_local double observed_y, observed_x;
thread_local bool exact_known;  // |atan2| of the observed pair is in the scratch

// The pair that `record` measures the next approximations against.
void observe(double y, double x) {
  observed_y = y;
  observed_x = x;
  exact_known = false;
}
volatile double sink;
thread_local Worst* worst;

void record(int tier, double hi, double lo) {
  if (tier > 2) return;
  thread_local MpfrScratch<4> s(320);
  auto& [exact, approx, y, x] = s.v;
  if (!exact_known) {  // once for both tiers of a pair
    mpfr_set_d(y, observed_y, MPFR_RNDN);
    mpfr_set_d(x, observed_x, MPFR_RNDN);
    mpfr_atan2(exact, y, x, MPFR_RNDN);
    mpfr_abs(exact, exact, MPFR_RNDN);
    exact_known = true;
  }
  mpfr_set_d(approx, hi, MPFR_RNDN);
  mpfr_add_d(approx, approx, lo, MPFR_RNDN);  // exact at 320 bits
  mpfr_abs(approx, approx, MPFR_RNDN);
  mpfr_sub(approx, approx, exact, MPFR_RNDN);
  mpfr_div(approx, approx, exact, MPFR_RNDN);
  const double e = std::log2(std::fabs(mpfr_get_d(approx, MPFR_RNDN)));
  double& w = worst->log2_error[tier];
  w = std::max(w, e);
}

}  // namespace
}  // namespace velmar::test
