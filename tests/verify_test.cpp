// The check behind `velmar verify`, run on the library under test and on
// copies of its exports that get one result wrong: each fault shows as a
// mismatch of its export alone, at the block of inputs that holds it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "bits.h"
#include "library.h"
#include "verify.h"

namespace velmar::test {
namespace {

// Runs the check on `lib`; returns its status and sets `output`.
int run_verify(const Exports &lib, std::string &output) {
  std::FILE *file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return -1;
  }
  const int status = verify::verify(lib, file);
  std::rewind(file);
  output.clear();
  char buffer[256];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) output.append(buffer, count);
  std::fclose(file);
  return status;
}

// The input whose result the faulty exports below change in its last bit.
struct Fault {
  int32_t a, b;  // chart point (a, b), or setting a
  double level;
};
Fault fault;

double flipped(double value) { return std::bit_cast<double>(bits(value) ^ 1); }
float flipped(float value) { return std::bit_cast<float>(bits(value) ^ 1); }

template <auto Export>
void faulty_chart(int32_t x, int32_t y, double *levels) {
  (exports().*Export)(x, y, levels);
  if (x == fault.a && y == fault.b) levels[2] = flipped(levels[2]);
}

int32_t faulty_scale(const void *unused, double level) {
  const int32_t scale = exports().mcafunc2(unused, level);
  const bool hit = std::isnan(fault.level) ? std::isnan(level) : bits(level) == bits(fault.level);
  return hit ? scale ^ 1 : scale;
}

template <auto Export>
float faulty_factor(int32_t setting) {
  const float factor = (exports().*Export)(setting);
  return setting == fault.a ? flipped(factor) : factor;
}

struct FaultCase {
  int index;  // of the faulty export, 0 for mcafunc1
  Fault fault;
  const char *line;
};

const FaultCase kFaultCases[] = {
    {0, {3, -17, 0}, "mcafunc1: mismatch, first difference in chart row y = -17 (x = -255..255)"},
    {5, {-255, 255, 0}, "mcafunc6: mismatch, first difference in chart row y = 255 (x = -255..255)"},
    {1, {0, 0, 0.5}, "mcafunc2: mismatch, first difference in levels 0.5 to 0.562255859375 in steps of 2^-12"},
    {1, {0, 0, -2.0}, "mcafunc2: mismatch, first difference in levels -2 to -1.937744140625 in steps of 2^-12"},
    {1, {0, 0, 0x1p-1074}, "mcafunc2: mismatch, first difference in levels +-2^k for k = -1074..1023"},
    {1, {0, 0, NAN}, "mcafunc2: mismatch, first difference in levels +-0, +-inf, NaN and the extreme doubles"},
    {1, {0, 0, -8421663.75}, "mcafunc2: mismatch, first difference in levels -8421600 to -8421663.75 in steps of 0.25"},
    {2, {-1024, 0, 0}, "mcafunc3: mismatch, first difference in settings -1024 to -769"},
    {3, {1048581, 0, 0}, "mcafunc4: mismatch, first difference in settings 1048448 to 1048703"},
    {4, {INT32_MIN, 0, 0}, "mcafunc5: mismatch, first difference in settings -2147483648 to -2147483393"},
    {4, {INT32_MAX, 0, 0}, "mcafunc5: mismatch, first difference in settings 2147483392 to 2147483647"},
};

TEST(Verify, TheLibraryMatchesTheBuiltInDigests) {
  std::string output;
  EXPECT_EQ(run_verify(exports(), output), 0);
  EXPECT_EQ(output,
            "mcafunc1: match\nmcafunc2: match\nmcafunc3: match\n"
            "mcafunc4: match\nmcafunc5: match\nmcafunc6: match\n");
}

TEST(Verify, AWrongResultIsReportedAtItsBlock) {
  for (const FaultCase &c : kFaultCases) {
    fault = c.fault;
    Exports lib = exports();
    switch (c.index) {
      case 0: lib.mcafunc1 = faulty_chart<&Exports::mcafunc1>; break;
      case 1: lib.mcafunc2 = faulty_scale; break;
      case 2: lib.mcafunc3 = faulty_factor<&Exports::mcafunc3>; break;
      case 3: lib.mcafunc4 = faulty_factor<&Exports::mcafunc4>; break;
      case 4: lib.mcafunc5 = faulty_factor<&Exports::mcafunc5>; break;
      case 5: lib.mcafunc6 = faulty_chart<&Exports::mcafunc6>; break;
    }
    std::string want;
    for (int index = 0; index < verify::kExportCount; ++index) {
      want += index == c.index ? std::string(c.line) : verify::export_name(index) + std::string(": match");
      want += "\n";
    }
    std::string output;
    EXPECT_EQ(run_verify(lib, output), 1) << c.line;
    EXPECT_EQ(output, want);
  }
}

}  // namespace
}  // namespace velmar::test
