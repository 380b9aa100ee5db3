// Worked values of every export, called through the loaded library, and of
// the doubles the factor exports round, compared by bit pattern.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "arithmetic/arithmetic.h"
#include "bits.h"
#include "library.h"

namespace velmar::test {
namespace {

// Prints the exact value in hexadecimal floating point, so two finite doubles that differ only in
// the last bit look different in a failure message. The longest such text has 24 characters, as in
// -0x1.fffffffffffffp-1022, and fits the buffer with its terminator. A float argument is widened
// to double first, which loses nothing.
std::string hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// The chart tests choose with a two-way conditional on k1, so a further enumerator would silently
// run and be reported as mcafunc6.
enum class Chart { k1, k6 };

struct ChartCase {
  Chart chart;
  // Both span the full 32-bit range, including -2147483647 - 1, whose magnitude no int32_t can
  // hold.
  int32_t x, y;
  // Levels are not limited to 0..1. In the k1 rows with y = 0, the first two are 0.5 + x / 2550
  // and the third is 0.5 - x / 2550: x = 255 gives 0.6, 0.6, 0.4, and x = -2147483647 - 1 gives
  // about -842149.95 and 842150.95.
  double levels[3];
};

// Points on the axes and diagonals, next to sector corners, exactly on
// corners, and at the ends of the 32-bit range.
// clang-format off
const ChartCase kChartCases[] = {
    {Chart::k1, 0, 0, {0.5, 0.5, 0.5}},
    {Chart::k6, 0, 0, {0.5, 0.5, 0.5}},
    {Chart::k1, 1, 0, {0.5003921568627451, 0.5003921568627451, 0.4996078431372549}},
    {Chart::k1, 0, 1, {0.4992156862745098, 0.5007843137254901, 0.5}},
    {Chart::k1, 255, 0, {0.6, 0.6, 0.4}},
    {Chart::k1, 0, 255, {0.3, 0.7, 0.5}},
    {Chart::k1, -255, 0, {0.4, 0.4, 0.6}},
    {Chart::k1, 0, -255, {0.7, 0.3, 0.49999999999999994}},
    {Chart::k6, 0, 255, {0.4, 0.6, 0.5}},
    {Chart::k6, 0, -255, {0.6, 0.4, 0.5}},
    {Chart::k1, 255, 255, {0.276393202250021, 0.7236067977499789, 0.301995799140976}},
    {Chart::k1, -255, 255, {0.276393202250021, 0.7236067977499789, 0.6980042008590239}},
    {Chart::k1, -255, -255, {0.7236067977499789, 0.276393202250021, 0.6980042008590238}},
    {Chart::k1, 255, -255, {0.7236067977499789, 0.276393202250021, 0.3019957991409761}},
    {Chart::k6, 255, 255, {0.4292893218813453, 0.6414213562373096, 0.35857864376269044}},
    {Chart::k6, -255, 255, {0.35857864376269044, 0.5707106781186548, 0.6414213562373096}},
    {Chart::k6, -255, -255, {0.5707106781186547, 0.35857864376269044, 0.6414213562373096}},
    {Chart::k6, 255, -255, {0.6414213562373096, 0.4292893218813452, 0.35857864376269044}},
    {Chart::k6, 100, 173, {0.4217150653103343, 0.578361733789958, 0.421638266210042}},
    {Chart::k6, 100, 174, {0.42129850437696514, 0.5787014956230349, 0.4215961876936835}},
    {Chart::k6, 21489003, -37220045, {16854.61999999999, -16853.61999999999, -16853.61999999999}},
    {Chart::k6, -21489003, -37220045, {16854.61999999999, -16853.61999999999, 16854.61999999999}},
    {Chart::k1, 2147483647, -1, {842150.9498039216, 842150.9483059926, -842149.9498039216}},
    {Chart::k1, -2147483647 - 1, 1, {-842149.9501960785, -842149.9486981498, 842150.9501960785}},
    {Chart::k1, -2147483647 - 1, -1, {-842149.9486981498, -842149.9501960785, 842150.9501960785}},
    {Chart::k1, -2147483647 - 1, 0, {-842149.9501960785, -842149.9501960785, 842150.9501960785}},
    {Chart::k1, 0, -2147483647 - 1, {1684301.400392157, -1684300.400392157, 0.5}},
    {Chart::k1, -2147483647 - 1, -2147483647 - 1, {1883106.1539204828, -1883105.1539204828, 1667493.768941417}},
    {Chart::k6, 2147483647, 2147483647, {-595489.7938356542, 1190981.0876713083, -1190980.0876713083}},
};
// clang-format on

TEST(ChartValues, WorkedPoints) {
  const Exports& lib = exports();
  for (const ChartCase& c : kChartCases) {
    // Poison the triple: the exports must write all three and read none.
    double levels[3] = {std::nan("1"), -0.0, 1e300};
    (c.chart == Chart::k1 ? lib.mcafunc1 : lib.mcafunc6)(c.x, c.y, levels);
    for (int channel = 0; channel < 3; ++channel) {
      // Bit patterns leave no tolerance: at (0, -255) the third level of k1 must be
      // 0.49999999999999994, one step below the 0.5 expected at (0, 255). They also keep apart 0.0
      // and -0.0, which compare equal as doubles. A failed expectation does not stop the loop, so
      // one run reports every wrong channel.
      EXPECT_EQ(bits(levels[channel]), bits(c.levels[channel]))
          << (c.chart == Chart::k1 ? "mcafunc1(" : "mcafunc6(") << c.x << ", " << c.y
          << ") channel " << channel << ": got " << hex(levels[channel]) << ", want "
          << hex(c.levels[channel]);
    }
  }
}

// Rounding upward or downward, the chart exports compute every step in
// that mode, the arc tangent correctly rounded in it; the levels here are
// those of the reference steps (tests/chart_reference.h) in the same mode.
// The points come from a search of about 10^9 random points for levels
// that depend on how the arc tangent is computed when not rounding to
// nearest, so they check that the exports tell the rounding mode.
struct DirectedCase {
  // Either FE_UPWARD or FE_DOWNWARD; the failure message calls anything other than FE_UPWARD
  // "downward".
  int rounding;
  // The rows give these levels as hexadecimal literals with 13 digits after the point, which name
  // a double exactly, so no decimal conversion can disturb the last bit.
  ChartCase expected;
};
// clang-format off
const DirectedCase kDirectedCases[] = {
    {FE_UPWARD, {Chart::k1, 275402333, -166269659, {0x1.4ab5d4d251814p+17, -0x1.c115097fa3671p+16, -0x1.4ab554d251814p+17}}},
    {FE_UPWARD, {Chart::k6, 1767538549, 960994, {0x1.521a272cf4f85p+19, 0x1.52741f2ff5ed5p+19, -0x1.5273ff2ff5ed5p+19}}},
    {FE_UPWARD, {Chart::k1, -1435447263, -522041071, {0x1.114a0eb84ccc4p+17, -0x1.53e19f46cbb42p+19, 0x1.53e1bf46cbb42p+19}}},
    {FE_UPWARD, {Chart::k6, -800990639, -32391736, {-0x1.1b4dd67a0755cp+18, -0x1.33008dd2be188p+18, 0x1.3300cdd2be188p+18}}},
    {FE_DOWNWARD, {Chart::k1, 246344594, -41270774, {0x1.8dfce910f5f75p+16, 0x1.307be297f7d82p+15, -0x1.8dfbe910f5f75p+16}}},
    {FE_DOWNWARD, {Chart::k6, 1386929885, -440308926, {0x1.16a2b0eadde3dp+19, 0x1.cc310856958acp+17, -0x1.16a290eadde3dp+19}}},
    {FE_DOWNWARD, {Chart::k1, -405368405, -1185533137, {0x1.cc9b2fac26d5cp+19, -0x1.cc9b0fac26d5cp+19, 0x1.29e9ad92e4eb6p+18}}},
    {FE_DOWNWARD, {Chart::k6, -54525527, -122624619, {0x1.9b28753ee2054p+15, -0x1.9b26753ee2054p+15, 0x1.488ceea242206p+15}}},
};
// clang-format on

TEST(ChartValues, DirectedRounding) {
  const Exports& lib = exports();
  for (const DirectedCase& d : kDirectedCases) {
    const ChartCase& c = d.expected;
    double levels[3];
    // Stops the test if the mode cannot be set, since the levels would then be computed in another
    // mode and the comparison would mean nothing.
    ASSERT_EQ(std::fesetround(d.rounding), 0);
    (c.chart == Chart::k1 ? lib.mcafunc1 : lib.mcafunc6)(c.x, c.y, levels);
    // Goes back to rounding to nearest straight after the call and before any expectation. The
    // mode belongs to the thread, so leaving it set would carry over into the next row's
    // surroundings and into later tests, whose expected values assume rounding to nearest.
    std::fesetround(FE_TONEAREST);
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(bits(levels[channel]), bits(c.levels[channel]))
          << (d.rounding == FE_UPWARD ? "upward " : "downward ")
          << (c.chart == Chart::k1 ? "mcafunc1(" : "mcafunc6(") << c.x << ", " << c.y
          << ") channel " << channel << ": got " << hex(levels[channel]) << ", want "
          << hex(c.levels[channel]);
    }
  }
}

TEST(ChartValues, WritesOnlyTheTriple) {
  const Exports& lib = exports();
  // One loop can serve both exports because they have the same function type, which the braced
  // list needs to deduce its element type.
  for (auto chart : {lib.mcafunc1, lib.mcafunc6}) {
    double guarded[5] = {-1.5, 0, 0, 0, 2.5};
    // The export gets elements 1 to 3 as its triple, so a write to levels[-1] or levels[3] lands
    // on a sentinel. Only one double on each side is watched.
    chart(-255, 77, guarded + 1);
    EXPECT_EQ(bits(guarded[0]), bits(-1.5));
    EXPECT_EQ(bits(guarded[4]), bits(2.5));
  }
}

// The expected scale is sine_factor * (level - 0.5) * 255 + 128 truncated toward zero, with a
// factor of about 0.999981. Level 0.75 gives about 191.75, hence 191, and -0.01 gives about -2.05,
// hence -2. Truncation from both sides makes the band of 0 twice as wide as the others, from about
// -0.00589 to 0.00195.
struct ScaleCase {
  double level;
  // Results that do not fit 32 bits, infinities and NaN of either sign all give -2147483647 - 1.
  int32_t expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const ScaleCase kScaleCases[] = {
    {0.0, 0}, {-0.0, 0}, {0.25, 64}, {0.5, 128}, {0.75, 191}, {1.0, 255},
    {0.276393202250021, 70}, {0.7236067977499789, 185},
    // Both sides of the band edges: 0|1, 254|255, 255|256, 0|-1.
    {0.001951335010087568, 0}, {0.0019513350100875682, 1},
    {0.9980486649899123, 254}, {0.9980486649899124, 255},
    {1.001970308021329, 255}, {1.0019703080213291, 256},
    {-0.002, 0}, {-0.005891951052745592, 0}, {-0.005891951052745593, -1},
    {-0.01, -2}, {2.0, 510}, {-1.0, -254},
    // The ends of the 32-bit range and beyond.
    {8421664.28129006, 2147483647}, {8421664.281290062, -2147483647 - 1},
    {-8421664.285230678, -2147483647 - 1}, {-8421664.28523067, -2147483647},
    {1e10, -2147483647 - 1}, {-1e10, -2147483647 - 1},
    {kInf, -2147483647 - 1}, {-kInf, -2147483647 - 1},
    {std::numeric_limits<double>::quiet_NaN(), -2147483647 - 1},
    {-std::numeric_limits<double>::quiet_NaN(), -2147483647 - 1},
};
// clang-format on

TEST(ScaleValues, WorkedLevels) {
  const Exports& lib = exports();
  for (const ScaleCase& c : kScaleCases) {
    // The level is shown through hex because the default stream output has six digits, which would
    // print both sides of a band edge alike.
    EXPECT_EQ(lib.mcafunc2(nullptr, c.level), c.expected) << "level " << hex(c.level);
  }
}

TEST(ScaleValues, FirstArgumentIsIgnored) {
  const Exports& lib = exports();
  // Null, a misaligned low address, the highest address and a valid object: reading through the
  // first three would normally crash, and a result that depended on the value would differ between
  // them.
  const void* firsts[] = {nullptr, reinterpret_cast<const void*>(uintptr_t{1}),
                          reinterpret_cast<const void*>(~uintptr_t{0}), &lib};
  for (const ScaleCase& c : kScaleCases) {
    for (const void* first : firsts) {
      EXPECT_EQ(lib.mcafunc2(first, c.level), c.expected)
          << "level " << hex(c.level) << " first " << first;
    }
  }
}

// The order matters to the messages, which form the export's number as 3 plus the enumerator's
// value: k5 is 2 and prints as mcafunc5.
enum class Factor { k3, k4, k5 };

struct FactorCase {
  // The underscore is needed because export is a C++ keyword.
  Factor export_;
  int32_t argument;
  float expected;
};

// Written as a subtraction because 2147483648 does not fit an int, so negating that literal would
// give a wider type. Its own negation overflows int32_t, which makes it the edge case for the
// factors that use a negative setting's magnitude.
constexpr int32_t kMin = -2147483647 - 1;

// clang-format off
const FactorCase kFactorCases[] = {
    {Factor::k3, 0, 1.0f}, {Factor::k3, 1, 1.01f}, {Factor::k3, -1, 0.990099f},
    {Factor::k3, 3, 1.03f}, {Factor::k3, -3, 0.9708738f},
    {Factor::k3, 50, 1.5f}, {Factor::k3, -50, 0.6666667f},
    {Factor::k3, 100, 2.0f}, {Factor::k3, -100, 0.5f},
    {Factor::k3, 200, 3.0f}, {Factor::k3, -200, 0.33333334f},
    {Factor::k3, 2147483647, 21474838.0f},
    {Factor::k3, -2147483647, 4.6566125e-08f}, {Factor::k3, kMin, 4.6566125e-08f},
    {Factor::k4, 0, 1.0f}, {Factor::k4, 1, 1.02f}, {Factor::k4, -1, 0.98039216f},
    {Factor::k4, 3, 1.06f}, {Factor::k4, -3, 0.9433962f},
    {Factor::k4, 7, 1.14f}, {Factor::k4, -7, 0.877193f},
    {Factor::k4, 50, 2.0f}, {Factor::k4, -50, 0.5f},
    {Factor::k4, 100, 3.0f}, {Factor::k4, -100, 0.33333334f},
    {Factor::k4, 2147483647, 42949672.0f},
    {Factor::k4, -2147483647, 2.3283064e-08f}, {Factor::k4, kMin, 2.3283064e-08f},
    {Factor::k5, 0, 0.0f}, {Factor::k5, 1, 0.005305165f},
    {Factor::k5, -1, -0.005305165f}, {Factor::k5, 60, 0.31830987f},
    {Factor::k5, -60, -0.31830987f}, {Factor::k5, 188, 0.99737096f},
    {Factor::k5, 189, 1.0026761f}, {Factor::k5, 360, 1.9098593f},
    // Exact ties between two floats, resolved to even (the lower one).
    {Factor::k5, 614627305, 3260699.0f}, {Factor::k5, 1229254610, 6521398.0f},
    {Factor::k5, -1229254610, -6521398.0f},
    {Factor::k5, 2147483647, 11392755.0f}, {Factor::k5, kMin, -11392755.0f},
};
// clang-format on

TEST(FactorValues, WorkedSettings) {
  const Exports& lib = exports();
  for (const FactorCase& c : kFactorCases) {
    // The three exports share one function type, as the nested conditional needs, and whatever is
    // neither k3 nor k4 goes to mcafunc5.
    const auto call = c.export_ == Factor::k3   ? lib.mcafunc3
                      : c.export_ == Factor::k4 ? lib.mcafunc4
                                                : lib.mcafunc5;
    const float got = call(c.argument);
    // Compares floats, after the final rounding. For k3 at 2147483647 the double is 21474837.47;
    // floats of that size are 2 apart, so the result is 21474838.
    EXPECT_EQ(bits(got), bits(c.expected))
        << "mcafunc" << (3 + static_cast<int>(c.export_)) << "(" << c.argument << "): got "
        << hex(got) << ", want " << hex(c.expected);
  }
}

// The doubles the factor exports round to float, from the library's own
// computations.
struct DoubleCase {
  Factor export_;
  int32_t argument;
  // Shows what the float hides. For k3, kMin and -2147483647 give the same float but different
  // doubles here, and for k5 at 614627305 the double 3260699.125 lies midway between the floats
  // 3260699.0 and 3260699.25.
  double expected;
};

// clang-format off
const DoubleCase kDoubleCases[] = {
    {Factor::k3, 0, 1.0}, {Factor::k3, 1, 1.01}, {Factor::k3, -1, 0.9900990099009901},
    {Factor::k3, -3, 0.970873786407767}, {Factor::k3, -50, 0.6666666666666666},
    {Factor::k3, 2147483647, 21474837.47}, {Factor::k3, -2147483647, 4.6566126584053724e-08},
    {Factor::k3, kMin, 4.656612656236968e-08},
    {Factor::k4, 7, 1.1400000000000001}, {Factor::k4, -3, 0.9433962264150942},
    {Factor::k4, 2147483647, 42949673.94}, {Factor::k4, -2147483647, 2.328306383412791e-08},
    {Factor::k4, kMin, 2.328306382328589e-08},
    {Factor::k5, 1, 0.005305164769729844}, {Factor::k5, 60, 0.3183098861837907},
    {Factor::k5, 188, 0.9973709767092108}, {Factor::k5, 614627305, 3260699.125},
    {Factor::k5, 1229254610, 6521398.25}, {Factor::k5, 2147483647, 11392754.587635363},
    {Factor::k5, kMin, -11392754.592940526},
};
// clang-format on

TEST(FactorValues, DoublesBeforeRounding) {
  for (const DoubleCase& c : kDoubleCases) {
    // Calls the arithmetic functions directly, not the exports. Step 0.01 belongs to k3 and 0.02
    // to k4: a setting n of at least 0 gives 1 + n * step, a negative one the reciprocal for its
    // magnitude, so -50 with 0.01 gives 1 / 1.5. The k5 values are the argument over 60 pi, so 60
    // gives 1 / pi.
    const double got = c.export_ == Factor::k3   ? velmar::setting_factor(c.argument, 0.01)
                       : c.export_ == Factor::k4 ? velmar::setting_factor(c.argument, 0.02)
                                                 : velmar::pi_quotient(c.argument);
    EXPECT_EQ(bits(got), bits(c.expected))
        << "mcafunc" << (3 + static_cast<int>(c.export_)) << "(" << c.argument << "): got "
        << hex(got) << ", want " << hex(c.expected);
  }
}

}  // namespace
}  // namespace velmar::test
