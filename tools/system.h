// What the tool needs from the operating system, on POSIX systems and on
// Windows: terminals, error causes, closed pipes, interrupts and files that
// replace their target only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace velmar::cli {

// How messages name standard output, where a file name would be.
inline constexpr char kStandardOutput[] = "standard output";

// Called first: a write to a closed pipe fails with EPIPE instead of
// killing the process (SIGPIPE is ignored).
void prepare_process();

bool standard_output_is_terminal();
bool standard_error_is_terminal();

// Standard output without line end translation (Windows), for pictures.
void set_binary_standard_output();

// Clears the error state that last_error_text reads; call before the
// operation whose failure is to be explained.
void clear_last_error();

// The cause of the last failed operation: strerror(errno), or on Windows,
// where the C library does not always set errno, the system's message.
std::string last_error_text();

// Whether the last failed write went to a pipe that nobody reads any more.
bool last_error_is_closed_pipe();

// Throws for a failed write to `name` (a file name, or kStandardOutput): Interrupted if an
// interrupt stopped it, OutputClosed for a pipe nobody reads, else Failure "cannot write 'name':
// cause" with the cause from last_error_text, or `fallback` when the system gives none.
[[noreturn]] void throw_write_error(const std::string &name, const std::string &fallback = {});

// While one exists, SIGINT and SIGTERM (on Windows console control events)
// only set a flag, which interrupt_status reads.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher &) = delete;
  InterruptCatcher &operator=(const InterruptCatcher &) = delete;
};

// 0 while no interrupt has come, else the exit status for it: 128 plus the
// signal's number (130 for SIGINT and for console control events).
int interrupt_status();

// A file for `target` written under a temporary name in the target's
// folder and renamed over it by commit(), so that the target is replaced
// only by a complete file. A target that exists and is not a regular file
// (a device, a pipe) is written directly; a symbolic link is followed. Until commit() succeeds the
// destructor removes the temporary file. Errors throw Failure naming the
// target.
class OutputFile {
 public:
  explicit OutputFile(const std::string &target);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::FILE *stream() const { return stream_; }
  void commit();

 private:
  void discard();
  [[noreturn]] void fail(const char *what);

  std::string target_;     // as given, for messages
  std::string replaced_;   // the file that commit() replaces
  std::string temporary_;  // empty when the target is written directly
  std::FILE *stream_ = nullptr;
};

}  // namespace velmar::cli
