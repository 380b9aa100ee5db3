// velmar: the library's exports from the command line, and the chart as a
// PNG picture. Every result comes from the library itself; this program
// only parses arguments, calls the exports and prints what they return.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "errors.h"
#include "system.h"

namespace velmar::cli {
namespace {

// Writes `text` to standard output and flushes it; throws as
// throw_write_error does.
void write_standard_output(const std::string &text) {
  clear_last_error();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw_write_error(kStandardOutput);
  }
}

int run(const std::vector<std::string> &args) {
  const Request request = parse_command_line(args);
  const std::string prefix = "velmar: " + (request.command.empty() ? "" : request.command + ": ");
  try {
    if (request.status != 0) {
      std::fputs(request.err.c_str(), stderr);
      return request.status;
    }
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
  } catch (const OutputClosed &) {
    return 0;
  } catch (const Interrupted &interrupted) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), interrupted.what());
    return interrupted.status();
  } catch (const std::exception &error) {
    // Failure, or running out of memory.
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.what());
    return 1;
  }
}

}  // namespace
}  // namespace velmar::cli

int main(int argc, char **argv) {
  velmar::cli::prepare_process();
  return velmar::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
