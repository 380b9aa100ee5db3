// velmar: the library's exports from the command line, and the chart as a
// PNG picture. Every result comes from the library itself; this program
// only parses arguments, calls the exports and prints what they return.
#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "request.h"
#include "system.h"

namespace velmar::cli {
namespace {

// Writes `text` to standard output and flushes it; throws as
// throw_write_error does.
void write_standard_output(const std::string& text) {
  clear_last_error();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw_write_error(kStandardOutput);
  }
}

int run(Request& request) {
  const std::string prefix = "velmar: " + (request.command.empty() ? "" : request.command + ": ");
  try {
    if (request.status != 0) {
      write_standard_error(request.err);
      return request.status;
    }
    if (request.value_command != nullptr) compute_value(request);
    if (!request.out.empty()) write_standard_output(request.out);
    if (request.run) {
      clear_last_error();
      const int status = request.run();
      // A failed write may already have been reported to the writer alone
      // (an unbuffered stream): the stream's error flag keeps it.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw_write_error(kStandardOutput);
      return status;
    }
    return 0;
  } catch (const OutputClosed&) {
    return 0;
  } catch (const Interrupted& interrupted) {
    write_standard_error(prefix + interrupted.what() + "\n");
    return interrupted.status();
  } catch (const std::exception& error) {
    // Failure, or running out of memory.
    write_standard_error(prefix + error.what() + "\n");
    return 1;
  }
}

}  // namespace
}  // namespace velmar::cli

namespace velmar::cli {
namespace {

int start(const std::vector<std::string>& args) {
  prepare_process();
  Request request = parse_command_line(args);
  // Help, versions and usage errors need no library.
  if (request.status == 0 && (request.run || request.value_command != nullptr)) {
    if (const std::string error = load_library(); !error.empty()) {
      write_standard_error("velmar: " + error + "\n");
      return 1;
    }
  }
  return run(request);
}

}  // namespace
}  // namespace velmar::cli

#ifdef _WIN32
// The wide command line: the ANSI code page cannot hold most file names.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(velmar::cli::utf8_from_wide(argv[i]));
  return velmar::cli::start(args);
}
#else
int main(int argc, char** argv) {
  return velmar::cli::start(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
