#include "digest.h"

#include "bits.h"

namespace velmar::test {

namespace {

// FNV-1a over 64-bit words.
struct Digest {
  uint64_t state = 0xcbf29ce484222325u;
  void add(uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      state ^= (word >> (8 * byte)) & 0xff;
      state *= 0x100000001b3u;
    }
  }
};

// A deterministic spread over all 32-bit values: a full-period linear
// congruential sequence plus small values near zero.
template <typename F>
void for_each_setting(F &&f) {
  for (int32_t s = -1000; s <= 1000; ++s) f(s);
  uint32_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1664525u + 1013904223u;
    f(static_cast<int32_t>(state));
  }
  f(2147483647);
  f(-2147483647 - 1);
}

}  // namespace

uint64_t results_digest(const Exports &lib) {
  Digest digest;
  for (auto chart : {lib.mcafunc1, lib.mcafunc6}) {
    for (int32_t y = -255; y <= 255; ++y) {
      for (int32_t x = -255; x <= 255; ++x) {
        double levels[3];
        chart(x, y, levels);
        for (double level : levels) digest.add(bits(level));
      }
    }
  }
  // Levels from -2 to 3 in steps of 2^-12, then every 2^-4 step to 2^24.
  for (int i = -2 * 4096; i <= 3 * 4096; ++i) {
    digest.add(static_cast<uint32_t>(lib.mcafunc2(nullptr, i / 4096.0)));
  }
  for (double level = 3.0; level < 16777216.0; level = level * 1.0625) {
    digest.add(static_cast<uint32_t>(lib.mcafunc2(nullptr, level)));
    digest.add(static_cast<uint32_t>(lib.mcafunc2(nullptr, -level)));
  }
  for_each_setting([&](int32_t s) {
    digest.add(bits(lib.mcafunc3(s)));
    digest.add(bits(lib.mcafunc4(s)));
    digest.add(bits(lib.mcafunc5(s)));
  });
  return digest.state;
}

}  // namespace velmar::test
