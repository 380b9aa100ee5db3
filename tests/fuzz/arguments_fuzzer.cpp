// libFuzzer target: the velmar tool's command-line handling, on argument
// lists and on batch input made from the fuzzer's input.
//
// An input that begins with byte 1 is batch input (the rest of it): it is
// run through Batch in pieces of sizes taken from the input, reading value
// command lines directly, and whole through the command-line parser alone;
// both must print the same, in text and in JSON, every output line well
// formed. Any other input is an argument list, a NUL byte ending each
// argument (as none can contain one): everything up to the command's work
// runs (CLI11's parse, the validators, every message and help text, the
// value commands' results; a chart is parsed and checked but never
// rendered). Messages must show arguments as visible characters, and
// shortened.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "numbers.h"
#include "request.h"

namespace {

using velmar::cli::Batch;
using velmar::cli::BatchFormat;

void require(bool condition) {
  if (!condition) std::abort();
}

// Text a terminal shows as it is: UTF-8 without control characters but
// the line end.
bool shows_plainly(std::string_view text) {
  while (!text.empty()) {
    const size_t length = velmar::cli::utf8_length(text);
    const unsigned char byte = static_cast<unsigned char>(text[0]);
    if (length == 0 || (byte < 0x20 && byte != '\n') || byte == 0x7f) return false;
    text.remove_prefix(length);
  }
  return true;
}

// What any command line must come to: a result or help on stdout, or a
// usage error: the message, which shows the offending argument visibly and
// shortened, then the usage hint on a line of its own.
void check(velmar::cli::Request request) {
  if (request.status == 0) {
    const bool value = request.value_command != nullptr;
    if (value) velmar::cli::compute_value(request);
    require(request.err.empty() && (!request.out.empty() || request.run) &&
            (!value || !request.run) && (request.out.empty() || request.out.back() == '\n'));
  } else {
    const std::string& err = request.err;
    const size_t hint = err.rfind("\nusage: velmar ");
    require(request.status == 2 && request.out.empty() && !request.run &&
            err.starts_with("velmar: ") && hint != std::string::npos &&
            err.find('\n', hint + 1) == err.size() - 1 && err.ends_with(" (see velmar --help)\n"));
    require(shows_plainly(err) && hint < 400);
  }
}

// A batch's output, kept.
struct Kept final : velmar::cli::BatchOutput {
  std::string results_text, refusals;
  void results(std::string_view text) override { results_text += text; }
  void refusal(std::string_view text) override { refusals += text; }
};

void check_lines(const std::string& text, BatchFormat format) {
  require(text.empty() || text.back() == '\n');
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    // Text keeps a line, empty for a blank or refused one, for each read.
    require(shows_plainly(line) && (format == BatchFormat::kText || !line.empty()));
    if (format == BatchFormat::kJson)
      require(line.starts_with("{\"line\":") && line.ends_with("}"));
    start = end + 1;
  }
}

void run_batch(std::string_view input) {
  for (const BatchFormat format : {BatchFormat::kText, BatchFormat::kJson}) {
    Kept quick, parsed;
    velmar::cli::BatchSettings settings;
    settings.format = format;
    settings.json_messages = true;
    Batch quick_batch(settings, quick);
    // Pieces of 1 to 16 bytes, their sizes from the input's bytes.
    for (size_t at = 0, i = 0; at < input.size(); ++i) {
      const size_t size = 1 + static_cast<unsigned char>(input[i % input.size()]) % 16;
      quick_batch.feed(input.substr(at, size));
      at += size;
    }
    quick_batch.finish();
    settings.quick = false;
    Batch parsed_batch(settings, parsed);
    parsed_batch.feed(input);
    parsed_batch.finish();
    require(quick.results_text == parsed.results_text && quick.refusals == parsed.refusals &&
            quick_batch.any_refused() == parsed_batch.any_refused());
    require(quick_batch.any_refused() == !quick.refusals.empty());
    check_lines(quick.results_text, format);
    check_lines(quick.refusals, BatchFormat::kText);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == '\1') {
    run_batch(input.substr(1));
    return 0;
  }
  // A NUL ends an argument; so does the end of the input, after any byte.
  std::vector<std::string> args;
  std::string current;
  for (const char c : input) {
    if (c == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (size > 0 && data[size - 1] != 0) args.push_back(std::move(current));
  check(velmar::cli::parse_command_line(args));
  return 0;
}
