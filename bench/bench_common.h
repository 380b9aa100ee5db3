// What the benchmarks share: the time-stamp counter, the "cycles" counter
// made from it, the paired comparison, the hand port of the chart exports
// and the loop over chart points, and the run of whatever main registered.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chart_steps.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

// Time-stamp-counter ticks (reference cycles); 0 off x86-64.
inline uint64_t ticks() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

// Reports items_per_iteration items for every iteration and, as "cycles",
// the ticks since `start` per item.
inline void report_ticks(benchmark::State& state, uint64_t start,
                         double items_per_iteration = 1.0) {
  const double items = static_cast<double>(state.iterations()) * items_per_iteration;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["cycles"] = static_cast<double>(ticks() - start) / items;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The library and another contender in alternate rounds of one benchmark,
// each going first in every other iteration; mine() and theirs() run one
// round each and return its ticks. Load from elsewhere on the machine
// comes in bursts far longer than a round (a pass over a set), so it falls
// on both rounds of a pair alike, and the median of the pairs' ratios
// moves much less between runs than a ratio of medians taken from separate
// benchmarks. Counters: "ratio", that median (library / other); "ticks"
// and "other_ticks", the median round of each per call.
template <typename Mine, typename Theirs>
void run_paired_rounds(benchmark::State& state, Mine mine, Theirs theirs, double calls_per_round) {
  std::vector<uint64_t> a, b;
  std::vector<double> ratios;
  bool mine_first = true;
  for (auto _ : state) {
    const uint64_t first = mine_first ? mine() : theirs();
    const uint64_t second = mine_first ? theirs() : mine();
    a.push_back(mine_first ? first : second);
    b.push_back(mine_first ? second : first);
    ratios.push_back(static_cast<double>(a.back()) / static_cast<double>(b.back()));
    mine_first = !mine_first;
  }
  state.counters["ratio"] = median(ratios);
  state.counters["ticks"] = static_cast<double>(median(a)) / calls_per_round;
  state.counters["other_ticks"] = static_cast<double>(median(b)) / calls_per_round;
  state.SetItemsProcessed(
      static_cast<int64_t>(static_cast<double>(state.iterations()) * 2 * calls_per_round));
}

// The hand port: the chart steps (tests/chart_steps.h) on the system atan2,
// as a host without the library would compute them, with vertical weight w.
inline void hand_chart(int32_t x, int32_t y, double w, double* levels) {
  double angle;
  const velmar::test::Triple t = velmar::test::chart_steps(
      x, y, w, [](double v, double u) { return std::atan2(v, u); }, &angle);
  levels[0] = t.c[0];
  levels[1] = t.c[1];
  levels[2] = t.c[2];
}

// Runs chart(x, y, levels) over the points (xs[i], ys[i]) in turn.
template <typename Chart>
void run_chart(benchmark::State& state, const std::vector<int32_t>& xs,
               const std::vector<int32_t>& ys, Chart chart) {
  double levels[3];
  size_t i = 0;
  for (auto _ : state) {
    chart(xs[i], ys[i], levels);
    benchmark::DoNotOptimize(levels);
    benchmark::ClobberMemory();
    i = i + 1 == xs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// Runs the registered benchmarks with the command line's options.
inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
