// Prints the results digest of the library under test once for each
// rounding mode, so that builds for different platforms and compilers can
// be compared mode by mode.
#include <cfenv>
#include <cinttypes>
#include <cstdio>

#include "digest.h"

int main() {
  const struct {
    int rounding;
    const char* name;
  } modes[] = {{FE_TONEAREST, "to-nearest"},
               {FE_UPWARD, "upward"},
               {FE_DOWNWARD, "downward"},
               {FE_TOWARDZERO, "toward-zero"}};
  const velmar::test::Exports& lib = velmar::test::exports();
  for (const auto& mode : modes) {
    if (std::fesetround(mode.rounding) != 0) {
      std::fprintf(stderr, "velmar_digest: cannot set rounding %s\n", mode.name);
      return 1;
    }
    const uint64_t digest = velmar::test::results_digest(lib);
    std::fesetround(FE_TONEAREST);
    std::printf("%s %016" PRIx64 "\n", mode.name, digest);
  }
  return 0;
}
