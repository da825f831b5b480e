// A program that faults on purpose after logging a line, for the call-stack
// log tests. argv[1] names the fault, argv[2] is the log file to use.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "halvo/CrashDump.h"
#include "halvo/File.h"
#include "halvo/Log.h"

volatile int g_sink = 0;
// An address no program maps, read at run time: the compiler cannot see
// the fault coming, and it is not null, which the sanitizer build would
// catch itself.
volatile int* volatile g_null = reinterpret_cast<volatile int*>(uintptr_t{16});

// Exported (the program links with -rdynamic) and never inlined, so that
// each frame has its name.
namespace crash_dump_child {

__attribute__((noinline)) void fault_here(const std::string& mode) {
  if (mode == "throw") throw std::runtime_error("nobody catches this");
  g_sink = *g_null;
}

__attribute__((noinline)) int recurse(int depth) {
  if (depth == 0) {
    fault_here("segv");
    return 0;
  }
  const int below = recurse(depth - 1);
  return below + g_sink;  // keeps every frame: no tail call
}

struct Widget {
  __attribute__((noinline)) void outer(const std::string& mode) const {
    if (mode == "deep")
      g_sink = recurse(600);
    else
      fault_here(mode);
    g_sink = g_sink + 1;
  }
};

}  // namespace crash_dump_child

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const std::string mode = argv[1];
  halvo::default_log_stream()->log_buf()->set_file(argv[2],
                                                   halvo::open_mode::out | halvo::open_mode::trunc);
  halvo::log(halvo::log_channels::error(), "about to fail\n");
  if (!halvo::crash_filter_installed()) return 3;

  std::thread holder;
  if (mode == "locked") {
    // Another thread holds the log lock when the fault comes: the walk
    // cannot log and is given up after its time limit.
    static std::atomic<bool> holding{false};
    holder = std::thread([] {
      std::lock_guard<std::recursive_mutex> log_lock(halvo::detail::global_log_lock());
      holding.store(true);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  crash_dump_child::Widget().outer(mode == "locked" ? "segv" : mode);
  return 0;
}
