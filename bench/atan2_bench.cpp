// The library's arc tangent beside the system's atan2: alone, on the
// arguments chart points give (|x|, |y| <= 255, scaled as the charts do) and
// on random doubles; and inside the whole chart computation, the exports
// against the same steps written inline with the system atan2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "atan2.h"
#include "chart_steps.h"
#include "velmar.h"

namespace {

constexpr size_t kInputs = 4096;

struct Inputs {
  std::vector<int32_t> x, y;
  std::vector<double> chart_v, chart_u, random_y, random_x;
  Inputs() {
    std::mt19937_64 random(0xa7a2);
    std::uniform_int_distribution<int32_t> near(-255, 255);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-30, 30), coin(0, 1);
    const auto any = [&] {
      const double m = std::ldexp(mantissa(random), exponent(random));
      return coin(random) ? m : -m;
    };
    for (size_t i = 0; i < kInputs; ++i) {
      x.push_back(near(random));
      y.push_back(near(random));
      const double w = i % 2 ? 0.1 : 0.2;
      chart_u.push_back((static_cast<double>(x.back()) * 0.1) / 255.0);
      chart_v.push_back((static_cast<double>(y.back()) * w) / 255.0);
      random_y.push_back(any());
      random_x.push_back(any());
    }
  }
};

const Inputs &inputs() {
  static const Inputs instance;
  return instance;
}

template <typename F>
void run_pairs(benchmark::State &state, const std::vector<double> &ys,
               const std::vector<double> &xs, F f) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(ys[i], xs[i]));
    i = (i + 1) % kInputs;
  }
  state.SetItemsProcessed(state.iterations());
}

double system_atan2(double y, double x) { return std::atan2(y, x); }

void BM_atan2_chart_velmar(benchmark::State &s) {
  run_pairs(s, inputs().chart_v, inputs().chart_u, velmar::arctan2);
}
void BM_atan2_chart_system(benchmark::State &s) {
  run_pairs(s, inputs().chart_v, inputs().chart_u, system_atan2);
}
void BM_atan2_random_velmar(benchmark::State &s) {
  run_pairs(s, inputs().random_y, inputs().random_x, velmar::arctan2);
}
void BM_atan2_random_system(benchmark::State &s) {
  run_pairs(s, inputs().random_y, inputs().random_x, system_atan2);
}

void BM_chart1_velmar(benchmark::State &s) { run_chart(s, inputs().x, inputs().y, mcafunc1); }
void BM_chart1_system(benchmark::State &s) {
  run_chart(s, inputs().x, inputs().y,
            [](int32_t x, int32_t y, double *l) { chart_steps(x, y, 0.2, l); });
}
void BM_chart6_velmar(benchmark::State &s) { run_chart(s, inputs().x, inputs().y, mcafunc6); }
void BM_chart6_system(benchmark::State &s) {
  run_chart(s, inputs().x, inputs().y,
            [](int32_t x, int32_t y, double *l) { chart_steps(x, y, 0.1, l); });
}

BENCHMARK(BM_atan2_chart_velmar);
BENCHMARK(BM_atan2_chart_system);
BENCHMARK(BM_atan2_random_velmar);
BENCHMARK(BM_atan2_random_system);
BENCHMARK(BM_chart1_velmar);
BENCHMARK(BM_chart1_system);
BENCHMARK(BM_chart6_velmar);
BENCHMARK(BM_chart6_system);

}  // namespace

BENCHMARK_MAIN();
