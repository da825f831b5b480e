#pragma once
// Process and system services of the platform layer: the calling thread's
// last error (the "last error" of the Windows calls the code above was
// written against), error texts, the debugger check, debug output, system
// information, thread priorities and the operating-system version answer.
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The calling thread's last error: an errno value (0 = none). Every failing
// call of the platform layer sets it; nothing clears it on success.
int last_error();
void set_last_error(int code);

// The system's text for an error code (strerror_r), without a line break;
// empty for code 0.
std::string error_text(int code);

// True when a tracer (debugger) is attached: TracerPid in /proc/self/status.
bool debugger_attached();

// The state letter /proc shows for process (or thread) `pid`: 'R' running,
// 'S' sleeping in a call, 'T' stopped, 'Z' ended and not yet reaped, ...;
// 0 when it is gone.
char process_state(pid_t pid);

// Text for the debugger: written to standard error when a debugger is
// attached, otherwise dropped (as the system's debugger output would be).
void debug_output(std::string_view text);

// Memory page size, 4096 when the system reports 0.
uint32_t page_size();
unsigned processor_count();

// Thread priority and affinity: applied where Linux allows it for this
// process, silently skipped where it does not. Return whether it was applied.
bool raise_thread_priority();
bool restore_thread_priority();
bool pin_thread_to_processor(unsigned index);
bool unpin_thread();

// The Windows version the code above asks about. Linux answers as a system
// with per-user data folders (6.1); tests may replace the answer.
struct OsVersion {
  unsigned major = 6;
  unsigned minor = 1;
  bool nine_x_family = false;
};
OsVersion os_version();
void set_os_version_for_tests(const OsVersion* version);  // nullptr restores

// A run-time choice from the environment: the variable's value when it is
// one of `accepted`, nothing when it is unset. Any other value is said on
// stderr as not a `what` this program knows, with `help` (once while it
// stays the same: callers ask on every start of the display), and counts as
// unset.
std::optional<std::string> environment_choice(const char* name,
                                              std::initializer_list<std::string_view> accepted,
                                              const char* what, const char* help);

}  // namespace platform
