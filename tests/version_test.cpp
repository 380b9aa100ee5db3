// The version macros of velmar.h against the project version, which the
// build passes in as VELMAR_PROJECT_VERSION_MAJOR, _MINOR, _PATCH and the
// whole string.
#include <gtest/gtest.h>

#include <string>

#include "velmar.h"

namespace velmar::test {
namespace {

// The macros must work in #if, as the header promises.
#if !(VELMAR_VERSION_NUMBER == \
      VELMAR_VERSION_MAJOR * 10000 + VELMAR_VERSION_MINOR * 100 + VELMAR_VERSION_PATCH)
#error "VELMAR_VERSION_NUMBER is not usable in #if"
#endif

TEST(Version, HeaderMatchesProject) {
  EXPECT_EQ(VELMAR_VERSION_MAJOR, VELMAR_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(VELMAR_VERSION_MINOR, VELMAR_PROJECT_VERSION_MINOR);
  EXPECT_EQ(VELMAR_VERSION_PATCH, VELMAR_PROJECT_VERSION_PATCH);
  EXPECT_EQ(std::string(VELMAR_VERSION_STRING), VELMAR_PROJECT_VERSION);
  // Minor and patch stay below 100, so that the combined number orders
  // versions correctly.
  EXPECT_LT(VELMAR_PROJECT_VERSION_MINOR, 100);
  EXPECT_LT(VELMAR_PROJECT_VERSION_PATCH, 100);
  EXPECT_EQ(VELMAR_VERSION_NUMBER, VELMAR_PROJECT_VERSION_MAJOR * 10000 +
                                       VELMAR_PROJECT_VERSION_MINOR * 100 +
                                       VELMAR_PROJECT_VERSION_PATCH);
}

}  // namespace
}  // namespace velmar::test
