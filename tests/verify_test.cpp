// The check behind `velmar verify`, run on the library under test and on
// copies of its exports that get one result wrong: each fault shows as a
// mismatch of its export alone, at the block of inputs that holds it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bits.h"
#include "library.h"
#include "verify.h"

namespace velmar::test {
namespace {

// Runs the check on `lib`; returns its status and sets `output`.
int run_verify(const Exports& lib, std::string& output) {
  std::FILE* file = std::tmpfile();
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

// The input whose result a faulty export below changes in its last bit.
struct Fault {
  int32_t a, b;  // chart point (a, b), or setting a
  double level;
};
Fault faults[verify::kExportCount];  // by export index, 0 for mcafunc1

double flipped(double value) { return std::bit_cast<double>(bits(value) ^ 1); }
float flipped(float value) { return std::bit_cast<float>(bits(value) ^ 1); }

template <auto Export, int Index>
void faulty_chart(int32_t x, int32_t y, double* levels) {
  (exports().*Export)(x, y, levels);
  if (x == faults[Index].a && y == faults[Index].b) levels[2] = flipped(levels[2]);
}

int32_t faulty_scale(const void* unused, double level) {
  const int32_t scale = exports().mcafunc2(unused, level);
  const double wrong = faults[1].level;
  return (std::isnan(wrong) ? std::isnan(level) : bits(level) == bits(wrong)) ? scale ^ 1 : scale;
}

template <auto Export, int Index>
float faulty_factor(int32_t setting) {
  const float factor = (exports().*Export)(setting);
  return setting == faults[Index].a ? flipped(factor) : factor;
}

struct FaultCase {
  int index;  // of the faulty export
  Fault fault;
  const char* line;
};

// Each round makes at most one export faulty at a time (a run of the check
// costs a second under emulation, so the exports share rounds).
const std::vector<std::vector<FaultCase>> kFaultRounds = {
    {
        {0,
         {3, -17, 0},
         "mcafunc1: mismatch, first difference in chart row y = -17 (x = -255..255)"},
        {1,
         {0, 0, 0.5},
         "mcafunc2: mismatch, first difference in levels 0.5 to 0.562255859375 in steps of 2^-12"},
        {2, {-1024, 0, 0}, "mcafunc3: mismatch, first difference in settings -1024 to -769"},
        {3, {1048581, 0, 0}, "mcafunc4: mismatch, first difference in settings 1048448 to 1048703"},
        {4,
         {INT32_MIN, 0, 0},
         "mcafunc5: mismatch, first difference in settings -2147483648 to -2147483393"},
        {5,
         {-255, 255, 0},
         "mcafunc6: mismatch, first difference in chart row y = 255 (x = -255..255)"},
    },
    {
        {1,
         {0, 0, -2.0},
         "mcafunc2: mismatch, first difference in levels -2 to -1.937744140625 in steps of 2^-12"},
        {4,
         {INT32_MAX, 0, 0},
         "mcafunc5: mismatch, first difference in settings 2147483392 to 2147483647"},
    },
    {{1,
      {0, 0, 0x1p-1074},
      "mcafunc2: mismatch, first difference in levels +-2^k for k = -1074..1023"}},
    {{1,
      {0, 0, NAN},
      "mcafunc2: mismatch, first difference in levels +-0, +-inf, NaN and the extreme doubles"}},
    {{1,
      {0, 0, -8421663.75},
      "mcafunc2: mismatch, first difference in levels -8421600 to -8421663.75 in steps of 0.25"}},
};

TEST(Verify, TheLibraryMatchesTheBuiltInDigests) {
  std::string output;
  EXPECT_EQ(run_verify(exports(), output), 0);
  EXPECT_EQ(output,
            "mcafunc1: match\nmcafunc2: match\nmcafunc3: match\n"
            "mcafunc4: match\nmcafunc5: match\nmcafunc6: match\n");
}

TEST(Verify, AWrongResultIsReportedAtItsBlock) {
  for (const std::vector<FaultCase>& round : kFaultRounds) {
    Exports lib = exports();
    std::string lines[verify::kExportCount];
    for (int index = 0; index < verify::kExportCount; ++index) {
      lines[index] = verify::export_name(index) + std::string(": match");
    }
    for (const FaultCase& c : round) {
      faults[c.index] = c.fault;
      lines[c.index] = c.line;
      switch (c.index) {
        case 0:
          lib.mcafunc1 = faulty_chart<&Exports::mcafunc1, 0>;
          break;
        case 1:
          lib.mcafunc2 = faulty_scale;
          break;
        case 2:
          lib.mcafunc3 = faulty_factor<&Exports::mcafunc3, 2>;
          break;
        case 3:
          lib.mcafunc4 = faulty_factor<&Exports::mcafunc4, 3>;
          break;
        case 4:
          lib.mcafunc5 = faulty_factor<&Exports::mcafunc5, 4>;
          break;
        case 5:
          lib.mcafunc6 = faulty_chart<&Exports::mcafunc6, 5>;
          break;
      }
    }
    std::string want;
    for (const std::string& line : lines) want += line + "\n";
    std::string output;
    EXPECT_EQ(run_verify(lib, output), 1) << round.front().line;
    EXPECT_EQ(output, want);
  }
}

}  // namespace
}  // namespace velmar::test
