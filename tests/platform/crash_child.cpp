// A program that faults on purpose, for the crash handling tests: its
// handler writes one line about the fault to standard output, after which
// the fault's default action ends it. argv[1] names the fault.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/crash.h"

namespace crash = platform::crash;

volatile int g_sink = 0;
// An address no program maps, read at run time: the compiler cannot see
// the fault coming, and it is not null, which the sanitizer build would
// catch itself.
volatile int* volatile g_null = reinterpret_cast<volatile int*>(uintptr_t{16});
const char* g_folder = ".";  // argv[2]: where a file may be made

void report(const crash::Fault& fault) {
  char storage[2048];
  crash::TextBuffer out(storage, sizeof storage);
  out.add("fault signal=").dec(fault.signal).add(" frames=").dec(fault.frame_count);
  out.add(" first=");
  crash::Symbol symbol;
  if (fault.frame_count > 0 && crash::symbol_at(crash::lookup_address(fault.frames[0]), symbol))
    out.add(symbol.name);
  out.add(" named=");
  // Whether the caller of the faulting function is among the frames.
  bool outer = false;
  for (int i = 0; i < fault.frame_count; ++i) {
    if (crash::symbol_at(crash::lookup_address(fault.frames[i]), symbol) &&
        std::strstr(symbol.name, "crash_child_outer"))
      outer = true;
  }
  out.add(outer ? "outer" : "-");
  out.add(" what=").add(fault.what ? fault.what : "-").add('\n');
  crash::write_all(1, out.data(), out.size());
}

// Exported (the program links with -rdynamic), not inlined, so that each
// shows up by name.
extern "C" __attribute__((noinline)) void crash_child_fault(const char* mode) {
  const std::string m = mode;
  if (m == "segv") {
    g_sink = *g_null;
  } else if (m == "fpe") {
#if defined(__x86_64__)
    // The division itself, where the sanitizer build cannot step in.
    int zero = 0, result = 1, high = 0;
    asm volatile("idivl %2" : "+a"(result), "+d"(high) : "r"(zero));
    g_sink = result;
#else
    volatile int zero = 0, one = 1;
    g_sink = one / zero;
#endif
  } else if (m == "ill") {
    __builtin_trap();
  } else if (m == "bus") {
    // A mapping of a file with no bytes: touching it is a bus error.
    const std::string name = std::string(g_folder) + "/empty";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    g_sink = page[0];
  } else if (m == "abort") {
    std::abort();
  } else if (m == "throw") {
    throw std::runtime_error("nobody catches this");
  }
}

extern "C" __attribute__((noinline)) int crash_child_overflow(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  // Deep enough to run out of any stack; the bound only keeps the compiler
  // from calling the recursion endless.
  if (depth > (1 << 30)) return pad[0];
  return crash_child_overflow(depth + 1) + pad[0];
}

extern "C" __attribute__((noinline)) void crash_child_outer(const char* mode) {
  if (std::strcmp(mode, "overflow") == 0) g_sink = crash_child_overflow(0);
  crash_child_fault(mode);
  g_sink = g_sink + 1;  // keeps this frame: no tail call
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) g_folder = argv[2];
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  crash::set_handler(&report);
  std::printf("ready\n");
  std::fflush(stdout);
  crash_child_outer(argv[1]);
  return 0;
}
