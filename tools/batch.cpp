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
std::vector<std::string_view>& split_words(std::string_view line,
                                           std::vector<std::string_view>& words) {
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

// Whether `word` names a command that is not a value command, which batch
// lines refuse.
bool is_other_command(std::string_view word) {
  for (const std::string& name : command_names()) {
    if (word == name) return find_value_command(word) == nullptr;
  }
  return false;
}

// Whether the parser takes `word` for an option: '-' and more, but not a
// negative number.
bool is_option_word(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && !is_negative_number(word);
}

// Whether `word` is "--" and a name of letters, digits and '-' beginning
// with a letter, then perhaps '=' and a value: what CLI11 takes for a long
// option.
bool is_plain_long_option(std::string_view word) {
  if (!word.starts_with("--")) return false;
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name[0])) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

enum class Reading { kResults, kRefused, kParser };

// A line read without the command-line parser, where its form is one of
// the documented ones: --hex and '--' before the command, then a value
// command with its operands, --hex and '--' among them. Gives the results,
// or for the common faults (an unknown command, another command, an
// operand that is not a number, too few or too many operands, an option
// the command does not take, help, --hex twice) the parser's own message,
// in the order the parser finds them; anything else is left to the
// parser, which words every message.
Reading read_quickly(const std::vector<std::string_view>& words, const ValueCommand*& command,
                     Results& results, bool& hex, std::string_view& named, std::string& message) {
  // One long option with a plain name that the command does not take, or
  // --hex with a value: anything more is the parser's.
  std::string_view unknown;
  const auto takes_unknown = [&unknown](std::string_view word) {
    if (!unknown.empty() || !is_plain_long_option(word) || word.starts_with("--help=") ||
        word.starts_with("--version=") || word == "--hex=")
      return false;
    unknown = word;
    return true;
  };
  size_t i = 0;
  bool ended = false;  // after '--': operands only
  hex = false;
  for (; i < words.size() && !ended; ++i) {
    if (words[i] == "--") {
      ended = true;
    } else if (words[i] == "--hex" && !hex) {
      hex = true;
    } else if (words[i] == "--hex" || words[i] == "--help" || words[i] == "--version" ||
               !takes_unknown(words[i])) {
      break;
    }
  }
  if (i == words.size()) return Reading::kParser;
  const std::string_view name = words[i];
  command = find_value_command(name);
  if (command == nullptr && !unknown.empty()) return Reading::kParser;
  if (command == nullptr) {
    // Another command is refused whatever follows it.
    if (is_other_command(name)) {
      named = name;
      message = std::string(name) + ": only mcafunc1 to mcafunc6 run in batch lines";
      return Reading::kRefused;
    }
    // An unknown one unless help follows, which the parser sees first.
    if (!ended && name[0] == '-') return Reading::kParser;
    for (size_t j = i + 1; j < words.size(); ++j) {
      if (is_option_word(words[j])) return Reading::kParser;
    }
    message = unknown_command_message(name);
    return Reading::kRefused;
  }
  named = command->name;
  double operands[2];
  int count = 0;
  std::string_view extra;
  bool extra_first = false;  // whether the operand too many comes before `unknown`
  // Help, which wins over everything else but a word before it that the
  // parser refuses first, an option nobody takes, and --hex twice, which
  // come after the operands' faults.
  bool help = false, hex_twice = false;
  for (++i; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!ended && word == "--") {
      ended = true;
      continue;
    }
    if (!ended && word == "--hex") {
      hex_twice = hex;
      hex = true;
      continue;
    }
    if (!ended && (word == "-h" || word == "--help" || word == "--version")) {
      help = true;
      continue;
    }
    if (!ended && is_option_word(word)) {
      if (!takes_unknown(word)) return Reading::kParser;
      continue;
    }
    if (count == command->operand_count) {
      if (extra.empty()) {
        extra = word;
        extra_first = unknown.empty();
      }
      continue;
    }
    const std::string_view operand = command->operands[count];
    std::string error;
    if (command->takes_level) {
      Parsed<double> level = parse_double(word);
      operands[count++] = level.value;
      error = std::move(level.error);
    } else {
      Parsed<int32_t> integer = parse_int32(word);
      operands[count++] = integer.value;
      error = std::move(integer.error);
    }
    if (!error.empty() && message.empty()) {
      message = std::string(command->name) + ": " + std::string(operand) + ": " + error;
    }
  }
  if (help) {
    if (!unknown.empty()) return Reading::kParser;
    message = std::string(command->name) + ": --help and --version do not apply to batch lines";
    return Reading::kRefused;
  }
  if (unknown.starts_with("--hex=")) {
    message = std::string(command->name) + ": --hex takes no value";
    return Reading::kRefused;
  }
  // The option, unless the operands were read and one too many came first.
  if (!unknown.empty() && !(message.empty() && extra_first)) {
    message = std::string(command->name) + ": " + unknown_option_message(command->name, unknown);
    return Reading::kRefused;
  }
  if (!message.empty()) return Reading::kRefused;
  if (!extra.empty()) {
    message = std::string(command->name) + ": extra argument " + in_quotes(extra);
    return Reading::kRefused;
  }
  if (count < command->operand_count) {
    message =
        std::string(command->name) + ": missing argument " + std::string(command->operands[count]);
    return Reading::kRefused;
  }
  if (hex_twice) {
    message = std::string(command->name) + ": --hex given twice";
    return Reading::kRefused;
  }
  results = command->compute(operands);
  return Reading::kResults;
}

// The machine-readable kind of a refusal, from its message (without the
// command's name).
std::string_view refusal_code(std::string_view message) {
  static constexpr struct {
    std::string_view text, code;
  } kCodes[] = {
      {"unknown command ", "unknown-command"},
      {"unknown option ", "unknown-option"},
      {"missing argument ", "missing-argument"},
      {"extra argument ", "extra-argument"},
      {" is not a decimal integer", "bad-number"},
      {" is not a number ", "bad-number"},
      {" is outside ", "out-of-range"},
      {"longer than ", "line-too-long"},
      {"holds a NUL character", "nul-character"},
      {"UTF-16", "utf-16"},
      {"only mcafunc1 to mcafunc6 run in batch lines", "not-a-value-command"},
      {"do not apply to batch lines", "help-in-batch"},
  };
  for (const auto& kind : kCodes) {
    if (message.find(kind.text) != std::string_view::npos) return kind.code;
  }
  return "bad-line";
}

void append_line_number(std::string& out, uint64_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// One result as a JSON number: the shortest decimal that reads back as the
// same double (a float result too, exactly held by the double, so that a
// JSON reader gets the value returned), or null for an infinity or NaN.
void append_json_number(std::string& out, const Results& results, double value) {
  if (!std::isfinite(value)) {
    out += "null";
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
std::string_view parser_message(const std::string& err) {
  std::string_view message = err;
  message.remove_prefix(std::string_view("velmar: ").size());
  return message.substr(0, message.find('\n'));
}

}  // namespace

Batch::Batch(const BatchSettings& settings, BatchOutput& output)
    : settings_(settings), output_(output), message_prefix_("velmar: ") {}

void Batch::begin(std::string_view name) {
  number_ = 0;
  partial_.clear();
  overlong_ = false;
  skipping_ = false;
  name_.clear();
  message_prefix_ = "velmar: ";
  if (!name.empty()) {
    append_json_string(name_, name);
    message_prefix_ += in_quotes(name) + ": ";
  }
}

void Batch::feed(std::string_view bytes) {
  while (!bytes.empty() && !stopped() && !skipping_) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_ && partial_.size() + piece.size() > kLineBytesMax) {
      // Refused at once: such a line may never end (/dev/zero).
      overlong_ = true;
      partial_.clear();
      ++number_;
      refuse({}, "longer than " + std::to_string(kLineBytesMax) + " bytes");
    }
    if (end == std::string_view::npos) {
      if (!overlong_) partial_.append(piece);
      return;
    }
    if (overlong_) {
      overlong_ = false;
    } else if (partial_.empty()) {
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
  if (number_ == 1) {
    // A byte order mark, as Notepad and PowerShell write.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
      refuse({}, "the input is UTF-16, which is not supported (save it as UTF-8)");
      skipping_ = true;
      return;
    }
  }
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) {
    refuse({}, "holds a NUL character");
    return;
  }
  // A comment runs from '#' to the end of the line.
  text = text.substr(0, text.find('#'));
  std::vector<std::string_view>& words = split_words(text, words_);
  if (words.empty()) {
    // Text output keeps one line for each line read.
    if (settings_.format == BatchFormat::kText) held_ += '\n';
    return;
  }
  const ValueCommand* command = nullptr;
  Results results;
  bool hex = false;
  std::string_view named;  // the command, if the line names one
  std::string message;
  const Reading reading = settings_.quick
                              ? read_quickly(words, command, results, hex, named, message)
                              : Reading::kParser;
  if (reading == Reading::kResults) {
    emit(command->name, results, hex || settings_.hex);
    return;
  }
  if (reading == Reading::kRefused) {
    refuse(named, message);
    return;
  }
  const Request request = parse_command_line(std::vector<std::string>(words.begin(), words.end()));
  const bool value_command = find_value_command(request.command) != nullptr;
  if (!request.command.empty() && !value_command) {
    refuse(request.command, request.command + ": only mcafunc1 to mcafunc6 run in batch lines");
  } else if (request.status != 0) {
    refuse(request.command, parser_message(request.err));
  } else if (request.value_command != nullptr) {
    emit(request.command, request.value_command->compute(request.operands),
         request.hex || settings_.hex);
  } else if (value_command) {
    refuse(request.command, request.command + ": --help and --version do not apply to batch lines");
  } else {
    refuse({}, "--help and --version do not apply to batch lines");
  }
}

void Batch::begin_object() {
  held_ += '{';
  if (!name_.empty()) {
    held_ += "\"file\":";
    held_ += name_;
    held_ += ',';
  }
  held_ += "\"line\":";
  append_line_number(held_, number_);
}

void Batch::emit(std::string_view command, const Results& results, bool hex) {
  if (settings_.format == BatchFormat::kText) {
    append_results(held_, results, hex);
  } else {
    begin_object();
    held_ += ",\"command\":\"";
    held_ += command;
    held_ += "\",\"results\":[";
    for (int i = 0; i < results.count; ++i) {
      if (i > 0) held_ += ',';
      append_json_number(held_, results, results.values[i]);
    }
    held_ += ']';
    if (results.type != Results::Type::kInteger) {
      held_ += ",\"hex\":[";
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
  if (held_.size() >= kHeldBytes) flush();
}

void Batch::refuse(std::string_view command, std::string_view message) {
  ++refused_;
  if (settings_.format == BatchFormat::kText || settings_.json_messages) {
    // Results of earlier lines come first where both streams are seen.
    flush();
    std::string text = message_prefix_ + "line ";
    append_line_number(text, number_);
    text += ": ";
    text += message;
    text += '\n';
    output_.refusal(text);
  }
  if (settings_.format == BatchFormat::kText) {
    held_ += '\n';
  } else {
    begin_object();
    held_ += ",\"command\":";
    if (command.empty()) {
      held_ += "null";
    } else {
      append_json_string(held_, command);
    }
    held_ += ",\"error\":";
    const std::string prefix = std::string(command) + ": ";
    if (!command.empty() && message.starts_with(prefix)) message.remove_prefix(prefix.size());
    append_json_string(held_, message);
    held_ += ",\"code\":\"";
    held_ += refusal_code(message);
    held_ += "\"}\n";
  }
  if (held_.size() >= kHeldBytes) flush();
}

}  // namespace velmar::cli
