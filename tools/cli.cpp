#include "cli.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "errors.h"
#include "numbers.h"

namespace velmar::cli {
namespace {

// CLI11 takes every argument that begins with '-' for an option, but for
// '-' alone and '-' and a digit. Negative numbers are operands, so they are
// marked for CLI11 with a leading NUL, which no argument from the system can
// contain (value_of and the validators take the mark off). So is "++",
// which CLI11 would take for the end of the command's arguments and drop,
// and so are all arguments after "--", so that a second "--" or a command's
// name there is an operand too.
constexpr char kOperandMark = '\0';

void mark_operands(std::vector<std::string>& args) {
  bool options_ended = false;
  for (std::string& arg : args) {
    if (options_ended || arg == "++" || is_negative_number(arg)) {
      arg.insert(arg.begin(), kOperandMark);
    } else if (arg == "--") {
      options_ended = true;
    }
  }
}

std::string unmarked(const std::string& stored) {
  return !stored.empty() && stored[0] == kOperandMark ? stored.substr(1) : stored;
}

const char kDescription[] =
    "velmar " VELMAR_VERSION ": the velmar library's exports from the command line.";

const char kVersion[] = "velmar " VELMAR_VERSION
                        "\n"
                        "Copyright (c) 2026 the velmar developers.\n"
                        "Licence: MIT <https://opensource.org/licenses/MIT>: you may use, copy,\n"
                        "change and pass on this program freely. There is NO WARRANTY.";

const char kGeneralHelp[] =
    "Command lines:\n"
    "  --hex, --help and --version may come before or after the command; a\n"
    "  command's own options follow it, and 'velmar help COMMAND' or 'velmar\n"
    "  COMMAND --help' describes them. --help wins wherever it stands. An\n"
    "  argument that begins with '-' is an option unless it is a negative\n"
    "  number: '-' and then anything but a letter or '-' (-5, -.5, -+5), or\n"
    "  -inf, -infinity or -nan in any letter case. '--' ends the options:\n"
    "  every argument after it is an operand (the command too, if it comes\n"
    "  first). --size=511 and --size 511 are the same. Messages show\n"
    "  arguments in quotes, with invisible characters as bash would read them\n"
    "  back ($'\\e[31m' shows as $'\\x1b[31m') and very long ones shortened.\n";

const char kExitHelp[] =
    "Exit status:\n"
    "  0 on success; 1 if an input or output could not be read or written,\n"
    "  verify found a mismatch or batch refused a line; 2 for a bad command\n"
    "  line; 130 after an interrupt (SIGINT, Ctrl-C), 143 after SIGTERM.\n";

// The general text, then each command's own (once for commands that share
// it), then the exit statuses.
std::string main_footer(const CLI::App& app) {
  std::string text = kGeneralHelp;
  std::vector<std::string> seen;
  for (const CLI::App* command : app.get_subcommands({})) {
    const std::string own = command->get_footer();
    if (own.empty() || std::find(seen.begin(), seen.end(), own) != seen.end()) continue;
    seen.push_back(own);
    text += "\n" + own;
  }
  return text + "\n" + kExitHelp;
}

// Whether CLI11 took `stored` for an option.
bool is_option(const std::string& stored) {
  return stored.size() > 1 && stored[0] == '-' && stored != "--";
}

// Whether an argument as given is an option: it begins with '-' but is
// not '-' alone, '--' or a negative number.
bool looks_like_option(const std::string& arg) {
  return is_option(arg) && !is_negative_number(arg);
}

// The number of single-character edits (insert, delete, replace, swap two
// neighbours) between `a` and `b`, ignoring letter case.
size_t edit_distance(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean NAME?)" for the one name nearest to `word`, if it is
// near enough to be a slip: one edit in a word of two to seven characters
// (without its dashes), two in a longer one; else "", also when two names
// are as near.
std::string suggestion(const std::string& word, const std::vector<std::string>& names) {
  const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  if (letters < 2 || word.size() > 64) return {};
  size_t best = (letters >= 8 ? 2 : 1) + 1;
  std::string nearest;
  for (const std::string& name : names) {
    const size_t distance = edit_distance(word, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    } else if (distance == best && name != nearest) {
      nearest.clear();
    }
  }
  return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

const CLI::App* find_command(const CLI::App& app, const std::string& name) {
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

std::string unknown_command(const CLI::App& app, const std::string& name) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return "unknown command " + in_quotes(name) + suggestion(name, names);
}

// The options of the whole tool and of `command` (if any), as spelt.
std::vector<std::string> option_names(const CLI::App& app, const CLI::App* command) {
  std::vector<std::string> names;
  for (const CLI::App* owner : {&app, command}) {
    if (owner == nullptr) continue;
    for (const CLI::Option* option : owner->get_options()) {
      if (option->get_positional()) continue;
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
  }
  return names;
}

// The message for an option that `command` (nullptr for none) does not
// take: the command it belongs to, or the nearest option that fits.
std::string option_error(const CLI::App& app, const CLI::App* command, const std::string& arg) {
  const std::string name = arg.substr(0, arg.find('='));
  for (const CLI::App* owner : app.get_subcommands({})) {
    if (owner->get_option_no_throw(name) != nullptr) {
      return name + " applies only to " + owner->get_name();
    }
  }
  return "unknown option " + in_quotes(arg) + suggestion(name, option_names(app, command));
}

// The message for an argument CLI11 did not place: an option nobody takes,
// or an operand too many.
std::string extra_argument_error(const CLI::App& app, const std::string& stored) {
  const std::string arg = unmarked(stored);
  const auto given = app.get_subcommands();
  if (is_option(stored)) return option_error(app, given.empty() ? nullptr : given.front(), arg);
  return given.empty() ? unknown_command(app, arg) : "extra argument " + in_quotes(arg);
}

// The message for one of CLI11's own parse errors.
std::string parse_error_message(const CLI::App& app, const CLI::ParseError& error,
                                const std::vector<std::string>& args) {
  const std::string_view what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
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
  for (const std::string& stored : app.remaining(true)) {
    if (is_option(stored)) return extra_argument_error(app, stored);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    for (const CLI::App* command : app.get_subcommands()) {
      for (const CLI::Option* operand : command->get_options()) {
        if (operand->get_positional() && operand->count() == 0) {
          return "missing argument " + operand->get_name();
        }
      }
    }
  }
  return std::string(what);
}

// The usage line of the whole tool (empty `name`) or of a command, as its
// help and its usage errors show it, after "velmar ".
std::string usage_line(const Context& context, const std::string& name) {
  if (name.empty()) return "[OPTIONS] COMMAND [ARGUMENTS...]";
  const auto found = context.commands.find(name);
  const std::string& usage = found == context.commands.end() ? "" : found->second.usage;
  return name + (usage.empty() ? "" : " " + usage);
}

// CLI11's help with the usage lines of usage_line.
class UsageFormatter final : public CLI::Formatter {
 public:
  explicit UsageFormatter(const Context& context) : context_(context) {}
  std::string make_usage(const CLI::App* app, std::string name) const override {
    const std::string command = app->get_parent() == nullptr ? "" : app->get_name();
    return get_label("Usage") + ": " + name.substr(0, name.find(' ')) + " " +
           usage_line(context_, command) + "\n";
  }

 private:
  const Context& context_;
};

// The whole tool's help, or with a command's name that command's.
std::string help_text(const CLI::App& app, const std::string& name) {
  if (name.empty())
    return app.get_formatter()->make_help(&app, "velmar", CLI::AppFormatMode::Normal);
  return find_command(app, name)->help("velmar");
}

// velmar help [COMMAND].
void add_help_command(CLI::App& app, Context& context) {
  auto topic = std::make_shared<CLI::Option*>();
  CLI::App* command = add_command(app, context, "help", "this help, or the help of COMMAND",
                                  "[COMMAND]", [&app, &context, topic] {
                                    const std::string name = value_of(*topic);
                                    if (!name.empty() && find_command(app, name) == nullptr) {
                                      throw UsageError(unknown_command(app, name));
                                    }
                                    context.request.out = help_text(app, name);
                                  });
  *topic = command->add_option("COMMAND", "a command's name")->type_name("");
}

// The option named by the one letter `letter`, of the whole tool or of
// `command`, or nullptr.
const CLI::Option* short_option(const CLI::App& app, const CLI::App* command, char letter) {
  const std::string name = std::string("-") + letter;
  for (const CLI::App* owner : {&app, command}) {
    const CLI::Option* option = owner == nullptr ? nullptr : owner->get_option_no_throw(name);
    if (option != nullptr && !option->get_positional()) return option;
  }
  return nullptr;
}

// The letters of `arg` if it is a cluster of one-letter flags (-qh), else "".
std::string flag_cluster(const CLI::App& app, const CLI::App* command, const std::string& arg) {
  if (arg.size() < 3 || arg[0] != '-' || arg[1] == '-') return {};
  for (size_t i = 1; i < arg.size(); ++i) {
    const CLI::Option* option = short_option(app, command, arg[i]);
    if (option == nullptr || option->get_items_expected_min() > 0) return {};
  }
  return arg.substr(1);
}

// What the command line comes to before CLI11 parses it: '--' before the
// command moved behind it, the command found, help (which wins wherever it
// stands), and the checks CLI11 makes differently: an option that takes no
// value given one (--help=1), one that needs a value followed by none.
// `name` gets the command's name if the line has a known one.
void prepare(const CLI::App& app, std::vector<std::string>& args, Request& request,
             std::string& name) {
  size_t at = 0;  // where the command is
  while (at < args.size() && looks_like_option(args[at])) ++at;
  if (at < args.size() && args[at] == "--") {
    args.erase(args.begin() + static_cast<ptrdiff_t>(at));
    if (at < args.size()) args.insert(args.begin() + static_cast<ptrdiff_t>(at) + 1, "--");
  }
  // After '--' the command too is an operand, never an option.
  const bool command_after_end = at < args.size() && at + 1 < args.size() && args[at + 1] == "--" &&
                                 !(at > 0 && args[at - 1] == "--");
  const CLI::App* command = at < args.size() ? find_command(app, args[at]) : nullptr;
  if (command != nullptr) name = args[at];
  const auto options_end = std::find(args.begin(), args.end(), "--");
  const auto is_command_word = [&](std::vector<std::string>::iterator arg) {
    return command_after_end && arg == args.begin() + static_cast<ptrdiff_t>(at);
  };
  for (auto arg = args.begin(); arg != options_end; ++arg) {
    if (is_command_word(arg)) continue;
    if (*arg == "-h" || *arg == "--help" ||
        flag_cluster(app, command, *arg).find('h') != std::string::npos) {
      request.out = help_text(app, name);
      return;
    }
  }
  // A cluster of one-letter options (-qh), or one with its value (-j4):
  // anything else after one '-' names an option nobody takes.
  for (auto arg = args.begin(); arg != options_end; ++arg) {
    if (is_command_word(arg) || arg->size() < 3 || (*arg)[0] != '-' || (*arg)[1] == '-' ||
        (*arg)[2] == '=' || is_negative_number(*arg))
      continue;
    const CLI::Option* first = short_option(app, command, (*arg)[1]);
    if (first != nullptr && first->get_items_expected_min() > 0) continue;
    if (first == nullptr || flag_cluster(app, command, *arg).empty()) {
      throw UsageError("unknown option " + in_quotes(*arg) +
                       suggestion(*arg, option_names(app, command)));
    }
  }
  if (at < args.size() && command == nullptr) throw UsageError(unknown_command(app, args[at]));
  for (auto arg = args.begin(); arg != options_end; ++arg) {
    if (is_command_word(arg)) continue;
    for (const char* flag : {"--help", "--version", "-h"}) {
      if (arg->starts_with(std::string(flag) + "="))
        throw UsageError(std::string(flag) + " takes no value");
    }
    // CLI11 would read -q=1 as -q -= -1.
    if (arg->size() > 2 && (*arg)[0] == '-' && (*arg)[1] != '-' && (*arg)[2] == '=') {
      const std::string short_name = arg->substr(0, 2);
      for (const CLI::App* owner : {&app, command}) {
        const CLI::Option* option =
            owner == nullptr ? nullptr : owner->get_option_no_throw(short_name);
        if (option == nullptr) continue;
        if (option->get_items_expected_min() == 0) throw UsageError(short_name + " takes no value");
        throw UsageError("give " + short_name + " its value as the next argument, not after '='");
      }
    }
    if (command == nullptr || arg->find('=') != std::string::npos || !looks_like_option(*arg))
      continue;
    const CLI::Option* option = command->get_option_no_throw(*arg);
    if (option == nullptr || option->get_positional() || option->get_items_expected_min() == 0)
      continue;
    if (arg + 1 == options_end || looks_like_option(arg[1]))
      throw UsageError(*arg + " needs a value");
    ++arg;
  }
}

}  // namespace

// Every command's name, as the app has them, made once.
const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    Context context;
    CLI::App app;
    add_value_commands(app, context);
    add_chart_command(app, context);
    add_verify_command(app, context);
    add_batch_command(app, context);
    add_completion_command(app, context);
    add_help_command(app, context);
    std::vector<std::string> all;
    for (const CLI::App* command : app.get_subcommands({})) all.push_back(command->get_name());
    return all;
  }();
  return names;
}

std::string unknown_command_message(std::string_view name) {
  const std::string word(name);
  return "unknown command " + in_quotes(word) + suggestion(word, command_names());
}

bool is_negative_number(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const char c = arg[1];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // After a letter only -inf, -infinity and -nan read as levels.
  return (!letter && c != '-') || parse_double(arg).error.empty();
}

void add_hex_flag(CLI::App& command, Context& context) {
  command.add_flag("--hex", context.hex, "print floating-point results in hexadecimal")
      ->disable_flag_override();
}

CLI::Option* add_format_option(CLI::App& command) {
  return command.add_option("--format", "text (the default) or json")
      ->type_name("text|json")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(argument_rule([](const std::string& name) {
        return name == "text" || name == "json" ? std::string()
                                                : in_quotes(name) + " is not text or json";
      }));
}

std::string value_of(const CLI::Option* option) {
  if (option == nullptr || option->results().empty()) return {};
  return unmarked(option->results().front());
}

CLI::Validator argument_rule(std::function<std::string(const std::string& text)> error) {
  return CLI::Validator([error](std::string& stored) { return error(unmarked(stored)); }, "");
}

CLI::Validator int32_validator() {
  return argument_rule([](const std::string& text) { return parse_int32(text).error; });
}

CLI::Validator int32_within_validator(int32_t low, int32_t high) {
  return argument_rule(
      [low, high](const std::string& text) { return parse_int32_within(text, low, high).error; });
}

CLI::Validator level_validator() {
  return argument_rule([](const std::string& text) { return parse_double(text).error; });
}

CLI::App* add_command(CLI::App& app, Context& context, const std::string& name,
                      const std::string& description, const std::string& usage,
                      std::function<void()> finish) {
  CLI::App* command = app.add_subcommand(name, description);
  // Options of the whole tool (--hex, --version, --help) may follow the
  // command; whatever nobody takes is collected by the app.
  command->fallthrough();
  command->group("Commands");
  context.commands[name] = {usage, std::move(finish)};
  return command;
}

namespace {

// The app with every command, made once and parsed any number of times (a
// batch parses many lines): between parses CLI11 clears what it holds, and
// the context is made anew.
class Parser {
 public:
  Parser() : app_(kDescription, "velmar") {
    // Before the commands, which take the formatter over.
    app_.formatter(std::make_shared<UsageFormatter>(context_));
    app_.set_help_flag("-h,--help", "print this help (or the command's) and exit");
    app_.set_version_flag("--version", kVersion, "print the version and licence, and exit");
    app_.add_flag("--hex", context_.hex, "print floating-point results in hexadecimal")
        ->disable_flag_override();
    app_.require_subcommand(0, 1);
    app_.allow_extras();
    // On Windows CLI11 would take /name for an option; the tool has none,
    // and a path such as /tmp/lines.txt is an operand.
    app_.allow_windows_style_options(false);
    app_.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app_.get_formatter()->label("REQUIRED", "");
    app_.get_formatter()->label("Positionals", "Operands");
    app_.get_formatter()->column_width(22);
    add_value_commands(app_, context_);
    add_chart_command(app_, context_);
    add_verify_command(app_, context_);
    add_batch_command(app_, context_);
    add_completion_command(app_, context_);
    add_help_command(app_, context_);
    app_.footer(main_footer(app_));
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  Request parse(std::vector<std::string> args);

  std::string option_error(const std::string& command, const std::string& arg) const {
    return velmar::cli::option_error(app_, find_command(app_, command), arg);
  }

 private:
  Context context_;
  CLI::App app_;
};

Request Parser::parse(std::vector<std::string> args) {
  CLI::App& app = app_;
  Context& context = context_;
  app.clear();
  context.request = Request{};
  context.hex = false;
  Request& request = context.request;
  std::string command;  // the command given, if any, for messages
  try {
    prepare(app, args, request, command);
    if (!request.out.empty()) {
      request.command = command;
      return std::move(request);
    }
    mark_operands(args);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    for (const std::string& stored : app.remaining(true)) {
      if (stored != "--") throw UsageError(extra_argument_error(app, stored));
    }
    if (command.empty()) throw UsageError("missing command");
    request.command = command;
    // --hex before the command and --hex after it are one flag.
    const CLI::Option* own_hex = app.get_subcommand(command)->get_option_no_throw("--hex");
    if (app.get_option("--hex")->count() + (own_hex == nullptr ? 0 : own_hex->count()) > 1)
      throw UsageError("--hex given twice");
    context.commands[command].finish();
  } catch (const CLI::CallForVersion& version) {
    request = Request{};
    request.out = std::string(version.what()) + "\n";
    request.command = command;
  } catch (const CLI::Success&) {
    // Help that prepare did not see coming (a spelling CLI11 reads as -h).
    request = Request{};
    request.out = help_text(app, command);
    request.command = command;
  } catch (const CLI::ParseError& error) {
    std::vector<std::string> plain;
    for (const std::string& arg : args) plain.push_back(unmarked(arg));
    request.status = 2;
    request.err = parse_error_message(app, error, plain);
  } catch (const UsageError& error) {
    request.status = 2;
    request.err = error.what();
  }
  if (request.status == 2) {
    const std::string prefix = command.empty() ? "" : command + ": ";
    const std::string hint = usage_line(context, command);
    const std::string message = request.err;
    request = Request{};
    request.status = 2;
    request.err =
        "velmar: " + prefix + message + "\nusage: velmar " + hint + " (see velmar --help)\n";
    request.command = command;
  }
  return std::move(request);
}

// One for each thread, made on first use.
Parser& thread_parser() {
  thread_local Parser parser;
  return parser;
}

}  // namespace

Request parse_command_line(std::vector<std::string> args) {
  return thread_parser().parse(std::move(args));
}

std::string unknown_option_message(std::string_view command, std::string_view arg) {
  return thread_parser().option_error(std::string(command), std::string(arg));
}

}  // namespace velmar::cli
