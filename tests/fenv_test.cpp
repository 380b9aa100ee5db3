// The exports compute under the caller's floating-point settings and leave
// them as they were: the rounding mode, the control register's other bits
// (exception masks or trap enables, flush-to-zero and the like: the x87
// control word and MXCSR on x86, FPCR on aarch64, FPC on s390x, fcsr on
// RISC-V, FPSCR on POWER) and every status flag the caller had raised.
// Raising further flags (inexact) is ordinary arithmetic and allowed.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "bits.h"
#include "library.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace velmar::test {
namespace {

// The processor's floating-point control bits and status flags, read
// straight from its registers.
struct Registers {
  uint64_t control;
  uint64_t flags;
};

#if defined(__x86_64__) || defined(__i386__)
Registers read_registers() {
  // Both units keep a rounding mode, masks and flags, and the C library
  // sets and tests both (it raises some flags with x87 instructions even on
  // x86-64). x87 control word: precision and rounding control and masks;
  // x87 status word: the flags in bits 0-5 (the stack top and condition
  // codes above them are not settings). MXCSR: flags in bits 0-5,
  // everything above is control.
  uint16_t control_word, status_word;
  __asm__ volatile("fnstcw %0" : "=m"(control_word));
  __asm__ volatile("fnstsw %0" : "=m"(status_word));
  const unsigned mxcsr = _mm_getcsr();
  return {uint64_t{control_word} << 32 | (mxcsr & ~0x3fu),
          uint64_t{status_word & 0x3fu} << 32 | (mxcsr & 0x3fu)};
}
#elif defined(__aarch64__)
Registers read_registers() {
  // FPCR holds only control bits, FPSR only status flags.
  uint64_t fpcr, fpsr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  __asm__ volatile("mrs %0, fpsr" : "=r"(fpsr));
  return {fpcr, fpsr};
}
#elif defined(__s390x__)
Registers read_registers() {
  // FPC: the IEEE flags are bits 8-15 counted from the most significant
  // one; masks, the data-exception code and the rounding mode are the rest.
  uint32_t fpc;
  __asm__ volatile("efpc %0" : "=d"(fpc));
  return {fpc & ~0x00ff0000u, fpc & 0x00ff0000u};
}
#elif defined(__riscv)
Registers read_registers() {
  // fcsr: the accrued flags in bits 0-4, the rounding mode in bits 5-7.
  uint64_t fcsr;
  __asm__ volatile("frcsr %0" : "=r"(fcsr));
  return {fcsr & ~uint64_t{0x1f}, fcsr & 0x1f};
}
#elif defined(__powerpc64__)
Registers read_registers() {
  // FPSCR, counted from the least significant bit: the sticky exception
  // bits are 8-10 and 19-31 (with the summaries FX, FEX and VX); bits
  // 12-18 (FR, FI and the result class FPRF) describe the latest operation
  // and change with every one, so they are neither control nor flags;
  // enables, non-IEEE mode and the rounding modes are the rest.
  constexpr uint64_t kSticky = 0xfff80700u;
  constexpr uint64_t kLatestResult = 0x0007f000u;
  double image;
  __asm__ volatile("mffs %0" : "=d"(image));
  const auto fpscr = bits(image);
  return {fpscr & ~(kSticky | kLatestResult), fpscr & kSticky};
}
#else
#error "no floating-point register check for this processor"
#endif

// Results go to volatiles so that no call is dropped.
volatile int32_t scale_sink;
volatile float factor_sink;

void call_every_export(const Exports& lib) {
  double levels[3];
  lib.mcafunc1(255, -17, levels);
  lib.mcafunc6(-2147483647 - 1, 3, levels);
  lib.mcafunc6(0, 0, levels);
  scale_sink = lib.mcafunc2(nullptr, 0.75);
  scale_sink = lib.mcafunc2(nullptr, std::nan(""));
  scale_sink = lib.mcafunc2(nullptr, 1e300);
  factor_sink = lib.mcafunc3(-3);
  factor_sink = lib.mcafunc4(7);
  factor_sink = lib.mcafunc5(1229254610);
}

struct Mode {
  int rounding;
  const char* name;
};

const Mode kModes[] = {{FE_TONEAREST, "to nearest"},
                       {FE_UPWARD, "upward"},
                       {FE_DOWNWARD, "downward"},
                       {FE_TOWARDZERO, "toward zero"}};

// The register readings see the live settings: each rounding mode gives
// other control bits, and a raised flag shows among the flags.
TEST(FloatingPointEnvironment, RegistersAreRead) {
  std::fenv_t saved;
  ASSERT_EQ(std::fegetenv(&saved), 0);
  uint64_t controls[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(std::fesetround(kModes[i].rounding), 0);
    controls[i] = read_registers().control;
    for (int j = 0; j < i; ++j) {
      EXPECT_NE(controls[i], controls[j]) << kModes[i].name << ", " << kModes[j].name;
    }
  }
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  for (int raised : {FE_DIVBYZERO, FE_INVALID, FE_OVERFLOW, FE_UNDERFLOW, FE_INEXACT}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint64_t clear = read_registers().flags;
    std::feraiseexcept(raised);
    EXPECT_NE(read_registers().flags & ~clear, 0u) << "flag " << raised;
  }
  std::fesetenv(&saved);
}

TEST(FloatingPointEnvironment, LeftAsFound) {
  const Exports& lib = exports();
  std::fenv_t saved;
  ASSERT_EQ(std::fegetenv(&saved), 0);
  for (const Mode& mode : kModes) {
    for (int raised : {0, FE_DIVBYZERO, FE_INVALID | FE_OVERFLOW}) {
      ASSERT_EQ(std::fesetround(mode.rounding), 0);
      std::feclearexcept(FE_ALL_EXCEPT);
      if (raised != 0) std::feraiseexcept(raised);
      const Registers before = read_registers();

      call_every_export(lib);

      const Registers after = read_registers();
      EXPECT_EQ(std::fegetround(), mode.rounding) << mode.name;
      EXPECT_EQ(std::fetestexcept(raised), raised) << mode.name << " flags " << raised;
      EXPECT_EQ(after.control, before.control) << mode.name;
      EXPECT_EQ(after.flags & before.flags, before.flags) << mode.name;
    }
  }
  std::fesetenv(&saved);
}

}  // namespace
}  // namespace velmar::test
