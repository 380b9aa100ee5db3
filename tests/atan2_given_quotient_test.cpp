// Tier 1's chart variant from a quotient the caller gives (the chart
// exports' start of the arc tangent), with the hook of the tier tests.
#include "atan2_tier_hook.h"

namespace velmar::test {
namespace {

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
    if (tier1_given_quotient(std::min(ay, ax), std::max(ay, ax), q, std::signbit(y),
                             std::signbit(x), ay > ax, r)) {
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
  printf(
      "%s: %lld points, tier 1 decided %lld; largest quotient error %.4f 2^-53, tier 1's"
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
      for (double q = std::nextafter(0x1p-8, 1.0);
           quotient_error_units(q, n, d) <= kGivenQuotientUnits; q = std::nextafter(q, 1.0))
        given.check(y, x, q, what);
    }
  });
  printf("quotients below 2^-8: %lld points, tier 1 decided %lld\n", (long long)run.points,
         (long long)run.decided);
  EXPECT_EQ(run.bad.count, 0u) << run.bad.report();
  EXPECT_GT(run.points, 1000);
}

}  // namespace
}  // namespace velmar::test
