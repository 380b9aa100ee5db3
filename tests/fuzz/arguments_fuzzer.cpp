// libFuzzer target: the velmar tool's command-line handling on argument
// lists made from the input, a NUL byte ending each argument (as none can
// contain one). Everything up to the command's work runs: CLI11's parse,
// the validators, every message and help text, and the value commands'
// results. A chart is parsed and checked but never rendered.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// What any command line must come to: a result or help on stdout, or a
// usage error: the message, which shows the offending argument as given,
// then the usage hint on a line of its own.
void check(const velmar::cli::Request &request) {
  bool ok = false;
  if (request.status == 0) {
    ok = request.err.empty() && (!request.out.empty() || request.run) &&
         (request.out.empty() || request.out.back() == '\n');
  } else if (request.status == 2) {
    const std::string &err = request.err;
    const size_t hint = err.rfind("\nusage: velmar ");
    ok = request.out.empty() && !request.run && err.starts_with("velmar: ") &&
         hint != std::string::npos && err.find('\n', hint + 1) == err.size() - 1 &&
         err.ends_with(" (see velmar --help)\n");
  }
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A NUL ends an argument; so does the end of the input, after any byte.
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0 && data[size - 1] != 0) args.push_back(std::move(current));
  check(velmar::cli::parse_command_line(args));
  return 0;
}
