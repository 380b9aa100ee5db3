// Throughput of each export beside the same formula written inline, so that
// the cost of the call and of the library's own code shows as a ratio.
// Inputs are what a previewer passes: chart points mostly within +-255,
// levels in [0, 1], settings within +-200.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_common.h"
#include "velmar.h"

namespace {

constexpr size_t kInputs = 4096;

// The fixed seed gives every run the same inputs. All four arrays are filled in one loop from one
// generator, so adding, removing or reordering a draw changes the values that follow it.
struct Inputs {
  std::vector<int32_t> x, y, settings;
  std::vector<double> levels;
  Inputs() {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int32_t> near(-255, 255), far(-100000, 100000),
        setting(-200, 200);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    for (size_t i = 0; i < kInputs; ++i) {
      // Indices 9, 19, ... 4089 take both coordinates from the wide range: 409 points of the 4096.
      const bool outlier = i % 10 == 9;
      x.push_back(outlier ? far(random) : near(random));
      y.push_back(outlier ? far(random) : near(random));
      settings.push_back(setting(random));
      levels.push_back(level(random));
    }
  }
};

// Built on the first call and shared afterwards. The benchmarks call it while passing arguments,
// before the timed loop starts, so filling the arrays is not measured.
const Inputs& inputs() {
  static const Inputs instance;
  return instance;
}

inline int32_t scale_inline(double level) {
  const double t = ((0x1.fffd83622aa18p-1 * (level - 0.5)) * 255.0) + 128.0;
  // The cast truncates toward zero: level 1.0 gives t near 255.498 and so 255, level 0.0 gives
  // about 0.502 and so 0. NaN fails both comparisons, and the range test keeps the cast defined.
  return t > -2147483649.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : INT32_MIN;
}

inline float factor_inline(int32_t s, double step) {
  const double p = static_cast<double>(s) * step;
  // With step 0.01, s = 100 gives 2 and s = -100 gives 1 / (1 + 1) = 0.5. For negative s the
  // divisor is above 1, so it cannot reach zero.
  return static_cast<float>(s >= 0 ? p + 1.0 : 1.0 / (1.0 - p));
}

inline float quotient_inline(int32_t v) {
  // Two divisions in the order pi_quotient uses; merging them into one constant could change the
  // last bits and the cost being compared.
  return static_cast<float>((static_cast<double>(v) / 60.0) / 3.141592653589793);
}

// Runs f over the inputs in turn.
template <typename T, typename F>
void run_each(benchmark::State& state, const std::vector<T>& values, F f) {
  // Wrapping by comparison keeps a modulo out of the timed loop. The list must not be empty, since
  // values[0] is read before any check.
  size_t i = 0;
  for (auto _ : state) {
    // Without this the compiler could drop an inlined formula whose result is unused.
    benchmark::DoNotOptimize(f(values[i]));
    i = i + 1 == values.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_mcafunc1(benchmark::State& s) { run_chart(s, inputs().x, inputs().y, mcafunc1); }
void BM_mcafunc1_inline(benchmark::State& s) {
  run_chart(s, inputs().x, inputs().y,
            [](int32_t x, int32_t y, double* l) { hand_chart(x, y, velmar::test::kWeight1, l); });
}
void BM_mcafunc6(benchmark::State& s) { run_chart(s, inputs().x, inputs().y, mcafunc6); }
void BM_mcafunc6_inline(benchmark::State& s) {
  run_chart(s, inputs().x, inputs().y,
            [](int32_t x, int32_t y, double* l) { hand_chart(x, y, velmar::test::kWeight6, l); });
}
void BM_mcafunc2(benchmark::State& s) {
  // The lambda supplies the ignored first argument, so the export fits run_each's one-value call.
  run_each(s, inputs().levels, [](double l) { return mcafunc2(nullptr, l); });
}
void BM_mcafunc2_inline(benchmark::State& s) { run_each(s, inputs().levels, scale_inline); }
void BM_mcafunc3(benchmark::State& s) { run_each(s, inputs().settings, mcafunc3); }
void BM_mcafunc3_inline(benchmark::State& s) {
  run_each(s, inputs().settings, [](int32_t v) { return factor_inline(v, 0.01); });
}
void BM_mcafunc4(benchmark::State& s) { run_each(s, inputs().settings, mcafunc4); }
void BM_mcafunc4_inline(benchmark::State& s) {
  run_each(s, inputs().settings, [](int32_t v) { return factor_inline(v, 0.02); });
}
void BM_mcafunc5(benchmark::State& s) { run_each(s, inputs().settings, mcafunc5); }
void BM_mcafunc5_inline(benchmark::State& s) { run_each(s, inputs().settings, quotient_inline); }

// Each export is registered just before its inline counterpart, which puts the two results on
// neighbouring lines.
BENCHMARK(BM_mcafunc1);
BENCHMARK(BM_mcafunc1_inline);
BENCHMARK(BM_mcafunc6);
BENCHMARK(BM_mcafunc6_inline);
BENCHMARK(BM_mcafunc2);
BENCHMARK(BM_mcafunc2_inline);
BENCHMARK(BM_mcafunc3);
BENCHMARK(BM_mcafunc3_inline);
BENCHMARK(BM_mcafunc4);
BENCHMARK(BM_mcafunc4_inline);
BENCHMARK(BM_mcafunc5);
BENCHMARK(BM_mcafunc5_inline);

}  // namespace

BENCHMARK_MAIN();
