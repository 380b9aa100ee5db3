// NaN arguments of the arc tangent: the result is always a quiet NaN, and
// the same bits from every compiler and target: y's bits quieted if y is a
// NaN, else x's. Quiet and signalling NaNs of either sign meet each other
// and zeros, infinities, normal and subnormal numbers, in both argument
// positions. Each expected value is written out here; the program is built
// by g++ (linux, windows-mingw, the cross builds) and by clang (linux-fuzz,
// windows-clang), so every build checks the same table.
#include <stdint.h>
#include <stdio.h>

#include <bit>

#include "atan2/atan2.h"

namespace {

struct Case {
  uint64_t y, x, want;
};

constexpr Case kCases[] = {
    // Both NaNs: y's, whatever the signs and payloads.
    {0xfff8000000000000ull, 0x7ff8000000000000ull, 0xfff8000000000000ull},
    {0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff8000000000000ull},
    {0x7ff80000000000ffull, 0x7ff0000000000001ull, 0x7ff80000000000ffull},
    {0xfff4000000000000ull, 0x7ff8000000000000ull, 0xfffc000000000000ull},
    {0x7ff0000000000001ull, 0xfff8000000000abcull, 0x7ff8000000000001ull},
    {0x7fffffffffffffffull, 0xffffffffffffffffull, 0x7fffffffffffffffull},
    {0xfff4000000000000ull, 0xfff4000000000000ull, 0xfffc000000000000ull},
    {0x7ff4000000000000ull, 0xfff8000000000000ull, 0x7ffc000000000000ull},
    // y a NaN, x not: y quieted.
    {0x7ff4000000000001ull, 0x3ff0000000000000ull, 0x7ffc000000000001ull},
    {0xfff0000000000001ull, 0x8000000000000000ull, 0xfff8000000000001ull},
    {0x7ff8dead0000beefull, 0xfff0000000000000ull, 0x7ff8dead0000beefull},
    {0xfff123456789abcdull, 0x0000000000000001ull, 0xfff923456789abcdull},
    {0x7ff4000000000000ull, 0x0000000000000000ull, 0x7ffc000000000000ull},
    {0xfff8000000000000ull, 0x7ff0000000000000ull, 0xfff8000000000000ull},
    // x a NaN, y not: x quieted.
    {0x3ff0000000000000ull, 0xfff0000000000001ull, 0xfff8000000000001ull},
    {0x0000000000000000ull, 0x7ff8dead00000000ull, 0x7ff8dead00000000ull},
    {0x8000000000000000ull, 0x7ff4000000000000ull, 0x7ffc000000000000ull},
    {0xfff0000000000000ull, 0x7ff0000000000123ull, 0x7ff8000000000123ull},
    {0x7e37e43c8800759cull, 0xfff7ffffffffffffull, 0xffffffffffffffffull},
    {0x000fffffffffffffull, 0x7ff00000deadbeefull, 0x7ff80000deadbeefull},
    {0x7ff0000000000000ull, 0xfff4000000000000ull, 0xfffc000000000000ull},
    {0x0000000000000001ull, 0x7ff8000000000000ull, 0x7ff8000000000000ull},
};

}  // namespace

int main() {
  int bad = 0;
  for (const Case& c : kCases) {
    const double r = velmar::arctan2(std::bit_cast<double>(c.y), std::bit_cast<double>(c.x));
    const uint64_t got = std::bit_cast<uint64_t>(r);
    if (got != c.want) {
      printf("atan2(%016llx, %016llx) = %016llx, want %016llx\n", (unsigned long long)c.y,
             (unsigned long long)c.x, (unsigned long long)got, (unsigned long long)c.want);
      ++bad;
    }
  }
  printf("%d of %d NaN pairs wrong\n", bad, static_cast<int>(sizeof kCases / sizeof kCases[0]));
  return bad != 0;
}
