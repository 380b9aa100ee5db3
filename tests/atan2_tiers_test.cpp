// The arc tangent's tiers one by one, through the hook of atan2_tier_hook.h,
// which sees every tier's approximation before its rounding test and can
// refuse the earlier tiers, so that each tier in turn handles every input:
//  - with tier k forced, every result must still match MPFR on the hard-case
//    list and on random pairs (tiers 2 and 3 must be right on their own, and
//    their rounding tests sound); tiers 4 to 7 are the widths of the last
//    step, 256 to 2048 bits, each forced in turn on a subset whose size
//    follows its cost; in the directed rounding modes, tier 1's directed
//    variant and tiers 3 to 7 in turn against MPFR rounding in the same mode;
//  - every approximation a tier hands to its rounding test must lie within
//    the error bound derived next to the code.
#include "atan2_tier_hook.h"

namespace velmar::test {
namespace {

// The arc tangent as a call of its own: inlined, the mode test it starts
// with, which has no operands, could be moved across the fesetround calls
// around it.
[[gnu::noinline]] double arc_tangent(double y, double x) { return atan2_body(y, x); }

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
constexpr Share kShare[kTiers + 1] = {{1, 0},     {1, 300000}, {1, 300000}, {1, 100000},
                                      {1, 20000}, {4, 4000},   {16, 800},   {64, 200}};

TEST_P(ForcedTier, HardCases) {
  const auto pairs = hard_pairs();
  ASSERT_GT(pairs.size(), 20000u);
  static std::vector<double> references;
  extend_references(references, static_cast<int64_t>(pairs.size()),
                    [&](int64_t k) { return pairs[static_cast<size_t>(k)]; });
  const int stride = kShare[GetParam()].hard_stride;
  const Forced f = run_forced(
      GetParam(), (static_cast<int64_t>(pairs.size()) + stride - 1) / stride,
      [&](int64_t k) { return pairs[static_cast<size_t>(k * stride)]; },
      [&](int64_t k) { return references[static_cast<size_t>(k * stride)]; });
  expect_forced(GetParam(), f, "hard cases");
  if (GetParam() < 3) {
    EXPECT_GT(f.ended[3], 0u) << "the rounding test never refused";
  }
}

TEST_P(ForcedTier, RandomPairs) {
  const int64_t count = GetParam() <= 3
                            ? count_from_env("VELMAR_ATAN2_TIER_RANDOM", kShare[GetParam()].random)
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

// Rounding downward, upward and toward zero, pairs go to tier 1's directed
// variant and, where it refuses, to tier 3 and the last step: tier 1 as it
// is, then each later tier forced in turn, on the hard cases and random
// pairs in the shares above, against MPFR rounding in the same mode.
class ForcedTierDirected : public ::testing::TestWithParam<int> {};

TEST_P(ForcedTierDirected, HardCasesAndRandomPairs) {
  const auto hard = hard_pairs();
  const Share share = kShare[GetParam()];
  const int64_t hard_count =
      (static_cast<int64_t>(hard.size()) + share.hard_stride - 1) / share.hard_stride;
  const auto pair = [&](int64_t k) {
    if (k < hard_count) return hard[static_cast<size_t>(k * share.hard_stride)];
    Random rng = Random::for_case(kSeed + 5, static_cast<uint64_t>(k));
    return random_pair(rng);
  };
  for (const RoundingMode& mode : kRoundingModes) {
    if (mode.fenv == FE_TONEAREST) continue;
    std::vector<double> references;
    extend_references(references, hard_count + share.random, pair, mode);
    const Forced f = run_forced(
        GetParam(), hard_count + share.random, pair,
        [&](int64_t k) { return references[static_cast<size_t>(k)]; }, mode);
    expect_forced(GetParam(), f, mode.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Atan2, ForcedTierDirected, ::testing::Values(1, 3, 4, 5, 6, 7));

// The largest errors of tiers 1 and 2 before their rounding tests, in
// `mode`, with the tiers below `forced` refused, on the hard cases, random
// pairs and every chart argument with |x|, |y| <= 255.
Worst worst_errors(const RoundingMode& mode, int forced) {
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
        hook.forced = forced;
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
          sink = in_mode(mode, [&] { return arc_tangent(p.first, p.second); });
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
  printf("%s: largest relative error: tier 1 2^%.2f, tier 2 2^%.2f over %lld pairs\n", mode.name,
         all.log2_error[1], all.log2_error[2], (long long)count);
  return all;
}

// Bounds derived in atan2.cpp: tier 1 below 2^-66.1; tier 2 below 2^-100 as
// proved (src/atan2/proofs), and below 2^-101 on every input seen.
TEST(Atan2Tiers, ErrorBounds) {
  const Worst all = worst_errors(kRoundingModes[0], 3);  // every tier computes its approximation
  EXPECT_LT(all.log2_error[1], -66.1);
  EXPECT_LT(all.log2_error[2], -101.0);
  EXPECT_GT(all.log2_error[1], -1000.0) << "tier 1 never seen";
  EXPECT_GT(all.log2_error[2], -1000.0) << "tier 2 never seen";
}

// Tier 1's directed variant in each directed mode: within the 190 2^-73 z
// its proofs give (z <= 1.2739 |R|) and the roundings of its low sum,
// below 2^-65 relative; tier 2 is never reached.
TEST(Atan2Tiers, DirectedTier1ErrorBound) {
  for (const RoundingMode& mode : kRoundingModes) {
    if (mode.fenv == FE_TONEAREST) continue;
    const Worst all = worst_errors(mode, 1);
    EXPECT_LT(all.log2_error[1], -65.0) << mode.name;
    EXPECT_GT(all.log2_error[1], -1000.0) << mode.name << ": tier 1 never seen";
    EXPECT_EQ(all.log2_error[2], -1000.0) << mode.name << ": tier 2 reached";
  }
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
      if (kind == kHalfPiPlus)
        mpfr_add(exact, exact, atan, MPFR_RNDN);
      else
        mpfr_sub(exact, exact, atan, MPFR_RNDN);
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
  printf(
      "tier 3's largest error: %.3f units (i == 0), %.3f (i >= 1), %.3f (pi, pi/2 kinds)"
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
