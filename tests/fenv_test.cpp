// The exports compute under the caller's floating-point settings and leave
// them as they were: the rounding mode, the MXCSR control bits (rounding,
// exception masks, flush-to-zero, denormals-are-zero) and every status flag
// the caller had raised. Raising further flags (inexact) is ordinary
// arithmetic and allowed.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>

#include "library.h"

namespace velmar::test {
namespace {

constexpr unsigned kMxcsrFlags = 0x3f;

void call_every_export(const Exports &lib) {
  double levels[3];
  lib.mcafunc1(255, -17, levels);
  lib.mcafunc6(-2147483647 - 1, 3, levels);
  lib.mcafunc6(0, 0, levels);
  // Results go to volatiles so that no call is dropped.
  volatile int32_t scale = lib.mcafunc2(nullptr, 0.75);
  scale = lib.mcafunc2(nullptr, std::nan(""));
  scale = lib.mcafunc2(nullptr, 1e300);
  volatile float factor = lib.mcafunc3(-3);
  factor = lib.mcafunc4(7);
  factor = lib.mcafunc5(1229254610);
}

struct Mode {
  int rounding;
  const char *name;
};

const Mode kModes[] = {{FE_TONEAREST, "to nearest"},
                       {FE_UPWARD, "upward"},
                       {FE_DOWNWARD, "downward"},
                       {FE_TOWARDZERO, "toward zero"}};

TEST(FloatingPointEnvironment, LeftAsFound) {
  const Exports &lib = exports();
  std::fenv_t saved;
  ASSERT_EQ(std::fegetenv(&saved), 0);
  for (const Mode &mode : kModes) {
    for (int raised : {0, FE_DIVBYZERO, FE_INVALID | FE_OVERFLOW}) {
      ASSERT_EQ(std::fesetround(mode.rounding), 0);
      std::feclearexcept(FE_ALL_EXCEPT);
      if (raised != 0) std::feraiseexcept(raised);
      const unsigned mxcsr_before = _mm_getcsr();

      call_every_export(lib);

      const unsigned mxcsr_after = _mm_getcsr();
      EXPECT_EQ(std::fegetround(), mode.rounding) << mode.name;
      EXPECT_EQ(std::fetestexcept(raised), raised) << mode.name << " flags " << raised;
      EXPECT_EQ(mxcsr_after & ~kMxcsrFlags, mxcsr_before & ~kMxcsrFlags) << mode.name;
      EXPECT_EQ(mxcsr_after & mxcsr_before & kMxcsrFlags, mxcsr_before & kMxcsrFlags)
          << mode.name;
    }
  }
  std::fesetenv(&saved);
}

}  // namespace
}  // namespace velmar::test
