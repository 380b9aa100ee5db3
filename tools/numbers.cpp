#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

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
void append_value(std::string& out, T value, bool hex) {
  char text[64];
  char* first = text + 2;  // room for the 0x prefix
  const auto result = hex ? std::to_chars(first, text + sizeof text, value, std::chars_format::hex)
                          : std::to_chars(first, text + sizeof text, value);
  // to_chars writes hexadecimal without the prefix; infinities and NaN have
  // no digits to prefix.
  if (hex && std::isfinite(value)) {
    const bool negative = *first == '-';
    first -= 2;
    if (negative) {
      first[0] = '-';
      first[1] = '0';
      first[2] = 'x';
    } else {
      first[0] = '0';
      first[1] = 'x';
    }
  }
  out.append(first, result.ptr);
}

// A UTF-8 character at the start of `text`: its code point and length in
// bytes, or length 0 if the first byte does not begin a well-formed one
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
struct Character {
  char32_t code = 0;
  size_t length = 0;
};

Character first_character(std::string_view text) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t code, lowest;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, lowest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, lowest = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {};
    code = code << 6 | (byte(i) & 0x3f);
  }
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
  return {code, length};
}

// Characters that show nothing or change how the rest of a line shows:
// controls (C0, DEL, C1) and Unicode's invisible formatting characters.
bool is_invisible(char32_t code) {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0xad ||
         (code >= 0x200b && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e) ||
         (code >= 0x2060 && code <= 0x206f) || code == 0xfeff || (code >= 0xfff9 && code <= 0xfffb);
}

bool shows_plainly(std::string_view text) {
  while (!text.empty()) {
    const Character c = first_character(text);
    if (c.length == 0 || is_invisible(c.code)) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

void append_hex(std::string& out, uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += "0123456789abcdef"[(value >> shift) & 0xf];
  }
}

// `text` as bash reads it inside $'...'.
void append_escaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const Character c = first_character(text);
    if (c.length == 0 || c.code < 0x80) {
      const unsigned char byte = static_cast<unsigned char>(text[0]);
      if (byte == '\\' || byte == '\'') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte == '\t') {
        out += "\\t";
      } else if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte < 0x20 || byte >= 0x7f) {
        out += "\\x";
        append_hex(out, byte, 2);
      } else {
        out += static_cast<char>(byte);
      }
      text.remove_prefix(1);
      continue;
    }
    if (is_invisible(c.code)) {
      out += "\\u";
      append_hex(out, c.code, 4);
    } else {
      out.append(text.substr(0, c.length));
    }
    text.remove_prefix(c.length);
  }
}

}  // namespace

size_t utf8_length(std::string_view text) {
  return text.empty() ? 0 : first_character(text).length;
}

std::string in_quotes(std::string_view text) {
  const bool plain = shows_plainly(text);
  // Each character (or byte that is not UTF-8) as it is shown.
  std::vector<std::string> pieces;
  size_t shown = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t length = std::max<size_t>(first_character(rest).length, 1);
    std::string piece;
    if (plain) {
      piece.assign(rest.substr(0, length));
    } else {
      append_escaped(piece, rest.substr(0, length));
    }
    shown += piece.size();
    pieces.push_back(std::move(piece));
    rest.remove_prefix(length);
  }
  std::string out = plain ? "'" : "$'";
  if (shown <= kQuotedShownMax) {
    for (const std::string& piece : pieces) out += piece;
    return out + "'";
  }
  // The first and last whole pieces that fit around "...".
  constexpr size_t kTailShown = 16;
  constexpr size_t kHeadShown = kQuotedShownMax - kTailShown - 3;
  size_t head = 0, used = 0;
  while (used + pieces[head].size() <= kHeadShown) used += pieces[head++].size();
  size_t tail = pieces.size();
  used = 0;
  while (tail > head && used + pieces[tail - 1].size() <= kTailShown) used += pieces[--tail].size();
  for (size_t i = 0; i < head; ++i) out += pieces[i];
  out += "...";
  for (size_t i = tail; i < pieces.size(); ++i) out += pieces[i];
  return out + "' (" + std::to_string(text.size()) + " bytes)";
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const size_t length = utf8_length(text);
    const unsigned char byte = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20) {
      out += "\\u00";
      out += "0123456789abcdef"[byte >> 4];
      out += "0123456789abcdef"[byte & 0xf];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
}

Parsed<int32_t> parse_int32(std::string_view text) {
  Parsed<int32_t> parsed;
  const char* end = text.data() + text.size();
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
  // Beyond 32 bits is outside the bounds too, and said in the same words.
  const bool beyond = !parsed.error.empty() && !parsed.error.ends_with(" is not a decimal integer");
  if (beyond || (parsed.error.empty() && (parsed.value < low || parsed.value > high))) {
    parsed.error =
        in_quotes(text) + " is outside " + std::to_string(low) + ".." + std::to_string(high);
  }
  return parsed;
}

Parsed<double> parse_double(std::string_view text) {
  Parsed<double> parsed;
  const auto not_a_number = [text] {
    return in_quotes(text) + " is not a number (decimal, 0x hexadecimal, inf or nan)";
  };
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
    parsed.error = not_a_number();
    return parsed;
  }
  double magnitude = 0;
  const char* end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, magnitude,
                                         hex ? std::chars_format::hex : std::chars_format::general);
  if (ec == std::errc::invalid_argument || ptr != end) {
    parsed.error = not_a_number();
  } else if (ec == std::errc::result_out_of_range && overflows(body, hex)) {
    parsed.error = in_quotes(text) + " is outside the range of double";
  } else {
    // from_chars reports a range error, and leaves `magnitude` alone, also
    // when the correctly rounded value is zero: that zero is the value.
    parsed.value = sign * (ec == std::errc::result_out_of_range ? 0.0 : magnitude);
  }
  return parsed;
}

void append_format(std::string& out, double value, bool hex) { append_value(out, value, hex); }
void append_format(std::string& out, float value, bool hex) { append_value(out, value, hex); }

std::string format(double value, bool hex) {
  std::string out;
  append_value(out, value, hex);
  return out;
}

std::string format(float value, bool hex) {
  std::string out;
  append_value(out, value, hex);
  return out;
}

}  // namespace velmar::cli
