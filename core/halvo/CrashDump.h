#pragma once
// The core library's crash filter and its call-stack log. Installed once by
// a static initialiser of this library, it replaces the framework's
// start-up handler (without calling it): from then on every fault and every
// exception nobody caught leaves the call stack of the failing thread in the
// log file, after which the fault's default action ends the process.
//
// There is no minidump here: the system's core dump stands in for it. A
// frame shows its function name and, where the program's debug information
// describes the function, its parameters with their values.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace platform::crash {
struct Fault;
struct Frame;
}  // namespace platform::crash

namespace halvo {

// How long the walk may take before it is given up.
constexpr int kCallStackTimeLimitMs = 5000;
// Frames written at most.
constexpr int kMaxCallStackFrames = 512;

// Makes the core filter the process's crash handler; only the first call
// does (a process-wide counter), and nothing removes it.
void install_crash_filter();
bool crash_filter_installed();

// The filter: writes the crash dump; the fault's default action follows.
void crash_filter(const platform::crash::Fault& fault);

// Writes the call stack to the default log sink. Returns whether a dump
// file was written, which never happens here (the core dump stands in).
bool write_crash_dump(const platform::crash::Fault& fault);

// What the walk needs of one fault, for as long as the filter runs.
class CrashContext {
 public:
  explicit CrashContext(const platform::crash::Fault& fault);
  CrashContext(const CrashContext&) = delete;
  CrashContext& operator=(const CrashContext&) = delete;

  // Writes the call stack to the stream that `stream` gives, in a worker
  // process that gets `time_limit_ms`; a worker that takes longer is ended
  // and the time-out line is written instead (to standard error, and to
  // the stream when that still works).
  void write_call_stack(std::ostream& (*stream)(), int time_limit_ms = kCallStackTimeLimitMs);

 private:
  const platform::crash::Fault& fault_;
};

// The call-stack text of `count` frames (innermost first), as the log
// holds it: "CallStack:" and one line "name(parameters);" per frame with a
// program counter, at most kMaxCallStackFrames frames. Parameters are
// declared and valued by halvo::TypeAndValue; without the fault's registers
// only the values kept in memory are found.
void write_call_stack_text(std::ostream& out, const platform::crash::Frame* frames, int count);
// The same for the frames of a fault, with its registers.
void write_call_stack_text(std::ostream& out, const platform::crash::Fault& fault);

// The function name a frame shows for a linker symbol: demangled, without
// its parameter list and qualifiers.
std::string crash_function_name(const char* symbol);

}  // namespace halvo
