// Batch evaluation: value command lines in, one result line (or JSON
// object) per line out, in input order, in bounded memory. The batch
// command (batch_command.cpp) feeds it a file or standard input; the
// benchmark and the argument fuzzer feed it memory.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "values.h"

namespace velmar::cli {

enum class BatchFormat { kText, kJson };

// Where a batch's output goes. Both are called with whole lines.
class BatchOutput {
 public:
  virtual void results(std::string_view text) = 0;  // standard output
  virtual void refusal(std::string_view text) = 0;  // standard error

 protected:
  ~BatchOutput() = default;
};

class Batch {
 public:
  // A longer line is refused without being held.
  static constexpr size_t kLineBytesMax = 65536;
  // Results are passed on in pieces of about this size.
  static constexpr size_t kHeldBytes = 65536;

  // `quick` reads well-formed value command lines directly; without it
  // every line goes through the command-line parser (the results are the
  // same: the fuzzer compares the two).
  Batch(BatchFormat format, BatchOutput &output, bool quick = true);

  // Input bytes, in pieces of any size.
  void feed(std::string_view bytes);
  // The end of the input: a last line without a line end is read too, and
  // everything held is passed on.
  void finish();
  // Passes on the results held so far, as before waiting for input.
  void flush();

  bool any_refused() const { return any_refused_; }

 private:
  void line(std::string_view text);
  void emit(std::string_view command, const Results &results, bool hex);
  void refuse(std::string_view command, std::string_view message);

  BatchFormat format_;
  BatchOutput &output_;
  bool quick_;
  uint64_t number_ = 0;                  // of the last line read
  std::string partial_;                  // a line not yet ended
  bool overlong_ = false;                // the line not yet ended is too long to hold
  std::string held_;                     // results not yet passed on
  std::vector<std::string_view> words_;  // of the line being read
  bool any_refused_ = false;
};

}  // namespace velmar::cli
