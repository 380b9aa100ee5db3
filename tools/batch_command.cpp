// velmar batch: value command lines from a file or standard input through
// Batch (batch.h), results to standard output.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "batch.h"
#include "cli.h"
#include "errors.h"
#include "numbers.h"
#include "system.h"

namespace velmar::cli {
namespace {

const char kBatchHelp[] =
    "Batch:\n"
    "  Reads FILE (standard input if none or '-') and runs each line as a value\n"
    "  command, written as on the command line: mcafunc1 --hex 3 4. Words are\n"
    "  separated by spaces and tabs; a line may end in CR LF; blank lines are\n"
    "  skipped. Each line's result is printed as the command alone prints it,\n"
    "  in input order. A line that is refused gives 'velmar: line N: ...' on\n"
    "  standard error and the rest go on; the exit status is then 1.\n"
    "  --format json prints one JSON object per line instead (JSON Lines):\n"
    "    {\"line\":1,\"command\":\"mcafunc3\",\"results\":[1.03],\"hex\":[\"0x1.07ae14p+0\"]}\n"
    "    {\"line\":2,\"command\":\"mcafunc3\",\"error\":\"missing argument S\"}\n"
    "  'results' holds shortest decimals, 'hex' the exact hexadecimal strings\n"
    "  (mcafunc2's integer has no 'hex'); an infinity or NaN is null in\n"
    "  'results' and \"inf\", \"-inf\", \"nan\" or \"-nan\" in 'hex'. A refused\n"
    "  line has 'error' instead, and 'command' null if it names no command;\n"
    "  blank lines give no object. Memory stays the same for any length of\n"
    "  input.\n";

// Standard output and standard error for a batch.
class StandardStreams final : public BatchOutput {
 public:
  void results(std::string_view text) override {
    clear_last_error();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      throw_write_error(kStandardOutput);
    }
  }
  void refusal(std::string_view text) override { write_standard_error(std::string(text)); }
};

// An input file, or standard input, read as it comes: a read returns what
// a pipe or terminal has, so that each line's result can be shown before
// the next line is typed.
class Input {
 public:
  explicit Input(const std::string &name) : name_(name) {
#ifdef _WIN32
    if (name.empty()) {
      _setmode(0, _O_BINARY);
      return;
    }
    // The name is UTF-8; the wide API takes any name.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), length);
    fd_ = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
#else
    if (name.empty()) return;
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd_ < 0) throw Failure("cannot open " + in_quotes(name) + ": " + last_error_text());
  }
  ~Input() {
#ifdef _WIN32
    if (!name_.empty()) _close(fd_);
#else
    if (!name_.empty()) close(fd_);
#endif
  }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  // Up to `size` bytes into `buffer`; 0 at the end.
  size_t read(char *buffer, size_t size) {
    while (true) {
      clear_last_error();
#ifdef _WIN32
      const int got = _read(fd_, buffer, static_cast<unsigned>(size));
#else
      const ssize_t got = ::read(fd_, buffer, size);
#endif
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) {
        throw Failure("cannot read " +
                      (name_.empty() ? std::string(kStandardInput) : in_quotes(name_)) + ": " +
                      last_error_text());
      }
    }
  }

 private:
  static constexpr char kStandardInput[] = "standard input";
  std::string name_;  // empty for standard input
  int fd_ = 0;
};

int run_batch(const std::string &name, BatchFormat format) {
  Input input(name);
  StandardStreams streams;
  Batch batch(format, streams);
  const auto buffer = std::make_unique<char[]>(Batch::kHeldBytes);
  while (true) {
    batch.flush();
    const size_t got = input.read(buffer.get(), Batch::kHeldBytes);
    if (got == 0) break;
    batch.feed({buffer.get(), got});
  }
  batch.finish();
  return batch.any_refused() ? 1 : 0;
}

}  // namespace

void add_batch_command(CLI::App &app, Context &context) {
  auto file = std::make_shared<CLI::Option *>();
  auto format = std::make_shared<CLI::Option *>();
  CLI::App *command =
      add_command(app, context, "batch", "value command lines from a file or standard input",
                  "[OPTIONS] [FILE...]", [&context, file, format] {
                    if (context.hex)
                      throw UsageError("--hex does not apply to batch (give it on the lines)");
                    if ((*format)->count() > 1) throw UsageError("--format given twice");
                    std::string name = value_of(*file);
                    if (name == "-") name.clear();
                    const BatchFormat chosen =
                        value_of(*format) == "json" ? BatchFormat::kJson : BatchFormat::kText;
                    context.request.run = [name, chosen] { return run_batch(name, chosen); };
                  });
  *file = command->add_option("FILE", "the lines, or - for standard input (the default)")
              ->type_name("");
  *format = command->add_option("--format", "text (the default) or json")
                ->type_name("text|json")
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->check(argument_rule([](const std::string &name) {
                  return name == "text" || name == "json"
                             ? std::string()
                             : in_quotes(name) + " is not text or json";
                }));
  command->footer(kBatchHelp);
}

}  // namespace velmar::cli
