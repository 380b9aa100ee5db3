// The library's arc tangent beside the system atan2, and the chart exports
// beside the same chart steps written inline on the system atan2.
//
// Small sets: 4096 pairs or points each, cycled, so that they stay in the
// L1 and L2 caches and a branch predictor may learn them (the chart exports
// over sets too large for that are in chart_points_bench.cpp):
//   chart/shuffled  the arguments (u, v) the charts compute, from points in
//                   random order, half with |x|, |y| <= 255 and half over the
//                   whole 32-bit range, both vertical weights;
//   chart/grid      the same from consecutive points of eight chart rows, the
//                   order in which a chart is drawn;
//   exp30           random doubles of either sign with exponents -30..30;
//   any             random doubles of either sign over every exponent,
//                   subnormals included.
// atan2/throughput calls are independent; in atan2/latency each call's y is
// y | (r & 0) with r the previous result (the same two operations for both
// contenders), so calls run one after another. The chart benchmarks time
// one export call per point, as a previewer makes them. Each comparison
// also runs paired (.../paired/system): both contenders in alternate passes
// over the set within one benchmark, reporting the median of the passes'
// ratios, which load from elsewhere on the machine moves far less.
//
// Run on one pinned core with the contenders interleaved, and read the
// ratios of the medians with bench/ratios.py:
//   repeat="--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true"
//   taskset -c 2 build/linux/bench/velmar_atan2_bench $repeat --benchmark_format=json > out.json
//   /usr/bin/python3 bench/ratios.py out.json
// "cycles" counts time-stamp-counter ticks per call (reference cycles).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "atan2/atan2.h"
#include "bench_common.h"
#include "velmar.h"

namespace {

constexpr size_t kInputs = 4096;

struct Points {
  std::vector<int32_t> x, y;
};

struct Pairs {
  std::vector<double> y, x;
};

// The chart's arguments for a point, the weights alternating as both
// chart exports are used.
Pairs chart_arguments(const Points& p) {
  Pairs out;
  for (size_t i = 0; i < p.x.size(); ++i) {
    const double w = i % 2 ? velmar::test::kWeight6 : velmar::test::kWeight1;
    out.x.push_back(velmar::test::chart_scaled(p.x[i], 0.1));
    out.y.push_back(velmar::test::chart_scaled(p.y[i], w));
  }
  return out;
}

struct Inputs {
  Points shuffled, grid;
  Pairs chart_shuffled, chart_grid, exp30, any;
  Inputs() {
    std::mt19937_64 random(0xa7a2);
    std::uniform_int_distribution<int32_t> near(-255, 255), wide(INT32_MIN, INT32_MAX);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-30, 30), coin(0, 1);
    const auto moderate = [&] {
      const double m = std::ldexp(mantissa(random), exponent(random));
      return coin(random) ? m : -m;
    };
    const auto any_double = [&] {
      const uint64_t b =
          (random() & 0x800fffffffffffffull) | (static_cast<uint64_t>(random() % 2047) << 52);
      double d;
      std::memcpy(&d, &b, sizeof d);
      return d;
    };
    for (size_t i = 0; i < kInputs; ++i) {
      const bool small = i % 2 == 0;
      shuffled.x.push_back(small ? near(random) : wide(random));
      shuffled.y.push_back(small ? near(random) : wide(random));
      grid.x.push_back(static_cast<int32_t>(i % 511) - 255);
      grid.y.push_back(static_cast<int32_t>(i / 511) * 64 - 224);
      exp30.y.push_back(moderate());
      exp30.x.push_back(moderate());
      any.y.push_back(any_double());
      any.x.push_back(any_double());
    }
    chart_shuffled = chart_arguments(shuffled);
    chart_grid = chart_arguments(grid);
  }
};

const Inputs& inputs() {
  static const Inputs instance;
  return instance;
}

using Atan2 = double (*)(double, double);

double system_atan2(double y, double x) { return std::atan2(y, x); }

void throughput(benchmark::State& state, const Pairs* in, Atan2 f) {
  size_t i = 0;
  const uint64_t start = ticks();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(in->y[i], in->x[i]));
    i = (i + 1) % kInputs;
  }
  report_ticks(state, start);
}

// y itself, made to depend on r: y | (r & z) with z an opaque +0.0, two
// one-cycle bit operations on the floating-point register (elsewhere
// y + r * z).
inline double linked(double y, double r, double z) {
#if defined(__x86_64__)
  asm("andpd %1, %0" : "+x"(r) : "x"(z));
  asm("orpd %1, %0" : "+x"(r) : "x"(y));
  return r;
#else
  return y + r * z;
#endif
}

void latency(benchmark::State& state, const Pairs* in, Atan2 f) {
  volatile double opaque_zero = 0.0;
  const double zero = opaque_zero;
  // The next y is formed right after the call, so that no register copy
  // through an integer register (the only kind a call preserves) lies on
  // the chain.
  double y = in->y[0], r = 0.0;
  size_t i = 0;
  const uint64_t start = ticks();
  for (auto _ : state) {
    r = f(y, in->x[i]);
    i = (i + 1) % kInputs;
    y = linked(in->y[i], r, zero);
  }
  benchmark::DoNotOptimize(r);
  report_ticks(state, start);
}

using Chart = void (*)(int32_t, int32_t, double*);

void chart1_inline(int32_t x, int32_t y, double* l) { hand_chart(x, y, velmar::test::kWeight1, l); }
void chart6_inline(int32_t x, int32_t y, double* l) { hand_chart(x, y, velmar::test::kWeight6, l); }

void chart(benchmark::State& state, const Points* p, Chart f) {
  const uint64_t start = ticks();
  run_chart(state, p->x, p->y, f);
  report_ticks(state, start);
}

// One pass over a set, for the paired benchmarks; each returns its
// time-stamp-counter ticks.
uint64_t throughput_round(const Pairs* in, Atan2 f) {
  const uint64_t start = ticks();
  for (size_t i = 0; i < kInputs; ++i) benchmark::DoNotOptimize(f(in->y[i], in->x[i]));
  return ticks() - start;
}

uint64_t latency_round(const Pairs* in, Atan2 f) {
  volatile double opaque_zero = 0.0;
  const double zero = opaque_zero;
  const uint64_t start = ticks();
  double y = in->y[0], r = 0.0;
  for (size_t i = 0; i < kInputs; ++i) {
    r = f(y, in->x[i]);
    y = linked(in->y[(i + 1) % kInputs], r, zero);
  }
  benchmark::DoNotOptimize(r);
  return ticks() - start;
}

// A pass of the library's arc tangent rounding upward.
uint64_t upward_round(const Pairs* in, uint64_t (*round)(const Pairs*, Atan2)) {
  std::fesetround(FE_UPWARD);
  const uint64_t t = round(in, velmar::arctan2);
  std::fesetround(FE_TONEAREST);
  return t;
}

uint64_t chart_round(const Points* p, Chart f) {
  double levels[3];
  const uint64_t start = ticks();
  for (size_t i = 0; i < kInputs; ++i) {
    f(p->x[i], p->y[i], levels);
    benchmark::DoNotOptimize(levels);
    benchmark::ClobberMemory();
  }
  return ticks() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const Inputs& in = inputs();
  const struct {
    const char* name;
    const Pairs* pairs;
  } sets[] = {{"chart/shuffled", &in.chart_shuffled},
              {"chart/grid", &in.chart_grid},
              {"exp30", &in.exp30},
              {"any", &in.any}};
  for (const auto& set : sets) {
    const std::string n = set.name;
    benchmark::RegisterBenchmark(("atan2/throughput/" + n + "/velmar").c_str(), throughput,
                                 set.pairs, velmar::arctan2);
    benchmark::RegisterBenchmark(("atan2/throughput/" + n + "/system").c_str(), throughput,
                                 set.pairs, system_atan2);
    benchmark::RegisterBenchmark(("atan2/latency/" + n + "/velmar").c_str(), latency, set.pairs,
                                 velmar::arctan2);
    benchmark::RegisterBenchmark(("atan2/latency/" + n + "/system").c_str(), latency, set.pairs,
                                 system_atan2);
    const Pairs* pairs = set.pairs;
    benchmark::RegisterBenchmark(
        ("atan2/throughput/" + n + "/paired/system").c_str(), [pairs](benchmark::State& state) {
          run_paired_rounds(
              state, [=] { return throughput_round(pairs, velmar::arctan2); },
              [=] { return throughput_round(pairs, system_atan2); }, kInputs);
        });
    benchmark::RegisterBenchmark(("atan2/latency/" + n + "/paired/system").c_str(),
                                 [pairs](benchmark::State& state) {
                                   run_paired_rounds(
                                       state, [=] { return latency_round(pairs, velmar::arctan2); },
                                       [=] { return latency_round(pairs, system_atan2); }, kInputs);
                                 });
    // The library rounding upward (every directed mode takes the same
    // path) against itself rounding to nearest.
    benchmark::RegisterBenchmark(("atan2/throughput/" + n + "/upward/paired/nearest").c_str(),
                                 [pairs](benchmark::State& state) {
                                   run_paired_rounds(
                                       state, [=] { return upward_round(pairs, throughput_round); },
                                       [=] { return throughput_round(pairs, velmar::arctan2); },
                                       kInputs);
                                 });
    benchmark::RegisterBenchmark(("atan2/latency/" + n + "/upward/paired/nearest").c_str(),
                                 [pairs](benchmark::State& state) {
                                   run_paired_rounds(
                                       state, [=] { return upward_round(pairs, latency_round); },
                                       [=] { return latency_round(pairs, velmar::arctan2); },
                                       kInputs);
                                 });
  }
  const struct {
    const char* name;
    const Points* points;
  } orders[] = {{"shuffled", &in.shuffled}, {"grid", &in.grid}};
  for (const auto& order : orders) {
    const std::string n = order.name;
    benchmark::RegisterBenchmark(("small/mcafunc1/" + n + "/velmar").c_str(), chart, order.points,
                                 mcafunc1);
    benchmark::RegisterBenchmark(("small/mcafunc1/" + n + "/system").c_str(), chart, order.points,
                                 chart1_inline);
    benchmark::RegisterBenchmark(("small/mcafunc6/" + n + "/velmar").c_str(), chart, order.points,
                                 mcafunc6);
    benchmark::RegisterBenchmark(("small/mcafunc6/" + n + "/system").c_str(), chart, order.points,
                                 chart6_inline);
    const Points* points = order.points;
    const struct {
      const char* name;
      Chart library, hand;
    } exports[] = {{"mcafunc1", mcafunc1, chart1_inline}, {"mcafunc6", mcafunc6, chart6_inline}};
    for (const auto& e : exports) {
      const Chart library = e.library, hand = e.hand;
      benchmark::RegisterBenchmark(
          ("small/" + std::string(e.name) + "/" + n + "/paired/system").c_str(),
          [points, library, hand](benchmark::State& state) {
            run_paired_rounds(
                state, [=] { return chart_round(points, library); },
                [=] { return chart_round(points, hand); }, kInputs);
          });
    }
  }
  return run_benchmarks(argc, argv);
}
