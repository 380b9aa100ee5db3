// The reference arc tangent of the tests: MPFR's atan2 rounded as a double
// in any of the four rounding modes, and a collector of mismatches found by parallel checks.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <mpfr.h>

#include <cfenv>

#include <string>
#include <vector>

#include "bits.h"
#include "parallel.h"

namespace velmar::test {

// a and b are the same double (sign of zero included), or both NaN.
inline bool same_double(double a, double b) { return (a != a && b != b) || bits(a) == bits(b); }

// atan2(y, x) correctly rounded as a double in direction `rounding`: 53
// bits with the double exponent range and gradual underflow. MPFR keeps
// emin/emax per thread, so each thread sets them up on first use.
inline double mpfr_atan2_rounded(double y, double x, mpfr_rnd_t rounding) {
  struct State {
    mpfr_t y, x, r;
    State() {
      mpfr_set_emin(-1073);
      mpfr_set_emax(1024);
      mpfr_inits2(53, y, x, r, static_cast<mpfr_ptr>(nullptr));
    }
    // MPFR caches constants per thread; they go with the thread.
    ~State() {
      mpfr_clears(y, x, r, static_cast<mpfr_ptr>(nullptr));
      mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }
  };
  thread_local State s;
  mpfr_set_d(s.y, y, MPFR_RNDN);  // exact
  mpfr_set_d(s.x, x, MPFR_RNDN);
  int inexact = mpfr_atan2(s.r, s.y, s.x, rounding);
  inexact = mpfr_check_range(s.r, inexact, rounding);
  mpfr_subnormalize(s.r, inexact, rounding);
  return mpfr_get_d(s.r, MPFR_RNDN);  // exact
}

inline double mpfr_atan2_rn(double y, double x) { return mpfr_atan2_rounded(y, x, MPFR_RNDN); }

// The four rounding modes as <cfenv> and MPFR name them.
struct RoundingMode {
  int fenv;
  mpfr_rnd_t mpfr;
  const char* name;
};
inline constexpr RoundingMode kRoundingModes[] = {{FE_TONEAREST, MPFR_RNDN, "ToNearest"},
                                                  {FE_DOWNWARD, MPFR_RNDD, "Downward"},
                                                  {FE_UPWARD, MPFR_RNDU, "Upward"},
                                                  {FE_TOWARDZERO, MPFR_RNDZ, "TowardZero"}};

// The thread's rounding mode in MPFR's terms.
inline mpfr_rnd_t current_mpfr_rounding() {
  const int current = fegetround();
  for (const RoundingMode& mode : kRoundingModes)
    if (mode.fenv == current) return mode.mpfr;
  abort();
}

// f() evaluated with the thread's rounding mode set to `mode`.
template <typename F>
auto in_mode(const RoundingMode& mode, F f) {
  fesetround(mode.fenv);
  const auto r = f();
  fesetround(FE_TONEAREST);
  return r;
}

inline std::string hex(double v) {
  char buf[40];
  snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// A small counter-based generator (SplitMix64): case k of a seeded run is
// Random::for_case(seed, k) whatever the number of threads.
struct Random {
  uint64_t state;

  uint64_t operator()() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  static Random for_case(uint64_t seed, uint64_t k) {
    Random mixer{seed ^ (k * 0xd1342543de82ef95ull)};
    return Random{mixer()};
  }
};

// How many cases a check runs: the environment variable's value if set,
// else `fallback` (slower builds run fewer).
inline int64_t count_from_env(const char* variable, int64_t fallback) {
  const char* value = getenv(variable);
  return value ? strtoll(value, nullptr, 10) : fallback;
}

// Mismatches of one chunk of a parallel check: how many, and the first few
// described.
struct Mismatches {
  uint64_t count = 0;
  std::vector<std::string> first;

  void add(const std::string& what) {
    if (count++ < 10) first.push_back(what);
  }

  static Mismatches merge(const std::vector<Mismatches>& chunks) {
    Mismatches all;
    for (const Mismatches& m : chunks) {
      all.count += m.count;
      for (const std::string& s : m.first)
        if (all.first.size() < 20) all.first.push_back(s);
    }
    return all;
  }

  std::string report() const {
    std::string s;
    for (const std::string& line : first) s += line + "\n";
    return s;
  }
};

// Runs body(begin, end) -> Mismatches on [0, count) cut into one slice per
// hardware thread (the checks here are too short for the default 2^22-index
// chunks to spread), and merges the results.
template <typename Body>
Mismatches check_in_parallel(int64_t count, Body body) {
  const int64_t threads = hardware_threads();
  const int64_t slice = std::max<int64_t>(1, (count + threads - 1) / threads);
  return Mismatches::merge(parallel_chunks<Mismatches>(0, count, body, slice));
}

}  // namespace velmar::test
