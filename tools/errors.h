// The ways a run of the tool fails, with their exit statuses.
#pragma once

#include <stdexcept>

namespace velmar::cli {

// A bad command line: reported with a usage hint, exit status 2. The
// message names the offending argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A valid command that could not be carried out (an output that cannot be
// written): exit status 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SIGINT or SIGTERM (a console control event on Windows) stopped the work:
// exit status 128 plus the signal's number.
class Interrupted : public std::runtime_error {
 public:
  Interrupted(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Standard output is a pipe whose reader has gone: the output ends there,
// which is not an error.
class OutputClosed : public std::exception {};

}  // namespace velmar::cli
