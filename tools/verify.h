// velmar verify: the library's results over a fixed input set against
// digests built into the tool, so that a deployment can check that its
// library gives the promised bits.
//
// Every export's inputs fall into blocks, and each block has its own digest
// (64-bit FNV-1a over the results' bit patterns): a row of the chart for the
// chart exports, a run of levels or of consecutive settings for the others.
// A mismatch is reported with the first block whose digest differs.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "velmar.h"

namespace velmar::verify {

// The six exports, wherever they come from: the linked library, one loaded
// at run time, or reference computations.
struct Exports {
  decltype(&::mcafunc1) mcafunc1;
  decltype(&::mcafunc2) mcafunc2;
  decltype(&::mcafunc3) mcafunc3;
  decltype(&::mcafunc4) mcafunc4;
  decltype(&::mcafunc5) mcafunc5;
  decltype(&::mcafunc6) mcafunc6;
};

inline constexpr int kExportCount = 6;

// 64-bit FNV-1a over 64-bit words, byte by byte from the lowest.
struct Digest {
  uint64_t state = 0xcbf29ce484222325u;
  void add(uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      state ^= (word >> (8 * byte)) & 0xff;
      state *= 0x100000001b3u;
    }
  }
};

// "mcafunc1" .. "mcafunc6" for index 0 .. 5.
const char* export_name(int index);

// The digest of every block of the export with `index`, in block order.
std::vector<uint64_t> block_digests(const Exports& exports, int index);

// What the digests of the export with `index` must be: the built-in table.
std::vector<uint64_t> expected_digests(int index);

// The inputs of block `block` of the export with `index`, in words.
std::string describe_block(int index, int block);

// The first block whose digest differs from the built-in one, for each
// export in index order; -1 where all match.
std::vector<int> first_differences(const Exports& exports);

// Checks every export against the built-in digests and prints one line for
// each to `out`; returns 0 if all match and 1 otherwise.
int verify(const Exports& exports, std::FILE* out);

}  // namespace velmar::verify
