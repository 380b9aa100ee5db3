#include "system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "errors.h"
#include "numbers.h"
#include "velmar.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmar::cli {
namespace {

volatile std::sig_atomic_t interrupt_exit_status = 0;

}  // namespace

int interrupt_status() { return interrupt_exit_status; }

#ifdef _WIN32

namespace {

// Names are UTF-8 inside the tool, UTF-16 for the system.
std::wstring widened(const std::string &text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// `path` made absolute, with the system's separators.
std::wstring full_path(const std::wstring &path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

// Set once the main thread has cleaned up after an interrupt; made by the
// first InterruptCatcher and never closed, as the handler of a closing
// console may still wait on it.
HANDLE cleaned_up = nullptr;

// The temporary file being written, for the handler of a closing console:
// a copy of its name that stays valid, and whether there is one.
wchar_t temporary_to_remove[MAX_PATH + 1];
std::atomic<bool> temporary_pending{false};

BOOL WINAPI on_console_event(DWORD event) {
  interrupt_exit_status = 130;
  // Ctrl-C and Ctrl-Break: the main thread stops the work, removes the
  // temporary file and reports the interrupt.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // A closing console, a logoff or a shutdown: Windows ends the process
  // once this returns, or at the latest 5 seconds after the event. The file
  // is removed here (it was opened to allow that), and the main thread gets
  // most of those seconds to finish.
  if (temporary_pending.load()) DeleteFileW(temporary_to_remove);
  WaitForSingleObject(cleaned_up, 4000);
  return TRUE;
}

bool is_terminal(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// An error of the C library's own (errno alone), as it would report it.
void set_c_error(int code) {
  clear_last_error();
  errno = code;
}

}  // namespace

std::string utf8_from_wide(const wchar_t *text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

void prepare_process() {}

std::string load_library() {
  // velmar.dll is delay-loaded: loaded here, so that a missing or wrong DLL
  // is reported instead of the system refusing to start the program.
  static const char *const exports[] = {"mcafunc1", "mcafunc2", "mcafunc3",
                                        "mcafunc4", "mcafunc5", "mcafunc6"};
  clear_last_error();
  const HMODULE library = LoadLibraryW(L"velmar.dll");
  if (library == nullptr) return "cannot load velmar.dll: " + last_error_text();
  for (const char *name : exports) {
    if (GetProcAddress(library, name) == nullptr) {
      return std::string("cannot load velmar.dll: it has no ") + name;
    }
  }
  // The first call of each export goes through mingw-w64's delay-load
  // helper, which need not keep the XMM registers that carry a double
  // argument (binutils' x86-64 thunk saves only the integer ones). Each is
  // called once here, so that every later call goes to the DLL directly.
  double levels[3];
  mcafunc1(0, 0, levels);
  mcafunc2(nullptr, 0.0);
  mcafunc3(0);
  mcafunc4(0);
  mcafunc5(0);
  mcafunc6(0, 0, levels);
  return {};
}

unsigned usable_processors() {
  DWORD_PTR process, system;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(__builtin_popcountll(process));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool is_terminal_file(const std::string &path) {
  // CON opened for writing is the console's output, CONOUT$; GetConsoleMode
  // needs read access too, which CON would give to its input.
  std::wstring name = full_path(widened(path));
  if (_wcsicmp(name.c_str(), L"\\\\.\\CON") == 0) name = L"CONOUT$";
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  const bool terminal = GetConsoleMode(file, &mode) != 0;
  CloseHandle(file);
  return terminal;
}

bool standard_output_is_terminal() { return is_terminal(STD_OUTPUT_HANDLE); }
bool standard_error_is_terminal() { return is_terminal(STD_ERROR_HANDLE); }

void write_standard_error(const std::string &text) {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (GetConsoleMode(console, &mode) == 0) {
    std::fputs(text.c_str(), stderr);
    return;
  }
  // The console shows UTF-16 whatever its code page.
  std::fflush(stderr);
  const std::wstring wide = widened(text);
  DWORD written;
  WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void set_binary_standard_output() { _setmode(_fileno(stdout), _O_BINARY); }

void clear_last_error() {
  errno = 0;
  _doserrno = 0;
  SetLastError(0);
}

namespace {

// The C library keeps the system's code of a failed call in _doserrno and
// maps only some codes to errno (a closed pipe becomes EINVAL); a failed
// system call of our own leaves its code in GetLastError.
DWORD last_system_error() {
  return _doserrno != 0 ? static_cast<DWORD>(_doserrno) : GetLastError();
}

}  // namespace

std::string last_error_text() {
  const DWORD code = last_system_error();
  if (code == 0) return errno != 0 ? std::strerror(errno) : "unknown error";
  char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  // The system's messages end with a full stop and a line end.
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
    --length;
  }
  return length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
}

bool last_error_is_closed_pipe() {
  const DWORD code = last_system_error();
  return errno == EPIPE || code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ||
         code == ERROR_PIPE_NOT_CONNECTED;
}

InterruptCatcher::InterruptCatcher() {
  if (cleaned_up == nullptr) cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(cleaned_up);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptCatcher::~InterruptCatcher() {
  // The temporary file is gone by now (the OutputFile was made later).
  SetEvent(cleaned_up);
  SetConsoleCtrlHandler(on_console_event, FALSE);
}

OutputFile::OutputFile(const std::string &target) : target_(target), replaced_(target) {
  const std::wstring wide_target = widened(target);
  clear_last_error();
  const DWORD attributes = GetFileAttributesW(wide_target.c_str());
  // Refused as the C library refuses to open them for writing.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    set_c_error(EISDIR);
    fail("cannot open " + in_quotes(target_));
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    set_c_error(EACCES);
    fail("cannot open " + in_quotes(target_));
  }
  // Devices (NUL, CON) and pipes are written directly; a file that exists
  // must be one that could be written in place.
  HANDLE existing = CreateFileW(wide_target.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    set_c_error(EACCES);
    fail("cannot open " + in_quotes(target_));
  }
  const bool direct = existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK;
  // Through symbolic links, the file they name is the one replaced.
  std::wstring wide_replaced = wide_target;
  wchar_t final_name[32768];
  if (existing != INVALID_HANDLE_VALUE && !direct) {
    const DWORD length = GetFinalPathNameByHandleW(existing, final_name, std::size(final_name),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < std::size(final_name)) {
      wide_replaced.assign(final_name, length);
      replaced_ = utf8_from_wide(final_name);
    }
  }
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  clear_last_error();
  if (direct) {
    stream_ = _wfopen(wide_target.c_str(), L"wb");
    if (stream_ == nullptr) fail("cannot open " + in_quotes(target_));
    return;
  }
  const size_t slash = wide_replaced.find_last_of(L"\\/:");
  const std::wstring folder =
      slash == std::wstring::npos ? L"." : wide_replaced.substr(0, slash + 1);
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(folder.c_str(), L"vel", 0, name) == 0) {
    const DWORD code = GetLastError();
    // A missing folder: the target cannot be opened either.
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_DIRECTORY) {
      fail("cannot open " + in_quotes(target_));
    }
    // The folder as given: "." for none, "C:" or "/" kept whole.
    const size_t end = target.find_last_of("\\/:");
    const std::string folder_name =
        end == std::string::npos ? "."
                                 : target.substr(0, end == 0 || target[end] == ':' ? end + 1 : end);
    fail("cannot create a temporary file in " + in_quotes(folder_name));
  }
  wide_temporary_ = name;
  temporary_ = utf8_from_wide(name);
  std::copy(name, name + wide_temporary_.size() + 1, temporary_to_remove);
  temporary_pending.store(true);
  // Opened so that it can be removed while open (by a closing console).
  HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const int fd = file == INVALID_HANDLE_VALUE
                     ? -1
                     : _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0 && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (fd < 0 || (stream_ = _fdopen(fd, "wb")) == nullptr) {
    if (fd >= 0) _close(fd);
    fail("cannot write " + in_quotes(temporary_));
  }
}

bool OutputFile::replace_target() {
  const std::wstring wide_replaced = full_path(widened(replaced_));
  // ReplaceFileW keeps the replaced file's attributes and access control.
  return GetFileAttributesW(wide_replaced.c_str()) != INVALID_FILE_ATTRIBUTES
             ? ReplaceFileW(wide_replaced.c_str(), full_path(wide_temporary_).c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : MoveFileExW(wide_temporary_.c_str(), wide_replaced.c_str(), 0);
}

void OutputFile::remove_temporary() {
  DeleteFileW(wide_temporary_.c_str());
  wide_temporary_.clear();
}

#else

namespace {

// The temporary file being written, for the handler of the signals that end
// the process: a copy of its name that stays valid (the system takes no
// longer path), and whether there is one.
char temporary_to_remove[PATH_MAX];
std::atomic<bool> temporary_pending{false};

void on_interrupt(int signal) { interrupt_exit_status = 128 + signal; }

void on_ending_signal(int signal) {
  // Only async-signal-safe calls. The signal is blocked while this runs:
  // raised again with the default action, it ends the process as soon as
  // this returns (and a fault's instruction is not run again).
  if (temporary_pending.load()) unlink(temporary_to_remove);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// The signals whose default action ends the process, other than SIGKILL
// and SIGSTOP, which cannot be caught, SIGPIPE and SIGXFSZ, which are
// ignored, and SIGINT and SIGTERM, which interrupt.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                           SIGSEGV, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
#ifdef SIGPOLL
                           SIGPOLL,
#endif
#ifdef SIGPWR
                           SIGPWR,
#endif
                       }) {
    sigaddset(&set, signal);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
  return set;
}

void handle_signals(const sigset_t &set, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, so that a write blocked on a pipe returns.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&set, signal) == 1) sigaction(signal, &action, nullptr);
  }
}

// Holds back the ending signals in this thread while it lives.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// `path` with its symbolic links followed to the file they name at last,
// which may not exist; errno set and false for a loop or an unreadable
// link.
bool follow_links(std::string &path) {
  for (int links = 0; links < 40; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) == target.size()) {  // grew meanwhile
      errno = ENAMETOOLONG;
      return false;
    }
    target.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos
               ? target
               : path.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

unsigned usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool is_terminal_file(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

std::string load_library() { return {}; }

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void write_standard_error(const std::string &text) { std::fputs(text.c_str(), stderr); }

void set_binary_standard_output() {}

void clear_last_error() { errno = 0; }

std::string last_error_text() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

bool last_error_is_closed_pipe() { return errno == EPIPE; }

InterruptCatcher::InterruptCatcher() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  handle_signals(interrupts, on_interrupt);
  handle_signals(ending_signals(), on_ending_signal);
}

InterruptCatcher::~InterruptCatcher() {
  sigset_t all = ending_signals();
  sigaddset(&all, SIGINT);
  sigaddset(&all, SIGTERM);
  handle_signals(all, SIG_DFL);
}

OutputFile::OutputFile(const std::string &target) : target_(target), replaced_(target) {
  clear_last_error();
  if (!follow_links(replaced_)) fail("cannot open " + in_quotes(target_));
  struct stat info;
  const bool exists = stat(replaced_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    // Devices and pipes are written directly; a folder fails here.
    stream_ = std::fopen(target.c_str(), "wb");
    if (stream_ == nullptr) fail("cannot open " + in_quotes(target_));
    return;
  }
  mode_t mode;
  if (exists) {
    // Refused where writing in place would be: a file without write
    // permission, a read-only file system.
    const int fd = open(replaced_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("cannot open " + in_quotes(target_));
    close(fd);
    mode = info.st_mode & 07777;
  } else {
    // A new file: the mode the process would give it.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const size_t slash = replaced_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : replaced_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? replaced_ : replaced_.substr(slash + 1);
  const std::string folder_name =
      slash == std::string::npos ? "." : slash == 0 ? "/" : replaced_.substr(0, slash);
  std::string pattern = folder + "." + name + ".XXXXXX";
  {
    // No signal may end the process between making the file and noting it.
    EndingSignalsHeld held;
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      // A missing folder: the target cannot be opened either.
      if (errno == ENOENT || errno == ENOTDIR) fail("cannot open " + in_quotes(target_));
      fail("cannot create a temporary file in " + in_quotes(folder_name));
    }
    temporary_ = pattern;
    if (temporary_.size() < sizeof temporary_to_remove) {
      std::copy(temporary_.c_str(), temporary_.c_str() + temporary_.size() + 1,
                temporary_to_remove);
      temporary_pending.store(true);
    }
    if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
      close(fd);
      fail("cannot write " + in_quotes(temporary_));
    }
  }
}

bool OutputFile::replace_target() {
  return std::rename(temporary_.c_str(), replaced_.c_str()) == 0;
}

// Removed before it is forgotten: a signal in between removes it again,
// which does no harm.
void OutputFile::remove_temporary() { unlink(temporary_.c_str()); }

#endif

void throw_write_error(const std::string &name, const std::string &fallback) {
  if (last_error_is_closed_pipe()) throw OutputClosed();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  const std::string reason = errno == 0 && !fallback.empty() ? fallback : last_error_text();
  throw Failure((name == kStandardOutput ? "writing " + name : "cannot write " + in_quotes(name)) +
                ": " + reason);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::commit() {
  clear_last_error();
  std::FILE *stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0) fail("cannot write " + in_quotes(target_));
  if (temporary_.empty()) return;
  clear_last_error();
  if (!replace_target()) fail("cannot replace " + in_quotes(target_));
  temporary_pending.store(false);
  temporary_.clear();
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_.empty()) return;
  remove_temporary();
  temporary_pending.store(false);
  temporary_.clear();
}

void OutputFile::fail(const std::string &message) {
  const std::string reason = last_error_text();
  discard();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  throw Failure(message + ": " + reason);
}

}  // namespace velmar::cli
