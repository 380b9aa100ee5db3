// The value commands, mcafunc1 to mcafunc6: what each takes, the export it
// calls, and how its results print. The single commands (value_commands.cpp)
// and batch lines (batch.cpp) share them.
#pragma once

#include <stdint.h>

#include <span>
#include <string>
#include <string_view>

namespace velmar::cli {

// What a value command gave: one to three results of one type. Floats and
// integers are held exactly in the doubles.
struct Results {
  enum class Type { kDouble, kFloat, kInteger };
  Type type = Type::kDouble;
  int count = 0;
  double values[3] = {};
};

struct ValueCommand {
  std::string_view name;
  std::string_view description;
  // Operand names, in order: 32-bit integers, or for mcafunc2 a level.
  std::string_view operands[2];
  int operand_count;
  bool takes_level;
  // The export on operands already read (integers are exact as doubles).
  Results (*compute)(const double* operands);
};

// mcafunc1 to mcafunc6, in the order the help lists them.
std::span<const ValueCommand> value_commands();

// The value command named `name`, or nullptr.
const ValueCommand* find_value_command(std::string_view name);

// Appends the results as the command prints them, without the line end:
// separated by single spaces, floating-point results as format() writes
// them (hexadecimal with `hex`), integers in decimal.
void append_results(std::string& out, const Results& results, bool hex);

}  // namespace velmar::cli
