#include "numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velmar::cli {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename T>
std::string format_value(T value, bool hex) {
  char text[64];
  const auto result = hex ? std::to_chars(text, text + sizeof text, value,
                                          std::chars_format::hex)
                          : std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  // to_chars writes hexadecimal without the prefix; infinities and NaN have
  // no digits to prefix.
  if (hex && std::isfinite(value)) out.insert(out[0] == '-' ? 1 : 0, "0x");
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

int32_t parse_int32(std::string_view name, std::string_view text) {
  if (text.empty()) throw UsageError(std::string(name) + " is empty");
  int32_t value = 0;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec == std::errc::invalid_argument || ptr != end) {
    throw UsageError(std::string(name) + ": " + quoted(text) +
                     " is not a decimal integer");
  }
  if (ec == std::errc::result_out_of_range) {
    throw UsageError(std::string(name) + ": " + quoted(text) +
                     " is outside the 32-bit range -2147483648..2147483647");
  }
  return value;
}

double parse_double(std::string_view name, std::string_view text) {
  if (text.empty()) throw UsageError(std::string(name) + " is empty");
  // The sign is taken off first so that both forms share it, and so that
  // from_chars never sees a second one.
  std::string_view body = text;
  const bool negative = body.front() == '-';
  if (negative) body.remove_prefix(1);
  auto format = std::chars_format::general;
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    body.remove_prefix(2);
    format = std::chars_format::hex;
    // from_chars would also take a sign, inf or nan here.
    if (body.empty() || !(is_hex_digit(body[0]) || body[0] == '.')) body = {};
  }
  const std::string not_a_number =
      std::string(name) + ": " + quoted(text) +
      " is not a number (decimal, 0x hexadecimal, inf or nan)";
  if (body.empty() || body[0] == '-') throw UsageError(not_a_number);

  double value = 0;
  const char *end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, value, format);
  if (ec == std::errc::invalid_argument || ptr != end) throw UsageError(not_a_number);
  if (ec == std::errc::result_out_of_range) {
    throw UsageError(std::string(name) + ": " + quoted(text) +
                     " is outside the range of double");
  }
  return negative ? -value : value;
}

std::string format(double value, bool hex) { return format_value(value, hex); }
std::string format(float value, bool hex) { return format_value(value, hex); }

}  // namespace velmar::cli
