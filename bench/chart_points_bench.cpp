// The chart exports over point sets too large for a branch predictor to
// learn: 2^18 points per set, each used once per timed round (one benchmark
// iteration is one pass over the whole set, 2 MiB of points).
//
// Contenders, run interleaved in one process:
//   velmar     mcafunc1 and mcafunc6 of the linked shared library, called as
//              a host calls them;
//   hand       the same chart steps written inline on the system atan2
//              (hand_chart in bench_common.h), as a host without the library
//              would;
//   baseline   only when VELMAR_BASELINE_LIBRARY names another build of the
//              library (loaded beside the linked one), to compare two
//              versions of the library in the same runs;
//   paired/... the linked library and the hand port (or the baseline) in
//              alternate rounds of one benchmark, for the median of the
//              rounds' ratios ("ratio"): the steadiest comparison on a
//              machine whose load comes and goes.
// Point sets:
//   shuffled   3/4 of the points with |x|, |y| <= 255, 1/4 over the whole
//              32-bit range, in random order;
//   grid       every point of x, y in -256..255, row after row, the order in
//              which a chart is drawn.
// Calls:
//   mcafunc1, mcafunc6   one export per point;
//   both                 mcafunc1 and then mcafunc6 on each point;
//   ...chained           each call's x depends on the previous call's levels
//                        through x | (bits of the levels & z), z an opaque
//                        zero, so calls run one after another (latency).
// Counters per call: "ns", this thread's processor time (other processes
// sharing the core are left out); "cycles", core cycles: that time times the
// core clock, calibrated before and after each run on a chain of dependent
// integer additions (one cycle each); "ticks", time-stamp-counter ticks of
// the median round (wall time: rounds in which the core was taken away
// count in full). Pin to one core, repeat with interleaving, and read the
// ratios of the medians:
//   repeat="--benchmark_repetitions=11 --benchmark_enable_random_interleaving=true"
//   bench=build/linux/bench/velmar_chart_points_bench
//   taskset -c 5 $bench $repeat --benchmark_format=json > points.json
//   /usr/bin/python3 bench/ratios.py points.json hand
// (which also prints the paired benchmarks' ratios).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "velmar.h"

namespace {

constexpr size_t kPoints = size_t{1} << 18;

struct PointSet {
  std::vector<int32_t> x, y;
};

PointSet shuffled_points() {
  std::mt19937_64 random(0x5eed15);
  std::uniform_int_distribution<int32_t> near(-255, 255), wide(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> quarter(0, 3);
  PointSet s;
  for (size_t i = 0; i < kPoints; ++i) {
    const bool small = quarter(random) != 0;
    s.x.push_back(small ? near(random) : wide(random));
    s.y.push_back(small ? near(random) : wide(random));
  }
  return s;
}

PointSet grid_points() {
  PointSet s;
  for (int32_t y = -256; y < 256; ++y)
    for (int32_t x = -256; x < 256; ++x) {
      s.x.push_back(x);
      s.y.push_back(y);
    }
  return s;
}

// Processor time of this thread in nanoseconds: on a shared machine it
// leaves out the time other processes run on the core.
double thread_ns() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Core cycles per nanosecond of thread time: 2^22 dependent additions, one
// cycle each on every x86-64 core of the last decade.
double core_cycles_per_ns() {
#if defined(__x86_64__)
  constexpr int kBlocks = 1 << 19;
  uint64_t v = 0;
  const double start = thread_ns();
  for (int b = 0; b < kBlocks; ++b) {
    asm volatile(
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
        : "+r"(v));
  }
  return 8.0 * kBlocks / (thread_ns() - start);
#else
  return 0.0;
#endif
}

using Export = void (*)(int32_t, int32_t, double*);

struct Library {
  Export f1, f6;
};

// The hand port, inlined into the loops below.
struct Hand {
  void operator()(int which, int32_t x, int32_t y, double* l) const {
    hand_chart(x, y, which == 1 ? velmar::test::kWeight1 : velmar::test::kWeight6, l);
  }
};

struct Calls {
  Library lib;
  void operator()(int which, int32_t x, int32_t y, double* l) const {
    (which == 1 ? lib.f1 : lib.f6)(x, y, l);
  }
};

enum class Mode { kOne, kSix, kBoth };

// Bits of the three levels folded to one word, for the chained link. Each
// level is read on its own, as the call stored it: a wider read spanning
// two of its stores could not be forwarded from them and would wait for
// both to reach the cache, lengthening the link.
inline uint64_t level_bits(const double* l) {
  uint64_t b0, b1, b2;
  std::memcpy(&b0, l, sizeof b0);
  std::memcpy(&b1, l + 1, sizeof b1);
  std::memcpy(&b2, l + 2, sizeof b2);
  return b0 ^ b1 ^ b2;
}

// One timed pass over the set; returns its time-stamp-counter ticks.
template <typename Chart>
uint64_t round_of(const PointSet* set, Chart chart, Mode mode, bool chained, uint64_t zero,
                  double* levels) {
  const int32_t *xs = set->x.data(), *ys = set->y.data();
  const uint64_t round_start = ticks();
  for (size_t i = 0; i < kPoints; ++i) {
    int32_t x = xs[i];
    if (chained) x |= static_cast<int32_t>(level_bits(levels) & zero);
    if (mode != Mode::kSix) chart(1, x, ys[i], levels);
    if (mode == Mode::kBoth) {
      if (chained) x |= static_cast<int32_t>(level_bits(levels) & zero);
      benchmark::DoNotOptimize(levels);
    }
    if (mode != Mode::kOne) chart(6, x, ys[i], levels);
    benchmark::DoNotOptimize(levels);
  }
  benchmark::ClobberMemory();
  return ticks() - round_start;
}

double calls_per_round(Mode mode) {
  return static_cast<double>(kPoints) * (mode == Mode::kBoth ? 2 : 1);
}

template <typename Chart>
void run(benchmark::State& state, const PointSet* set, Chart chart, Mode mode, bool chained) {
  volatile uint64_t opaque_zero = 0;
  const uint64_t zero = opaque_zero;
  double levels[3] = {0.5, 0.5, 0.5};
  std::vector<uint64_t> round_ticks;
  const double clock_before = core_cycles_per_ns();
  const double start = thread_ns();
  for (auto _ : state) round_ticks.push_back(round_of(set, chart, mode, chained, zero, levels));
  const double elapsed_ns = thread_ns() - start;
  const double clock = (clock_before + core_cycles_per_ns()) / 2.0;
  const double calls = static_cast<double>(state.iterations()) * calls_per_round(mode);
  state.counters["ns"] = elapsed_ns / calls;
  state.counters["cycles"] = elapsed_ns * clock / calls;
  state.counters["ticks"] = static_cast<double>(median(round_ticks)) / calls_per_round(mode);
  state.SetItemsProcessed(static_cast<int64_t>(calls));
}

// The library against another contender in alternate rounds
// (run_paired_rounds).
template <typename Other>
void run_paired(benchmark::State& state, const PointSet* set, Calls lib, Other other, Mode mode,
                bool chained) {
  volatile uint64_t opaque_zero = 0;
  const uint64_t zero = opaque_zero;
  double levels[3] = {0.5, 0.5, 0.5};
  run_paired_rounds(
      state, [&] { return round_of(set, lib, mode, chained, zero, levels); },
      [&] { return round_of(set, other, mode, chained, zero, levels); }, calls_per_round(mode));
}

bool load_baseline(Library* lib) {
  const char* path = std::getenv("VELMAR_BASELINE_LIBRARY");
  if (path == nullptr || *path == '\0') return false;
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  lib->f1 = reinterpret_cast<Export>(dlsym(handle, "mcafunc1"));
  lib->f6 = reinterpret_cast<Export>(dlsym(handle, "mcafunc6"));
  if (lib->f1 == nullptr || lib->f6 == nullptr) {
    std::fprintf(stderr, "%s lacks the chart exports\n", path);
    std::exit(2);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static const PointSet sets[] = {shuffled_points(), grid_points()};
  const char* set_names[] = {"shuffled", "grid"};
  const struct {
    const char* name;
    Mode mode;
  } modes[] = {{"mcafunc1", Mode::kOne}, {"mcafunc6", Mode::kSix}, {"both", Mode::kBoth}};
  Library baseline{};
  const bool with_baseline = load_baseline(&baseline);
  const Calls linked{{mcafunc1, mcafunc6}}, other{baseline};
  for (int s = 0; s < 2; ++s) {
    for (const auto& m : modes) {
      for (const bool chained : {false, true}) {
        const std::string name =
            std::string("points/") + set_names[s] + "/" + m.name + (chained ? "/chained" : "");
        benchmark::RegisterBenchmark((name + "/velmar").c_str(), run<Calls>, &sets[s], linked,
                                     m.mode, chained);
        benchmark::RegisterBenchmark((name + "/hand").c_str(), run<Hand>, &sets[s], Hand{}, m.mode,
                                     chained);
        if (with_baseline)
          benchmark::RegisterBenchmark((name + "/baseline").c_str(), run<Calls>, &sets[s], other,
                                       m.mode, chained);
        benchmark::RegisterBenchmark((name + "/paired/hand").c_str(), run_paired<Hand>, &sets[s],
                                     linked, Hand{}, m.mode, chained);
        if (with_baseline)
          benchmark::RegisterBenchmark((name + "/paired/baseline").c_str(), run_paired<Calls>,
                                       &sets[s], linked, other, m.mode, chained);
      }
    }
  }
  return run_benchmarks(argc, argv);
}
