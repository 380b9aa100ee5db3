// system.h on Windows.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

#include "errors.h"
#include "numbers.h"
#include "system.h"
#include "system_shared.h"
#include "velmar.h"

namespace velmar::cli {

namespace {

// Names are UTF-8 inside the tool, UTF-16 for the system.
std::wstring widened(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// `path` made absolute, with the system's separators.
std::wstring full_path(const std::wstring& path) {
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

// `path` made absolute in the form that the system takes at any length
// (\\?\C:\..., \\?\UNC\server\...), or "" if it cannot be made absolute.
std::wstring long_path(const std::wstring& path) {
  std::wstring full = full_path(path);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() < 3 || full[1] != L':') return {};
  return L"\\\\?\\" + full;
}

// The longest path the system takes, in UTF-16 units with the final NUL.
constexpr size_t kPathUnitsMax = 32768;

// The temporary file being written, for the handler of a closing console:
// a copy of its name that stays valid while temporary_pending is set.
wchar_t temporary_to_remove[kPathUnitsMax];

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

std::string utf8_from_wide(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

void prepare_process() {}

// velmar.dll, once load_library has loaded it.
HMODULE velmar_library = nullptr;

std::string load_library() {
  // velmar.dll is delay-loaded: loaded here, so that a missing or wrong DLL
  // is reported instead of the system refusing to start the program.
  static const char* const exports[] = {"mcafunc1", "mcafunc2", "mcafunc3",
                                        "mcafunc4", "mcafunc5", "mcafunc6"};
  if (velmar_library != nullptr) return {};
  clear_last_error();
  const HMODULE library = LoadLibraryW(L"velmar.dll");
  if (library == nullptr) return "cannot load velmar.dll: " + last_error_text();
  for (const char* name : exports) {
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
  velmar_library = library;
  return {};
}

LoadedLibrary loaded_library() {
  LoadedLibrary loaded;
  if (velmar_library == nullptr) return loaded;
  std::wstring path(kPathUnitsMax, L'\0');
  const DWORD length =
      GetModuleFileNameW(velmar_library, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return loaded;
  path.resize(length);
  loaded.path = utf8_from_wide(path.c_str());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::string data(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, data.data()) &&
      VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) &&
      info != nullptr && info_size >= sizeof *info) {
    loaded.version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                     std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                     std::to_string(HIWORD(info->dwFileVersionLS));
  }
  return loaded;
}

unsigned usable_processors() {
  DWORD_PTR process, system;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(__builtin_popcountll(process));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool is_terminal_file(const std::string& path) {
  // CON opened for writing is the console's output, CONOUT$; GetConsoleMode
  // needs read access too, which CON would give to its input.
  std::wstring name = full_path(widened(path));
  if (_wcsicmp(name.c_str(), L"\\\\.\\CON") == 0) name = L"CONOUT$";
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  const bool terminal = GetConsoleMode(file, &mode) != 0;
  CloseHandle(file);
  return terminal;
}

bool standard_output_is_terminal() { return is_terminal(STD_OUTPUT_HANDLE); }
bool standard_error_is_terminal() { return is_terminal(STD_ERROR_HANDLE); }

void write_standard_error(const std::string& text) {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (GetConsoleMode(console, &mode) == 0) {
    // The C library buffers standard error that is not a console.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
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

OutputFile::OutputFile(const std::string& target) : target_(target), replaced_(target) {
  const std::wstring given = widened(target);
  const std::wstring long_target = long_path(given);
  const std::wstring& wide_target = long_target.empty() ? given : long_target;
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
  if (existing != INVALID_HANDLE_VALUE && !direct) {
    std::wstring final_name(kPathUnitsMax, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(existing, final_name.data(),
                                                   static_cast<DWORD>(final_name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < final_name.size()) {
      final_name.resize(length);
      wide_replaced = final_name;
      replaced_ = utf8_from_wide(final_name.c_str());
    }
  }
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  clear_last_error();
  if (direct) {
    stream_ = _wfopen(given.c_str(), L"wb");
    if (stream_ == nullptr) fail("cannot open " + in_quotes(target_));
    return;
  }
  // The folder as given, for messages: "." for none, "C:" or "/" kept whole.
  const size_t end = target.find_last_of("\\/:");
  const std::string folder_name =
      end == std::string::npos ? "."
                               : target.substr(0, end == 0 || target[end] == ':' ? end + 1 : end);
  const std::wstring long_replaced = long_path(wide_replaced);
  const size_t slash = long_replaced.find_last_of(L"\\");
  if (long_replaced.empty() || slash == std::wstring::npos) {
    set_c_error(EINVAL);
    fail("cannot open " + in_quotes(target_));
  }
  // vel and 8 hexadecimal digits; CREATE_NEW makes sure the name is new.
  const std::wstring folder = long_replaced.substr(0, slash + 1);
  if (folder.size() + 16 > kPathUnitsMax) {
    set_c_error(ENAMETOOLONG);
    fail("cannot open " + in_quotes(target_) + ": path too long", false);
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  uint32_t seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt) {
    seed = seed * 1664525u + 1013904223u;
    wchar_t digits[9];
    for (int i = 0; i < 8; ++i) digits[i] = L"0123456789abcdef"[(seed >> (28 - 4 * i)) & 15];
    digits[8] = L'\0';
    wide_temporary_ = folder + L"vel" + digits + L".tmp";
    std::copy(wide_temporary_.c_str(), wide_temporary_.c_str() + wide_temporary_.size() + 1,
              temporary_to_remove);
    // Opened so that it can be removed while open (by a closing console).
    file = CreateFileW(wide_temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    wide_temporary_.clear();
    // A missing folder: the target cannot be opened either.
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
      fail("cannot open " + in_quotes(target_) + ": no folder " + in_quotes(folder_name), false);
    }
    // A name the system refuses (a control character in it): the target
    // cannot be opened either.
    if (code == ERROR_INVALID_NAME) fail("cannot open " + in_quotes(target_));
    if (code == ERROR_FILENAME_EXCED_RANGE) {
      fail("cannot open " + in_quotes(target_) + ": path too long", false);
    }
    fail("cannot create a temporary file in " + in_quotes(folder_name));
  }
  temporary_pending.store(true);
  temporary_ = utf8_from_wide(wide_temporary_.c_str());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  if (fd < 0 || (stream_ = _fdopen(fd, "wb")) == nullptr) {
    if (fd >= 0) _close(fd);
    fail("cannot write " + in_quotes(temporary_));
  }
}

bool OutputFile::replace_target() {
  const std::wstring wide_replaced = long_path(widened(replaced_));
  // ReplaceFileW keeps the replaced file's attributes and access control.
  return GetFileAttributesW(wide_replaced.c_str()) != INVALID_FILE_ATTRIBUTES
             ? ReplaceFileW(wide_replaced.c_str(), wide_temporary_.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : MoveFileExW(wide_temporary_.c_str(), wide_replaced.c_str(), 0);
}

void OutputFile::remove_temporary() {
  DeleteFileW(wide_temporary_.c_str());
  wide_temporary_.clear();
}

}  // namespace velmar::cli
#endif
