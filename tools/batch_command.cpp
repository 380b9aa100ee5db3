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
    "  Reads each FILE in turn (standard input if none, or for '-') and runs\n"
    "  each line as a value command, written as on the command line:\n"
    "  mcafunc1 --hex 3 4. Words are separated by spaces and tabs; '#' begins\n"
    "  a comment to the end of the line; a line may end in CR LF; a UTF-8\n"
    "  byte order mark is skipped (UTF-16 is refused). Each line's result is\n"
    "  printed as the command alone prints it, in input order, one output line\n"
    "  for each input line: blank and refused lines give an empty one. --hex\n"
    "  prints every line's floating-point results in hexadecimal. A refused\n"
    "  line gives 'velmar: line N: ...' on standard error (with several FILEs,\n"
    "  'velmar: 'FILE': line N: ...'), and the rest go on; the exit status is\n"
    "  then 1. --fail-fast stops at the first refused line, --max-errors N at\n"
    "  the Nth.\n"
    "  --format json prints one JSON object per line instead (JSON Lines):\n"
    "    {\"line\":1,\"command\":\"mcafunc3\",\"results\":[1.0299999713897705],\n"
    "     \"hex\":[\"0x1.07ae14p+0\"]}\n"
    "    {\"line\":2,\"command\":\"mcafunc3\",\"error\":\"missing argument S\",\n"
    "     \"code\":\"missing-argument\"}\n"
    "  (each on one line). 'results' holds the shortest decimals that read\n"
    "  back as the doubles returned (a float exactly as a double), 'hex' the\n"
    "  exact hexadecimal strings (mcafunc2's integer has no 'hex'); an\n"
    "  infinity or NaN is null in 'results' and \"inf\", \"-inf\", \"nan\" or\n"
    "  \"-nan\" in 'hex'. A refused line has 'error' and 'code' instead, and\n"
    "  'command' null if it names no command; its message goes to standard\n"
    "  error only with --verbose. With several FILEs each object begins with\n"
    "  \"file\". Blank lines give no object. Memory stays the same for any\n"
    "  length of input.\n";

// Standard output and standard error for a batch.
class StandardStreams final : public BatchOutput {
 public:
  void results(std::string_view text) override {
    // Cleared first, so that an error left by an earlier call is not reported as the reason for
    // this one.
    clear_last_error();
    // fwrite may only fill the buffer and succeed. The flush makes a full disk or closed pipe show
    // up here, and lets a reader see the results at once.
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
  explicit Input(const std::string& name) : name_(name) {
#ifdef _WIN32
    if (name.empty()) {
      _setmode(0, _O_BINARY);
      return;
    }
    // The name is UTF-8; the wide API takes any name.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), length);
    // A folder is refused as the C library on POSIX systems refuses to
    // read one (Windows would say "Permission denied").
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      clear_last_error();
      errno = EISDIR;
      throw Failure("cannot read " + in_quotes(name) + ": " + last_error_text());
    }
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
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Up to `size` bytes into `buffer`; 0 at the end.
  size_t read(char* buffer, size_t size) {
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

// The inputs in turn; "" is standard input. Results of the inputs before
// one that cannot be opened or read are printed first.
int run_batch(const std::vector<std::string>& names, const BatchSettings& settings) {
  StandardStreams streams;
  Batch batch(settings, streams);
  const auto buffer = std::make_unique<char[]>(Batch::kHeldBytes);
  for (const std::string& name : names) {
    if (batch.stopped()) break;
    // Inputs are named in messages when there are several.
    batch.begin(names.size() > 1 ? (name.empty() ? "-" : name) : "");
    Input input(name);
    while (!batch.stopped()) {
      batch.flush();
      const size_t got = input.read(buffer.get(), Batch::kHeldBytes);
      if (got == 0) break;
      batch.feed({buffer.get(), got});
    }
    batch.finish();
  }
  return batch.any_refused() ? 1 : 0;
}

}  // namespace

void add_batch_command(CLI::App& app, Context& context) {
  struct Options {
    CLI::Option *files, *format, *fail_fast, *max_errors, *verbose;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = add_command(
      app, context, "batch", "value command lines from files or standard input",
      "[OPTIONS] [FILE...]", [&context, options] {
        const Options& o = *options;
        for (const CLI::Option* option : {o.format, o.fail_fast, o.max_errors, o.verbose}) {
          if (option->count() > 1) throw UsageError(option->get_name() + " given twice");
        }
        if (o.fail_fast->count() > 0 && o.max_errors->count() > 0)
          throw UsageError("--fail-fast and --max-errors do not go together");
        BatchSettings settings;
        settings.format = value_of(o.format) == "json" ? BatchFormat::kJson : BatchFormat::kText;
        settings.hex = context.hex;
        settings.json_messages = o.verbose->count() > 0;
        if (settings.json_messages && settings.format != BatchFormat::kJson)
          throw UsageError("--verbose applies only to --format json");
        if (o.fail_fast->count() > 0) settings.max_refused = 1;
        if (o.max_errors->count() > 0)
          settings.max_refused = static_cast<uint64_t>(parse_int32(value_of(o.max_errors)).value);
        std::vector<std::string> names;
        for (const std::string& stored : o.files->results()) {
          std::string name = stored.empty() || stored[0] != '\0' ? stored : stored.substr(1);
          if (name.empty()) throw UsageError("FILE is empty (give - for standard input)");
          names.push_back(name == "-" ? "" : name);
        }
        if (names.empty()) names.push_back("");
        context.request.run = [names, settings] { return run_batch(names, settings); };
      });
  Options& o = *options;
  o.files = command->add_option("FILE", "files of lines, or - for standard input (the default)")
                ->type_name("")
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->expected(0, CLI::detail::expected_max_vector_size)
                ->allow_extra_args();
  o.format = add_format_option(*command);
  add_hex_flag(*command, context);
  o.fail_fast = command->add_flag("--fail-fast")
                    ->description("stop at the first refused line")
                    ->disable_flag_override();
  o.max_errors = command->add_option("--max-errors")
                     ->description("stop at the Nth refused line")
                     ->type_name("N")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                     ->check(int32_within_validator(1, 2147483647));
  o.verbose = command->add_flag("--verbose")
                  ->description("with --format json, refused lines on standard error too")
                  ->disable_flag_override();
  command->footer(kBatchHelp);
}

}  // namespace velmar::cli
