// libFuzzer target: the chart exports against the chart steps with MPFR's
// arc tangent on fuzzer-chosen points (each 8 bytes are x and y).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chart_reference.h"
#include "velmar.h"

// Steps through whole 8-byte points, so a 20-byte input tests two points and its last 4 bytes are
// ignored. The coordinates are copied with memcpy because data need not be aligned for an int32_t.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size; at += 8) {
    int32_t x, y;
    memcpy(&x, data + at, 4);
    memcpy(&y, data + at + 4, 4);
    const struct {
      const char* name;
      void (*f)(int32_t, int32_t, double*);
      double w;
    } charts[2] = {{"mcafunc1", mcafunc1, velmar::test::kWeight1},
                   {"mcafunc6", mcafunc6, velmar::test::kWeight6}};
    for (const auto& chart : charts) {
      bool in_range;
      const velmar::test::Triple want = velmar::test::reference(x, y, chart.w, &in_range);
      double got[3];
      chart.f(x, y, got);
      for (int k = 0; k < 3; ++k) {
        // Bits are compared because == would accept -0.0 for 0.0. A reference angle out of range
        // fails the point at k = 0, even when all three doubles agree.
        if (!in_range || velmar::test::bits(got[k]) != velmar::test::bits(want.c[k])) {
          fprintf(stderr, "%s(%d, %d)[%d] = %a, reference %a%s\n", chart.name, x, y, k, got[k],
                  want.c[k], in_range ? "" : " (reference angle outside [0, 360))");
          abort();
        }
      }
    }
  }
  return 0;
}
