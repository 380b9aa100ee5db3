#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velmar::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Whether a number that from_chars found out of range is too large rather
// than too small. `body` is what from_chars read: digits with an optional
// point, then an optional exponent (e, a power of ten; for hexadecimal p, a
// power of two). Out of range means below 2^-1075 or above 2^1024, so the
// sign of a rough order of magnitude decides.
bool overflows(std::string_view body, bool hex) {
  const size_t exponent_at = body.find_first_of(hex ? "pP" : "eE");
  const std::string_view digits = body.substr(0, exponent_at);
  const size_t point = std::min(digits.find('.'), digits.size());
  const size_t leading = digits.find_first_not_of("0.");
  // Position of the leading nonzero digit relative to the point.
  int64_t order = leading < point ? static_cast<int64_t>(point - leading)
                                  : -static_cast<int64_t>(leading - point);
  if (hex) order *= 4;
  if (exponent_at != std::string_view::npos) {
    std::string_view exponent = body.substr(exponent_at + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    // Saturated: a billion is far beyond any double's exponent.
    int64_t magnitude = 0;
    for (const char c : exponent)
      magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), 1000000000);
    order += negative ? -magnitude : magnitude;
  }
  return order > 0;
}

template <typename T>
std::string format_value(T value, bool hex) {
  char text[64];
  const auto result = hex ? std::to_chars(text, text + sizeof text, value, std::chars_format::hex)
                          : std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  // to_chars writes hexadecimal without the prefix; infinities and NaN have
  // no digits to prefix.
  if (hex && std::isfinite(value)) out.insert(out[0] == '-' ? 1 : 0, "0x");
  return out;
}

}  // namespace

std::string in_quotes(std::string_view text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

Parsed<int32_t> parse_int32(std::string_view text) {
  Parsed<int32_t> parsed;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed.value, 10);
  if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
    parsed.error = in_quotes(text) + " is not a decimal integer";
  } else if (ec == std::errc::result_out_of_range) {
    parsed.error = in_quotes(text) + " is outside the 32-bit range -2147483648..2147483647";
  }
  return parsed;
}

Parsed<int32_t> parse_int32_within(std::string_view text, int32_t low, int32_t high) {
  Parsed<int32_t> parsed = parse_int32(text);
  if (parsed.error.empty() && (parsed.value < low || parsed.value > high)) {
    parsed.error =
        in_quotes(text) + " is outside " + std::to_string(low) + ".." + std::to_string(high);
  }
  return parsed;
}

Parsed<double> parse_double(std::string_view text) {
  Parsed<double> parsed;
  const std::string not_a_number =
      in_quotes(text) + " is not a number (decimal, 0x hexadecimal, inf or nan)";
  // The sign is taken off first so that every form shares it, and so that
  // from_chars never sees a second one.
  std::string_view body = text;
  const bool negative = !body.empty() && body.front() == '-';
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    parsed.value = sign * std::numeric_limits<double>::infinity();
    return parsed;
  }
  if (equals_ignoring_case(body, "nan")) {
    parsed.value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    return parsed;
  }
  const bool hex = body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  if (hex) body.remove_prefix(2);
  // Only digits or a point may start the number: from_chars would also take
  // a sign, inf, nan or nan(...) here.
  if (body.empty() || !(body[0] == '.' || (hex ? is_hex_digit(body[0]) : is_digit(body[0])))) {
    parsed.error = not_a_number;
    return parsed;
  }
  double magnitude = 0;
  const char *end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, magnitude,
                                         hex ? std::chars_format::hex : std::chars_format::general);
  if (ec == std::errc::invalid_argument || ptr != end) {
    parsed.error = not_a_number;
  } else if (ec == std::errc::result_out_of_range && overflows(body, hex)) {
    parsed.error = in_quotes(text) + " is outside the range of double";
  } else {
    // from_chars reports a range error, and leaves `magnitude` alone, also
    // when the correctly rounded value is zero: that zero is the value.
    parsed.value = sign * (ec == std::errc::result_out_of_range ? 0.0 : magnitude);
  }
  return parsed;
}

std::string format(double value, bool hex) { return format_value(value, hex); }
std::string format(float value, bool hex) { return format_value(value, hex); }

}  // namespace velmar::cli
