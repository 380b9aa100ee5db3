// What the benchmarks share: the time-stamp counter, the "cycles" counter
// made from it, and the run of whatever main registered.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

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
inline void report_ticks(benchmark::State &state, uint64_t start, double items_per_iteration = 1.0) {
  const double items = static_cast<double>(state.iterations()) * items_per_iteration;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["cycles"] = static_cast<double>(ticks() - start) / items;
}

// Runs the registered benchmarks with the command line's options.
inline int run_benchmarks(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
