// velmar: the library's exports from the command line, and the chart as a
// PNG picture. Every result comes from the library itself; this program
// only parses arguments, calls the exports and prints what they return.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"
#include "errors.h"
#include "numbers.h"
#include "velmar.h"
#include "verify.h"

namespace velmar::cli {
namespace {

enum class Kind { kLevels, kScale, kFactor, kChart, kVerify };

struct Command {
  std::string_view name;
  Kind kind;
  std::string_view usage;  // what follows the name
  std::vector<std::string_view> operands;
  ChartExport levels = nullptr;           // kLevels
  float (*factor)(int32_t) = nullptr;     // kFactor
};

const std::vector<Command> &commands() {
  static const std::vector<Command> table = {
      {"mcafunc1", Kind::kLevels, "[--hex] X Y", {"X", "Y"}, mcafunc1},
      {"mcafunc2", Kind::kScale, "LEVEL", {"LEVEL"}},
      {"mcafunc3", Kind::kFactor, "[--hex] S", {"S"}, nullptr, mcafunc3},
      {"mcafunc4", Kind::kFactor, "[--hex] S", {"S"}, nullptr, mcafunc4},
      {"mcafunc5", Kind::kFactor, "[--hex] V", {"V"}, nullptr, mcafunc5},
      {"mcafunc6", Kind::kLevels, "[--hex] X Y", {"X", "Y"}, mcafunc6},
      {"chart", Kind::kChart,
       "--out FILE.png [--export mcafunc1|mcafunc6] [--range N] [--size PIXELS]",
       {}},
      {"verify", Kind::kVerify, "", {}},
  };
  return table;
}

const Command *find_command(std::string_view name) {
  for (const Command &command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void print_help() {
  std::printf(
      "velmar %s: the velmar library's exports from the command line.\n"
      "\n"
      "Usage:\n"
      "  velmar mcafunc1 [--hex] X Y   chart point to three levels, vertical weight 0.2\n"
      "  velmar mcafunc6 [--hex] X Y   the same with vertical weight 0.1\n"
      "  velmar mcafunc2 LEVEL         a level on the 8-bit scale (an integer)\n"
      "  velmar mcafunc3 [--hex] S     setting factor, step 0.01\n"
      "  velmar mcafunc4 [--hex] S     setting factor, step 0.02\n"
      "  velmar mcafunc5 [--hex] V     (V / 60) / pi\n"
      "  velmar chart --out FILE.png [--export mcafunc1|mcafunc6] [--range N]\n"
      "               [--size PIXELS]  the chart as a PNG picture\n"
      "  velmar verify                 the library's results against built-in digests,\n"
      "                                one line per export; exit status 1 on a mismatch\n"
      "  velmar --help | --version\n"
      "Options may come before or after the command.\n"
      "\n"
      "Arguments:\n"
      "  X, Y, S, V  32-bit decimal integers, -2147483648..2147483647: digits with\n"
      "              an optional leading '-', nothing else.\n"
      "  LEVEL       a double: decimal (0.5, -1e-3, .25), hexadecimal floating\n"
      "              point with a 0x prefix (0x1.8p-1), inf, -inf or nan. Values\n"
      "              beyond the range of double are refused.\n"
      "\n"
      "Output:\n"
      "  mcafunc1 and mcafunc6 print their three levels on one line, separated by\n"
      "  single spaces; the others print one number. Each floating-point result is\n"
      "  the shortest decimal that reads back as the same double (as the same\n"
      "  float for mcafunc3, mcafunc4 and mcafunc5).\n"
      "  --hex prints floating-point results as exact hexadecimal floating point\n"
      "  instead: an optional '-', '0x', one digit (1, or 0 for zero and\n"
      "  subnormals), then '.' and the significand's remaining bits in hexadecimal\n"
      "  without trailing zeros (no '.' if none are left), then 'p' and the power\n"
      "  of two in signed decimal: 0x1.07ae14p+0 for mcafunc3 3, 0x0p+0 for zero.\n"
      "  mcafunc2's integer is printed in decimal either way.\n"
      "\n"
      "Chart:\n"
      "  Renders chart points -N..N in both coordinates (--range N, default 255),\n"
      "  x growing to the right and y upward, as a PIXELS x PIXELS 8-bit RGB PNG\n"
      "  (--size, default 511, at most %d). Each pixel's red, green and blue are\n"
      "  mcafunc2 of the point's three levels from --export (default mcafunc1),\n"
      "  clamped to 0..255 for display only; INT32_MIN, which mcafunc2 gives for\n"
      "  out-of-range levels, shows as 0. Column i, counted from the left, shows\n"
      "  x and row i, counted from the top, shows -y, for the chart point nearest\n"
      "  to the pixel's centre at -N - 0.5 + (i + 0.5) * (2N + 1) / PIXELS (a\n"
      "  centre never falls halfway between two points). So with PIXELS = 2N + 1\n"
      "  each pixel is one chart point, and with an odd size the centre pixel\n"
      "  shows 0,0. Renders taking over a second report progress on stderr.\n"
      "\n"
      "Exit status: 0 on success; 1 if output could not be written; 2 for a bad\n"
      "command line.\n",
      VELMAR_VERSION, kMaxChartSize);
}

// The command line, split into options and operands.
struct Invocation {
  const Command *command = nullptr;
  std::vector<std::string_view> operands;
  bool help = false, version = false, hex = false;
  std::optional<std::string_view> out, chart_export, range, size;
};

struct ValueOption {
  std::string_view name;
  std::optional<std::string_view> Invocation::*slot;
};

const ValueOption kValueOptions[] = {
    {"--out", &Invocation::out},
    {"--export", &Invocation::chart_export},
    {"--range", &Invocation::range},
    {"--size", &Invocation::size},
};

// Fills `invocation` from the arguments; throws UsageError. Anything
// beginning with "--" is an option; "-5" and "-inf" are operands.
void parse_arguments(const std::vector<std::string_view> &args, Invocation &invocation) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!arg.starts_with("--")) {
      if (invocation.command != nullptr) {
        invocation.operands.push_back(arg);
        continue;
      }
      invocation.command = find_command(arg);
      if (invocation.command == nullptr) throw UsageError("unknown command " + quoted(arg));
      continue;
    }
    if (arg == "--help") { invocation.help = true; continue; }
    if (arg == "--version") { invocation.version = true; continue; }
    if (arg == "--hex") { invocation.hex = true; continue; }
    const ValueOption *option = nullptr;
    for (const ValueOption &candidate : kValueOptions) {
      if (candidate.name == arg) option = &candidate;
    }
    if (option == nullptr) throw UsageError("unknown option " + quoted(arg));
    std::optional<std::string_view> &slot = invocation.*(option->slot);
    if (slot) throw UsageError(std::string(arg) + " given twice");
    if (i + 1 == args.size()) throw UsageError(std::string(arg) + " needs a value");
    slot = args[++i];
  }
}

// Checks that options fit the command and that the operands are there.
void check_shape(const Invocation &invocation) {
  const Command &command = *invocation.command;
  const bool chart = command.kind == Kind::kChart;
  if (invocation.hex && (chart || command.kind == Kind::kVerify)) {
    throw UsageError("--hex does not apply to " + std::string(command.name));
  }
  if (!chart) {
    for (const ValueOption &option : kValueOptions) {
      if (invocation.*(option.slot)) {
        throw UsageError(std::string(option.name) + " applies only to chart");
      }
    }
  }
  if (chart && !invocation.out) throw UsageError("--out FILE.png is required");
  const size_t wanted = command.operands.size();
  if (invocation.operands.size() < wanted) {
    throw UsageError("missing argument " +
                     std::string(command.operands[invocation.operands.size()]));
  }
  if (invocation.operands.size() > wanted) {
    throw UsageError("extra argument " + quoted(invocation.operands[wanted]));
  }
}

// An integer option within [low, high].
int32_t bounded_option(std::string_view name, std::string_view text, int32_t low,
                       int32_t high) {
  const int32_t value = parse_int32(name, text);
  if (value < low || value > high) {
    throw UsageError(std::string(name) + ": " + quoted(text) + " is outside " +
                     std::to_string(low) + ".." + std::to_string(high));
  }
  return value;
}

void run_chart(const Invocation &invocation) {
  ChartExport chart = mcafunc1;
  if (invocation.chart_export) {
    const Command *source = find_command(*invocation.chart_export);
    if (source == nullptr || source->kind != Kind::kLevels) {
      throw UsageError("--export: " + quoted(*invocation.chart_export) +
                       " is not mcafunc1 or mcafunc6");
    }
    chart = source->levels;
  }
  const int32_t range = invocation.range
      ? bounded_option("--range", *invocation.range, 0, 2147483647)
      : kDefaultChartRange;
  const int32_t size = invocation.size
      ? bounded_option("--size", *invocation.size, 1, kMaxChartSize)
      : kDefaultChartSize;
  const std::string path(*invocation.out);
  if (path.empty()) throw UsageError("--out is empty");
  render_chart(chart, range, size, path);
}

// Runs a valid command line's command; returns what goes on stdout.
std::string run_command(const Invocation &invocation) {
  const Command &command = *invocation.command;
  const auto &operands = invocation.operands;
  switch (command.kind) {
    case Kind::kLevels: {
      const int32_t x = parse_int32("X", operands[0]);
      const int32_t y = parse_int32("Y", operands[1]);
      double levels[3];
      command.levels(x, y, levels);
      return format(levels[0], invocation.hex) + " " + format(levels[1], invocation.hex) +
             " " + format(levels[2], invocation.hex);
    }
    case Kind::kScale:
      return std::to_string(mcafunc2(nullptr, parse_double("LEVEL", operands[0])));
    case Kind::kFactor:
      return format(command.factor(parse_int32(command.operands[0], operands[0])),
                    invocation.hex);
    case Kind::kChart:
      run_chart(invocation);
      return {};
    case Kind::kVerify:
      break;  // run() calls verify itself, for its exit status
  }
  return {};
}

void write_stdout(const std::string &text) {
  errno = 0;
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw Failure(std::string("writing standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "error"));
  }
}

int run(const std::vector<std::string_view> &args) {
  Invocation invocation;
  // The command, for the prefix and usage line of messages.
  const auto label = [&invocation] {
    return invocation.command ? std::string(invocation.command->name) + ": " : std::string();
  };
  try {
    parse_arguments(args, invocation);
    if (invocation.help) {
      print_help();
      write_stdout({});
      return 0;
    }
    if (invocation.version) {
      write_stdout("velmar " VELMAR_VERSION "\n");
      return 0;
    }
    if (invocation.command == nullptr) throw UsageError("missing command");
    check_shape(invocation);
    if (invocation.command->kind == Kind::kVerify) {
      const int status = verify::verify_linked_library(stdout);
      write_stdout({});
      return status;
    }
    const std::string output = run_command(invocation);
    write_stdout(output.empty() ? output : output + "\n");
    return 0;
  } catch (const UsageError &error) {
    std::fprintf(stderr, "velmar: %s%s\n", label().c_str(), error.what());
    if (invocation.command != nullptr) {
      std::fprintf(stderr, "usage: velmar %s %s (see velmar --help)\n",
                   std::string(invocation.command->name).c_str(),
                   std::string(invocation.command->usage).c_str());
    } else {
      std::fprintf(stderr, "usage: velmar COMMAND ARGUMENTS... (see velmar --help)\n");
    }
    return 2;
  } catch (const std::exception &error) {
    // Failure, or running out of memory.
    std::fprintf(stderr, "velmar: %s%s\n", label().c_str(), error.what());
    return 1;
  }
}

}  // namespace
}  // namespace velmar::cli

int main(int argc, char **argv) {
  return velmar::cli::run(std::vector<std::string_view>(argv + 1, argv + argc));
}
