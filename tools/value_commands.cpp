// The commands that call one export and print its result: mcafunc1 to
// mcafunc6.
#include <string>
#include <vector>

#include "chart.h"
#include "cli.h"
#include "errors.h"
#include "numbers.h"
#include "velmar.h"

namespace velmar::cli {
namespace {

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

// Adds the required operands, in order, with the command's help text;
// `operands` gets CLI11's options for them.
void add_operands(CLI::App &command, const std::vector<std::pair<std::string, std::string>> &names,
                  const CLI::Validator &rule, std::vector<CLI::Option *> &operands) {
  for (const auto &[name, description] : names) {
    operands.push_back(
        command.add_option(name)->description(description)->check(rule)->type_name("")->required());
  }
  command.footer(kHelp);
}

int32_t int32_of(const CLI::Option *operand) { return parse_int32(value_of(operand)).value; }

void add_levels_command(CLI::App &app, Context &context, const std::string &name,
                        const std::string &description, ChartExport levels) {
  auto operands = std::make_shared<std::vector<CLI::Option *>>();
  CLI::App *command =
      add_command(app, context, name, description, "[--hex] X Y", [&context, operands, levels] {
        double out[3];
        levels(int32_of((*operands)[0]), int32_of((*operands)[1]), out);
        context.request.out = format(out[0], context.hex) + " " + format(out[1], context.hex) +
                              " " + format(out[2], context.hex) + "\n";
      });
  add_operands(*command, {{"X", "chart point, horizontal"}, {"Y", "chart point, vertical"}},
               int32_validator(), *operands);
}

void add_factor_command(CLI::App &app, Context &context, const std::string &name,
                        const std::string &description, const std::string &operand,
                        float (*factor)(int32_t)) {
  auto operands = std::make_shared<std::vector<CLI::Option *>>();
  CLI::App *command = add_command(
      app, context, name, description, "[--hex] " + operand, [&context, operands, factor] {
        context.request.out = format(factor(int32_of((*operands)[0])), context.hex) + "\n";
      });
  add_operands(*command, {{operand, "a 32-bit integer"}}, int32_validator(), *operands);
}

}  // namespace

void add_value_commands(CLI::App &app, Context &context) {
  add_levels_command(app, context, "mcafunc1", "chart point to three levels, vertical weight 0.2",
                     mcafunc1);
  add_levels_command(app, context, "mcafunc6", "the same with vertical weight 0.1", mcafunc6);

  auto level = std::make_shared<std::vector<CLI::Option *>>();
  CLI::App *scale = add_command(app, context, "mcafunc2", "a level on the 8-bit scale (an integer)",
                                "LEVEL", [&context, level] {
                                  const double value = parse_double(value_of((*level)[0])).value;
                                  context.request.out =
                                      std::to_string(mcafunc2(nullptr, value)) + "\n";
                                });
  add_operands(*scale, {{"LEVEL", "a double (see velmar --help)"}}, level_validator(), *level);

  add_factor_command(app, context, "mcafunc3", "setting factor, step 0.01", "S", mcafunc3);
  add_factor_command(app, context, "mcafunc4", "setting factor, step 0.02", "S", mcafunc4);
  add_factor_command(app, context, "mcafunc5", "(V / 60) / pi", "V", mcafunc5);
}

}  // namespace velmar::cli
