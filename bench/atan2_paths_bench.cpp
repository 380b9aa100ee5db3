// Which tier of the arc tangent returns, how often, and what each costs.
//
// This program compiles the arc tangent with a hook that records the tier
// that returns, then counts tiers over the chart computations (every point
// with |x|, |y| <= 255 for both weights, and random points over the 32-bit
// range), random doubles and the hard-case list. The benchmarks time the arc
// tangent on inputs that end in each tier, and on the slowest input seen,
// and each width of tier 3's last step on the inputs that end in tier 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {
// The tier that returned last: 1-3, 4 for tier 3's last step (any width),
// or 0 for special values and quotients below 2^-61, which no tier handles.
int last_tier = 0;
bool record_tier(int tier, bool ok) {
  if (ok) last_tier = tier < 4 ? tier : 4;
  return ok;
}
}  // namespace

#define VELMAR_ATAN2_ACCEPT(tier, hi, lo, ok) record_tier(tier, ok)
#include "atan2/dispatch.h"

// The chart steps (arithmetic.cpp, compiled beside) reach the counted copy.
namespace velmar {
double arctan2(double y, double x) { return atan2_body(y, x); }
bool arctan2_tier1(double n, double d, double quotient, unsigned y_negative, unsigned x_negative,
                   unsigned y_larger, double& result) {
  return tier1_given_quotient(n, d, quotient, y_negative, x_negative, y_larger, result);
}
}  // namespace velmar

#include "arithmetic/arithmetic.h"
#include "atan2_hard_cases.h"
#include "chart_steps.h"

namespace {

struct Pair {
  double y, x;
};

// Calls per million that end in tiers 1, 2 and 3 over `count` runs of
// `run(i)`, each making one arc tangent call.
struct Tiers {
  double per_million[5] = {0, 0, 0, 0, 0};
};

template <typename Run>
Tiers census_of(uint64_t count, Run run) {
  uint64_t ended[5] = {0, 0, 0, 0, 0};
  for (uint64_t i = 0; i < count; ++i) {
    last_tier = 0;
    run(i);
    ++ended[last_tier];
  }
  Tiers t;
  for (int k = 0; k < 5; ++k)
    t.per_million[k] = 1e6 * static_cast<double>(ended[k]) / static_cast<double>(count);
  return t;
}

void print(const char* what, const Tiers& t) {
  std::printf("%-36s tier 1 %9.1f  tier 2 %7.1f  tier 3 %7.1f  last step %5.1f  neither %9.1f\n",
              what, t.per_million[1], t.per_million[2], t.per_million[3], t.per_million[4],
              t.per_million[0]);
}

// The NaN-free pairs of the hard-case list (NaNs never reach a tier).
std::vector<Pair> hard_cases() {
  const velmar::test::HardCases cases = velmar::test::read_hard_cases(VELMAR_ATAN2_HARD_CASES);
  if (!cases.problem.empty()) {
    std::fprintf(stderr, "%s\n", cases.problem.c_str());
    std::exit(1);
  }
  std::vector<Pair> pairs;
  for (const auto& [y, x] : cases.pairs)
    if (y == y && x == x) pairs.push_back({y, x});
  return pairs;
}

int tier_of(Pair p) {
  last_tier = 0;
  benchmark::DoNotOptimize(velmar::atan2_body(p.y, p.x));
  return last_tier;
}

// The best of three timings of 100 calls: noise only ever adds time.
double seconds_per_call(Pair p) {
  constexpr int kCalls = 100;
  volatile double y = p.y, x = p.x;
  double best = 1.0;
  for (int repeat = 0; repeat < 3; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(velmar::atan2_body(y, x));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCalls);
  }
  return best;
}

struct Census {
  std::vector<Pair> tier[5];
  Pair slowest{};
  Census() {
    double levels[3];
    std::printf("arc tangent calls per million ending in each tier:\n");
    print("chart |x|,|y| <= 255, both weights", census_of(uint64_t{2} * 511 * 511, [&](uint64_t i) {
            const int32_t x = static_cast<int32_t>(i / 2 % 511) - 255;
            const int32_t y = static_cast<int32_t>(i / 2 / 511) - 255;
            velmar::chart_levels(x, y, i % 2 ? 0.1 : 0.2, i % 2 ? 1 : 2, levels);
          }));
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int32_t> any_int(INT32_MIN, INT32_MAX);
    print("chart, random 32-bit points", census_of(1000000, [&](uint64_t i) {
            velmar::chart_levels(any_int(random), any_int(random), i % 2 ? 0.1 : 0.2, i % 2 ? 1 : 2,
                                 levels);
          }));
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023), moderate(-30, 30);
    print("random doubles, every exponent", census_of(1000000, [&](uint64_t) {
            benchmark::DoNotOptimize(
                velmar::atan2_body(std::ldexp(mantissa(random), exponent(random)),
                                   std::ldexp(mantissa(random), exponent(random))));
          }));
    print("random doubles, exponents -30..30", census_of(1000000, [&](uint64_t) {
            benchmark::DoNotOptimize(
                velmar::atan2_body(std::ldexp(mantissa(random), moderate(random)),
                                   std::ldexp(mantissa(random), moderate(random))));
          }));
    const std::vector<Pair> hard = hard_cases();
    char what[64];
    std::snprintf(what, sizeof what, "hard cases (%zu pairs)", hard.size());
    print(what, census_of(hard.size(), [&](uint64_t i) { tier_of(hard[i]); }));

    // Inputs for the timings: chart arguments by the tier they end in (tier 2
    // from a long random search), and the hard cases ending in tier 3.
    std::uniform_int_distribution<int32_t> near(-255, 255);
    for (int tries = 0; tries < 50000000 && (tier[1].size() < 4096 || tier[2].size() < 256);
         ++tries) {
      const Pair p{velmar::test::chart_scaled(near(random), velmar::test::kWeight1),
                   velmar::test::chart_scaled(any_int(random), 0.1)};
      const int t = tier_of(p);
      if (t == 1 || t == 2)
        if (tier[t].size() < (t == 1 ? 4096u : 256u)) tier[t].push_back(p);
    }
    for (const Pair& p : hard)
      if (tier_of(p) == 3) tier[3].push_back(p);
    double worst = 0;
    for (const Pair& p : tier[3]) {
      const double t = seconds_per_call(p);
      if (t > worst) worst = t, slowest = p;
    }
    std::printf("slowest tier-3 input: atan2(%a, %a), %.0f ns; %zu inputs timed\n", slowest.y,
                slowest.x, worst * 1e9, tier[3].size());
  }
};

const Census& census() {
  static const Census instance;
  return instance;
}

void run(benchmark::State& state, const std::vector<Pair>& pairs) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmar::atan2_body(pairs[i].y, pairs[i].x));
    i = i + 1 == pairs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// One width of the last step on the tier-3 inputs that reach the accurate
// path (quotients of 2^-61 or more), unpacked as tier 3 does.
void BM_last_step(benchmark::State& state) {
  struct Input {
    velmar::Unpacked n, d;
    unsigned kind;
  };
  std::vector<Input> inputs;
  for (const Pair& p : census().tier[3]) {
    const double ay = std::fabs(p.y), ax = std::fabs(p.x);
    const Input in = {velmar::unpack(velmar::bits_of(std::min(ay, ax))),
                      velmar::unpack(velmar::bits_of(std::max(ay, ax))),
                      (p.x < 0 ? 1u : 0u) | (ay > ax ? 2u : 0u)};
    if (in.d.e - in.n.e <= 61) inputs.push_back(in);
  }
  const int words = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    const Input& in = inputs[i];
    double r;
    benchmark::DoNotOptimize(velmar::last_step_width(in.n.m, in.d.m, in.d.e - in.n.e, in.kind,
                                                     words, velmar::kNearestEven, r));
    benchmark::DoNotOptimize(r);
    i = i + 1 == inputs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_tier1(benchmark::State& s) { run(s, census().tier[1]); }
void BM_tier2(benchmark::State& s) { run(s, census().tier[2]); }
void BM_tier3(benchmark::State& s) { run(s, census().tier[3]); }
void BM_tier3_slowest(benchmark::State& s) { run(s, {census().slowest}); }

BENCHMARK(BM_tier1);
BENCHMARK(BM_tier2);
BENCHMARK(BM_tier3);
BENCHMARK(BM_tier3_slowest);
BENCHMARK(BM_last_step)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  census();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
