// How often the arc tangent needs its accurate path, and what that costs.
//
// This program compiles the arc tangent with a hook that counts accurate-path
// calls, then counts them over the chart computations (every point with
// |x|, |y| <= 255 for both weights, and random points over the 32-bit range),
// random doubles and the hard-case list. The benchmarks time the arc tangent
// on inputs that stay on the fast path, on all inputs seen taking the
// accurate path, and on the single slowest of those.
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
uint64_t accurate_calls = 0;
}  // namespace

#define VELMAR_ATAN2_ON_ACCURATE_PATH() (++accurate_calls)
#include "atan2.cpp"

#include "arithmetic.h"
#include "atan2_hard_cases.h"

namespace {

struct Pair {
  double y, x;
};

// Accurate-path calls per million over `count` runs of `run(i)`.
template <typename Run>
double per_million(uint64_t count, Run run) {
  const uint64_t before = accurate_calls;
  for (uint64_t i = 0; i < count; ++i) run(i);
  return 1e6 * static_cast<double>(accurate_calls - before) / static_cast<double>(count);
}

// The NaN-free pairs of the hard-case list (NaNs never reach a path).
std::vector<Pair> hard_cases() {
  const velmar::test::HardCases cases = velmar::test::read_hard_cases(VELMAR_ATAN2_HARD_CASES);
  if (!cases.problem.empty()) {
    std::fprintf(stderr, "%s\n", cases.problem.c_str());
    std::exit(1);
  }
  std::vector<Pair> pairs;
  for (const auto &[y, x] : cases.pairs)
    if (y == y && x == x) pairs.push_back({y, x});
  return pairs;
}

bool takes_accurate_path(Pair p) {
  const uint64_t before = accurate_calls;
  benchmark::DoNotOptimize(velmar::arctan2(p.y, p.x));
  return accurate_calls != before;
}

// The best of three timings of 100 calls: noise only ever adds time.
double seconds_per_call(Pair p) {
  constexpr int kCalls = 100;
  volatile double y = p.y, x = p.x;
  double best = 1.0;
  for (int repeat = 0; repeat < 3; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(velmar::arctan2(y, x));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCalls);
  }
  return best;
}

struct Census {
  std::vector<Pair> fast, accurate;
  Pair slowest{};
  Census() {
    double levels[3];
    const double chart_small = per_million(2 * 511 * 511, [&](uint64_t i) {
      const int32_t x = static_cast<int32_t>(i / 2 % 511) - 255;
      const int32_t y = static_cast<int32_t>(i / 2 / 511) - 255;
      velmar::chart_levels(x, y, i % 2 ? 0.1 : 0.2, levels);
    });
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int32_t> any_int(INT32_MIN, INT32_MAX);
    const double chart_wide = per_million(1000000, [&](uint64_t i) {
      velmar::chart_levels(any_int(random), any_int(random), i % 2 ? 0.1 : 0.2, levels);
    });
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    const auto any_double = [&] { return std::ldexp(mantissa(random), exponent(random)); };
    const double doubles = per_million(1000000, [&](uint64_t) {
      benchmark::DoNotOptimize(velmar::arctan2(any_double(), any_double()));
    });
    const std::vector<Pair> hard = hard_cases();
    const double hard_rate =
        per_million(hard.size(), [&](uint64_t i) { takes_accurate_path(hard[i]); });
    std::printf("accurate-path calls per million: chart |x|,|y| <= 255: %.1f; "
                "chart, random 32-bit points: %.1f; random doubles: %.1f; "
                "hard cases: %.0f (of %zu)\n",
                chart_small, chart_wide, doubles, hard_rate, hard.size());

    std::uniform_int_distribution<int32_t> near(-255, 255);
    while (fast.size() < 4096) {
      const Pair p{(near(random) * 0.2) / 255.0, (near(random) * 0.1) / 255.0};
      if (!takes_accurate_path(p)) fast.push_back(p);
    }
    for (const Pair &p : hard)
      if (takes_accurate_path(p)) accurate.push_back(p);
    double worst = 0;
    for (const Pair &p : accurate) {
      const double t = seconds_per_call(p);
      if (t > worst) worst = t, slowest = p;
    }
    std::printf("slowest accurate-path input: atan2(%a, %a), %.0f ns; %zu inputs timed\n",
                slowest.y, slowest.x, worst * 1e9, accurate.size());
  }
};

const Census &census() {
  static const Census instance;
  return instance;
}

void run(benchmark::State &state, const std::vector<Pair> &pairs) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmar::arctan2(pairs[i].y, pairs[i].x));
    i = i + 1 == pairs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_fast_path(benchmark::State &s) { run(s, census().fast); }
void BM_accurate_path(benchmark::State &s) { run(s, census().accurate); }
void BM_accurate_path_slowest(benchmark::State &s) { run(s, {census().slowest}); }

BENCHMARK(BM_fast_path);
BENCHMARK(BM_accurate_path);
BENCHMARK(BM_accurate_path_slowest);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  census();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
