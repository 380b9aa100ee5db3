// The command line: a CLI11 app with one subcommand per command. Each
// command adds itself (value_commands.cpp, chart_command.cpp,
// verify_command.cpp, batch_command.cpp; help in cli.cpp) with its operands,
// options and the step that checks and runs it; parse_command_line
// (request.h) parses and says what the command line comes to.
#pragma once

#include <stdint.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "request.h"
#include "values.h"

namespace velmar::cli {

// What the commands share while a command line is parsed.
struct Context {
  struct Command {
    std::string usage;             // what follows the name in the usage hint
    std::function<void()> finish;  // checks the parsed command, fills request
  };
  std::map<std::string, Command> commands;
  Request request;
  bool hex = false;  // --hex, which may come before or after the command
};

// Whether an argument that begins with '-' is a negative number, an operand:
// '-' and then anything but a letter or '-', or -inf, -infinity or -nan.
bool is_negative_number(std::string_view arg);

// Every command's name.
const std::vector<std::string>& command_names();

// "unknown command 'NAME'", with the command NAME is a slip for, if any.
std::string unknown_command_message(std::string_view name);

// "unknown option 'ARG'" for an option that COMMAND does not take, with the
// option it is a slip for if any, or "NAME applies only to OTHER".
std::string unknown_option_message(std::string_view command, std::string_view arg);

// --- For the commands.

// Adds a command. After a successful parse, `finish` of the command given
// checks what CLI11 cannot (missing operands, options that do not fit) by
// throwing UsageError, and fills context.request.
CLI::App* add_command(CLI::App& app, Context& context, const std::string& name,
                      const std::string& description, const std::string& usage,
                      std::function<void()> finish);

// Adds --hex, which the whole tool takes too, to a command's own options.
void add_hex_flag(CLI::App& command, Context& context);

// Adds --format text|json to a command's own options (text when not given).
CLI::Option* add_format_option(CLI::App& command);

// The single value CLI11 holds for an operand or option, as the user gave
// it, or "" if it was not given.
std::string value_of(const CLI::Option* option);

// A CLI11 validator from `error`, which gets the argument as the user gave
// it and says what is wrong with it ("'x' is not ..."), or "" if nothing.
CLI::Validator argument_rule(std::function<std::string(const std::string& text)> error);

// The strict number rules of numbers.h as CLI11 validators.
CLI::Validator int32_validator();
CLI::Validator int32_within_validator(int32_t low, int32_t high);
CLI::Validator level_validator();

// Each adds its commands.
void add_value_commands(CLI::App& app, Context& context);
void add_chart_command(CLI::App& app, Context& context);
void add_verify_command(CLI::App& app, Context& context);
void add_batch_command(CLI::App& app, Context& context);
void add_completion_command(CLI::App& app, Context& context);

}  // namespace velmar::cli
