#include "halvo/CrashDump.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "halvo/Log.h"
#include "halvo/TypeAndValue.h"
#include "platform/crash.h"
#include "platform/debug_info.h"

namespace halvo {

namespace {

std::atomic<int> g_install_count{0};
platform::crash::Handler g_previous_handler = nullptr;  // kept, never called

std::ostream& default_sink() { return *default_log_stream(); }

struct WalkJob {
  const platform::crash::Fault* fault;
  std::ostream& (*stream)();
};

void walk(void* arg) {
  const WalkJob& job = *static_cast<const WalkJob*>(arg);
  std::ostream& out = job.stream();
  write_call_stack_text(out, *job.fault);
}

constexpr char kTimeoutLine[] = "CallStack - log timeout error ( ";

void write_timeout(void* arg) {
  const WalkJob& job = *static_cast<const WalkJob*>(arg);
  std::ostream& out = job.stream();
  out << '\n' << std::flush;
  out << kTimeoutLine << kCallStackTimeLimitMs << " ms )" << '\n' << std::flush;
}

// A parameter list is the last balanced "(...)" when nothing but
// qualifiers (const, volatile, &, &&, noexcept) follows it.
std::string without_parameters(const std::string& name) {
  const size_t close = name.rfind(')');
  if (close == std::string::npos) return name;
  for (size_t i = close + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!(c == ' ' || c == '&' || (c >= 'a' && c <= 'z'))) return name;
  }
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return i == 0 ? name : name.substr(0, i);
  }
  return name;
}

// Runs the filter for the faults of this library's users; the counter in
// install_crash_filter keeps a second copy from installing again.
struct Installer {
  Installer() { install_crash_filter(); }
} g_installer;

}  // namespace

void install_crash_filter() {
  if (g_install_count.fetch_add(1) != 0) return;
  g_previous_handler = platform::crash::set_handler(&crash_filter);
}

bool crash_filter_installed() { return platform::crash::current_handler() == &crash_filter; }

void crash_filter(const platform::crash::Fault& fault) { write_crash_dump(fault); }

bool write_crash_dump(const platform::crash::Fault& fault) {
  CrashContext context(fault);
  context.write_call_stack(&default_sink);
  return false;
}

CrashContext::CrashContext(const platform::crash::Fault& fault) : fault_(fault) {}

void CrashContext::write_call_stack(std::ostream& (*stream)(), int time_limit_ms) {
  // The log and the demangler allocate and lock, which the failing process
  // may not: a worker copy of it does, and may hang instead.
  WalkJob job{&fault_, stream};
  if (platform::crash::run_worker(&walk, &job, time_limit_ms) !=
      platform::crash::WorkerResult::timed_out)
    return;
  char storage[96];
  platform::crash::TextBuffer line(storage, sizeof storage);
  line.add('\n').add(kTimeoutLine).dec(kCallStackTimeLimitMs).add(" ms )").add('\n');
  platform::crash::write_all(2, line.data(), line.size());
  platform::crash::run_worker(&write_timeout, &job, 1000);
}

std::string crash_function_name(const char* symbol) {
  if (!symbol || !*symbol) return std::string();
  int status = -1;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  return without_parameters(name);
}

namespace {

void write_frames(std::ostream& out, const platform::crash::Frame* frames, int count,
                  const void* machine_context) {
  out << '\n' << std::flush << "CallStack:" << '\n' << std::flush << '\n' << std::flush;
  if (!frames) count = 0;
  // Read after the heading is out: it opens every module of the process.
  // It gets every frame: a frame's place on the stack comes from the next.
  const platform::debug_info::StackInfo stack(frames, count, machine_context);
  if (count > kMaxCallStackFrames) count = kMaxCallStackFrames;
  PrintableTypes printable;
  register_printable_types(printable);
  for (int i = 0; i < count; ++i) {
    const platform::crash::Frame& frame = frames[i];
    if (frame.pc == 0) continue;
    platform::crash::Symbol symbol;
    std::string name;
    if (platform::crash::symbol_at(platform::crash::lookup_address(frame), symbol))
      name = crash_function_name(symbol.name);
    if (name.empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(frame.pc));
      name = text;
    }
    out << name << "(";
    bool first = true;
    for (const platform::debug_info::Parameter& parameter : stack.parameters(i)) {
      if (!first) out << ", ";
      first = false;
      TypeAndValue(parameter, printable).write(out);
    }
    out << ");" << '\n' << std::flush;
  }
  out << '\n' << std::flush;
}

}  // namespace

void write_call_stack_text(std::ostream& out, const platform::crash::Frame* frames, int count) {
  write_frames(out, frames, count, nullptr);
}

void write_call_stack_text(std::ostream& out, const platform::crash::Fault& fault) {
  write_frames(out, fault.frames, fault.frame_count, fault.machine_context);
}

}  // namespace halvo
