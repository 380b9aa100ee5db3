// The arc tangent's tiers one by one. This program compiles atan2.cpp with a
// hook that sees every tier's approximation before its rounding test and can
// refuse the earlier tiers, so that each tier in turn handles every input:
//  - with tier k forced, every result must still match MPFR on the hard-case
//    list and on random pairs (tiers 2 and 3 must be right on their own, and
//    their rounding tests sound); tiers 4 to 7 are the widths of the last
//    step, 256 to 2048 bits, each forced in turn on a subset whose size
//    follows its cost;
//  - every approximation a tier hands to its rounding test must lie within
//    the error bound derived next to the code.
#include <stdint.h>
#include <stdio.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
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

// Runs arctan2 on `count` pairs with tier `forced` forced and counts the
// inputs each tier returned (index 0: special values and closed forms).
struct Forced {
  Mismatches bad;
  uint64_t ended[kTiers + 1] = {};
};

// MPFR's arc tangent of pair(k) for every k below count, in `known`: each
// input set's references are computed once for all the tiers checked on it.
template <typename Pair>
void extend_references(std::vector<double>& known, int64_t count, Pair pair) {
  const auto first = static_cast<int64_t>(known.size());
  if (count <= first) return;
  const std::vector<std::vector<double>> parts = parallel_chunks<std::vector<double>>(
      first, count,
      [&](int64_t b, int64_t e) {
        std::vector<double> r;
        for (int64_t k = b; k < e; ++k) {
          const auto [y, x] = pair(k);
          r.push_back(mpfr_atan2_rn(y, x));
        }
        return r;
      },
      std::max<int64_t>(1, (count - first) / hardware_threads() + 1));
  for (const std::vector<double>& r : parts) known.insert(known.end(), r.begin(), r.end());
}

// The results for pair(k), k < count, checked against want_of(k), MPFR's.
template <typename Pair, typename Want>
Forced run_forced(int forced, int64_t count, Pair pair, Want want_of) {
  std::vector<Forced> parts = parallel_chunks<Forced>(
      0, count,
      [&](int64_t b, int64_t e) {
        Forced f;
        hook.forced = forced;
        for (int64_t k = b; k < e; ++k) {
          const auto [y, x] = pair(k);
          hook.ended = 0;
          const double got = atan2_body(y, x), want = want_of(k);
          ++f.ended[hook.ended];
          if (!same_double(got, want))
            f.bad.add("tier " + std::to_string(forced) + ": atan2(" + hex(y) + ", " + hex(x) +
                      ") = " + hex(got) + ", MPFR " + hex(want));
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

// Tier 3's word arithmetic, built from 32-bit halves, against the same
// operations on the compiler's 128-bit integers, on random words and on the
// words where carries and halves meet.
__extension__ typedef unsigned __int128 Wide;

U192 reference_add(U192 a, U192 b) {
  U192 r;
  Wide c = 0;
  for (int k = 0; k < 3; ++k) {
    c += Wide{a.w[k]} + b.w[k];
    r.w[k] = static_cast<uint64_t>(c);
    c >>= 64;
  }
  return r;
}

// The full six-word product.
void reference_product(U192 a, U192 b, uint64_t (&r)[6]) {
  for (uint64_t& w : r) w = 0;
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      const Wide t = Wide{a.w[i]} * b.w[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    r[i + 3] = carry;
  }
}

bool same(U192 a, U192 b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2]; }

std::string words(U192 a) {
  char buf[64];
  snprintf(buf, sizeof buf, "%016llx%016llx%016llx", (unsigned long long)a.w[2],
           (unsigned long long)a.w[1], (unsigned long long)a.w[0]);
  return buf;
}

TEST(Atan2Fixed, WordArithmetic) {
  constexpr uint64_t kEdges[] = {0,
                                 1,
                                 0xffffffffull,
                                 0x100000000ull,
                                 0x7fffffffffffffffull,
                                 0x8000000000000000ull,
                                 0xffffffff00000000ull,
                                 0xfffffffffffffffeull,
                                 0xffffffffffffffffull};
  constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  Random rng{kSeed + 2};
  auto word = [&](uint64_t pick) {
    return pick % 2 ? kEdges[(pick >> 1) % kEdgeCount] : rng();
  };
  int bad = 0;
  for (int k = 0; k < 200000 && bad < 10; ++k) {
    U192 a, b;
    for (int j = 0; j < 3; ++j) a.w[j] = word(rng()), b.w[j] = word(rng());
    const U128 wide = mul_wide(a.w[0], b.w[0]);
    const Wide want_wide = Wide{a.w[0]} * b.w[0];
    uint64_t full[6];
    reference_product(a, b, full);
    const U192 high = {{full[3], full[4], full[5]}};
    const U192 b128 = {{b.w[0], b.w[1], 0}};
    uint64_t low[6];
    reference_product(a, b128, low);
    const U192 not_a = {{~a.w[0], ~a.w[1], ~a.w[2]}};
    const struct {
      const char* what;
      bool ok;
    } checks[] = {
        {"mul_wide", wide.lo == static_cast<uint64_t>(want_wide) &&
                         wide.hi == static_cast<uint64_t>(want_wide >> 64)},
        {"add", same(add(a, b), reference_add(a, b))},
        {"negate", same(negate(a), reference_add(not_a, {{1, 0, 0}}))},
        {"mul_low", same(mul_low(a, {b.w[0], b.w[1]}), {{low[0], low[1], low[2]}})},
        {"mul_high", same(mul_high(a, b), high)},
    };
    for (const auto& c : checks)
      if (!c.ok) {
        ++bad;
        ADD_FAILURE() << c.what << " of " << words(a) << " and " << words(b);
      }
  }
}


// The last step's wide arithmetic against GMP's integers at every width, on
// random words mixed with words where carries and halves meet, and its
// rounding against MPFR's, ties to even and one bit off a tie included.
using Words = ::velmar::Wide;  // the last step's numbers

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Words& a, int words) : Mpz() { mpz_import(z, words, -1, 8, 0, 0, a.w); }
};

// RN(v 2^e) for the words of v, by MPFR.
double rounded_scaled(const Words& v, int words, int e) {
  const Mpz zv(v, words);
  mpfr_t f;
  mpfr_init2(f, 53);
  mpfr_set_z(f, zv.z, MPFR_RNDN);
  mpfr_mul_2si(f, f, e, MPFR_RNDN);
  const double r = mpfr_get_d(f, MPFR_RNDN);
  mpfr_clear(f);
  return r;
}

bool equals(const Words& a, const Mpz& want, int words) {
  const Mpz got(a, words);
  return mpz_cmp(got.z, want.z) == 0;
}

TEST(Atan2Fixed, WideArithmetic) {
  constexpr uint64_t kEdges[] = {0, 1, 0xffffffffull, 0x100000000ull, 0x8000000000000000ull,
                                 0xffffffffffffffffull};
  Random rng{kSeed + 3};
  int bad = 0;
  auto check = [&](bool ok, const char* what, int words) {
    if (!ok && ++bad <= 10) ADD_FAILURE() << what << " at " << words << " words";
  };
  for (int words = 4; words <= kLastStepWords; words *= 2) {
    const int bits = 64 * words;
    auto random_wide = [&](int top_clear) {
      Words a;
      for (int k = 0; k < words; ++k) {
        const uint64_t pick = rng();
        a.w[k] = pick % 3 ? rng() : kEdges[(pick >> 8) % (sizeof kEdges / sizeof kEdges[0])];
      }
      if (top_clear) a.w[words - 1] >>= top_clear;
      return a;
    };
    Mpz power;  // 2^bits
    mpz_setbit(power.z, bits);
    for (int iter = 0; iter < 400; ++iter) {
      const Words a = random_wide(0), b = random_wide(0);
      const Mpz za(a, words), zb(b, words);
      Mpz want;

      Words r = a;
      wide_add(r, b, words);
      mpz_add(want.z, za.z, zb.z);
      mpz_mod(want.z, want.z, power.z);
      check(equals(r, want, words), "wide_add", words);
      r = a;
      wide_sub(r, b, words);
      mpz_sub(want.z, za.z, zb.z);
      mpz_mod(want.z, want.z, power.z);
      check(equals(r, want, words), "wide_sub", words);
      check(wide_less(a, b, words) == (mpz_cmp(za.z, zb.z) < 0), "wide_less", words);

      const int s = static_cast<int>(rng() % static_cast<unsigned>(bits));
      r = a;
      wide_shift_right(r, s, words);
      mpz_fdiv_q_2exp(want.z, za.z, s);
      check(equals(r, want, words), "wide_shift_right", words);
      wide_shift_left(r, s, words);
      mpz_mul_2exp(want.z, want.z, s);
      check(equals(r, want, words), "wide_shift_left", words);

      wide_mul_high(a, b, r, words);
      mpz_mul(want.z, za.z, zb.z);
      mpz_fdiv_q_2exp(want.z, want.z, bits);
      check(equals(r, want, words), "wide_mul_high", words);

      const uint32_t q = 2 + static_cast<uint32_t>(rng() % 65534), m = 1 + static_cast<uint32_t>(rng() % (q - 1));
      r = a;
      wide_mul_ratio(r, m, q, words);
      mpz_mul_ui(want.z, za.z, m);
      mpz_fdiv_q_ui(want.z, want.z, q);
      check(equals(r, want, words), "wide_mul_ratio", words);

      // floor(num 2^s / den) for den < 2^(bits - 2), num < 2 den.
      Words den = random_wide(2 + static_cast<int>(rng() % 62));
      if (wide_is_zero(den, words)) den.w[0] = 1;
      const Mpz zden(den, words);
      Mpz znum;
      mpz_mul_2exp(znum.z, zden.z, 1);
      mpz_fdiv_r(znum.z, za.z, znum.z);
      Words num;
      wide_zero(num, words);
      mpz_export(num.w, nullptr, -1, 8, 0, 0, znum.z);
      const int shift = static_cast<int>(rng() % static_cast<unsigned>(bits));
      wide_quotient(num, den, shift, r, words);
      mpz_mul_2exp(want.z, znum.z, shift);
      mpz_fdiv_q(want.z, want.z, zden.z);
      check(equals(r, want, words), "wide_quotient", words);

      // RN(v 2^e) for v >= 2^53: random, a tie, and one unit off a tie.
      for (int form = 0; form < 3; ++form) {
        Words v = random_wide(static_cast<int>(rng() % 64));
        if (form > 0) {
          const int low = static_cast<int>(rng() % static_cast<unsigned>(bits - 54));
          wide_zero(v, words);
          v.w[0] = (rng() >> 11) | (u64{1} << 52);
          wide_shift_left(v, 1, words);
          v.w[0] |= 1;
          wide_shift_left(v, low, words);
          if (form == 2) wide_add_small(v, rng() % 2 ? 1 : u64{0} - 1, words);
        }
        bool large = false;
        for (int k = 1; k < words; ++k) large = large || v.w[k] != 0;
        if (!large && v.w[0] < (u64{1} << 53)) continue;
        // A scale that keeps the result normal: v 2^e in [2^-500, 2^500).
        const Mpz zv(v, words);
        const int e = static_cast<int>(rng() % 1000) - 500 - static_cast<int>(mpz_sizeinbase(zv.z, 2));
        check(same_double(wide_round(v, e, words), rounded_scaled(v, words, e)), "wide_round", words);
      }
    }
  }
}

// Tier 3's value before its rounding test against MPFR at 400 bits, in units
// of that value: below the margins the test uses, as proved in
// src/atan2/proofs (tier3_sums.py). On the quotients of the hard cases
// and of random significands over every exponent gap 0..61 (so every
// breakpoint 0..256), each in all four kinds.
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

void record_tier3(u64 mn, u64 md, int diff, Tier3Worst& w) {
  thread_local MpfrScratch<4> s(400);
  auto& [atan, pi, exact, got] = s.v;
  mpfr_set_uj(atan, mn, MPFR_RNDN);
  mpfr_set_uj(exact, md, MPFR_RNDN);
  mpfr_div(atan, atan, exact, MPFR_RNDN);
  mpfr_div_2ui(atan, atan, static_cast<unsigned long>(diff), MPFR_RNDN);
  mpfr_atan(atan, atan, MPFR_RNDN);
  mpfr_const_pi(pi, MPFR_RNDN);
  const double zh = scaled(mn, -diff) * (1.0 / scaled(md, 0));  // as tier3 picks i
  const int i = static_cast<int>(zh * 256.0 + 0.4999);
  const u64 margin[3] = {kTier3ErrSmall, kTier3ErrAtan, kTier3ErrOffset};
  for (unsigned kind = kAtan; kind <= kHalfPiPlus; ++kind) {
    const Approximation a = accurate_path(mn, md, diff, i, kind);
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
          record_tier3(mn, md, diff, w);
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

// Both rounding tests, tier 3's round_certain and the last step's
// wide_round_certain, on values built around points halfway between two
// doubles: within err units of one they must refuse, further off they must
// decide, and what they decide must be RN of the value (round_fixed and
// wide_round are checked on every such value, ties included). The midpoints:
// above a random double, above the largest significand (rounding up carries
// into the exponent) and below a power of two (where the ulp below is half
// the one above, and v - err lies in the lower binade). No input of the arc
// tangent comes this close to a midpoint, so nothing else makes either test
// refuse.
TEST(Atan2Tiers, RoundingTestsRefuseNearMidpoints) {
  Random rng{kSeed + 4};
  int bad = 0, refused = 0, decided = 0;
  for (int words : {0, 4, 8, 16, 32}) {  // 0: tier 3's 192-bit values
    const int bits = words ? 64 * words : 192;
    for (int iter = 0; iter < 2000; ++iter) {
      const int form = iter % 3;
      const u64 m = form == 0 ? kHidden | (rng() & kFrac) : form == 1 ? kHidden | kFrac : kHidden;
      // The midpoint mid 2^s: (2m + 1) 2^s between m 2^(s+1) and (m + 1)
      // 2^(s+1), or (2^54 - 1) 2^s between 2^(54+s) and the double below.
      const u64 mid = form == 2 ? (u64{1} << 54) - 1 : 2 * m + 1;
      const int s = 4 + static_cast<int>(rng() % static_cast<u64>(bits - 59));  // v < 2^(bits - 1)
      const u64 err = 1 + rng() % 8;
      const int e = static_cast<int>(rng() % 800) - 400 - s;  // a normal result
      for (int64_t off = -static_cast<int64_t>(err) - 2; off <= static_cast<int64_t>(err) + 2; ++off) {
        Words v;
        wide_zero(v, kLastStepWords);
        v.w[0] = mid;
        wide_shift_left(v, s, kLastStepWords);
        if (off >= 0) wide_add_small(v, static_cast<u64>(off), kLastStepWords);
        else wide_sub_small(v, static_cast<u64>(-off), kLastStepWords);
        const double want = rounded_scaled(v, words ? words : 3, e);
        const U192 v192 = {{v.w[0], v.w[1], v.w[2]}};
        double r;
        bool ok;
        double rounded;
        if (words) {
          ok = wide_round_certain(v, e, err, words, r);
          rounded = wide_round(v, e, words);
        } else {
          ok = round_certain({v192, e, err}, r);
          rounded = round_fixed(v192, e);
        }
        const u64 distance = static_cast<u64>(off < 0 ? -off : off);
        const bool wrong = ok ? distance < err || !same_double(r, want) : distance > err;
        if ((wrong || !same_double(rounded, want)) && ++bad <= 10)
          ADD_FAILURE() << (words ? "wide_round_certain" : "round_certain") << " at " << bits
                        << " bits, midpoint " << form << " 2^" << s << (off < 0 ? " - " : " + ") << distance
                        << ", err " << err
                        << ": " << (ok ? "decided " + hex(r) : std::string("refused")) << ", rounded "
                        << hex(rounded) << ", RN " << hex(want);
        refused += !ok;
        decided += ok;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(decided, 0);
}

}  // namespace
}  // namespace velmar::test
