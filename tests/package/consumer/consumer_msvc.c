/* A program for the MSVC ABI that uses velmar.dll through an MSVC-format
 * import library and nothing else: there is no MSVC C runtime here, so it
 * has an entry point of its own and reports through its exit status, 0 when
 * every result has the expected bits, else one bit (from 2 up) for each
 * check that failed. */
#include <velmar.h>

/* The compiler refers to this symbol from code using floating point; the
 * C runtime would define it. */
const int _fltused = 0;

static uint32_t float_bits(float value) {
  union {
    float value;
    uint32_t bits;
  } word = {value};
  return word.bits;
}

static uint64_t double_bits(double value) {
  union {
    double value;
    uint64_t bits;
  } word = {value};
  return word.bits;
}

int velmar_consumer(void) {
  int failed = 0;
  double levels[3];

  if (float_bits(mcafunc3(3)) != 0x3f83d70a) failed |= 2; /* 1.03f */
  mcafunc1(0, -255, levels);
  if (double_bits(levels[0]) != 0x3fe6666666666666 || /* 0.7 */
      double_bits(levels[1]) != 0x3fd3333333333333 || /* 0.3 */
      double_bits(levels[2]) != 0x3fdfffffffffffff)   /* 0.49999999999999994 */
    failed |= 4;
  if (mcafunc2(0, 0.5) != 128) failed |= 8;
  return failed;
}
