/*
 * Cuts a stream of bytes into lines and turns each line that is not blank into one result or one
 * refusal. feed() finds the line ends and keeps an unfinished line between calls; line() reads the
 * words by the quick path or else the full parser; emit() and refuse() format the outcome. Output
 * gathers in held_ and leaves through flush(): when it is large enough, before a refusal, or at
 * the end. finish() has to be the last call, or an unended line and the held results are lost.
 */
#include "batch.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "cli.h"
#include "numbers.h"

namespace velmar::cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words of a line: runs of anything but blanks.
std::vector<std::string_view> &split_words(std::string_view line,
                                           std::vector<std::string_view> &words) {
  // The caller's vector is reused, so its storage serves line after line. The views point into
  // `line` and are good only as long as its bytes are.
  words.clear();
  size_t i = 0;
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return words;
    const size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
}

// A value command line in the form most lines take, read without the
// command-line parser: the command, then its operands, each read without
// error, and --hex anywhere among them; nothing else. Anything else is
// left to the parser, which also words every message.
bool read_quickly(const std::vector<std::string_view> &words, const ValueCommand *&command,
                  Results &results, bool &hex) {
  // Needs at least one word; line() has already returned for a blank line.
  command = find_value_command(words[0]);
  if (command == nullptr) return false;
  // Must be as long as the largest operand_count, since the count check below is all that bounds
  // the stores.
  double operands[2];
  int count = 0;
  hex = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--hex") {
      hex = true;
      continue;
    }
    // An option other than --hex, or a stray dash, goes to the parser. Words are never empty, so
    // word[0] exists.
    if (word[0] == '-' && !is_negative_number(word)) return false;
    if (count == command->operand_count) return false;
    if (command->takes_level) {
      const Parsed<double> level = parse_double(word);
      if (!level.error.empty()) return false;
      operands[count++] = level.value;
    } else {
      const Parsed<int32_t> integer = parse_int32(word);
      if (!integer.error.empty()) return false;
      // A double holds every int32_t exactly, so one array serves both kinds of operand.
      operands[count++] = integer.value;
    }
  }
  if (count != command->operand_count) return false;
  results = command->compute(operands);
  return true;
}

// `text` as a JSON string (RFC 8259): quotes, backslashes and control
// characters escaped, and any byte that is not UTF-8 as U+FFFD.
void append_json_string(std::string &out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const size_t length = utf8_length(text);
    const unsigned char byte = static_cast<unsigned char>(text[0]);
    // Only one byte is dropped, and reading resumes at the next: two stray bytes in a row give two
    // U+FFFD.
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

void append_line_number(std::string &out, uint64_t number) {
  // The largest uint64_t has 20 digits, and to_chars writes no terminator.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// One result as a JSON number: the shortest decimal that reads back as the
// same double (float for float results), or null for an infinity or NaN.
void append_json_number(std::string &out, const Results &results, double value) {
  // JSON has no literal for these values. The test comes first so that the integer cast below only
  // sees finite values.
  if (!std::isfinite(value)) {
    out += "null";
  } else if (results.type == Results::Type::kFloat) {
    // The cast matters: as a float the value prints as 1.03, as a double it would need
    // 1.0299999713897705.
    append_format(out, static_cast<float>(value), false);
  } else if (results.type == Results::Type::kInteger) {
    char digits[16];
    out.append(digits,
               std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(value)).ptr);
  } else {
    append_format(out, value, false);
  }
}

// What the parser's message for a bad command line says, without
// "velmar: " and the usage hint.
std::string_view parser_message(const std::string &err) {
  // `err` must begin with "velmar: ", as removing more than the view holds is undefined. Without a
  // newline, find() gives npos and the whole rest is kept.
  std::string_view message = err;
  message.remove_prefix(std::string_view("velmar: ").size());
  return message.substr(0, message.find('\n'));
}

}  // namespace

Batch::Batch(BatchFormat format, BatchOutput &output, bool quick)
    : format_(format), output_(output), quick_(quick) {}

void Batch::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Tested before anything is appended, so partial_ never grows past the limit. A line of 65536
    // bytes passes and one of 65537 does not; a carriage return counts too. Once overlong_ is set,
    // further pieces are skipped until the line end.
    if (!overlong_ && partial_.size() + piece.size() > kLineBytesMax) {
      overlong_ = true;
      partial_.clear();
    }
    if (end == std::string_view::npos) {
      if (!overlong_) partial_.append(piece);
      return;
    }
    if (overlong_) {
      // line() is not called for this line, so it is counted here to keep later numbers right.
      ++number_;
      refuse({}, "longer than " + std::to_string(kLineBytesMax) + " bytes");
      overlong_ = false;
    } else if (partial_.empty()) {
      // A line that lies whole within one piece is read in place, without a copy.
      line(piece);
    } else {
      partial_.append(piece);
      line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void Batch::finish() {
  // The added newline sends the last line down the usual path, including the refusal of an
  // overlong one. If nothing is pending, no extra line is counted.
  if (overlong_ || !partial_.empty()) feed("\n");
  flush();
}

void Batch::flush() {
  if (held_.empty()) return;
  output_.results(held_);
  held_.clear();
}

void Batch::line(std::string_view text) {
  ++number_;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) {
    refuse({}, "holds a NUL character");
    return;
  }
  std::vector<std::string_view> &words = split_words(text, words_);
  if (words.empty()) return;
  const ValueCommand *command;
  Results results;
  bool hex;
  // The three variables may be unset or half filled after a false return, so they are used only
  // inside this branch.
  if (quick_ && read_quickly(words, command, results, hex)) {
    emit(command->name, results, hex);
    return;
  }
  const Request request = parse_command_line(std::vector<std::string>(words.begin(), words.end()));
  const bool value_command = find_value_command(request.command) != nullptr;
  // Comes before the status test, so a line naming another command gets this message even if its
  // arguments are wrong as well. Such a command is only parsed, never run.
  if (!request.command.empty() && !value_command) {
    refuse(request.command, request.command + ": only mcafunc1 to mcafunc6 run in batch lines");
  } else if (request.status != 0) {
    refuse(request.command, parser_message(request.err));
  } else if (request.results.count > 0) {
    // A value command that parsed without error but has no results was given --help or --version,
    // which the branches below refuse.
    emit(request.command, request.results, request.hex);
  } else if (value_command) {
    refuse(request.command, request.command + ": --help and --version do not apply to batch lines");
  } else {
    refuse({}, "--help and --version do not apply to batch lines");
  }
}

void Batch::emit(std::string_view command, const Results &results, bool hex) {
  if (format_ == BatchFormat::kText) {
    append_results(held_, results, hex);
  } else {
    held_ += "{\"line\":";
    append_line_number(held_, number_);
    held_ += ",\"command\":\"";
    // Written unescaped, unlike in refuse(), so no value command's name may need JSON escaping.
    held_ += command;
    held_ += "\",\"results\":[";
    for (int i = 0; i < results.count; ++i) {
      if (i > 0) held_ += ',';
      append_json_number(held_, results, results.values[i]);
    }
    held_ += ']';
    if (results.type != Results::Type::kInteger) {
      held_ += ",\"hex\":[";
      // A copy with a count of 1 makes append_results write each value alone, between its own
      // quotes.
      Results one = results;
      one.count = 1;
      for (int i = 0; i < results.count; ++i) {
        if (i > 0) held_ += ',';
        one.values[0] = results.values[i];
        held_ += '"';
        append_results(held_, one, true);
        held_ += '"';
      }
      held_ += ']';
    }
    held_ += '}';
  }
  held_ += '\n';
  // Tested only after a whole line, so held_ can pass kHeldBytes by part of a line but is never
  // cut within one.
  if (held_.size() >= kHeldBytes) flush();
}

void Batch::refuse(std::string_view command, std::string_view message) {
  any_refused_ = true;
  // Results of earlier lines come first where both streams are seen.
  flush();
  std::string text = "velmar: line ";
  append_line_number(text, number_);
  text += ": ";
  text += message;
  text += '\n';
  output_.refusal(text);
  // The message has already gone out as text; in JSON the line gets an object too, held like a
  // result so that the objects stay in input order.
  if (format_ == BatchFormat::kJson) {
    held_ += "{\"line\":";
    append_line_number(held_, number_);
    held_ += ",\"command\":";
    if (command.empty()) {
      held_ += "null";
    } else {
      append_json_string(held_, command);
    }
    held_ += ",\"error\":";
    // The object names the command already, so "mcafunc3: missing argument S" becomes "missing
    // argument S" here, while the text message keeps the prefix.
    const std::string prefix = std::string(command) + ": ";
    if (!command.empty() && message.starts_with(prefix)) message.remove_prefix(prefix.size());
    append_json_string(held_, message);
    held_ += "}\n";
  }
}

}  // namespace velmar::cli
