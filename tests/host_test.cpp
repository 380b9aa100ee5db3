// The library as a host meets it: lookup of the exports, calls from many
// threads at once, and unloading and loading again.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "digest.h"
#include "library.h"

namespace velmar::test {
namespace {

// The refused names are near misses: neighbouring numbers, other letter case, and decorated forms
// such as mcafunc1@12, where 12 is the bytes of arguments on a 32-bit stack.
TEST(Host, ExportsOnlyTheSixNames) {
  const Library library(library_path());
  for (const char* name :
       {"mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6"}) {
    EXPECT_NE(library.symbol(name), nullptr) << name;
  }
  for (const char* name : {"mcafunc0", "mcafunc7", "MCAFUNC1", "Mcafunc1", "mcafunc", "DllMain",
                           "mcafunc1@12", "_mcafunc1"}) {
    EXPECT_EQ(library.symbol(name), nullptr) << name;
  }
}

// Each thread writes only its own element of digests, which has its full size before the first
// thread starts, so the references stay valid.
TEST(Host, ThreadsGetTheResultsOfOneThread) {
  const Library library(library_path());
  const uint64_t alone = results_digest(library.exports());
  std::vector<uint64_t> digests(8);
  std::vector<std::thread> threads;
  for (uint64_t& digest : digests) {
    threads.emplace_back([&] { digest = results_digest(library.exports()); });
  }
  for (std::thread& thread : threads) thread.join();
  for (uint64_t digest : digests) EXPECT_EQ(digest, alone);
}

TEST(Host, ReloadingGivesTheSameResults) {
  uint64_t first;
  {
    const Library library(library_path());
    first = results_digest(library.exports());
  }
  // The inner scope has closed its handle by now. This holds only if nothing else in the process
  // has the library open, so exports() from library.cpp, which keeps it loaded until exit, must
  // not have run earlier.
  EXPECT_FALSE(Library::loaded(library_path())) << "still loaded after unloading";
  const Library again(library_path());
  EXPECT_EQ(results_digest(again.exports()), first);
}

}  // namespace
}  // namespace velmar::test
