// The two ways a run of the tool fails, with their exit statuses.
#pragma once

#include <stdexcept>

namespace velmar::cli {

// A bad command line: reported with a usage hint, exit status 2.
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

}  // namespace velmar::cli
