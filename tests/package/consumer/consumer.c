/* A program built against the installed velmar: header, library, nothing
 * else. Checks results bit for bit. */
#include <stdio.h>
#include <string.h>

#include <velmar.h>

/* Compares bit patterns through memcpy, so 0.0 and -0.0 differ and a NaN equals itself when its
   bits match. */
static int same_float(float a, float b) {
  uint32_t x, y;
  memcpy(&x, &a, sizeof x);
  memcpy(&y, &b, sizeof y);
  return x == y;
}

static int same_double(double a, double b) {
  uint64_t x, y;
  memcpy(&x, &a, sizeof x);
  memcpy(&y, &b, sizeof y);
  return x == y;
}

int main(void) {
  int failures = 0;
  double levels[3];

  if (!same_float(mcafunc3(3), 1.03f)) {
    fprintf(stderr, "mcafunc3(3) = %a, want %a\n", (double)mcafunc3(3), (double)1.03f);
    ++failures;
  }
  /* By the chart steps, v = -255 * 0.2 / 255 = -0.2 and the angle is 270 degrees, so the levels
     are 0.5 + 0.2, 0.5 - 0.2 and 0.7 - 30 * 0.4 / 60, which rounding leaves one step below 0.5. */
  mcafunc1(0, -255, levels);
  if (!same_double(levels[0], 0.7) || !same_double(levels[1], 0.3) ||
      !same_double(levels[2], 0.49999999999999994)) {
    fprintf(stderr, "mcafunc1(0, -255) = %a %a %a\n", levels[0], levels[1], levels[2]);
    ++failures;
  }
  if (mcafunc2(NULL, 0.5) != 128) {
    fprintf(stderr, "mcafunc2(0.5) = %d, want 128\n", (int)mcafunc2(NULL, 0.5));
    ++failures;
  }
  if (failures == 0) puts("consumer: ok");
  return failures == 0 ? 0 : 1;
}
