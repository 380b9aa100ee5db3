// system.h on POSIX systems.
#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The temporary file being written, for the handler of the signals that end
// the process: a copy of its name that stays valid (the system takes no
// longer path) while temporary_pending is set.
char temporary_to_remove[PATH_MAX];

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
  for (const int signal : {
           SIGHUP,
           SIGQUIT,
           SIGILL,
           SIGTRAP,
           SIGABRT,
           SIGBUS,
           SIGFPE,
           SIGUSR1,
           SIGSEGV,
           SIGUSR2,
           SIGALRM,
           SIGXCPU,
           SIGVTALRM,
           SIGPROF,
           SIGSYS,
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

// The signals ignored when the process started (nohup, trap '' INT, a
// shell's background job without job control): they stay ignored.
sigset_t ignored_at_start;

void handle_signals(const sigset_t& set, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, so that a write blocked on a pipe returns.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&set, signal) == 1 && sigismember(&ignored_at_start, signal) != 1) {
      sigaction(signal, &action, nullptr);
    }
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

// The descriptor that `path` names if it is one of this process's own
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N and the like), else -1.
int own_descriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string_view rest = path;
  bool found = false;
  for (const std::string& folder :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (rest.starts_with(folder)) {
      rest.remove_prefix(folder.size());
      found = true;
      break;
    }
  }
  if (!found || rest.empty() || rest.size() > 9) return -1;
  int fd = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// `path` with its symbolic links followed to the file they name at last,
// which may not exist; errno set and false for a loop or an unreadable
// link. Stops early at a name of one of this process's descriptors, which
// `descriptor` then gets (else -1): what such a link names is not a file
// name (pipe:[1234]), and the file it does name must not be replaced.
bool follow_links(std::string& path, int& descriptor) {
  for (int links = 0; links < 40; ++links) {
    descriptor = own_descriptor(path);
    if (descriptor >= 0) return true;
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

// The temporary file's name for `name` (the last part of the target's
// path): hidden, with six characters for mkstemp, and the name shortened
// where it would make the whole longer than a file name may be.
std::string temporary_name(const std::string& name) {
  constexpr size_t kNameMax = NAME_MAX;
  const std::string_view suffix = ".XXXXXX";
  size_t kept = std::min(name.size(), kNameMax - 1 - suffix.size());
  // Not inside a UTF-8 character.
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xc0) == 0x80)
    --kept;
  std::string temporary = ".";
  temporary.append(name, 0, kept);
  temporary.append(suffix);
  return temporary;
}

}  // namespace

void prepare_process() {
  sigemptyset(&ignored_at_start);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      sigaddset(&ignored_at_start, signal);
    }
  }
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

bool is_terminal_file(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

std::string load_library() { return {}; }

LoadedLibrary loaded_library() {
  LoadedLibrary loaded;
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&mcafunc1), &info) == 0 || info.dli_fname == nullptr)
    return loaded;
  loaded.path = info.dli_fname;
  // The file a versioned name's links end at: libvelmar.so.1 -> .so.1.0.0.
  if (char* real = realpath(info.dli_fname, nullptr); real != nullptr) {
    loaded.path = real;
    std::free(real);
  }
  const size_t so = loaded.path.rfind(".so.");
  if (so != std::string::npos && loaded.path.find('/', so) == std::string::npos)
    loaded.version = loaded.path.substr(so + 4);
  return loaded;
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void write_standard_error(const std::string& text) { std::fputs(text.c_str(), stderr); }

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

OutputFile::OutputFile(const std::string& target) : target_(target), replaced_(target) {
  clear_last_error();
  int descriptor;
  if (!follow_links(replaced_, descriptor)) fail("cannot open " + in_quotes(target_));
  if (descriptor >= 0) {
    // Written through the descriptor itself, at its offset, as the shell
    // that opened it expects.
    const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
      if (fd >= 0) close(fd);
      fail("cannot open " + in_quotes(target_));
    }
    return;
  }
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
  const std::string folder_name = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : replaced_.substr(0, slash);
  std::string pattern = folder + temporary_name(name);
  {
    // No signal may end the process between making the file and noting it.
    EndingSignalsHeld held;
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      if (errno == ENOENT) {
        fail("cannot open " + in_quotes(target_) + ": no folder " + in_quotes(folder_name), false);
      }
      // A path through a file: the target cannot be opened either.
      if (errno == ENOTDIR) fail("cannot open " + in_quotes(target_));
      fail("cannot create a temporary file in " + in_quotes(folder_name));
    }
    temporary_ = pattern;
    if (temporary_.size() < sizeof temporary_to_remove) {
      std::copy(temporary_.c_str(), temporary_.c_str() + temporary_.size() + 1,
                temporary_to_remove);
      temporary_pending.store(true);
    }
    // The replaced file's owner and group, where the process may give them
    // (root, or a group of its own); then its mode, which a change of
    // owner may have cleared bits of.
    if (exists && (info.st_uid != geteuid() || info.st_gid != getegid()) &&
        fchown(fd, info.st_uid, info.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), info.st_gid);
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

}  // namespace velmar::cli
#endif
