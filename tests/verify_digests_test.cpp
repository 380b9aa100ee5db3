// The digests built into `velmar verify` against those of the reference
// computations: the chart steps with MPFR's arc tangent, the factor steps
// of factor_reference.h, and the scale's steps with its sine factor derived
// by MPFR. With
// VELMAR_WRITE_VERIFY_DIGESTS=FILE the test also writes the table that
// tools/verify_digests.h must hold to FILE.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <string>
#include <vector>

#include "chart_reference.h"
#include "factor_reference.h"
#include "library.h"
#include "verify.h"

namespace velmar::test {
namespace {

// The two charts go through the same reference and differ only in w. A result out of range fails
// the test but does not stop it: the levels are still copied and the digest goes on.
void chart_levels(int32_t x, int32_t y, double w, double* levels) {
  bool in_range;
  const Triple triple = reference(x, y, w, &in_range);
  EXPECT_TRUE(in_range) << x << ", " << y;
  for (int k = 0; k < 3; ++k) levels[k] = triple.c[k];
}

void chart1(int32_t x, int32_t y, double* levels) { chart_levels(x, y, kWeight1, levels); }
void chart6(int32_t x, int32_t y, double* levels) { chart_levels(x, y, kWeight6, levels); }

// The sine of the double nearest 128 pi / 255, as a double.
struct Constants {
  double sine_factor;
  Constants() {
    mpfr_t value;
    mpfr_init2(value, 256);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_mul_ui(value, value, 128, MPFR_RNDN);
    mpfr_div_ui(value, value, 255, MPFR_RNDN);
    const double angle = mpfr_get_d(value, MPFR_RNDN);
    mpfr_set_prec(value, 53);
    mpfr_set_d(value, angle, MPFR_RNDN);
    mpfr_sin(value, value, MPFR_RNDN);
    sine_factor = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
  }
};

// Computed at the first call and then shared. The language makes this initialization safe even if
// several threads arrive together.
const Constants& constants() {
  static const Constants instance;
  return instance;
}

int32_t scale(const void*, double level) {
  // Each operation rounds, so the grouping is part of the result. NaN fails both comparisons below
  // and gives INT32_MIN, which also keeps the cast from an out-of-range value, undefined in C++.
  const double t = ((constants().sine_factor * (level - 0.5)) * 255.0) + 128.0;
  // Truncation toward zero, where it fits 32 bits.
  return t > -2147483649.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : INT32_MIN;
}

float factor1(int32_t setting) {
  return static_cast<float>(reference_factor(setting, kFactorStep3));
}
float factor2(int32_t setting) {
  return static_cast<float>(reference_factor(setting, kFactorStep4));
}
float quotient(int32_t value) { return static_cast<float>(reference_quotient(value)); }

// The order follows the members of verify::Exports. factor1, factor2 and quotient have the same
// type, so swapping them would still compile.
const verify::Exports kReference = {chart1, scale, factor1, factor2, quotient, chart6};

// tools/verify_digests.h with these digests.
std::string digest_table(const std::vector<uint64_t> (&digests)[verify::kExportCount]) {
  std::string text =
      "// The digests that `velmar verify` expects (tools/verify.h), from the\n"
      "// reference computations. Written by the test of these digests,\n"
      "//   VELMAR_WRITE_VERIFY_DIGESTS=FILE velmar_chart_tests --gtest_filter=VerifyDigests.*\n"
      "// with FILE the absolute path of this file.\n"
      "#pragma once\n\n#include <stdint.h>\n\nnamespace velmar::verify {\n";
  for (int index = 0; index < verify::kExportCount; ++index) {
    text += "\ninline constexpr uint64_t kMcafunc" + std::to_string(index + 1) + "Digests[] = {";
    for (size_t block = 0; block < digests[index].size(); ++block) {
      char word[24];
      snprintf(word, sizeof word, "0x%016llx,",
               static_cast<unsigned long long>(digests[index][block]));
      // Three digests to a row: blocks 0, 3, 6 and so on start a new one.
      text += (block % 3 == 0 ? "\n    " : " ") + std::string(word);
    }
    text += "\n};\n";
  }
  return text + "\n}  // namespace velmar::verify\n";
}

// In every rounding mode the library's results over the input set of
// `velmar verify` are those of the reference steps in that mode, the arc
// tangent rounded by MPFR in that mode: what tests/data/digests.txt pins.
TEST(VerifyDigests, LibraryIsTheReferenceInEveryRoundingMode) {
  for (const RoundingMode& mode : kRoundingModes) {
    const auto digest = [](const verify::Exports& of) {
      verify::Digest d;
      for (int index = 0; index < verify::kExportCount; ++index)
        for (uint64_t block : verify::block_digests(of, index)) d.add(block);
      return d.state;
    };
    const uint64_t library = in_mode(mode, [&] { return digest(exports()); });
    const uint64_t reference = in_mode(mode, [&] { return digest(kReference); });
    EXPECT_EQ(library, reference) << mode.name;
  }
}

TEST(VerifyDigests, BuiltInDigestsAreThoseOfTheReference) {
  std::vector<uint64_t> digests[verify::kExportCount];
  for (int index = 0; index < verify::kExportCount; ++index) {
    digests[index] = verify::block_digests(kReference, index);
  }
  // Written before the comparison, so a table that no longer matches can still be regenerated. The
  // checks below use the digests compiled in, so the new file counts only after a rebuild.
  if (const char* path = getenv("VELMAR_WRITE_VERIFY_DIGESTS")) {
    FILE* file = fopen(path, "w");
    ASSERT_NE(file, nullptr) << path;
    fputs(digest_table(digests).c_str(), file);
    ASSERT_EQ(fclose(file), 0) << path;
  }
  for (int index = 0; index < verify::kExportCount; ++index) {
    const std::vector<uint64_t> built_in = verify::expected_digests(index);
    // Stops on different lengths, because the loop below indexes both vectors by the same block.
    ASSERT_EQ(built_in.size(), digests[index].size()) << verify::export_name(index);
    for (size_t block = 0; block < built_in.size(); ++block) {
      EXPECT_EQ(built_in[block], digests[index][block])
          << verify::export_name(index) << ": "
          << verify::describe_block(index, static_cast<int>(block));
    }
  }
}

}  // namespace
}  // namespace velmar::test
