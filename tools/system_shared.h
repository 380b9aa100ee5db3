// What the system parts share with the platforms' signal and console
// handlers.
#pragma once

#include <atomic>
#include <csignal>

namespace velmar::cli {

// The status that an interrupt leaves for interrupt_status.
extern volatile std::sig_atomic_t interrupt_exit_status;

// Whether an OutputFile's temporary exists, for the handlers that remove it
// when the process ends.
extern std::atomic<bool> temporary_pending;

}  // namespace velmar::cli
