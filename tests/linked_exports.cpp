// exports() for a test program linked with the library itself (libvelmar.a)
// instead of loading it: the six functions as the linker resolved them.
#include "library.h"

namespace velmar::test {

const Exports& exports() {
  static const Exports linked{&::mcafunc1, &::mcafunc2, &::mcafunc3,
                              &::mcafunc4, &::mcafunc5, &::mcafunc6};
  return linked;
}

}  // namespace velmar::test
