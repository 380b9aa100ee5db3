// velmar batch: lines per second through Batch (batch.h), from input in
// memory to output discarded, in the pieces the tool reads (64 KiB).
//
// Input sets (2^18 lines each, some 6 MB: far more points than a branch
// predictor or the caches keep):
//   mcafunc1/shuffled  "mcafunc1 X Y", points in random order, half with
//                      |x|, |y| <= 255 and half over the whole 32-bit range;
//   mcafunc1/grid      the same for consecutive points of chart rows;
//   mixed              all six commands in random order, a quarter of the
//                      lines with --hex;
//   spellings          the other documented forms: '--' before the operands
//                      or the command, --hex before the command;
//   refused            lines refused for the common faults: unknown commands
//                      and options, bad or out-of-range numbers, too few or
//                      too many operands, other commands, help, --hex twice.
// Contenders, for each set:
//   text, json         the batch as the tool runs it (lines read directly);
//   parser             every line through the command-line parser, as the
//                      tool would without the direct reading (2^12 lines);
//   text/line-by-line  one line in, its result out, as at a terminal: the
//                      latency of a line.
// items_per_second is lines per second; "cycles" counts time-stamp-counter
// ticks per line (reference cycles).
//
// Run on one pinned core with the contenders interleaved, and read the
// medians:
//   repeat="--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true"
//   bench=build/linux/bench/velmar_batch_bench
//   taskset -c 2 $bench $repeat --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "bench_common.h"

namespace {

using velmar::cli::Batch;
using velmar::cli::BatchFormat;

constexpr size_t kLines = size_t{1} << 18;

// Counts what it is given, so that the output is made but not kept.
struct Discard final : velmar::cli::BatchOutput {
  uint64_t bytes = 0;
  void results(std::string_view text) override { bytes += text.size(); }
  void refusal(std::string_view text) override { bytes += text.size(); }
};

int32_t coordinate(std::mt19937_64& random, bool small) {
  if (small) return std::uniform_int_distribution<int32_t>(-255, 255)(random);
  return static_cast<int32_t>(static_cast<uint32_t>(random()));
}

// Appends " x y", a point drawn x first.
void append_point(std::string& line, std::mt19937_64& random, bool small) {
  const int32_t x = coordinate(random, small);
  const int32_t y = coordinate(random, small);
  line += ' ';
  line += std::to_string(x);
  line += ' ';
  line += std::to_string(y);
}

std::string make_input(const std::string& set) {
  std::mt19937_64 random(20261224);
  std::string input;
  if (set == "mcafunc1/grid") {
    for (size_t i = 0; i < kLines; ++i) {
      const int32_t x = static_cast<int32_t>(i % 511) - 255;
      const int32_t y = 255 - static_cast<int32_t>(i / 511) % 511;
      input += "mcafunc1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
  } else if (set == "mcafunc1/shuffled") {
    for (size_t i = 0; i < kLines; ++i) {
      const bool small = random() & 1;
      input += "mcafunc1";
      append_point(input, random, small);
      input += '\n';
    }
  } else if (set == "spellings") {
    for (size_t i = 0; i < kLines; ++i) {
      const std::string x = std::to_string(coordinate(random, true));
      const std::string y = std::to_string(coordinate(random, true));
      switch (random() % 4) {
        case 0:
          input += "mcafunc1 -- " + x + " " + y + "\n";
          break;
        case 1:
          input += "-- mcafunc6 " + x + " " + y + "\n";
          break;
        case 2:
          input += "--hex mcafunc3 " + x + "\n";
          break;
        default:
          input += "mcafunc2 --hex -- -" + x + "e-3\n";
          break;
      }
    }
  } else if (set == "refused") {
    static const char* const kRefused[] = {"mcafunc3 x",
                                           "foo 1",
                                           "mcafunc1 1",
                                           "mcafunc6 1 2 3",
                                           "chart --out a",
                                           "mcafunc2 1e400",
                                           "mcafunc3 --bogus 1",
                                           "mcafunc1 -h 1 2",
                                           "mcafunc3 --hex=1",
                                           "mcafnuc1 1 2",
                                           "mcafunc3 --hex --hex 1",
                                           "mcafunc5 2147483648"};
    for (size_t i = 0; i < kLines; ++i) {
      input += kRefused[random() % std::size(kRefused)];
      input += "\n";
    }
  } else {
    for (size_t i = 0; i < kLines; ++i) {
      const int command = static_cast<int>(random() % 6) + 1;
      std::string line = "mcafunc" + std::to_string(command);
      if (random() % 4 == 0) line += " --hex";
      if (command == 1 || command == 6) {
        const bool small = random() & 1;
        append_point(line, random, small);
      } else if (command == 2) {
        line += ' ';
        line += std::to_string(std::uniform_real_distribution<double>(-1, 2)(random));
      } else {
        line += ' ';
        line += std::to_string(coordinate(random, random() & 1));
      }
      input += line + "\n";
    }
  }
  return input;
}

const std::string& input_for(const std::string& set) {
  static const char* const kSets[] = {"mcafunc1/shuffled", "mcafunc1/grid", "mixed", "spellings",
                                      "refused"};
  static std::string inputs[std::size(kSets)];
  for (size_t i = 0; i < std::size(kSets); ++i) {
    if (set == kSets[i]) {
      if (inputs[i].empty()) inputs[i] = make_input(set);
      return inputs[i];
    }
  }
  std::abort();
}

// The first `lines` lines of `input`.
std::string_view first_lines(const std::string& input, size_t lines) {
  size_t end = 0;
  for (size_t i = 0; i < lines && end < input.size(); ++i) end = input.find('\n', end) + 1;
  return std::string_view(input).substr(0, end);
}

void report(benchmark::State& state, size_t lines, uint64_t start, uint64_t bytes) {
  report_ticks(state, start, static_cast<double>(lines));
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(lines);
  state.counters["out_bytes_per_line"] = static_cast<double>(bytes) / total;
}

void BM_Batch(benchmark::State& state, const std::string& set, BatchFormat format, bool quick) {
  const std::string& all = input_for(set);
  const std::string_view input = quick ? std::string_view(all) : first_lines(all, 4096);
  const size_t lines = quick ? kLines : 4096;
  Discard output;
  const uint64_t start = ticks();
  for (auto _ : state) {
    Batch batch(format, output, quick);
    for (size_t at = 0; at < input.size(); at += Batch::kHeldBytes) {
      batch.flush();
      batch.feed(input.substr(at, Batch::kHeldBytes));
    }
    batch.finish();
  }
  benchmark::DoNotOptimize(output.bytes);
  report(state, lines, start, output.bytes);
}

void BM_BatchLineByLine(benchmark::State& state, const std::string& set) {
  const std::string_view input = input_for(set);
  Discard output;
  const uint64_t start = ticks();
  for (auto _ : state) {
    Batch batch(BatchFormat::kText, output);
    for (size_t at = 0; at < input.size();) {
      const size_t end = input.find('\n', at) + 1;
      batch.feed(input.substr(at, end - at));
      batch.flush();
      at = end;
    }
    batch.finish();
  }
  benchmark::DoNotOptimize(output.bytes);
  report(state, kLines, start, output.bytes);
}

void register_all() {
  for (const std::string set :
       {"mcafunc1/shuffled", "mcafunc1/grid", "mixed", "spellings", "refused"}) {
    benchmark::RegisterBenchmark(("batch/" + set + "/text").c_str(), BM_Batch, set,
                                 BatchFormat::kText, true);
    benchmark::RegisterBenchmark(("batch/" + set + "/json").c_str(), BM_Batch, set,
                                 BatchFormat::kJson, true);
    benchmark::RegisterBenchmark(("batch/" + set + "/parser").c_str(), BM_Batch, set,
                                 BatchFormat::kText, false);
    benchmark::RegisterBenchmark(("batch/" + set + "/text/line-by-line").c_str(),
                                 BM_BatchLineByLine, set);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  return run_benchmarks(argc, argv);
}
