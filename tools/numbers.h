// Strict parsing of command-line numbers and exact printing of results.
// Everything here is locale-independent (std::from_chars / std::to_chars).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace velmar::cli {

// `text` in single quotes, as error messages show arguments, so that
// whatever it holds shows as visible characters. Text with a control
// character, a byte that is not UTF-8, or an invisible formatting character
// (a bidirectional override, a zero-width space) is written the way bash
// reads it back, $'...', with \t, \n, \r, \xHH for other bytes, \uXXXX for
// other characters, and \' and \\ for the quote and the backslash. Text
// that would show as more than kQuotedShownMax bytes between the quotes is
// shortened to its first 61 and last 16 (whole characters, or escapes)
// around "...", followed by its length: 'aaaa...aaaa' (5000 bytes).
inline constexpr size_t kQuotedShownMax = 80;
std::string in_quotes(std::string_view text);

// Appends `text` as a JSON string (RFC 8259): quotes, backslashes and
// control characters escaped, and any byte that is not UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The length in bytes of the well-formed UTF-8 character (RFC 3629) that
// `text` begins with, or 0 if it does not begin with one.
size_t utf8_length(std::string_view text);

// A number read from an argument, or why the argument is not one: `error`
// is empty on success, else it says what is wrong with the quoted text, as
// messages show it after the argument's name ("'x' is not ...").
template <typename T>
struct Parsed {
  T value{};
  std::string error;
};

// A 32-bit decimal integer: digits with an optional leading '-', nothing
// else.
Parsed<int32_t> parse_int32(std::string_view text);

// A 32-bit decimal integer within [low, high]; one outside, whether or not
// it has 32 bits, "is outside low..high".
Parsed<int32_t> parse_int32_within(std::string_view text, int32_t low, int32_t high);

// A level, a double: an optional sign ('-' or '+'), then a decimal number
// (digits with an optional point and an optional exponent e or E with an
// optional sign: 0.5, .25, 1., 2e-3), hexadecimal floating point with a 0x
// or 0X prefix and an optional binary exponent p or P (0x1.8p-1), or inf,
// infinity or nan in any letter case. A value too small for a double reads
// as the correctly rounded double, zero or subnormal; one too large for a
// double is refused.
Parsed<double> parse_double(std::string_view text);

// The shortest decimal that reads back to the same value, or with `hex`
// the exact hexadecimal floating point form with a 0x prefix.
std::string format(double value, bool hex);
std::string format(float value, bool hex);

// The same, appended to `out`.
void append_format(std::string& out, double value, bool hex);
void append_format(std::string& out, float value, bool hex);

}  // namespace velmar::cli
