// A digest of the library's results over the fixed input set of `velmar
// verify`: every chart point with |x|, |y| <= 255 for both chart exports,
// runs of levels for mcafunc2 and of settings for mcafunc3..5. Equal
// digests from two builds mean bit-identical results on all of these
// inputs.
#pragma once

#include <stdint.h>

#include "library.h"

namespace velmar::test {

uint64_t results_digest(const Exports& lib);

}  // namespace velmar::test
