// Batch evaluation: value command lines in, one result line (or JSON
// object) per line out, in input order, in bounded memory. The batch
// command (batch_command.cpp) feeds it files or standard input; the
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

struct BatchSettings {
  BatchFormat format = BatchFormat::kText;
  // Every line's floating-point results in hexadecimal, as with --hex on
  // each line.
  bool hex = false;
  // Refused lines after which the batch stops (0: it never does).
  uint64_t max_refused = 0;
  // In JSON, a refused line's message goes to standard error too (in text
  // it always does).
  bool json_messages = false;
  // Well-formed value command lines, and the common refusals, are read
  // directly; without it every line goes through the command-line parser
  // (the output is the same: the fuzzer compares the two).
  bool quick = true;
};

class Batch {
 public:
  // A longer line is refused without being held.
  static constexpr size_t kLineBytesMax = 65536;
  // Results are passed on in pieces of about this size.
  static constexpr size_t kHeldBytes = 65536;

  Batch(const BatchSettings& settings, BatchOutput& output);
  Batch(BatchFormat format, BatchOutput& output, bool quick = true)
      : Batch(BatchSettings{format, false, 0, false, quick}, output) {}

  // Begins an input (the first begins by itself): lines are counted from
  // 1, and messages and JSON objects name it if `name` is not empty.
  void begin(std::string_view name);
  // Input bytes, in pieces of any size.
  void feed(std::string_view bytes);
  // The end of an input: a last line without a line end is read too, and
  // everything held is passed on.
  void finish();
  // Passes on the results held so far, as before waiting for input.
  void flush();

  bool any_refused() const { return refused_ > 0; }
  // Whether max_refused lines have been refused: the rest is not read.
  bool stopped() const { return settings_.max_refused != 0 && refused_ >= settings_.max_refused; }

 private:
  void line(std::string_view text);
  void emit(std::string_view command, const Results& results, bool hex);
  void refuse(std::string_view command, std::string_view message);
  void begin_object();

  BatchSettings settings_;
  BatchOutput& output_;
  std::string name_;                     // of the input, as JSON, or "" for none
  std::string message_prefix_;           // "velmar: " and the input's name
  uint64_t number_ = 0;                  // of the last line read
  std::string partial_;                  // a line not yet ended
  bool overlong_ = false;                // the line not yet ended is too long to hold
  bool skipping_ = false;                // the rest of the input is not read (UTF-16)
  std::string held_;                     // results not yet passed on
  std::vector<std::string_view> words_;  // of the line being read
  uint64_t refused_ = 0;
};

}  // namespace velmar::cli
