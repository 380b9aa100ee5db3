// What the tool needs from the operating system, on POSIX systems and on
// Windows: terminals, error causes, closed pipes, interrupts and files that
// replace their target only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace velmar::cli {

// How messages name standard output, where a file name would be.
inline constexpr char kStandardOutput[] = "standard output";

// Called first: a write to a closed pipe fails with EPIPE, and one beyond
// the file size limit with EFBIG, instead of killing the process (SIGPIPE
// and SIGXFSZ are ignored).
void prepare_process();

// Loads the library whose exports the tool calls, where the system has not
// done so on start (velmar.dll on Windows). Empty, or the message saying
// which library could not be loaded and why.
std::string load_library();

// The library file the exports come from, as loaded, and its version (from
// its file name on POSIX systems, libvelmar.so.1.0.0; from its version
// resource on Windows), each "" if the system does not say.
struct LoadedLibrary {
  std::string path;
  std::string version;
};
LoadedLibrary loaded_library();

#ifdef _WIN32
// A wide string from the system (an argument) as UTF-8.
std::string utf8_from_wide(const wchar_t* text);
#endif

// The processors this process may run on (its affinity mask), at least 1.
unsigned usable_processors();

// Whether `path` names a terminal (/dev/tty, /dev/stdout on a terminal;
// CON on Windows).
bool is_terminal_file(const std::string& path);

bool standard_output_is_terminal();
bool standard_error_is_terminal();

// Writes `text` (UTF-8) to standard error, as the console shows it on
// Windows.
void write_standard_error(const std::string& text);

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
[[noreturn]] void throw_write_error(const std::string& name, const std::string& fallback = {});

// While one exists, SIGINT and SIGTERM (on Windows Ctrl-C and Ctrl-Break)
// only set a flag, which interrupt_status reads. Every other signal that
// would end the process (SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...) removes
// the temporary file of the OutputFile being written, then ends the process
// as it would have. A closing console on Windows sets the flag and gives
// the main thread the few seconds Windows allows to clean up.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
};

// 0 while no interrupt has come, else the exit status for it: 128 plus the
// signal's number (130 for SIGINT and for console control events).
int interrupt_status();

// A file for `target` written under a temporary name in the target's
// folder and renamed over it by commit(), so that the target is replaced
// only by a complete file, with the permissions, and where the process may
// give them the owner and group, it had. A target that exists and is not a
// regular file (a device, a pipe, a folder) is opened directly, and one
// that names a descriptor of this process (/dev/stdout, /dev/fd/N) is
// written through that descriptor; symbolic links are followed, and stay
// links: the file a link names gets the new contents, and is created if
// missing (on Windows only a link to an existing file is followed). A file
// that may not be written in place is refused as such. Until commit()
// succeeds the destructor removes the temporary file. Errors throw Failure
// naming what could not be done. One exists at a time, made before any
// other thread.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return stream_; }
  void commit();

 private:
  void discard();
  // The platform's steps: the temporary file onto the target (false on
  // failure, with the cause in the last error), and its removal.
  bool replace_target();
  void remove_temporary();
  // Throws Failure "`message`: cause" (without the cause if not
  // `with_cause`) after discarding.
  [[noreturn]] void fail(const std::string& message, bool with_cause = true);

  std::string target_;     // as given, for messages
  std::string replaced_;   // the file that commit() replaces
  std::string temporary_;  // empty when the target is written directly
#ifdef _WIN32
  std::wstring wide_temporary_;
#endif
  std::FILE* stream_ = nullptr;
};

}  // namespace velmar::cli
