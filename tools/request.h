// What a command line comes to, and the parse that says so. Apart from
// cli.h so that programs which only run a parsed command line (main.cpp)
// are compiled without CLI11, whose header alone costs seconds a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "values.h"

namespace velmar::cli {

// What a command line comes to.
struct Request {
  int status = 0;            // 0, or 2 for a bad command line
  std::string out;           // for standard output: help, version or a result
  std::string err;           // for standard error: a usage error and its hint
  std::string command;       // the command given, for messages
  std::function<int()> run;  // what is left to do, if anything; its exit status
  // A value command, whose export is called by compute_value, not by the
  // parse (on Windows the library is loaded only for commands that use it).
  const ValueCommand* value_command = nullptr;
  double operands[2] = {};  // read, integers exactly
  Results results;          // its results, once computed
  bool hex = false;         // whether they print in hexadecimal
};

// Calls a value command's export: its results, and their line in `out`.
void compute_value(Request& request);

// Parses `args` (without the program name). A bad command line gives
// status 2 and the message in `err`; nothing here throws for one.
Request parse_command_line(std::vector<std::string> args);

}  // namespace velmar::cli
