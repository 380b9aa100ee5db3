// The commands that call one export and print its result, mcafunc1 to
// mcafunc6, from their table (values.h), which batch lines share.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chart.h"
#include "cli.h"
#include "errors.h"
#include "numbers.h"
#include "values.h"
#include "velmar.h"

namespace velmar::cli {
namespace {

// One footer serves all six commands, so it covers both kinds of operand and all three result
// types. Its grammar and ranges have to change together with the validators and append_results.
const char kHelp[] =
    "Arguments:\n"
    "  X, Y, S, V  32-bit decimal integers, -2147483648..2147483647: digits with\n"
    "              an optional leading '-', nothing else.\n"
    "  LEVEL       a double: an optional sign, '-' or '+', then one of\n"
    "              - a decimal number: digits with an optional '.', at least one\n"
    "                digit, then optionally e or E and a power of ten, digits\n"
    "                with an optional sign (0.5, .25, 1., 2e-3, 1E+5);\n"
    "              - hexadecimal floating point: 0x or 0X, hexadecimal digits\n"
    "                with an optional '.', at least one digit, then optionally p\n"
    "                or P and a power of two in signed decimal (0x1.8p-1, 0x1);\n"
    "              - inf, infinity or nan, in any letter case.\n"
    "              Nothing else: no spaces, no nan(...). A number too small for\n"
    "              a double reads as the correctly rounded double, zero or\n"
    "              subnormal (1e-400 is 0); one beyond the range of double is\n"
    "              refused.\n"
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
    "  mcafunc2's integer is printed in decimal either way.\n";

// The operands were read as 32-bit integers, which a double holds exactly, so the casts give back
// the same X and Y. The export writes its three levels straight into results.values.
Results levels_of(ChartExport levels, const double* operands) {
  Results results{Results::Type::kDouble, 3, {}};
  levels(static_cast<int32_t>(operands[0]), static_cast<int32_t>(operands[1]), results.values);
  return results;
}

// The float widens to double without loss. kFloat records that append_results has to narrow it
// again before printing.
Results factor_of(float (*factor)(int32_t), const double* operands) {
  return {Results::Type::kFloat, 1, {factor(static_cast<int32_t>(operands[0]))}};
}

Results levels1(const double* operands) { return levels_of(mcafunc1, operands); }
Results levels6(const double* operands) { return levels_of(mcafunc6, operands); }
Results scale(const double* operands) {
  // The level is passed on as the double it was read as. The integer result fits a double exactly,
  // so it can share the Results type with the others.
  return {Results::Type::kInteger, 1, {static_cast<double>(mcafunc2(nullptr, operands[0]))}};
}
Results factor3(const double* operands) { return factor_of(mcafunc3, operands); }
Results factor4(const double* operands) { return factor_of(mcafunc4, operands); }
Results factor5(const double* operands) { return factor_of(mcafunc5, operands); }

// clang-format off
const ValueCommand kValueCommands[] = {
    {"mcafunc1", "chart point to three levels, vertical weight 0.2", {"X", "Y"}, 2, false, levels1},
    {"mcafunc6", "the same with vertical weight 0.1", {"X", "Y"}, 2, false, levels6},
    {"mcafunc2", "a level on the 8-bit scale (an integer)", {"LEVEL"}, 1, true, scale},
    {"mcafunc3", "setting factor, step 0.01", {"S"}, 1, false, factor3},
    {"mcafunc4", "setting factor, step 0.02", {"S"}, 1, false, factor4},
    {"mcafunc5", "(V / 60) / pi", {"V"}, 1, false, factor5},
};
// clang-format on

std::string operand_description(const ValueCommand& command, std::string_view name) {
  // The level test comes first because mcafunc2 also has a single operand and would otherwise be
  // described as a 32-bit integer. Only the two chart commands reach the last line.
  if (command.takes_level) return "a double (see Arguments below)";
  if (command.operand_count == 1) return "a 32-bit integer";
  return name == "X" ? "chart point, horizontal" : "chart point, vertical";
}

// Registers one table entry as a subcommand. The callback has to be handed over before the options
// it reads exist, so it shares a vector that is still empty at that point and is filled further
// down. It also keeps references to context and value_command, so both must outlive the parse.
void add(CLI::App& app, Context& context, const ValueCommand& value_command) {
  auto operands = std::make_shared<std::vector<CLI::Option*>>();
  // The usage shows --hex only where it changes the output: "[--hex] X Y" for mcafunc1, but just
  // "LEVEL" for mcafunc2.
  std::string usage = value_command.takes_level ? "" : "[--hex]";
  for (int i = 0; i < value_command.operand_count; ++i) {
    usage += (usage.empty() ? "" : " ") + std::string(value_command.operands[i]);
  }
  CLI::App* command = add_command(
      app, context, std::string(value_command.name), std::string(value_command.description), usage,
      [&context, &value_command, operands] {
        double values[2];
        for (int i = 0; i < value_command.operand_count; ++i) {
          const std::string text = value_of((*operands)[static_cast<size_t>(i)]);
          values[i] =
              value_command.takes_level ? parse_double(text).value : parse_int32(text).value;
        }
        Request& request = context.request;
        request.value_command = &value_command;
        // Copies operand_count values and no more: for a one-operand command values[1] was never
        // set and must not be read.
        std::copy(values, values + value_command.operand_count, request.operands);
        request.hex = context.hex;
      });
  const CLI::Validator rule = value_command.takes_level ? level_validator() : int32_validator();
  for (int i = 0; i < value_command.operand_count; ++i) {
    const std::string name(value_command.operands[i]);
    // Options are pushed in operand order, because the callback pairs the i-th option with the
    // i-th value. A name without dashes makes the option positional, so this is also the order on
    // the command line.
    operands->push_back(command->add_option(name)
                            ->description(operand_description(value_command, name))
                            ->check(rule)
                            ->type_name("")
                            ->required());
  }
  // mcafunc2 accepts the flag too, though its integer prints in decimal either way.
  add_hex_flag(*command, context);
  command->footer(kHelp);
}

}  // namespace

std::span<const ValueCommand> value_commands() { return kValueCommands; }

// The match is exact, including letter case. The pointer leads into the static table, so it stays
// valid for the whole run and is not the caller's to free.
const ValueCommand* find_value_command(std::string_view name) {
  for (const ValueCommand& command : kValueCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void append_results(std::string& out, const Results& results, bool hex) {
  for (int i = 0; i < results.count; ++i) {
    if (i > 0) out += ' ';
    const double value = results.values[i];
    switch (results.type) {
      case Results::Type::kDouble:
        append_format(out, value, hex);
        break;
      case Results::Type::kFloat:
        // Narrowing first gives the shortest decimal for a float. The mcafunc3 3 result
        // 0x1.07ae14p+0 prints as 1.03; formatted as a double it would be 1.0299999713897705.
        append_format(out, static_cast<float>(value), hex);
        break;
      case Results::Type::kInteger:
        // Without the cast, to_string would pick its double overload and add six decimals, such as
        // 5.000000 for 5.
        out += std::to_string(static_cast<int32_t>(value));
        break;
    }
  }
}

// Needs value_command and operands already set in the request. The line end is added here because
// append_results leaves it to its callers.
void compute_value(Request& request) {
  request.results = request.value_command->compute(request.operands);
  append_results(request.out, request.results, request.hex);
  request.out += '\n';
}

// The loop variable must stay a reference: add() keeps the address of each entry in its callback,
// and a copy would be gone by the time the callback runs.
void add_value_commands(CLI::App& app, Context& context) {
  for (const ValueCommand& command : kValueCommands) add(app, context, command);
}

}  // namespace velmar::cli
