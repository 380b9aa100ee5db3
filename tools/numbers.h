// Strict parsing of command-line numbers and exact printing of results.
// Everything here is locale-independent (std::from_chars / std::to_chars).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "errors.h"

namespace velmar::cli {

// `text` in single quotes, as error messages show arguments.
std::string quoted(std::string_view text);

// A 32-bit decimal integer with an optional leading '-' and nothing else.
// `name` names the argument in the UsageError message.
int32_t parse_int32(std::string_view name, std::string_view text);

// A double: decimal, hexadecimal floating point with a 0x prefix, inf or
// nan, each with an optional leading '-'. Values beyond the double range
// are refused rather than turned into infinity or zero.
double parse_double(std::string_view name, std::string_view text);

// The shortest decimal that reads back to the same value, or with `hex`
// the exact hexadecimal floating point form with a 0x prefix.
std::string format(double value, bool hex);
std::string format(float value, bool hex);

}  // namespace velmar::cli
