// velmar::arctan2 against MPFR: Annex F values, the hard-case list, random
// pairs over every exponent, and the constant tables re-derived with MPFR.
#include "atan2/atan2.h"

#include <gmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atan2/table/atan2_table.h"
#include "atan2_hard_cases.h"
#include "atan2_oracle.h"
#include "atan2_pairs.h"

#ifndef VELMAR_ATAN2_HARD_CASES
#error "VELMAR_ATAN2_HARD_CASES must name tests/data/atan2-hard-cases.txt"
#endif

namespace velmar::test {
namespace {

// Compares arctan2 with MPFR on one pair, both rounding in `mode`.
void check(double y, double x, const RoundingMode& mode, Mismatches& bad) {
  const double got = in_mode(mode, [&] { return arctan2(y, x); });
  const double want = mpfr_atan2_rounded(y, x, mode.mpfr);
  if (!same_double(got, want))
    bad.add(std::string(mode.name) + ": atan2(" + hex(y) + ", " + hex(x) + ") = " + hex(got) +
            ", MPFR " + hex(want));
}

class Atan2InMode : public ::testing::TestWithParam<RoundingMode> {};

// Dividing by a power of two changes only the exponent, so pi, pi/2 and pi/4 share one
// significand; 3 pi/4 needs its own.
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;
constexpr double kInf = __builtin_inf();

TEST(Atan2, AnnexFValues) {
  struct Case {
    double y, x, want;
  };
  // The smallest subnormal and the largest finite double: as near to zero and infinity as a finite
  // argument gets, yet they must not be treated as either.
  const double tiny = 0x1p-1074, big = 0x1.fffffffffffffp+1023;
  // clang-format off
  const Case cases[] = {
      {0.0, 0.0, 0.0},         {-0.0, 0.0, -0.0},         {0.0, -0.0, kPi},
      {-0.0, -0.0, -kPi},      {0.0, -tiny, kPi},         {-0.0, -big, -kPi},
      {0.0, tiny, 0.0},        {-0.0, 3.0, -0.0},         {tiny, 0.0, kHalfPi},
      {-big, -0.0, -kHalfPi},  {kInf, kInf, kQuarterPi},  {-kInf, kInf, -kQuarterPi},
      {kInf, -kInf, kThreeQuarterPi}, {-kInf, -kInf, -kThreeQuarterPi},
      {kInf, -big, kHalfPi},   {-kInf, tiny, -kHalfPi},   {big, kInf, 0.0},
      {-tiny, kInf, -0.0},     {big, -kInf, kPi},         {-1.0, -kInf, -kPi},
      {0.0, kInf, 0.0},        {-0.0, -kInf, -kPi},       {kInf, 0.0, kHalfPi},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Compared as bits because 0.0 == -0.0 as doubles, which would hide a lost sign.
    EXPECT_EQ(bits(arctan2(c.y, c.x)), bits(c.want)) << hex(c.y) << ", " << hex(c.x);
  }
}

// Results that y/x alone gets wrong: an exact midpoint between subnormals
// (the true value lies below it), and sums next to pi and pi/2.
TEST(Atan2, TinyQuotients) {
  // The quotient is 1.5 units of 2^-1074. Division alone would round that tie to the even 2 units,
  // but the arc tangent lies just below its argument, so 1 unit is right.
  EXPECT_EQ(bits(arctan2(0x1.8p-1070, 0x1p+4)), bits(0x1p-1074));
  EXPECT_EQ(bits(arctan2(-0x1.8p-1000, 0x1p+74)), bits(-0x1p-1074));
  // Here the quotient is 2^-1075, half the smallest subnormal, and the result falls to zero. One
  // ulp more in y, two lines down, outweighs the arc tangent's tiny shortfall and rounds up to
  // 2^-1074.
  EXPECT_EQ(bits(arctan2(0x1p-1000, 0x1p+75)), bits(0.0));
  EXPECT_EQ(bits(arctan2(0x1p-1074, 0x1p+1)), bits(0.0));
  EXPECT_EQ(bits(arctan2(0x1.0000000000001p-1000, 0x1p+75)), bits(0x1p-1074));
  EXPECT_EQ(bits(arctan2(0x1p-1074, -1.0)), bits(kPi));
  EXPECT_EQ(bits(arctan2(-1.0, 0x1p-1074)), bits(-kHalfPi));
  // y/x would be 2^2097 and overflow; the result must still be pi/2.
  EXPECT_EQ(bits(arctan2(0x1p+1023, -0x1p-1074)), bits(kHalfPi));
}

// Zeros, infinities, the extremes of the doubles and quotients far below
// the closed form's bound 2^-61, down to subnormal and zero results: each
// with all four sign combinations and both orders.
TEST_P(Atan2InMode, SpecialValuesAndTinyQuotients) {
  const double tiny = 0x1p-1074, big = 0x1.fffffffffffffp+1023;
  // clang-format off
  const double pairs[][2] = {
      {0.0, 0.0},          {0.0, tiny},          {0.0, 3.0},          {0.0, kInf},
      {kInf, kInf},        {kInf, big},          {tiny, big},         {0x1.8p-1070, 0x1p+4},
      {0x1.8p-1000, 0x1p+74}, {0x1p-1000, 0x1p+75}, {0x1.0000000000001p-1000, 0x1p+75},
      {0x1p-1022, 0x1p+52},  {0x1.fffffffffffffp-1023, 0x1p+1}, {0x1.99edb38478f11p-50, 0x1.6b7f3c9e9c617p+0},
      {0x1p-62, 1.0},        {0x1.fffffffffffffp-63, 1.0}, {0x1.2556517f5d0ap-20, 0x1.94d503ab73e19p+19},
      {1.0, 1.0},            {tiny, tiny},         {big, big},          {0x1p-1022, 0x1.fffffffffffffp-1023},
  };
  // clang-format on
  Mismatches bad;
  for (const auto& p : pairs)
    for (int sy = 0; sy < 2; ++sy)
      for (int sx = 0; sx < 2; ++sx) {
        const double y = sy ? -p[0] : p[0], x = sx ? -p[1] : p[1];
        check(y, x, GetParam(), bad);
        check(x, y, GetParam(), bad);
      }
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

TEST_P(Atan2InMode, HardCases) {
  const HardCases cases = read_hard_cases(VELMAR_ATAN2_HARD_CASES);
  ASSERT_EQ(cases.problem, "");
  const auto& pairs = cases.pairs;
  ASSERT_GT(pairs.size(), 20000u);
  const Mismatches bad =
      check_in_parallel(static_cast<int64_t>(pairs.size()), [&](int64_t b, int64_t e) {
        Mismatches m;
        for (auto k = static_cast<size_t>(b); k < static_cast<size_t>(e); ++k)
          check(pairs[k].first, pairs[k].second, GetParam(), m);
        return m;
      });
  printf("hard cases checked: %zu\n", pairs.size());
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

TEST_P(Atan2InMode, RandomPairs) {
  const uint64_t seed = 0x5eed0a7a2ull;
  const int64_t count = count_from_env("VELMAR_ATAN2_RANDOM", 1000000);
  printf("random pairs: %lld, seed 0x%llx\n", (long long)count, (unsigned long long)seed);
  const Mismatches bad = check_in_parallel(count, [&](int64_t b, int64_t e) {
    Mismatches m;
    for (int64_t k = b; k < e; ++k) {
      Random rng = Random::for_case(seed, static_cast<uint64_t>(k));
      const auto [y, x] = random_pair(rng);
      check(y, x, GetParam(), m);
    }
    return m;
  });
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

INSTANTIATE_TEST_SUITE_P(Modes, Atan2InMode, ::testing::ValuesIn(kRoundingModes),
                         [](const auto& test) { return std::string(test.param.name); });

// The tables, recomputed here with MPFR at 256 bits; every word must match.
class Atan2Table : public ::testing::Test {
 protected:
  // The argument list is variadic and ends at a null pointer, so the 0 must be cast: a bare 0
  // would be passed as an int.
  void SetUp() override { mpfr_inits2(256, v, r, (mpfr_ptr)0); }
  void TearDown() override { mpfr_clears(v, r, (mpfr_ptr)0); }

  // v == hi + lo with hi = RN(v), lo = RN(v - hi).
  void expect_dd(double hi, double lo, const char* what) {
    EXPECT_EQ(bits(hi), bits(mpfr_get_d(v, MPFR_RNDN))) << what;
    mpfr_sub_d(r, v, hi, MPFR_RNDN);  // exact at 256 bits
    EXPECT_EQ(bits(lo), bits(mpfr_get_d(r, MPFR_RNDN))) << what;
  }

  // words == round(v 2^scale).
  void expect_fixed(const uint64_t (&w)[3], int scale, const char* what) {
    // The product with 2^scale must stay below 2^192 to fit three words. Order 1 in mpz_import
    // makes w[0] the most significant word, the reverse of U192 in tier 3's arithmetic.
    mpz_t want, got;
    mpz_inits(want, got, nullptr);
    mpfr_mul_2si(r, v, scale, MPFR_RNDN);
    mpfr_get_z(want, r, MPFR_RNDN);
    mpz_import(got, 3, 1, sizeof(uint64_t), 0, 0, w);
    EXPECT_EQ(mpz_cmp(want, got), 0) << what;
    mpz_clears(want, got, nullptr);
  }

  // v is the exact value a test sets before calling expect_dd or expect_fixed; both overwrite r
  // and leave v alone, so a test can go on computing from v.
  mpfr_t v, r;
};

TEST_F(Atan2Table, AtanAtBreakpoints) {
  namespace tab = atan2_table;
  for (int i = 0; i <= 256; ++i) {
    mpfr_set_ui_2exp(v, static_cast<unsigned long>(i), -8, MPFR_RNDN);
    mpfr_atan(v, v, MPFR_RNDN);
    expect_fixed(tab::kAtanFix[i], 192, ("atan(" + std::to_string(i) + "/256)").c_str());
  }
}

// B + S atan(c) for c = i/128 is the angle of the point (1, c) reflected
// into the kind's octant: atan2(c, 1), atan2(c, -1), atan2(1, c), atan2(1, -c)
// (MPFR's atan2, a route other than the generator's sums with pi); rows 4-7
// reflect it below the horizontal axis too: atan2(-c, 1), ..., atan2(-1, -c).
TEST_F(Atan2Table, BaseAngles) {
  namespace tab = atan2_table;
  mpfr_t c, one;
  mpfr_inits2(256, c, one, static_cast<mpfr_ptr>(nullptr));
  for (int row = 0; row < 8; ++row) {
    const int kind = row & 3, y_sign = row < 4 ? 1 : -1;
    for (int i = 0; i <= 128; ++i) {
      mpfr_set_ui_2exp(c, static_cast<unsigned long>(i), -7, MPFR_RNDN);
      mpfr_set_si(one, kind % 2 ? -1 : 1, MPFR_RNDN);
      if (kind < 2) {
        mpfr_mul_si(c, c, y_sign, MPFR_RNDN);
        mpfr_atan2(v, c, one, MPFR_RNDN);
      } else {
        mpfr_mul(c, c, one, MPFR_RNDN);
        mpfr_set_si(one, y_sign, MPFR_RNDN);
        mpfr_atan2(v, one, c, MPFR_RNDN);
      }
      const std::string what = "row " + std::to_string(row) + ", c = " + std::to_string(i) + "/128";
      expect_dd(tab::kBase[i][row][0], tab::kBase[i][row][1], what.c_str());
    }
  }
  mpfr_clears(c, one, static_cast<mpfr_ptr>(nullptr));
}

// The series atan t = t - t^3/3 + t^5/5 - ...: coefficient of t^(2k+3) is
// (-1)^(k+1)/(2k+3).
TEST_F(Atan2Table, SeriesCoefficients) {
  namespace tab = atan2_table;
  const auto coefficient = [&](int k) {
    mpfr_set_si(v, k % 2 ? 1 : -1, MPFR_RNDN);
    mpfr_div_ui(v, v, 2 * static_cast<unsigned long>(k) + 3, MPFR_RNDN);
  };
  for (int k = 0; k < 4; ++k) {
    coefficient(k);
    EXPECT_EQ(bits(tab::kTier1Odd[k]), bits(mpfr_get_d(v, MPFR_RNDN))) << "tier 1, k = " << k;
  }
  coefficient(0);
  expect_dd(tab::kTier2A3[0], tab::kTier2A3[1], "-1/3");
  coefficient(1);
  expect_dd(tab::kTier2A5[0], tab::kTier2A5[1], "1/5");
  for (int k = 2; k < 6; ++k) {
    coefficient(k);
    EXPECT_EQ(bits(tab::kTier2Odd[k - 2]), bits(mpfr_get_d(v, MPFR_RNDN))) << "tier 2, k = " << k;
  }
  for (int k = 0; k < 11; ++k) {
    mpfr_set_ui(v, 1, MPFR_RNDN);
    mpfr_div_ui(v, v, 2 * static_cast<unsigned long>(k) + 1, MPFR_RNDN);
    expect_fixed(tab::kInvOddFix[k], 191, ("1/" + std::to_string(2 * k + 1)).c_str());
  }
}

TEST_F(Atan2Table, PiPieces) {
  namespace tab = atan2_table;
  // v is turned in place from pi into pi/2, pi/4 and then 3 pi/4, so the order of these steps
  // matters.
  mpfr_const_pi(v, MPFR_RNDN);
  EXPECT_EQ(bits(tab::kPi), bits(mpfr_get_d(v, MPFR_RNDN)));
  // Pi lies between 2 and 4, so 190 is the largest scale at which it fits 192 bits; pi/2 is kept
  // at the same scale.
  expect_fixed(tab::kPiFix, 190, "pi");
  mpfr_div_2ui(v, v, 1, MPFR_RNDN);
  EXPECT_EQ(bits(tab::kPi2), bits(mpfr_get_d(v, MPFR_RNDN)));
  expect_fixed(tab::kPi2Fix, 190, "pi/2");
  mpfr_div_2ui(v, v, 1, MPFR_RNDN);
  EXPECT_EQ(bits(tab::kPi4), bits(mpfr_get_d(v, MPFR_RNDN)));
  mpfr_mul_ui(v, v, 3, MPFR_RNDN);
  EXPECT_EQ(bits(tab::kPi34), bits(mpfr_get_d(v, MPFR_RNDN)));
}

}  // namespace
}  // namespace velmar::test
