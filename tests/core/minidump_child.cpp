// A program that fails on purpose after logging a line, for the minidump
// tests: argv[1] names the failure, argv[2] is the log file. Before the
// failure it writes "ready" and the ids of its threads to standard output.
//   segv      a read of an address nothing maps
//   abort     std::abort
//   throw     an exception nobody catches
//   overflow  a recursion that runs out of stack (reported on the alternate stack)
//   thread    a read of an unmapped address on a second thread, while a
//             third one blocks every signal in a system call
//   nowhere   as segv, after removing its own program and its folder (the
//             current folder), so that no folder takes the dump
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// the tests find each one's address range in the program's symbols.
extern "C" __attribute__((noinline)) void minidump_child_fault(const char* mode) {
  if (std::strcmp(mode, "abort") == 0) std::abort();
  if (std::strcmp(mode, "throw") == 0) throw std::runtime_error("nobody catches this");
  g_sink = *g_null;
  asm volatile("" ::: "memory");  // no tail call: this frame stays
}

extern "C" __attribute__((noinline)) int minidump_child_overflow(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  // Deep enough to run out of any stack; the bound only keeps the compiler
  // from calling the recursion endless.
  if (depth > (1 << 30)) return pad[0];
  return minidump_child_overflow(depth + 1) + pad[0];
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const std::string mode = argv[1];
  halvo::default_log_stream()->log_buf()->set_file(argv[2],
                                                   halvo::open_mode::out | halvo::open_mode::trunc);
  halvo::log(halvo::log_channels::error(), "about to fail\n");
  if (!halvo::crash_filter_installed()) return 3;

  if (mode == "nowhere") {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 4;
    self[length] = 0;
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return 4;
    if (unlink(self) != 0 || rmdir(folder) != 0) return 5;
  }

  if (mode != "thread") {
    std::printf("ready crashing=%d\n", static_cast<int>(gettid()));
    std::fflush(stdout);
    if (mode == "overflow") g_sink = minidump_child_overflow(0);
    minidump_child_fault(mode.c_str());
    return 0;
  }

  // A thread that no signal reaches, waiting in a system call.
  static std::atomic<int> deaf_tid{0};
  std::thread deaf([] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    deaf_tid.store(static_cast<int>(gettid()));
    int never[2];
    if (pipe(never) != 0) return;
    char byte;
    while (read(never[0], &byte, 1) != 0) {
    }
  });
  while (deaf_tid.load() == 0) std::this_thread::yield();
  // Until the system shows it inside read(2) (system call 0).
  const std::string calls = "/proc/self/task/" + std::to_string(deaf_tid.load()) + "/syscall";
  for (;;) {
    char text[64] = {};
    if (FILE* file = std::fopen(calls.c_str(), "r")) {
      if (!std::fgets(text, sizeof text, file)) text[0] = 0;
      std::fclose(file);
    }
    if (std::strncmp(text, "0 ", 2) == 0) break;
    std::this_thread::yield();
  }
  std::thread crashing([&] {
    std::printf("ready crashing=%d main=%d deaf=%d\n", static_cast<int>(gettid()),
                static_cast<int>(getpid()), deaf_tid.load());
    std::fflush(stdout);
    minidump_child_fault("segv");
  });
  crashing.join();
  deaf.join();
  return 0;
}
