// Every 32-bit argument of the setting factors and the pi quotient, checked
// against the formulas written out in factor_reference.h, and against the
// properties the results must have: the branch ranges, growth with the
// setting, exact reciprocity of opposite settings before the float
// rounding, odd symmetry of the pi quotient, and the extreme values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "bits.h"
#include "factor_reference.h"
#include "library.h"
#include "parallel.h"

namespace velmar::test {
namespace {

struct Extremes {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  void add(float value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  void merge(const Extremes& other) {
    add(other.low);
    add(other.high);
  }
};

struct ChunkReport {
  bool checked = true;  // false for a chunk a strided run leaves out
  uint64_t failures = 0;
  int64_t first_failure = 0;
  Extremes extremes[3];  // mcafunc3, mcafunc4, mcafunc5
};

// The three results for one argument.
struct Results {
  float value[3];
};

Results results_of(const Exports& lib, int32_t s) {
  return {{lib.mcafunc3(s), lib.mcafunc4(s), lib.mcafunc5(s)}};
}

constexpr double kSteps[2] = {kFactorStep3, kFactorStep4};

// The three results for s are the reference doubles rounded once to float.
bool matches_reference(const Results& got, int32_t s) {
  return bits(got.value[0]) == bits(static_cast<float>(reference_factor(s, kSteps[0]))) &&
         bits(got.value[1]) == bits(static_cast<float>(reference_factor(s, kSteps[1]))) &&
         bits(got.value[2]) == bits(static_cast<float>(reference_quotient(s)));
}

// Checks the arguments s and -s together for s in [begin, end), a range
// within [1, 2^31): each result is compared with the reference, with the one
// for the argument next to it on the same side of zero, and with its mirror
// image.
ChunkReport check_pairs(const Exports& lib, int64_t begin, int64_t end) {
  ChunkReport report;
  Results below_pos = results_of(lib, static_cast<int32_t>(begin - 1));
  Results above_neg = results_of(lib, static_cast<int32_t>(1 - begin));
  for (int64_t s = begin; s < end; ++s) {
    const auto pos = static_cast<int32_t>(s);
    const auto neg = static_cast<int32_t>(-s);
    const Results up = results_of(lib, pos);
    const Results down = results_of(lib, neg);
    bool ok = true;
    for (int k = 0; k < 2; ++k) {
      // Growth double for s and reciprocal double for -s: exact
      // reciprocals, each rounded once to the exported float.
      const double growth = reference_factor(pos, kSteps[k]);
      const double reciprocal = reference_factor(neg, kSteps[k]);
      ok = ok && growth > 1.0 && reciprocal > 0.0 && reciprocal < 1.0 &&
           bits(reciprocal) == bits(1.0 / growth) &&
           bits(up.value[k]) == bits(static_cast<float>(growth)) &&
           bits(down.value[k]) == bits(static_cast<float>(reciprocal));
    }
    ok = ok && bits(up.value[2]) == bits(static_cast<float>(reference_quotient(pos))) &&
         bits(down.value[2]) == bits(-up.value[2]);
    for (int k = 0; k < 3; ++k) {
      ok = ok && below_pos.value[k] <= up.value[k] && down.value[k] <= above_neg.value[k];
      report.extremes[k].add(up.value[k]);
      report.extremes[k].add(down.value[k]);
    }
    if (!ok && report.failures++ == 0) report.first_failure = s;
    below_pos = up;
    above_neg = down;
  }
  return report;
}

// VELMAR_SWEEP_STRIDE=n checks only every n-th chunk of arguments and the
// last one (which holds the largest settings), for slow test machines;
// unset or 1 checks them all.
int64_t sweep_stride() {
  const char* text = std::getenv("VELMAR_SWEEP_STRIDE");
  const long long stride = text != nullptr ? std::strtoll(text, nullptr, 10) : 1;
  return stride > 1 ? stride : 1;
}

TEST(Sweep, EverySettingAndValue) {
  const Exports& lib = exports();
  const int64_t stride = sweep_stride();
  constexpr int64_t kFirst = 1, kLast = int64_t{1} << 31;
  const auto reports = parallel_chunks<ChunkReport>(kFirst, kLast, [&](int64_t begin, int64_t end) {
    if ((begin - kFirst) / kParallelChunk % stride != 0 && end != kLast) {
      ChunkReport skipped;
      skipped.checked = false;
      return skipped;
    }
    return check_pairs(lib, begin, end);
  });
  // Chunks 0, stride, 2 stride, ... and the last one.
  const auto chunks = static_cast<int64_t>(reports.size());
  int64_t checked = 0;
  for (const ChunkReport& r : reports) checked += r.checked ? 1 : 0;
  EXPECT_EQ(checked, (chunks - 1 + stride - 1) / stride + 1) << "stride " << stride;

  ChunkReport total;
  for (const ChunkReport& r : reports) {
    if (!r.checked) continue;
    if (r.failures != 0 && total.failures == 0) total.first_failure = r.first_failure;
    total.failures += r.failures;
    for (int k = 0; k < 3; ++k) total.extremes[k].merge(r.extremes[k]);
  }
  EXPECT_EQ(total.failures, 0u) << "first failing argument +-" << total.first_failure;

  // The arguments the pairs leave out: zero joins the two sides, and the
  // most negative value has no mirror image.
  const Results zero = results_of(lib, 0);
  const Results minus_one = results_of(lib, -1);
  const Results one = results_of(lib, 1);
  const Results lowest = results_of(lib, -2147483647 - 1);
  const Results next = results_of(lib, -2147483647);
  EXPECT_TRUE(matches_reference(zero, 0));
  EXPECT_TRUE(matches_reference(lowest, -2147483647 - 1));
  EXPECT_EQ(bits(zero.value[0]), bits(1.0f));
  EXPECT_EQ(bits(zero.value[1]), bits(1.0f));
  EXPECT_EQ(bits(zero.value[2]), bits(0.0f));
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(minus_one.value[k], zero.value[k]);
    EXPECT_LT(zero.value[k], one.value[k]);
    EXPECT_LE(lowest.value[k], next.value[k]);
    total.extremes[k].add(lowest.value[k]);
  }
  EXPECT_EQ(bits(total.extremes[0].low), bits(4.6566125e-08f));
  EXPECT_EQ(bits(total.extremes[0].high), bits(21474838.0f));
  EXPECT_EQ(bits(total.extremes[1].low), bits(2.3283064e-08f));
  EXPECT_EQ(bits(total.extremes[1].high), bits(42949672.0f));
  EXPECT_EQ(bits(total.extremes[2].low), bits(-11392755.0f));
  EXPECT_EQ(bits(total.extremes[2].high), bits(11392755.0f));
}

}  // namespace
}  // namespace velmar::test
