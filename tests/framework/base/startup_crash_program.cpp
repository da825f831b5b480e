// A program whose start fails on purpose, for the start-up crash report
// tests. STARTUP_CRASH in the environment picks the failure: "throw" and
// "segv" fail in a static initialiser (before main), "main" throws in main
// after pointing the log at argv[1]. Nothing: a normal run.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framework/base/CrashHandler.h"
#include "halvo/CrashDump.h"
#include "halvo/File.h"
#include "halvo/Log.h"

volatile int g_sink = 0;
// An address no program maps, read at run time: the compiler cannot see
// the fault coming, and it is not null, which the sanitizer build would
// catch itself.
volatile int* volatile g_null = reinterpret_cast<volatile int*>(uintptr_t{16});

// Exported (the program links with -rdynamic), so the report names them.
extern "C" __attribute__((noinline)) void startup_crash_fail(const char* mode) {
  if (std::strcmp(mode, "segv") == 0) g_sink = *g_null;
  throw std::runtime_error("the start failed");
}

namespace {

struct FailingStart {
  FailingStart() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const char* mode = std::getenv("STARTUP_CRASH");
    if (mode && (std::strcmp(mode, "throw") == 0 || std::strcmp(mode, "segv") == 0)) {
      startup_crash_fail(mode);
      g_sink = g_sink + 1;
    }
  }
} g_failing_start;

}  // namespace

int main(int argc, char** argv) {
  // By now the core library's filter has replaced the start-up handler.
  std::printf("handler=%s\n", Kovra::CrashHandler::IsInstalled() ? "start-up"
                              : halvo::crash_filter_installed()  ? "core"
                                                                 : "none");
  std::fflush(stdout);
  const char* mode = std::getenv("STARTUP_CRASH");
  if (mode && std::strcmp(mode, "main") == 0 && argc > 1) {
    halvo::default_log_stream()->log_buf()->set_file(
        argv[1], halvo::open_mode::out | halvo::open_mode::trunc);
    startup_crash_fail(mode);
  }
  return 0;
}
