#include "cli.h"

#include <algorithm>
#include <string_view>

#include "errors.h"
#include "numbers.h"

namespace velmar::cli {
namespace {

// CLI11 takes every argument that begins with '-' for an option, but for
// '-' alone and '-' and a digit. Negative numbers are operands, so they are
// marked for CLI11 with a leading NUL, which no argument from the system can
// contain (value_of and the validators take the mark off). So are all
// arguments after "--", so that a second "--" or a command's name there is
// an operand too.
constexpr char kOperandMark = '\0';

bool is_negative_number(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const char c = arg[1];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // After a letter only -inf, -infinity and -nan read as levels.
  return (!letter && c != '-') || parse_double(arg).error.empty();
}

void mark_operands(std::vector<std::string> &args) {
  bool options_ended = false;
  for (std::string &arg : args) {
    if (options_ended || is_negative_number(arg)) {
      arg.insert(arg.begin(), kOperandMark);
    } else if (arg == "--") {
      options_ended = true;
    }
  }
}

std::string unmarked(const std::string &stored) {
  return !stored.empty() && stored[0] == kOperandMark ? stored.substr(1) : stored;
}

const char kDescription[] =
    "velmar " VELMAR_VERSION ": the velmar library's exports from the command line.";

const char kGeneralHelp[] =
    "--hex, --help and --version may come before or after the command; a\n"
    "command's own options follow it, and 'velmar COMMAND --help' describes\n"
    "them. An argument that begins with '-' is an option unless it is a\n"
    "negative number: '-' and then anything but a letter or '-' (-5, -.5,\n"
    "-+5), or -inf, -infinity or -nan in any letter case. '--' ends the\n"
    "options: every argument after it is an operand. --size=511 and\n"
    "--size 511 are the same.\n";

const char kExitHelp[] =
    "Exit status: 0 on success; 1 if output could not be written or verify found\n"
    "a mismatch; 2 for a bad command line; 130 after an interrupt (SIGINT,\n"
    "Ctrl-C), 143 after SIGTERM.\n";

// The general text, then each command's own (once for commands that share
// it), then the exit statuses.
std::string main_footer(const CLI::App &app) {
  std::string text = kGeneralHelp;
  std::vector<std::string> seen;
  for (const CLI::App *command : app.get_subcommands({})) {
    const std::string own = command->get_footer();
    if (own.empty() || std::find(seen.begin(), seen.end(), own) != seen.end()) continue;
    seen.push_back(own);
    text += "\n" + own;
  }
  return text + "\n" + kExitHelp;
}

// Whether CLI11 took `stored` for an option.
bool is_option(const std::string &stored) {
  return stored.size() > 1 && stored[0] == '-' && stored != "--";
}

// The message for an argument CLI11 did not place: an option nobody takes,
// or an operand too many.
std::string extra_argument_error(const CLI::App &app, const std::string &stored) {
  const std::string arg = unmarked(stored);
  if (is_option(stored)) {
    const std::string name = arg.substr(0, arg.find('='));
    for (const CLI::App *command : app.get_subcommands({})) {
      if (command->get_option_no_throw(name) != nullptr) {
        return name + " applies only to " + command->get_name();
      }
    }
    return "unknown option " + in_quotes(arg);
  }
  return (app.get_subcommands().empty() ? "unknown command " : "extra argument ") + in_quotes(arg);
}

// The message for one of CLI11's own parse errors.
std::string parse_error_message(const CLI::App &app, const CLI::ParseError &error,
                                const std::vector<std::string> &args) {
  const std::string_view what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr) {
    // An option that needs a value ends the command line.
    if (what.ends_with(" missing") && !args.empty()) {
      return args.back().substr(0, args.back().find('=')) + " needs a value";
    }
    constexpr std::string_view kOverride = " was given a disallowed flag override";
    if (what.ends_with(kOverride)) {
      const std::string name(what.substr(0, what.size() - kOverride.size()));
      return (name.starts_with("-") ? name : "--" + name) + " takes no value";
    }
  }
  // An unknown option explains more than the operand it displaced.
  for (const std::string &stored : app.remaining(true)) {
    if (is_option(stored)) return extra_argument_error(app, stored);
  }
  if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr) {
    for (const CLI::App *command : app.get_subcommands()) {
      for (const CLI::Option *operand : command->get_options()) {
        if (operand->get_positional() && operand->count() == 0) {
          return "missing argument " + operand->get_name();
        }
      }
    }
  }
  return std::string(what);
}

}  // namespace

std::string value_of(const CLI::Option *option) {
  if (option == nullptr || option->results().empty()) return {};
  return unmarked(option->results().front());
}

CLI::Validator argument_rule(std::function<std::string(const std::string &text)> error) {
  return CLI::Validator([error](std::string &stored) { return error(unmarked(stored)); }, "");
}

CLI::Validator int32_validator() {
  return argument_rule([](const std::string &text) { return parse_int32(text).error; });
}

CLI::Validator int32_within_validator(int32_t low, int32_t high) {
  return argument_rule(
      [low, high](const std::string &text) { return parse_int32_within(text, low, high).error; });
}

CLI::Validator level_validator() {
  return argument_rule([](const std::string &text) { return parse_double(text).error; });
}

CLI::App *add_command(CLI::App &app, Context &context, const std::string &name,
                      const std::string &description, const std::string &usage,
                      std::function<void()> finish) {
  CLI::App *command = app.add_subcommand(name, description);
  // Options of the whole tool (--hex, --version, --help) may follow the
  // command; whatever nobody takes is collected by the app.
  command->fallthrough();
  command->group("Commands");
  context.commands[name] = {usage, std::move(finish)};
  return command;
}

Request parse_command_line(std::vector<std::string> args) {
  Context context;
  CLI::App app(kDescription, "velmar");
  app.set_help_flag("-h,--help", "print this help (or the command's) and exit");
  app.set_version_flag("--version", "velmar " VELMAR_VERSION, "print the version and exit");
  app.add_flag("--hex", context.hex, "print floating-point results in hexadecimal")
      ->disable_flag_override();
  app.require_subcommand(0, 1);
  app.allow_extras();
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("REQUIRED", "");
  app.get_formatter()->column_width(22);
  add_value_commands(app, context);
  add_chart_command(app, context);
  add_verify_command(app, context);
  app.footer(main_footer(app));

  mark_operands(args);
  Request &request = context.request;
  std::string command;  // the command given, if any, for messages
  const auto find_command = [&app, &command] {
    if (!app.get_subcommands().empty()) command = app.get_subcommands().front()->get_name();
  };
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError &) {  // help and version as well
      find_command();
      throw;
    }
    find_command();
    for (const std::string &stored : app.remaining(true)) {
      if (stored != "--") throw UsageError(extra_argument_error(app, stored));
    }
    if (command.empty()) throw UsageError("missing command");
    request.command = command;
    context.commands[command].finish();
  } catch (const CLI::CallForHelp &) {
    request = Request{0, app.help(), {}, command, {}};
  } catch (const CLI::CallForVersion &version) {
    request = Request{0, std::string(version.what()) + "\n", {}, command, {}};
  } catch (const CLI::ParseError &error) {
    std::vector<std::string> plain;
    for (const std::string &arg : args) plain.push_back(unmarked(arg));
    request.status = 2;
    request.err = parse_error_message(app, error, plain);
  } catch (const UsageError &error) {
    request.status = 2;
    request.err = error.what();
  }
  if (request.status == 2) {
    const std::string prefix = command.empty() ? "" : command + ": ";
    const std::string usage =
        command.empty() ? "COMMAND ARGUMENTS..." : command + " " + context.commands[command].usage;
    request = Request{
        2,
        {},
        "velmar: " + prefix + request.err + "\nusage: velmar " + usage + " (see velmar --help)\n",
        command,
        {}};
  }
  return request;
}

}  // namespace velmar::cli
