/*
 * Folds each export's block digests, in index order, into one running state and returns it.
 */
#include "digest.h"

namespace velmar::test {

uint64_t results_digest(const Exports& lib) {
  verify::Digest digest;
  for (int index = 0; index < verify::kExportCount; ++index) {
    for (uint64_t block : verify::block_digests(lib, index)) digest.add(block);
  }
  return digest.state;
}

}  // namespace velmar::test
