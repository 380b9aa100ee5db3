// The tool's number spellings: one table of every accepted and refused
// form of a level, with the exact double each accepted one reads as, and
// the integer rules beside it. Expected values are C++ literals, which the
// compiler reads, not the code under test.
#include "numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace velmar::cli {
namespace {

enum class Reading { kValue, kNotANumber, kOutOfRange };

struct LevelCase {
  std::string text;
  Reading reading;
  double value = 0;  // for kValue; NaN cases compare sign and NaN-ness
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinSubnormal = 0x1p-1074;

const LevelCase kLevelCases[] = {
    // Decimal.
    {"0.5", Reading::kValue, 0.5},
    {".25", Reading::kValue, 0.25},
    {"1.", Reading::kValue, 1.0},
    {"2e0", Reading::kValue, 2.0},
    {"1E+5", Reading::kValue, 1e5},
    {"-1e-3", Reading::kValue, -1e-3},
    {"+0.5", Reading::kValue, 0.5},
    {"-0", Reading::kValue, -0.0},
    {"007", Reading::kValue, 7.0},
    {"0.1", Reading::kValue, 0.1},
    {"1.7976931348623157e308", Reading::kValue, 0x1.fffffffffffffp1023},
    // Subnormal and underflowing decimals: the correctly rounded double.
    {"1e-310", Reading::kValue, 1e-310},
    {"2.5e-324", Reading::kValue, kMinSubnormal},
    {"2.4703282292062328e-324", Reading::kValue, kMinSubnormal},  // just above half of it
    {"2.4703282292062327e-324", Reading::kValue, 0.0},            // just below
    {"2e-324", Reading::kValue, 0.0},
    {"1e-400", Reading::kValue, 0.0},
    {"-1e-400", Reading::kValue, -0.0},
    {"0.000001e-99999999999999999999", Reading::kValue, 0.0},
    {"0e99999", Reading::kValue, 0.0},
    // Hexadecimal floating point.
    {"0x1.8p-1", Reading::kValue, 0.75},
    {"0X1P-1", Reading::kValue, 0.5},
    {"-0x1p0", Reading::kValue, -1.0},
    {"+0x1p0", Reading::kValue, 1.0},
    {"0x.4p0", Reading::kValue, 0.25},
    {"0x1", Reading::kValue, 1.0},
    {"0xA.8", Reading::kValue, 10.5},
    {"0x1e", Reading::kValue, 30.0},  // e is a hexadecimal digit
    {"0x1p-1074", Reading::kValue, kMinSubnormal},
    {"0x1.0000000000001p-1075", Reading::kValue, kMinSubnormal},
    {"0x1p-1075", Reading::kValue, 0.0},  // a tie, to even
    {"-0x1p-1080", Reading::kValue, -0.0},
    {"0x1.fffffffffffff7p1023", Reading::kValue, 0x1.fffffffffffffp1023},
    // Infinities and NaN, in any letter case.
    {"inf", Reading::kValue, kInf},
    {"-inf", Reading::kValue, -kInf},
    {"+inf", Reading::kValue, kInf},
    {"Inf", Reading::kValue, kInf},
    {"INFINITY", Reading::kValue, kInf},
    {"-infinity", Reading::kValue, -kInf},
    {"nan", Reading::kValue, kNaN},
    {"NaN", Reading::kValue, kNaN},
    {"-nan", Reading::kValue, -kNaN},
    // Too large.
    {"1e400", Reading::kOutOfRange},
    {"-1e400", Reading::kOutOfRange},
    {"1.7976931348623159e308", Reading::kOutOfRange},
    {"1000e99999999999999999999", Reading::kOutOfRange},
    {"0x1p1024", Reading::kOutOfRange},
    {"0x1.fffffffffffff8p1023", Reading::kOutOfRange},
    {"0x1p99999", Reading::kOutOfRange},
    // Not numbers.
    {"", Reading::kNotANumber},
    {"abc", Reading::kNotANumber},
    {"0.5x", Reading::kNotANumber},
    {" 0.5", Reading::kNotANumber},
    {"0.5 ", Reading::kNotANumber},
    {"1,5", Reading::kNotANumber},
    {".", Reading::kNotANumber},
    {"-", Reading::kNotANumber},
    {"+", Reading::kNotANumber},
    {"-+1", Reading::kNotANumber},
    {"+-1", Reading::kNotANumber},
    {"--1", Reading::kNotANumber},
    {"1-", Reading::kNotANumber},
    {"1e", Reading::kNotANumber},
    {"1e+", Reading::kNotANumber},
    {"e5", Reading::kNotANumber},
    {"0x", Reading::kNotANumber},
    {"-0x", Reading::kNotANumber},
    {"0x-1p0", Reading::kNotANumber},
    {"0x+1p0", Reading::kNotANumber},
    {"0xinf", Reading::kNotANumber},
    {"0x1.8p", Reading::kNotANumber},
    {"0x1.8q0", Reading::kNotANumber},
    {"0x.p0", Reading::kNotANumber},
    {"1p5", Reading::kNotANumber},
    {"infinityx", Reading::kNotANumber},
    {"infin", Reading::kNotANumber},
    {"in", Reading::kNotANumber},
    {"nan(", Reading::kNotANumber},
    {"nan(123)", Reading::kNotANumber},
    {"nanq", Reading::kNotANumber},
    {"+-inf", Reading::kNotANumber},
    {"1_000", Reading::kNotANumber},
};

TEST(LevelSpelling, EveryCase) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE("level '" + c.text + "'");
    const Parsed<double> parsed = parse_double(c.text);
    switch (c.reading) {
      case Reading::kValue:
        ASSERT_EQ(parsed.error, "");
        if (std::isnan(c.value)) {
          EXPECT_TRUE(std::isnan(parsed.value));
          EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value));
        } else {
          EXPECT_EQ(std::bit_cast<uint64_t>(parsed.value), std::bit_cast<uint64_t>(c.value))
              << parsed.value << " want " << c.value;
        }
        break;
      case Reading::kNotANumber:
        EXPECT_EQ(parsed.error,
                  "'" + c.text + "' is not a number (decimal, 0x hexadecimal, inf or nan)");
        break;
      case Reading::kOutOfRange:
        EXPECT_EQ(parsed.error, "'" + c.text + "' is outside the range of double");
        break;
    }
  }
}

struct IntegerCase {
  std::string text;
  const char* error;  // nullptr when accepted
  int32_t value = 0;
};

constexpr char kNotInteger[] = "is not a decimal integer";
constexpr char kOutside[] = "is outside the 32-bit range -2147483648..2147483647";

const IntegerCase kIntegerCases[] = {
    {"0", nullptr, 0},
    {"-0", nullptr, 0},
    {"42", nullptr, 42},
    {"-2147483648", nullptr, INT32_MIN},
    {"2147483647", nullptr, INT32_MAX},
    {"2147483648", kOutside},
    {"-2147483649", kOutside},
    {"99999999999999999999", kOutside},
    {"", kNotInteger},
    {"+5", kNotInteger},
    {"-", kNotInteger},
    {" 1", kNotInteger},
    {"1 ", kNotInteger},
    {"0x10", kNotInteger},
    {"1e3", kNotInteger},
    {"1.0", kNotInteger},
};

TEST(IntegerSpelling, EveryCase) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE("integer '" + c.text + "'");
    const Parsed<int32_t> parsed = parse_int32(c.text);
    if (c.error == nullptr) {
      EXPECT_EQ(parsed.error, "");
      EXPECT_EQ(parsed.value, c.value);
    } else {
      EXPECT_EQ(parsed.error, "'" + c.text + "' " + c.error);
    }
  }
}

// Bounds are one rule: a number beyond 32 bits is outside them as any.
TEST(IntegerSpelling, WithinBounds) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {{"1", ""},
               {"32768", ""},
               {"0", "'0' is outside 1..32768"},
               {"32769", "'32769' is outside 1..32768"},
               {"2147483648", "'2147483648' is outside 1..32768"},
               {"-99999999999", "'-99999999999' is outside 1..32768"},
               {"1x", "'1x' is not a decimal integer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_int32_within(c.text, 1, 32768).error, c.error);
  }
  EXPECT_EQ(parse_int32_within("32768", 1, 32768).value, 32768);
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// How messages quote arguments: (argument, quoted). Non-ASCII characters
// and bytes are written as escapes in the literals.
struct QuotingCase {
  std::string text;
  std::string quoted;
};

const QuotingCase kQuotingCases[] = {
    // Printable text, UTF-8 included, in plain quotes, whatever it holds.
    {"", "''"},
    {"abc", "'abc'"},
    {"it's \\ fine", "'it's \\ fine'"},
    {"snow\xe2\x98\x83man \xe6\x97\xa5\xe6\x9c\xac",
     "'snow\xe2\x98\x83man \xe6\x97\xa5\xe6\x9c\xac'"},
    {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},  // U+1F600, four bytes
    // Controls as bash reads them back in $'...', where ' and \ are escaped too.
    {"\x1b[31mRED", "$'\\x1b[31mRED'"},
    {"a\tb\nc\rd", "$'a\\tb\\nc\\rd'"},
    {"\x7f\x01", "$'\\x7f\\x01'"},
    {"it's\x07\\", "$'it\\'s\\x07\\\\'"},
    {std::string("a\0b", 3), "$'a\\x00b'"},
    // C1 controls and invisible formatting characters as \uXXXX.
    {"\xc2\x85", "$'\\u0085'"},
    {"x\xe2\x80\xae", "$'x\\u202e'"},  // right-to-left override
    {"\xe2\x80\x8b", "$'\\u200b'"},    // zero-width space
    {"\xef\xbb\xbf"
     "1",
     "$'\\ufeff1'"},             // byte order mark
    {"\xc2\xad", "$'\\u00ad'"},  // soft hyphen
    {"\xc2\xa0", "'\xc2\xa0'"},  // no-break space shows
    // Bytes that are not UTF-8: lone continuation, truncated, overlong,
    // surrogate, beyond U+10FFFF.
    {"\x80", "$'\\x80'"},
    {"\xe2\x98", "$'\\xe2\\x98'"},
    {"\xc0\xaf", "$'\\xc0\\xaf'"},
    {"\xed\xa0\x80", "$'\\xed\\xa0\\x80'"},
    {"\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'"},
    {"\xff"
     "1",
     "$'\\xff1'"},
    // Up to 80 bytes shown whole; beyond, the first 61 and the last 16 around
    // "..." and the length, in whole characters or escapes.
    {std::string(80, 'b'), "'" + std::string(80, 'b') + "'"},
    {std::string(81, 'b'),
     "'" + std::string(61, 'b') + "..." + std::string(16, 'b') + "' (81 bytes)"},
    {std::string(5000, 'a'),
     "'" + std::string(61, 'a') + "..." + std::string(16, 'a') + "' (5000 bytes)"},
    {std::string(60, 'a') + "\xe2\x98\x83" + std::string(60, 'z'),
     "'" + std::string(60, 'a') + "..." + std::string(16, 'z') + "' (123 bytes)"},
    {std::string(70, 'a') + "\xe2\x98\x83" + std::string(15, 'z'),
     "'" + std::string(61, 'a') + "..." + std::string(15, 'z') + "' (88 bytes)"},
    {std::string(14, 'a') + "\xe2\x98\x83" + std::string(70, 'z'),
     "'" + std::string(14, 'a') + "\xe2\x98\x83" + std::string(44, 'z') + "..." +
         std::string(16, 'z') + "' (87 bytes)"},
    {"\x1b" + std::string(99, 'c'),
     "$'\\x1b" + std::string(57, 'c') + "..." + std::string(16, 'c') + "' (100 bytes)"},
    {std::string(99, 'c') + "\n",
     "$'" + std::string(61, 'c') + "..." + std::string(14, 'c') + "\\n' (100 bytes)"},
    // Escapes count as shown: 20 control bytes are 80 characters, 21 more.
    {std::string(20, '\x01'), "$'" + repeated("\\x01", 20) + "'"},
    {std::string(21, '\x01'),
     "$'" + repeated("\\x01", 15) + "..." + repeated("\\x01", 4) + "' (21 bytes)"},
    {std::string(3000, '\xff'),
     "$'" + repeated("\\xff", 15) + "..." + repeated("\\xff", 4) + "' (3000 bytes)"},
};

TEST(Quoting, EveryCase) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE("argument of " + std::to_string(c.text.size()) + " bytes");
    EXPECT_EQ(in_quotes(c.text), c.quoted);
  }
}

// Every single byte: printable ASCII plainly, everything else escaped, and
// never a raw control character in the message.
TEST(Quoting, EveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string quoted = in_quotes(std::string(1, static_cast<char>(byte)));
    SCOPED_TRACE("byte " + std::to_string(byte));
    if (byte >= 0x20 && byte < 0x7f) {
      EXPECT_EQ(quoted, "'" + std::string(1, static_cast<char>(byte)) + "'");
    } else {
      EXPECT_EQ(quoted.substr(0, 3), "$'\\");
    }
    for (const char c : quoted) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
}

}  // namespace
}  // namespace velmar::cli
