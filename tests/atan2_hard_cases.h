// Reads tests/data/atan2-hard-cases.txt: '#' comment lines, then one 'y,x'
// pair a line in C hexadecimal floating point, where nan and snan (either
// sign) are quiet and signalling NaNs. Used by the arc tangent's tests and
// by its path benchmark.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace velmar::test {

struct HardCases {
  std::vector<std::pair<double, double>> pairs;
  std::string problem;  // empty, or what made the file unreadable
};

// One number of a pair; false if `text` is not one.
inline bool parse_hard_case_value(const std::string& text, double* value) {
  const bool signed_text = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string body = signed_text ? text.substr(1) : text;
  const uint64_t sign = !text.empty() && text[0] == '-' ? 0x8000000000000000ull : 0;
  if (body == "snan" || body == "nan") {
    *value = __builtin_bit_cast(
        double, sign | (body == "nan" ? 0x7ff8000000000000ull : 0x7ff4000000000000ull));
    return true;
  }
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

inline HardCases read_hard_cases(const char* path) {
  HardCases cases;
  std::ifstream in(path);
  if (!in) cases.problem = std::string("cannot open ") + path;
  for (std::string line; cases.problem.empty() && std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.find(',');
    double y, x;
    if (comma == std::string::npos || !parse_hard_case_value(line.substr(0, comma), &y) ||
        !parse_hard_case_value(line.substr(comma + 1), &x)) {
      cases.problem = "bad line '" + line + "'";
    } else {
      cases.pairs.emplace_back(y, x);
    }
  }
  return cases;
}

}  // namespace velmar::test
