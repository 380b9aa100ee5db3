// Prints the results digest of the library under test, so that builds for
// different platforms and compilers can be compared.
#include <cinttypes>
#include <cstdio>

#include "digest.h"

int main() {
  std::printf("%016" PRIx64 "\n",
              velmar::test::results_digest(velmar::test::exports()));
  return 0;
}
