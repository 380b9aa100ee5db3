// The parts of system.h that POSIX systems and Windows share; the rest is in
// system_posix.cpp and system_windows.cpp.
#include "system.h"

#include <cerrno>
#include <string>

#include "errors.h"
#include "numbers.h"
#include "system_shared.h"

namespace velmar::cli {

// Turns failed writes into exceptions, and completes or abandons an output file. Both failures in
// commit go through fail, which discards what is left before it throws. A nonzero interrupt status
// turns a Failure into Interrupted.
volatile std::sig_atomic_t interrupt_exit_status = 0;
std::atomic<bool> temporary_pending{false};

int interrupt_status() { return interrupt_exit_status; }

void throw_write_error(const std::string& name, const std::string& fallback) {
  // A closed pipe is tested first, so it wins over an interrupt.
  if (last_error_is_closed_pipe()) throw OutputClosed();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  const std::string reason = errno == 0 && !fallback.empty() ? fallback : last_error_text();
  throw Failure((name == kStandardOutput ? "writing " + name : "cannot write " + in_quotes(name)) +
                ": " + reason);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::commit() {
  clear_last_error();
  std::FILE* stream = stream_;
  // Cleared before fclose, which ends the stream even when it fails; otherwise discard, reached
  // through fail, would close it twice.
  stream_ = nullptr;
  if (std::fclose(stream) != 0) fail("cannot write " + in_quotes(target_));
  if (temporary_.empty()) return;
  clear_last_error();
  // temporary_ is still set here, so a failed replacement has discard remove the temporary.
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

void OutputFile::fail(const std::string& message, bool with_cause) {
  // Read before discard, whose own calls can change the last error.
  const std::string reason = last_error_text();
  discard();
  if (interrupt_status() != 0) throw Interrupted("interrupted", interrupt_status());
  throw Failure(with_cause ? message + ": " + reason : message);
}

}  // namespace velmar::cli
