// Splits a range of 64-bit indices over all hardware threads.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace velmar::test {

// The default length of every chunk but the last.
constexpr int64_t kParallelChunk = int64_t{1} << 22;

inline int64_t hardware_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Calls body(begin, end) on disjoint chunks of `chunk` indices covering
// [first, last) and returns the per-chunk results in chunk order.
template <typename Result, typename Body>
std::vector<Result> parallel_chunks(int64_t first, int64_t last, Body body,
                                    int64_t chunk = kParallelChunk) {
  const int64_t count = (last - first + chunk - 1) / chunk;
  std::vector<Result> results(static_cast<size_t>(count));
  const int64_t threads = hardware_threads();
  std::vector<std::thread> workers;
  for (int64_t w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      for (int64_t i = w; i < count; i += threads) {
        const int64_t begin = first + i * chunk;
        results[static_cast<size_t>(i)] = body(begin, std::min(last, begin + chunk));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace velmar::test
