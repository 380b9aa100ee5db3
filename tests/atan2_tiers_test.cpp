// The arc tangent's tiers one by one. This program compiles atan2.cpp with a
// hook that sees every tier's approximation before its rounding test and can
// refuse the earlier tiers, so that each tier in turn handles every input:
//  - with tier k forced, every result must still match MPFR on the hard-case
//    list and on random pairs (tiers 2 and 3 must be right on their own, and
//    their rounding tests sound); tiers 4 to 7 are the widths of the last
//    step, 256 to 2048 bits, each forced in turn on a subset whose size
//    follows its cost; in the directed rounding modes, tiers 3 to 7 in turn
//    against MPFR rounding in the same mode;
//  - every approximation a tier hands to its rounding test must lie within
//    the error bound derived next to the code.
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

// The arc tangent as a call of its own: inlined, the mode test it starts
// with, which has no operands, could be moved across the fesetround calls
// around it.
[[gnu::noinline]] double arc_tangent(double y, double x) { return atan2_body(y, x); }

std::vector<std::pair<double, double>> hard_pairs() {
  const HardCases cases = read_hard_cases(VELMAR_ATAN2_HARD_CASES);
  EXPECT_EQ(cases.problem, "");
  return cases.pairs;
}

constexpr int kTiers = 7;

// Runs arctan2 on `count` pairs with tier `forced` forced and counts the
// inputs each tier returned (index 0: special values and closed forms).
struct Forced {
  Mismatches bad;
  uint64_t ended[kTiers + 1] = {};
};

// MPFR's arc tangent of pair(k) for every k below count, in `known`: each
// input set's references are computed once for all the tiers checked on it.
template <typename Pair>
void extend_references(std::vector<double>& known, int64_t count, Pair pair,
                       const RoundingMode& mode = kRoundingModes[0]) {
  const auto first = static_cast<int64_t>(known.size());
  if (count <= first) return;
  const std::vector<std::vector<double>> parts = parallel_chunks<std::vector<double>>(
      first, count,
      [&](int64_t b, int64_t e) {
        std::vector<double> r;
        for (int64_t k = b; k < e; ++k) {
          const auto [y, x] = pair(k);
          r.push_back(mpfr_atan2_rounded(y, x, mode.mpfr));
        }
        return r;
      },
      std::max<int64_t>(1, (count - first) / hardware_threads() + 1));
  for (const std::vector<double>& r : parts) known.insert(known.end(), r.begin(), r.end());
}

// The results for pair(k), k < count, in rounding mode `mode`, checked
// against want_of(k), MPFR's in that mode.
template <typename Pair, typename Want>
Forced run_forced(int forced, int64_t count, Pair pair, Want want_of,
                  const RoundingMode& mode = kRoundingModes[0]) {
  std::vector<Forced> parts = parallel_chunks<Forced>(
      0, count,
      [&](int64_t b, int64_t e) {
        Forced f;
        hook.forced = forced;
        for (int64_t k = b; k < e; ++k) {
          const std::pair<double, double> yx = pair(k);
          const double y = yx.first, x = yx.second;
          hook.ended = 0;
          const double got = in_mode(mode, [&] { return arc_tangent(y, x); }), want = want_of(k);
          ++f.ended[hook.ended];
          if (!same_double(got, want))
            f.bad.add(std::string(mode.name) + ", tier " + std::to_string(forced) + ": atan2(" +
                      hex(y) + ", " + hex(x) + ") = " + hex(got) + ", MPFR " + hex(want));
        }
        hook.forced = 1;
        return f;
      },
      std::max<int64_t>(1, count / hardware_threads() + 1));
  Forced all;
  std::vector<Mismatches> bads;
  for (const Forced& f : parts) {
    bads.push_back(f.bad);
    for (int t = 0; t <= kTiers; ++t) all.ended[t] += f.ended[t];
  }
  all.bad = Mismatches::merge(bads);
  return all;
}

void expect_forced(int forced, const Forced& f, const char* what) {
  printf("%s, tier %d forced: ended in tiers 0-%d:", what, forced, kTiers);
  for (int t = 0; t <= kTiers; ++t) printf(" %llu", (unsigned long long)f.ended[t]);
  printf("\n");
  EXPECT_EQ(f.bad.count, 0u) << f.bad.report();
  for (int t = 1; t < forced; ++t) EXPECT_EQ(f.ended[t], 0u) << "tier " << t << " returned";
  EXPECT_GT(f.ended[forced], 0u) << "tier " << forced << " never returned";
}

class ForcedTier : public ::testing::TestWithParam<int> {};

// The slower a forced tier, the fewer inputs: every k-th hard case and
// `random` random pairs (a last-step width costs about twice the one below
// and takes about four times the hard cases' stride).
struct Share {
  int hard_stride;
  int64_t random;
};
constexpr Share kShare[kTiers + 1] = {{1, 0},      {1, 300000}, {1, 300000}, {1, 100000},
                                      {1, 20000},  {4, 4000},   {16, 800},   {64, 200}};

TEST_P(ForcedTier, HardCases) {
  const auto pairs = hard_pairs();
  ASSERT_GT(pairs.size(), 20000u);
  static std::vector<double> references;
  extend_references(references, static_cast<int64_t>(pairs.size()),
                    [&](int64_t k) { return pairs[static_cast<size_t>(k)]; });
  const int stride = kShare[GetParam()].hard_stride;
  const Forced f = run_forced(GetParam(), (static_cast<int64_t>(pairs.size()) + stride - 1) / stride,
                              [&](int64_t k) { return pairs[static_cast<size_t>(k * stride)]; },
                              [&](int64_t k) {
                                return references[static_cast<size_t>(k * stride)];
                              });
  expect_forced(GetParam(), f, "hard cases");
  if (GetParam() < 3) {
    EXPECT_GT(f.ended[3], 0u) << "the rounding test never refused";
  }
}

TEST_P(ForcedTier, RandomPairs) {
  const int64_t count = GetParam() <= 3 ? count_from_env("VELMAR_ATAN2_TIER_RANDOM", kShare[GetParam()].random)
                                        : kShare[GetParam()].random;
  printf("random pairs: %lld, seed 0x%llx\n", (long long)count, (unsigned long long)kSeed);
  const auto pair = [](int64_t k) {
    Random rng = Random::for_case(kSeed, static_cast<uint64_t>(k));
    return random_pair(rng);
  };
  static std::vector<double> references;  // of the first pairs, for every tier
  extend_references(references, count, pair);
  const Forced f = run_forced(GetParam(), count, pair,
                              [&](int64_t k) { return references[static_cast<size_t>(k)]; });
  expect_forced(GetParam(), f, "random pairs");
}

INSTANTIATE_TEST_SUITE_P(Atan2, ForcedTier, ::testing::Range(1, kTiers + 1));

// Rounding downward, upward and toward zero every pair goes to tier 3 and
// the last step: each of those forced in turn, on the hard cases and random
// pairs in the shares above, against MPFR rounding in the same mode.
class ForcedTierDirected : public ::testing::TestWithParam<int> {};

TEST_P(ForcedTierDirected, HardCasesAndRandomPairs) {
  const auto hard = hard_pairs();
  const Share share = kShare[GetParam()];
  const int64_t hard_count = (static_cast<int64_t>(hard.size()) + share.hard_stride - 1) / share.hard_stride;
  const auto pair = [&](int64_t k) {
    if (k < hard_count) return hard[k * share.hard_stride];
    Random rng = Random::for_case(kSeed + 5, static_cast<uint64_t>(k));
    return random_pair(rng);
  };
  for (const RoundingMode& mode : kRoundingModes) {
    if (mode.fenv == FE_TONEAREST) continue;
    std::vector<double> references;
    extend_references(references, hard_count + share.random, pair, mode);
    const Forced f = run_forced(GetParam(), hard_count + share.random, pair,
                                [&](int64_t k) { return references[k]; }, mode);
    expect_forced(GetParam(), f, mode.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Atan2, ForcedTierDirected, ::testing::Range(3, kTiers + 1));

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

// Bounds derived in atan2.cpp: tier 1 below 2^-66.1; tier 2 below 2^-100 as
// proved (src/atan2/proofs), and below 2^-101 on every input seen.
TEST(Atan2Tiers, ErrorBounds) {
  const auto hard = hard_pairs();
  const int64_t random = count_from_env("VELMAR_ATAN2_TIER_RANDOM", 300000);
  const int64_t chart = int64_t{511} * 511;
  const int64_t count = static_cast<int64_t>(hard.size()) + random + chart;
  const std::vector<Worst> parts = parallel_chunks<Worst>(
      0, count,
      [&](int64_t b, int64_t e) {
        Worst w;
        worst = &w;
        hook.observe = record;
        hook.forced = 3;  // every tier computes its approximation
        for (int64_t k = b; k < e; ++k) {
          std::pair<double, double> p;
          if (k < static_cast<int64_t>(hard.size())) {
            p = hard[static_cast<size_t>(k)];
          } else if (k < static_cast<int64_t>(hard.size()) + random) {
            Random rng = Random::for_case(kSeed + 1, static_cast<uint64_t>(k));
            p = random_pair(rng);
          } else {  // chart arguments, |x|, |y| <= 255
            const int64_t j = k - static_cast<int64_t>(hard.size()) - random;
            const double u = chart_scaled(static_cast<int32_t>(j % 511 - 255), 0.1);
            const double v =
                chart_scaled(static_cast<int32_t>(j / 511 - 255), j % 2 ? kWeight6 : kWeight1);
            p = {v, u};
          }
          observe(p.first, p.second);
          sink = atan2_body(p.first, p.second);
        }
        hook.observe = nullptr;
        hook.forced = 1;
        worst = nullptr;
        return w;
      },
      std::max<int64_t>(1, count / hardware_threads() + 1));
  Worst all;
  for (const Worst& w : parts)
    for (int t = 1; t <= 2; ++t) all.log2_error[t] = std::max(all.log2_error[t], w.log2_error[t]);
  printf("largest relative error: tier 1 2^%.2f, tier 2 2^%.2f over %lld pairs\n",
         all.log2_error[1], all.log2_error[2], (long long)count);
  EXPECT_LT(all.log2_error[1], -66.1);
  EXPECT_LT(all.log2_error[2], -101.0);
  EXPECT_GT(all.log2_error[1], -1000.0) << "tier 1 never seen";
  EXPECT_GT(all.log2_error[2], -1000.0) << "tier 2 never seen";
}

// The chart exports' start of the arc tangent (chart_levels, rounding to
// nearest): tier 1's chart variant (a shorter series, its own margin) from a
// quotient the caller gives, which its proofs take as any within 5.0001 2^-53 z of
// z = min(|u|, |v|)/max(|u|, |v|). The chart's quotient is that of the
// integers, min(|x|, |t y|)/max(|x|, |t y|) with t = 2 for mcafunc1's
// vertical weight 0.2 and 1 for mcafunc6's 0.1, within 5 2^-53 z of z
// (tier1_given_quotient.gappa). Both in units of 2^-53 z:
constexpr double kGivenQuotientUnits = 5.0001, kChartQuotientUnits = 5.0;
// The bound the chart variant's approximation must stay below, relative,
// from such a quotient: 196 2^-73 z with z <= 1.2739 |result|
// (tier1_chart_test.gappa), 2^-65.036.
constexpr double kTier1GivenLog2Bound = -65.03;

// |q - n/d| / (n/d) in units of 2^-53, for positive n <= d: q d - n is
// exact at 320 bits (q d has 106 bits and lies near n).
double quotient_error_units(double q, double n, double d) {
  thread_local MpfrScratch<1> s(320);
  mpfr_t& e = s.v[0];
  mpfr_set_d(e, q, MPFR_RNDN);
  mpfr_mul_d(e, e, d, MPFR_RNDN);
  mpfr_sub_d(e, e, n, MPFR_RNDN);
  mpfr_div_d(e, e, n, MPFR_RNDN);
  mpfr_mul_2ui(e, e, 53, MPFR_RNDN);
  return std::fabs(mpfr_get_d(e, MPFR_RNDN));
}

// What a run of arctan2_tier1 found: the largest relative error of tier 1's
// approximation (worst.log2_error[1]) and of the quotient given, how many
// points tier 1 decided, and the failures.
struct GivenRun {
  Worst worst;
  double quotient_units = 0;
  int64_t points = 0, decided = 0;
  Mismatches bad;

  // arctan2_tier1(y, x, q) with q the quotient for n = min(|x|, |y|) and
  // d = max(|x|, |y|): q must lie within the allowed distance of n/d, and a
  // decided result must be MPFR's RN atan2(y, x). what() names the point.
  template <typename What>
  void check(double y, double x, double q, What what) {
    const double ay = std::fabs(y), ax = std::fabs(x);
    const double units = quotient_error_units(q, std::min(ay, ax), std::max(ay, ax));
    quotient_units = std::max(quotient_units, units);
    if (!(units <= kGivenQuotientUnits))
      bad.add(what() + ": quotient " + hex(q) + " is " + std::to_string(units) + " 2^-53 off");
    observe(y, x);
    double r;
    ++points;
    if (tier1_given_quotient(std::min(ay, ax), std::max(ay, ax), q, std::signbit(y), std::signbit(x),
                      ay > ax, r)) {
      ++decided;
      const double want = mpfr_atan2_rn(y, x);
      if (!same_double(r, want))
        bad.add(what() + ": tier 1 from " + hex(q) + " gave " + hex(r) + ", MPFR " + hex(want));
    }
  }

  void merge(const GivenRun& o) {
    worst.log2_error[1] = std::max(worst.log2_error[1], o.worst.log2_error[1]);
    quotient_units = std::max(quotient_units, o.quotient_units);
    points += o.points;
    decided += o.decided;
  }
};

template <typename Body>
GivenRun run_given(int64_t count, Body body) {
  const std::vector<GivenRun> parts = parallel_chunks<GivenRun>(
      0, count,
      [&](int64_t b, int64_t e) {
        GivenRun run;
        worst = &run.worst;
        hook.observe = record;
        for (int64_t k = b; k < e; ++k) body(k, run);
        hook.observe = nullptr;
        return run;
      },
      std::max<int64_t>(1, count / hardware_threads() + 1));
  GivenRun all;
  std::vector<Mismatches> bads;
  for (const GivenRun& run : parts) {
    all.merge(run);
    bads.push_back(run.bad);
  }
  all.bad = Mismatches::merge(bads);
  return all;
}

void expect_given(const GivenRun& run, const char* what) {
  printf("%s: %lld points, tier 1 decided %lld; largest quotient error %.4f 2^-53, tier 1's"
         " largest relative error 2^%.2f (bound 2^%.2f)\n",
         what, (long long)run.points, (long long)run.decided, run.quotient_units,
         run.worst.log2_error[1], kTier1GivenLog2Bound);
  EXPECT_EQ(run.bad.count, 0u) << run.bad.report();
  EXPECT_LE(run.quotient_units, kGivenQuotientUnits);
  EXPECT_LT(run.worst.log2_error[1], kTier1GivenLog2Bound);
  EXPECT_GT(run.worst.log2_error[1], -1000.0) << "tier 1 never seen";
}

// A nonzero 32-bit coordinate: half uniform over all of them, half with
// their bits shifted right by 1 to 31, so that every magnitude, and so
// every quotient down to 2^-32, comes up.
int32_t random_coordinate(Random& rng) {
  const uint64_t r = rng();
  const int shift = (r >> 32) % 2 ? 0 : static_cast<int>((r >> 33) % 31) + 1;
  const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(r)) >> shift;
  return c != 0 ? c : 1;
}

// The chart's own quotient, u and v as chart_levels computes them, on every
// chart point with |x|, |y| <= 255 off the axes (the axes go the general
// way) and on random points over all 32-bit coordinates, each with both
// exports' weights.
TEST(Atan2Tiers, ChartQuotient) {
  constexpr int64_t kGrid = int64_t{2} * 511 * 511;
  constexpr int64_t kRandom = 200000;
  const GivenRun run = run_given(kGrid + kRandom, [](int64_t k, GivenRun& given) {
    const int32_t tenths = 1 + static_cast<int32_t>(k % 2);
    int32_t x, y;
    if (k < kGrid) {
      x = static_cast<int32_t>(k / 2 % 511) - 255;
      y = static_cast<int32_t>(k / 2 / 511) - 255;
      if (x == 0 || y == 0) return;
    } else {
      Random rng = Random::for_case(kSeed + 5, static_cast<uint64_t>(k));
      x = random_coordinate(rng);
      y = random_coordinate(rng);
    }
    const double u = chart_scaled(x, 0.1);
    const double v = chart_scaled(y, tenths == 2 ? kWeight1 : kWeight6);
    const double ix = std::fabs(static_cast<double>(x));
    const double iy = std::fabs(static_cast<double>(int64_t{y} * tenths));
    const double q0 = std::min(ix, iy) / std::max(ix, iy);
    given.check(v, u, q0, [=] {
      return "chart (" + std::to_string(x) + ", " + std::to_string(y) + "), tenths " +
             std::to_string(tenths);
    });
  });
  expect_given(run, "chart points");
  EXPECT_LE(run.quotient_units, kChartQuotientUnits);
  // Tier 1 refuses only results within its margin, 0x1.08p-65 of the
  // result, of a midpoint between doubles, which lies at most half an ulp
  // (2^-54 to 2^-53 of the result) away: 2^-12 to 2^-11 of them.
  EXPECT_GE(run.decided, run.points - run.points / 1000);
}

// The margin against quotients at the allowed distance: on the hard cases
// (within the first step's window), whose results lie closest to midpoints
// between doubles, tier 1 from RN(n/d) and from the quotients furthest from
// n/d below and above (up to 1) that are still within 5.0001 2^-53 of it (a
// few units of q away). A margin too small for such quotients decides some
// of these wrongly; and the rounding test must refuse some of them.
TEST(Atan2Tiers, GivenQuotientAtTheBound) {
  std::vector<std::pair<double, double>> pairs;
  for (const auto& [y, x] : hard_pairs()) {
    const double ay = std::fabs(y), ax = std::fabs(x);
    if (ay >= 0x1p-128 && ay < 0x1p128 && ax >= 0x1p-128 && ax < 0x1p128) pairs.push_back({y, x});
  }
  ASSERT_GT(pairs.size(), 10000u);
  const auto count = static_cast<int64_t>(pairs.size());
  const GivenRun run = run_given(count, [&](int64_t k, GivenRun& given) {
    const double y = pairs[static_cast<size_t>(k)].first, x = pairs[static_cast<size_t>(k)].second;
    const double n = std::min(std::fabs(y), std::fabs(x)), d = std::max(std::fabs(y), std::fabs(x));
    const double q = n / d;
    const auto what = [=] { return "atan2(" + hex(y) + ", " + hex(x) + ")"; };
    given.check(y, x, q, what);
    for (const double toward : {0.0, 1.0}) {  // a quotient is at most 1
      double furthest = q;
      for (double next = std::nextafter(q, toward);
           next != furthest && quotient_error_units(next, n, d) <= kGivenQuotientUnits;
           next = std::nextafter(next, toward))
        furthest = next;
      if (furthest != q) given.check(y, x, furthest, what);
    }
  });
  expect_given(run, "hard cases");
  EXPECT_GT(run.points, 2 * static_cast<int64_t>(pairs.size()));
  EXPECT_LT(run.decided, run.points) << "the rounding test never refused";
}

// Quotients just below the first breakpoint's halfway point 2^-8, given as
// any double above it still within 5.0001 2^-53: such a quotient picks c =
// 1/128 for a z with c/z > 2, where n - c dh is no longer exact. Tier 1
// must decline those or get them right; atan2(0x1.fffffffffffffp-10, 0.5)
// from 0x1.0000000000001p-8 is one it used to get wrong.
TEST(Atan2Tiers, GivenQuotientBelowTheFirstBreakpoint) {
  const GivenRun run = run_given(int64_t{4} * 256, [&](int64_t k, GivenRun& given) {
    const double d = 0.5 + static_cast<double>(k % 256) * 0x1.3579bdf13579bp-9;
    double n = 0x1p-8 * d;
    for (int64_t step = 0; step <= k / 256; ++step) n = std::nextafter(n, 0.0);
    for (int sign = 0; sign < 4; ++sign) {
      const double y = sign & 1 ? -n : n, x = sign & 2 ? -d : d;
      const auto what = [=] { return "atan2(" + hex(y) + ", " + hex(x) + ")"; };
      for (double q = std::nextafter(0x1p-8, 1.0); quotient_error_units(q, n, d) <= kGivenQuotientUnits;
           q = std::nextafter(q, 1.0))
        given.check(y, x, q, what);
    }
  });
  printf("quotients below 2^-8: %lld points, tier 1 decided %lld\n", (long long)run.points,
         (long long)run.decided);
  EXPECT_EQ(run.bad.count, 0u) << run.bad.report();
  EXPECT_GT(run.points, 1000);
}

// Tier 3's value before its rounding test against MPFR at 400 bits, in units
// of that value: below the margins the test uses, as proved in
// src/atan2/proofs (tier3_sums.py). On the quotients of the hard cases
// and of random significands over every exponent gap 0..61 (so every
// breakpoint 0..256), each in all four kinds, rounding to nearest and in
// one of the directed modes.
struct Tier3Worst {
  double units[3] = {0, 0, 0};  // i == 0 kind atan, i >= 1 kind atan, pi and pi/2 kinds
  int64_t seen[3] = {0, 0, 0};
};

void fixed_to_mpfr(mpfr_t r, U192 v) {
  mpfr_set_ui(r, 0, MPFR_RNDN);
  for (int k = 5; k >= 0; --k) {  // 32-bit pieces, exact at 400 bits
    mpfr_mul_2ui(r, r, 32, MPFR_RNDN);
    mpfr_add_ui(r, r, static_cast<unsigned long>((v.w[k / 2] >> (32 * (k % 2))) & 0xffffffffu),
                MPFR_RNDN);
  }
}

// Tier 3's breakpoint and accurate path as calls of their own (see
// arc_tangent), to run in the mode set around them.
[[gnu::noinline]] int tier3_breakpoint(u64 mn, u64 md, int diff) {
  const double zh = scaled(mn, -diff) * (1.0 / scaled(md, 0));  // as tier3_magnitude
  return static_cast<int>(zh * 256.0 + 0.4999);
}
[[gnu::noinline]] Approximation tier3_value(u64 mn, u64 md, int diff, int i, unsigned kind,
                                            Direction dir) {
  return accurate_path(mn, md, diff, i, kind, dir);
}

// In `mode`: the accurate path's starts are those of rounding to nearest
// there, and those proved under any rounding otherwise.
void record_tier3(u64 mn, u64 md, int diff, const RoundingMode& mode, Tier3Worst& w) {
  thread_local MpfrScratch<4> s(400);
  auto& [atan, pi, exact, got] = s.v;
  mpfr_set_uj(atan, mn, MPFR_RNDN);
  mpfr_set_uj(exact, md, MPFR_RNDN);
  mpfr_div(atan, atan, exact, MPFR_RNDN);
  mpfr_div_2ui(atan, atan, static_cast<unsigned long>(diff), MPFR_RNDN);
  mpfr_atan(atan, atan, MPFR_RNDN);
  mpfr_const_pi(pi, MPFR_RNDN);
  const Direction dir = mode.fenv == FE_TONEAREST ? kNearestEven : kTowardZero;
  const int i = in_mode(mode, [&] { return tier3_breakpoint(mn, md, diff); });
  const u64 margin[3] = {kTier3ErrSmall, kTier3ErrAtan, kTier3ErrOffset};
  for (unsigned kind = kAtan; kind <= kHalfPiPlus; ++kind) {
    const Approximation a = in_mode(mode, [&] { return tier3_value(mn, md, diff, i, kind, dir); });
    if (kind == kAtan) {
      mpfr_set(exact, atan, MPFR_RNDN);
    } else {
      mpfr_div_2ui(exact, pi, kind == kPiMinus ? 0 : 1, MPFR_RNDN);
      if (kind == kHalfPiPlus) mpfr_add(exact, exact, atan, MPFR_RNDN);
      else mpfr_sub(exact, exact, atan, MPFR_RNDN);
    }
    mpfr_mul_2si(exact, exact, -a.e, MPFR_RNDN);
    fixed_to_mpfr(got, a.v);
    mpfr_sub(got, got, exact, MPFR_RNDN);
    const int which = kind != kAtan ? 2 : i == 0 ? 0 : 1;
    EXPECT_EQ(a.err, margin[which]);
    w.units[which] = std::max(w.units[which], std::fabs(mpfr_get_d(got, MPFR_RNDN)));
    ++w.seen[which];
  }
}

TEST(Atan2Tiers, Tier3ErrorBounds) {
  const auto hard = hard_pairs();
  const int64_t random = count_from_env("VELMAR_ATAN2_TIER_RANDOM", 300000) / 4;
  const int64_t count = static_cast<int64_t>(hard.size()) + random;
  const std::vector<Tier3Worst> parts = parallel_chunks<Tier3Worst>(
      0, count,
      [&](int64_t b, int64_t e) {
        Tier3Worst w;
        for (int64_t k = b; k < e; ++k) {
          u64 mn, md;
          int diff;
          if (k < static_cast<int64_t>(hard.size())) {
            const auto [hard_y, hard_x] = hard[static_cast<size_t>(k)];
            const double y = std::fabs(hard_y), x = std::fabs(hard_x);
            const double n = std::min(y, x), d = std::max(y, x);
            if (!std::isfinite(y) || !std::isfinite(x) || !(n >= 0x1p-1022)) continue;
            const Unpacked un = unpack(bits_of(n)), ud = unpack(bits_of(d));
            mn = un.m, md = ud.m, diff = ud.e - un.e;
            if (diff > 61) continue;  // the closed form
          } else {
            Random rng = Random::for_case(kSeed + 3, static_cast<uint64_t>(k));
            mn = kHidden | (rng() & kFrac), md = kHidden | (rng() & kFrac);
            diff = static_cast<int>(rng() % (k % 2 ? 11 : 62));  // half with breakpoints >= 1
            if (diff == 0 && mn > md) std::swap(mn, md);
          }
          record_tier3(mn, md, diff, kRoundingModes[0], w);
          record_tier3(mn, md, diff, kRoundingModes[1 + k % 3], w);
        }
        return w;
      },
      std::max<int64_t>(1, count / hardware_threads() + 1));
  Tier3Worst all;
  for (const Tier3Worst& w : parts)
    for (int c = 0; c < 3; ++c) {
      all.units[c] = std::max(all.units[c], w.units[c]);
      all.seen[c] += w.seen[c];
    }
  printf("tier 3's largest error: %.3f units (i == 0), %.3f (i >= 1), %.3f (pi, pi/2 kinds)"
         " over %lld, %lld and %lld values\n",
         all.units[0], all.units[1], all.units[2], (long long)all.seen[0], (long long)all.seen[1],
         (long long)all.seen[2]);
  EXPECT_LT(all.units[0], static_cast<double>(kTier3ErrSmall));
  EXPECT_LT(all.units[1], static_cast<double>(kTier3ErrAtan));
  EXPECT_LT(all.units[2], static_cast<double>(kTier3ErrOffset));
  for (int c = 0; c < 3; ++c) EXPECT_GT(all.seen[c], 0) << "case " << c << " never seen";
}

}  // namespace
}  // namespace velmar::test
