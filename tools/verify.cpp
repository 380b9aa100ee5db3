/*
 * Runs six exports over fixed inputs, hashes the result bits block by block and compares the
 * hashes with built-in tables. block_digests walks the inputs in a set order, first_differences
 * finds the earliest differing block of each export, and describe_block turns that block number
 * back into its inputs. Both directions use levels_of and setting_starts, so a reported block
 * always names the inputs that were hashed. Changing a range, a block length or the order of
 * inputs therefore changes the digests and calls for new tables. No state is kept between calls.
 */
#include "verify.h"

#include <bit>
#include <charconv>
#include <limits>
#include <span>

#include "verify_digests.h"

namespace velmar::verify {
namespace {

// Each chart export is run over 511 rows of 511 points, one block per row.
constexpr int32_t kChartRange = 255;
constexpr int kBlockLength = 256;

// mcafunc2's blocks: a grid of levels -2..3 in steps of 2^-12, then these.
constexpr int kLevelGridBlocks = 20 * 4096 / kBlockLength;
// These block numbers follow straight on from the 320 grid blocks, so they run from 320 to 323 and
// kLevelBlocks is 324. A new block inserted before the end would renumber those after it.
enum LevelBlock {
  kPowersOfTwo = kLevelGridBlocks,
  kSpecialLevels,
  kUpperEdge,  // around the level whose scaled value reaches 2^31
  kLowerEdge,  // around the level whose scaled value reaches -2^31 - 1
  kLevelBlocks
};
constexpr double kEdgeStart = 8421600.0;
constexpr double kEdgeStep = 0.25;

bool is_chart(int index) { return index == 0 || index == 5; }

std::vector<double> levels_of(int block) {
  std::vector<double> levels;
  if (block < kLevelGridBlocks) {
    // Dividing by 4096, a power of two, keeps each grid level exact. Block 0 holds -2 to
    // -1.937744140625; block 319 starts at 17.9375.
    const int first = -2 * 4096 + block * kBlockLength;
    for (int i = first; i < first + kBlockLength; ++i) levels.push_back(i / 4096.0);
  } else if (block == kPowersOfTwo) {
    double power = 0x1p-1074;
    // Starts at the smallest subnormal, and each doubling is exact. This block has 4196 levels
    // rather than kBlockLength. The doubling after the last pass gives infinity, which is not
    // pushed.
    for (int k = -1074; k <= 1023; ++k, power = power * 2.0) {
      levels.push_back(power);
      levels.push_back(-power);
    }
  } else if (block == kSpecialLevels) {
    // The extreme doubles as exact literals: with -frounding-math, GCC 12
    // for targets with a 128-bit long double stores numeric_limits'
    // denorm_min() (a long double constant converted to double) in an
    // initializer as 16 bytes, shifting the elements after it.
    using limits = std::numeric_limits<double>;
    // Each value is followed by its negation, so 0.0 also yields -0.0, and the block has 20
    // levels.
    for (double level : {0.0, limits::infinity(), limits::quiet_NaN(), 0x1.fffffffffffffp+1023,
                         0x1p-1022, 0x1p-1074, 0.5, 1.0, 0.25, 0.75}) {
      levels.push_back(level);
      levels.push_back(-level);
    }
  } else {
    const double sign = block == kUpperEdge ? 1.0 : -1.0;
    for (int i = 0; i < kBlockLength; ++i) levels.push_back(sign * (kEdgeStart + i * kEdgeStep));
  }
  return levels;
}

// The first setting of each block of 256 consecutive settings: -1024..1023,
// both sides of every power of two from 2^11 to 2^30 and of its negation,
// both ends of the 32-bit range, and a pi quotient that lies very near a
// float rounding boundary.
std::vector<int32_t> setting_starts() {
  // Gives 51 starts: 8 around zero, 40 around powers of two, and 3 single ones. A start's position
  // here is its block number.
  std::vector<int32_t> starts;
  for (int32_t start = -1024; start < 1024; start += kBlockLength) starts.push_back(start);
  for (int k = 11; k <= 30; ++k) {
    const int32_t power = int32_t{1} << k;
    // Half a block back puts the power in the middle: for k = 11 the settings are 1920 to 2175.
    starts.push_back(power - kBlockLength / 2);
    starts.push_back(-power - kBlockLength / 2);
  }
  starts.push_back(std::numeric_limits<int32_t>::min());
  // The last setting of this block is exactly 2147483647.
  starts.push_back(std::numeric_limits<int32_t>::max() - (kBlockLength - 1));
  starts.push_back(1229254610 - kBlockLength / 2);
  return starts;
}

// Hashes 1533 words, three levels for each of 511 points. Hashing bits rather than comparing
// values tells -0 from 0 and lets NaN results be compared.
uint64_t chart_row_digest(decltype(&::mcafunc1) chart, int32_t y) {
  Digest digest;
  for (int32_t x = -kChartRange; x <= kChartRange; ++x) {
    double levels[3];
    chart(x, y, levels);
    for (double level : levels) digest.add(std::bit_cast<uint64_t>(level));
  }
  return digest.state;
}

// 32 characters are enough for the shortest form of any double, which takes at most 24. to_chars
// writes no terminator, so the end comes from result.ptr.
std::string shortest(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

const char* export_name(int index) {
  static const char* const names[kExportCount] = {"mcafunc1", "mcafunc2", "mcafunc3",
                                                  "mcafunc4", "mcafunc5", "mcafunc6"};
  return names[index];
}

std::vector<uint64_t> block_digests(const Exports& exports, int index) {
  std::vector<uint64_t> digests;
  if (is_chart(index)) {
    const auto chart = index == 0 ? exports.mcafunc1 : exports.mcafunc6;
    for (int32_t y = -kChartRange; y <= kChartRange; ++y) {
      digests.push_back(chart_row_digest(chart, y));
    }
  } else if (index == 1) {
    for (int block = 0; block < kLevelBlocks; ++block) {
      Digest digest;
      for (double level : levels_of(block)) {
        // Going through uint32_t keeps a negative result from being sign-extended: -1 is hashed as
        // 0xffffffff with four zero bytes above it.
        digest.add(static_cast<uint32_t>(exports.mcafunc2(nullptr, level)));
      }
      digests.push_back(digest.state);
    }
  } else {
    const auto factor = index == 2   ? exports.mcafunc3
                        : index == 3 ? exports.mcafunc4
                                     : exports.mcafunc5;
    for (int32_t start : setting_starts()) {
      Digest digest;
      // The counter is 64-bit because the block that ends at 2147483647 has 2^31 as its bound,
      // which int32_t cannot hold.
      for (int64_t s = start; s < int64_t{start} + kBlockLength; ++s) {
        digest.add(std::bit_cast<uint32_t>(factor(static_cast<int32_t>(s))));
      }
      digests.push_back(digest.state);
    }
  }
  return digests;
}

std::vector<uint64_t> expected_digests(int index) {
  // The entries must stand in export order, since index selects the table.
  static constexpr std::span<const uint64_t> tables[kExportCount] = {
      kMcafunc1Digests, kMcafunc2Digests, kMcafunc3Digests,
      kMcafunc4Digests, kMcafunc5Digests, kMcafunc6Digests};
  return {tables[index].begin(), tables[index].end()};
}

std::string describe_block(int index, int block) {
  if (is_chart(index)) {
    // Undoes the row order of block_digests: block 0 is y = -255 and block 255 is y = 0.
    return "chart row y = " + std::to_string(block - kChartRange) + " (x = -255..255)";
  }
  if (index == 1) {
    if (block < kLevelGridBlocks) {
      const std::vector<double> levels = levels_of(block);
      return "levels " + shortest(levels.front()) + " to " + shortest(levels.back()) +
             " in steps of 2^-12";
    }
    switch (block) {
      case kPowersOfTwo:
        return "levels +-2^k for k = -1074..1023";
      case kSpecialLevels:
        return "levels +-0, +-inf, NaN and the extreme doubles";
      default: {
        const std::vector<double> levels = levels_of(block);
        return "levels " + shortest(levels.front()) + " to " + shortest(levels.back()) +
               " in steps of 0.25";
      }
    }
  }
  const int32_t start = setting_starts()[static_cast<size_t>(block)];
  // Widened before adding, as start + 256 would overflow int32_t for the block at the top of the
  // range.
  return "settings " + std::to_string(start) + " to " +
         std::to_string(int64_t{start} + kBlockLength - 1);
}

std::vector<int> first_differences(const Exports& exports) {
  std::vector<int> firsts;
  for (int index = 0; index < kExportCount; ++index) {
    const std::vector<uint64_t> got = block_digests(exports, index);
    const std::vector<uint64_t> want = expected_digests(index);
    int first_difference = -1;
    for (size_t block = 0; block < got.size() && first_difference < 0; ++block) {
      // The size test comes first so that want is not read past its end; a block without a
      // built-in digest counts as a difference.
      if (block >= want.size() || got[block] != want[block]) {
        first_difference = static_cast<int>(block);
      }
    }
    firsts.push_back(first_difference);
  }
  return firsts;
}

int verify(const Exports& exports, std::FILE* out) {
  int status = 0;
  const std::vector<int> firsts = first_differences(exports);
  for (int index = 0; index < kExportCount; ++index) {
    const int first_difference = firsts[static_cast<size_t>(index)];
    // describe_block may be called only for a real block number, so -1 has to be handled here.
    if (first_difference < 0) {
      std::fprintf(out, "%s: match\n", export_name(index));
    } else {
      status = 1;
      std::fprintf(out, "%s: mismatch, first difference in %s\n", export_name(index),
                   describe_block(index, first_difference).c_str());
    }
  }
  return status;
}

}  // namespace velmar::verify
