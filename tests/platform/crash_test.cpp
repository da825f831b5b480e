// Crash handling of the platform layer: faults of every kind reach the
// handler with the stack of the faulting function (also a stack overflow,
// through the alternate stack) and then end the process by their own
// signal; the allocation-free text and memory means; workers and their
// time limit.
#include "platform/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace crash = platform::crash;
using test_support::ChildProcess;

// Exported (the test links with -rdynamic), so the lookups find them.
extern "C" __attribute__((noinline)) int crash_test_capture(crash::Frame* frames, int max) {
  const int count = crash::capture_stack(frames, max);
  asm volatile("" ::: "memory");  // no tail call: this frame stays
  return count;
}

namespace {

TEST(CrashTextTest, NumbersAndTruncation) {
  struct Case {
    uint64_t value;
    int digits;
    bool upper;
    const char* expected;
  };
  const Case cases[] = {
      {0, 8, true, "00000000"},
      {0xC0000005, 1, false, "c0000005"},
      {0xABC, 4, true, "0ABC"},
      {0x123456789ABCDEF0, 8, true, "123456789ABCDEF0"},  // never cut to the digits asked
      {0xFFFFFFFFFFFFFFFF, 20, true, "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    char storage[64];
    crash::TextBuffer out(storage, sizeof storage);
    out.hex(c.value, c.digits, c.upper);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.value;
  }

  char storage[64];
  crash::TextBuffer out(storage, sizeof storage);
  out.dec(INT64_MIN).add(' ').dec(-5).add(' ').udec(UINT64_MAX).add(' ').dec(0);
  EXPECT_EQ(std::string(out.data()), "-9223372036854775808 -5 18446744073709551615 0");

  char small[6];
  crash::TextBuffer cut(small, sizeof small);
  cut.add("abc").add("defgh");
  EXPECT_EQ(std::string(cut.data()), "abcde");  // room for the terminator stays
  EXPECT_TRUE(cut.truncated());
  cut.clear();
  EXPECT_EQ(cut.size(), 0u);
  EXPECT_FALSE(cut.truncated());
}

TEST(CrashMemoryTest, UnreadableMemoryIsReportedNotTouched) {
  const uint64_t value = 0x1122334455667788;
  uint64_t copy = 0;
  ASSERT_TRUE(crash::read_memory(reinterpret_cast<uintptr_t>(&value), &copy, sizeof copy));
  EXPECT_EQ(copy, value);

  void* guard = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guard, MAP_FAILED);
  char bytes[16];
  EXPECT_FALSE(crash::read_memory(reinterpret_cast<uintptr_t>(guard), bytes, sizeof bytes));
  EXPECT_FALSE(crash::read_memory(0, bytes, sizeof bytes));
  munmap(guard, 4096);

  // A failed probe leaves nothing behind for the next one, and many probes
  // do not fill the pipe they pass through.
  for (int i = 0; i < 1000; ++i) {
    copy = 0;
    ASSERT_TRUE(crash::read_memory(reinterpret_cast<uintptr_t>(&value), &copy, sizeof copy));
    ASSERT_EQ(copy, value);
  }
}

TEST(CrashSymbolTest, ExportedFunctionsAreFoundByName) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(&crash_test_capture);
  crash::Symbol symbol;
  ASSERT_TRUE(crash::symbol_at(address + 1, symbol));
  EXPECT_STREQ(symbol.name, "crash_test_capture");
  EXPECT_EQ(symbol.start, address);
  EXPECT_FALSE(crash::symbol_at(0x10, symbol));

  crash::Location location;
  ASSERT_TRUE(crash::locate(address, location));
  crash::set_handler(crash::current_handler());  // reads the program's path
  EXPECT_STREQ(location.module, crash::executable_path());
  EXPECT_GE(location.segment, 1);
  EXPECT_FALSE(crash::locate(0x10, location));
}

TEST(CrashStackTest, CapturedStackHoldsTheCaller) {
  crash::Frame frames[64];
  const int count = crash_test_capture(frames, 64);
  ASSERT_GT(count, 1);
  crash::Symbol symbol;
  // The innermost frame is the caller, not the capture itself.
  ASSERT_TRUE(crash::symbol_at(crash::lookup_address(frames[0]), symbol));
  EXPECT_STREQ(symbol.name, "crash_test_capture");
  EXPECT_FALSE(frames[0].at_fault);
  EXPECT_NE(frames[0].frame, 0u);
  EXPECT_EQ(crash_test_capture(frames, 2), 2);  // bounded by the room given
}

struct WorkerCase {
  const char* name;
  void (*work)(void*);
  int time_limit_ms;
  crash::WorkerResult expected;
};

void returns(void*) {}
void hangs(void*) {
  for (;;) pause();
}
void hangs_after_progress(void*) {
  crash::worker_progress();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}
void faults(void*) { raise(SIGSEGV); }
void exits_with_error(void*) { _exit(3); }

TEST(CrashWorkerTest, ResultsAndTimeLimit) {
  const WorkerCase cases[] = {
      {"returns", &returns, 5000, crash::WorkerResult::finished},
      {"hangs", &hangs, 200, crash::WorkerResult::timed_out},
      {"progress lifts the limit", &hangs_after_progress, 1000, crash::WorkerResult::finished},
      {"no limit", &hangs_after_progress, -1, crash::WorkerResult::finished},
      {"faults", &faults, 5000, crash::WorkerResult::failed},
      {"exits with an error", &exits_with_error, 5000, crash::WorkerResult::failed},
  };
  for (const WorkerCase& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(crash::run_worker(c.work, nullptr, c.time_limit_ms), c.expected) << c.name;
    // A hanging worker is ended at its limit, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name;
  }
}

TEST(CrashHandlerTest, EveryFaultReachesTheHandlerAndEndsByItsSignal) {
  struct Case {
    const char* mode;
    int signal;
    const char* first;  // the function the stack starts in, empty: not checked
    const char* what;
  };
  const Case cases[] = {
      {"segv", SIGSEGV, "crash_child_fault", "-"},
      {"fpe", SIGFPE, "crash_child_fault", "-"},
      {"ill", SIGILL, "crash_child_fault", "-"},
      {"bus", SIGBUS, "crash_child_fault", "-"},
      {"abort", SIGABRT, "", "-"},
      {"throw", SIGABRT, "", "nobody catches this"},
      // Only the alternate stack leaves room to handle this one.
      {"overflow", SIGSEGV, "crash_child_overflow", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    ChildProcess child(CRASH_CHILD_PROGRAM, {c.mode, dir.path()},
                       test_support::HeadlessEnvironment(dir));
    ASSERT_TRUE(child.started());
    const ChildProcess::Outcome outcome = child.Wait();
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, c.signal);
    const std::string output = child.Output();
    const size_t line = output.find("fault signal=");
    ASSERT_NE(line, std::string::npos) << output;
    const std::string report = output.substr(line);
    EXPECT_NE(
        report.find("signal=" + std::to_string(c.mode == std::string("throw") ? 0 : c.signal)),
        std::string::npos)
        << report;
    if (*c.first) {
      EXPECT_NE(report.find(std::string("first=") + c.first), std::string::npos) << report;
    }
    if (c.mode != std::string("overflow")) {
      EXPECT_NE(report.find("named=outer"), std::string::npos) << report;
    }
    EXPECT_NE(report.find(std::string("what=") + c.what + "\n"), std::string::npos) << report;
  }
}

}  // namespace
