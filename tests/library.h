// Loads the built library at run time, the way a host does, and looks the
// exports up by name.
#pragma once

#include <stdint.h>

#include <string>

#include "velmar.h"
#include "verify.h"

namespace velmar::test {

using verify::Exports;

class Library {
 public:
  // Loads the library at `path`; a failure ends the test program with a
  // message, since no test can run without it.
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The address of `name`, or null if the library does not export it.
  void* symbol(const char* name) const;
  const Exports& exports() const { return exports_; }

  // Whether the library at `path` is loaded in this process at all.
  static bool loaded(const std::string& path);

 private:
  void* handle_;
  Exports exports_;
};

// The library under test: $VELMAR_LIBRARY if set, else the one built with
// this test program.
std::string library_path();

// The library under test, loaded once for the whole test program.
const Exports& exports();

}  // namespace velmar::test
