#include "system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "errors.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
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

std::wstring widened(const std::string &text) {
  // The arguments came in the ANSI code page; paths go back through it.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

BOOL WINAPI on_console_event(DWORD) {
  interrupt_exit_status = 130;
  // The main thread removes the temporary file and ends the process; for
  // a closing console Windows ends it once this returns, so wait for that.
  Sleep(INFINITE);
  return TRUE;
}

bool is_terminal(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void prepare_process() {}

bool standard_output_is_terminal() { return is_terminal(STD_OUTPUT_HANDLE); }
bool standard_error_is_terminal() { return is_terminal(STD_ERROR_HANDLE); }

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

InterruptCatcher::InterruptCatcher() { SetConsoleCtrlHandler(on_console_event, TRUE); }
InterruptCatcher::~InterruptCatcher() { SetConsoleCtrlHandler(on_console_event, FALSE); }

OutputFile::OutputFile(const std::string &target) : target_(target), replaced_(target) {
  const std::wstring wide_target = widened(target);
  clear_last_error();
  // Devices (NUL, CON) and pipes are written directly.
  HANDLE existing =
      CreateFileW(wide_target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool direct = existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK;
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  clear_last_error();
  if (direct) {
    stream_ = _wfopen(wide_target.c_str(), L"wb");
    if (stream_ == nullptr) fail("cannot open");
    return;
  }
  const size_t slash = wide_target.find_last_of(L"\\/:");
  std::wstring folder = slash == std::wstring::npos ? L"." : wide_target.substr(0, slash + 1);
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(folder.c_str(), L"vel", 0, name) == 0) fail("cannot open");
  const int length = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  temporary_.assign(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, name, -1, temporary_.data(), length, nullptr, nullptr);
  stream_ = _wfopen(name, L"wb");
  if (stream_ == nullptr) fail("cannot open");
}

void OutputFile::commit() {
  clear_last_error();
  std::FILE *stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0) fail("cannot write");
  if (temporary_.empty()) return;
  clear_last_error();
  if (!MoveFileExW(widened(temporary_).c_str(), widened(replaced_).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    fail("cannot replace");
  }
  temporary_.clear();
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) DeleteFileW(widened(temporary_).c_str());
  temporary_.clear();
}

#else

namespace {

void on_signal(int signal) { interrupt_exit_status = 128 + signal; }

bool is_regular_or_missing(const std::string &path, mode_t &mode) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // A new file: the mode the process would give it.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
    return true;
  }
  mode = info.st_mode & 07777;
  return S_ISREG(info.st_mode);
}

}  // namespace

void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void set_binary_standard_output() {}

void clear_last_error() { errno = 0; }

std::string last_error_text() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

bool last_error_is_closed_pipe() { return errno == EPIPE; }

InterruptCatcher::InterruptCatcher() {
  // Without SA_RESTART, so that a write blocked on a pipe returns.
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

InterruptCatcher::~InterruptCatcher() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

OutputFile::OutputFile(const std::string &target) : target_(target) {
  mode_t mode;
  clear_last_error();
  if (!is_regular_or_missing(target, mode)) {
    stream_ = std::fopen(target.c_str(), "wb");
    if (stream_ == nullptr) fail("cannot open");
    return;
  }
  // A symbolic link is followed: the file it names is replaced, not the link.
  char *resolved = realpath(target.c_str(), nullptr);
  replaced_ = resolved != nullptr ? resolved : target;
  std::free(resolved);
  const size_t slash = replaced_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : replaced_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? replaced_ : replaced_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) fail("cannot open");
  temporary_ = pattern;
  if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
    close(fd);
    fail("cannot open");
  }
}

void OutputFile::commit() {
  clear_last_error();
  std::FILE *stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0) fail("cannot write");
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), replaced_.c_str()) != 0) fail("cannot replace");
  temporary_.clear();
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

#endif

void throw_write_error(const std::string &name, const std::string &fallback) {
  if (last_error_is_closed_pipe()) throw OutputClosed();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  const std::string reason = errno == 0 && !fallback.empty() ? fallback : last_error_text();
  throw Failure((name == kStandardOutput ? "writing " + name : "cannot write '" + name + "'") +
                ": " + reason);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(const char *what) {
  const std::string reason = last_error_text();
  discard();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  throw Failure(std::string(what) + " '" + target_ + "': " + reason);
}

}  // namespace velmar::cli
