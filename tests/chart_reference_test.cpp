// The chart exports, loaded from the built library, against the chart steps
// evaluated here one IEEE operation at a time with MPFR's correctly rounded
// arc tangent. Every triple must match bit for bit.
#include <stdint.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "atan2_oracle.h"
#include "chart_reference.h"
#include "library.h"

namespace velmar::test {
namespace {

// Checks both chart exports at (x, y).
void check_point(int32_t x, int32_t y, Mismatches& bad) {
  const Exports& lib = exports();
  const struct {
    const char* name;
    decltype(&::mcafunc1) f;
    double w;
  } charts[2] = {{"mcafunc1", lib.mcafunc1, kWeight1}, {"mcafunc6", lib.mcafunc6, kWeight6}};
  for (const auto& chart : charts) {
    bool in_range;
    const Triple want = reference(x, y, chart.w, &in_range);
    double got[3];
    chart.f(x, y, got);
    const std::string where =
        std::string(chart.name) + "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (!in_range) {
      bad.add(where + ": reference angle outside [0, 360)");
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      if (bits(got[k]) != bits(want.c[k])) {
        bad.add(where + "[" + std::to_string(k) + "] = " + hex(got[k]) + ", want " +
                hex(want.c[k]));
        break;
      }
    }
  }
}

TEST(ChartReference, EveryPointWithin255) {
  constexpr int64_t kSide = 511;  // -255..255
  const Mismatches bad = check_in_parallel(kSide * kSide, [](int64_t b, int64_t e) {
    Mismatches m;
    for (int64_t k = b; k < e; ++k)
      check_point(static_cast<int32_t>(k / kSide - 255), static_cast<int32_t>(k % kSide - 255), m);
    return m;
  });
  printf("chart points checked: %lld for each export\n", static_cast<long long>(kSide) * kSide);
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

int32_t clamp32(double v) {
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

// A random point: small and full-range coordinates and mixes of them,
// magnitudes of every bit length, and points a few units from the rays at
// 0, 60, ..., 300 degrees of either chart.
void random_point(Random& rng, int32_t* x, int32_t* y) {
  const auto small = [&] { return static_cast<int32_t>(rng() % 511) - 255; };
  const auto full = [&] { return static_cast<int32_t>(static_cast<uint32_t>(rng())); };
  const auto any_length = [&] {
    const unsigned shift = 33 + rng() % 32;  // keeps 31 down to 0 bits
    const uint64_t r = rng();
    const int64_t m = static_cast<int64_t>((r >> 1) >> (shift - 1));
    return static_cast<int32_t>(rng() % 2 ? m : -m);
  };
  switch (rng() % 6) {
    case 0:
      *x = small();
      *y = small();
      return;
    case 1:
      *x = full();
      *y = full();
      return;
    case 2:
      if (rng() % 2) {
        *x = small();
        *y = full();
      } else {
        *x = full();
        *y = small();
      }
      return;
    case 3:
      *x = any_length();
      *y = any_length();
      return;
    default: {
      const int corner = static_cast<int>(rng() % 6);  // 60 * corner degrees
      const double w = rng() % 2 ? 0.2 : 0.1;
      const int64_t jitter = static_cast<int64_t>(rng() % 7) - 3;
      const double base = static_cast<double>(static_cast<int64_t>(rng() >> (34 + rng() % 30)) + 1);
      if (corner == 0 || corner == 3) {
        *x = clamp32(corner == 0 ? base : -base);
        *y = static_cast<int32_t>(jitter);
        return;
      }
      // atan2(y w, x 0.1) = 60 corner degrees: y = x tan(angle) 0.1 / w.
      const double slope = std::sqrt(3.0) * 0.1 / w;
      const double sx = corner == 1 || corner == 5 ? 1.0 : -1.0;
      const double sy = corner <= 2 ? 1.0 : -1.0;
      *x = clamp32(sx * base);
      *y = clamp32(std::nearbyint(sy * base * slope) + static_cast<double>(jitter));
      return;
    }
  }
}

void check_random_points(uint64_t seed, int64_t count) {
  printf("random chart points: %lld (both exports), seed 0x%llx\n", static_cast<long long>(count),
         static_cast<unsigned long long>(seed));
  const Mismatches bad = check_in_parallel(count, [seed](int64_t b, int64_t e) {
    Mismatches m;
    for (int64_t k = b; k < e; ++k) {
      Random rng = Random::for_case(seed, static_cast<uint64_t>(k));
      int32_t x, y;
      random_point(rng, &x, &y);
      check_point(x, y, m);
    }
    return m;
  });
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

TEST(ChartReference, RandomPoints) {
  check_random_points(0xc4a27ull, count_from_env("VELMAR_CHART_POINTS", 1000000));
}

// In the directed modes every step, the arc tangent included, rounds in the
// caller's mode, the reference's as the exports'.
TEST(ChartReference, RandomPointsInDirectedModes) {
  const int64_t count = count_from_env("VELMAR_CHART_POINTS", 1000000) / 4;
  for (const RoundingMode& mode : kRoundingModes) {
    if (mode.fenv == FE_TONEAREST) continue;
    const Mismatches bad = check_in_parallel(count, [&](int64_t b, int64_t e) {
      return in_mode(mode, [&] {
        Mismatches m;
        for (int64_t k = b; k < e; ++k) {
          Random rng = Random::for_case(0xd12ec7edull, static_cast<uint64_t>(k));
          int32_t x, y;
          random_point(rng, &x, &y);
          check_point(x, y, m);
        }
        return m;
      });
    });
    EXPECT_EQ(bad.count, 0u) << mode.name << "\n" << bad.report();
  }
}

// Opt-in (ctest label "long"): 10^9 points.
TEST(ChartReferenceLong, RandomPoints) {
  check_random_points(0x10e9c4a27ull, count_from_env("VELMAR_CHART_LONG_POINTS", 1000000000));
}

TEST(ChartReference, CornersOfTheIntRange) {
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  Mismatches bad;
  for (int32_t x : edges)
    for (int32_t y : edges) check_point(x, y, bad);
  EXPECT_EQ(bad.count, 0u) << bad.report();
}

}  // namespace
}  // namespace velmar::test
