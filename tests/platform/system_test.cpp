/*
 * Checks the platform layer's answers about errors, debugging, processes, threads and the system
 * version against what the kernel and the C library report. Failing calls leave their reason in a
 * per-thread last error, so tests that read a reason set it to 0 first. Tests that change a
 * thread's priority or processors do so on a short-lived thread, which keeps the test runner's own
 * thread as it was. The version override is shared by later calls and is removed again within its
 * test.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace {

TEST(LastError, BelongsToTheCallingThread) {
  platform::set_last_error(ENOENT);
  int seen_in_thread = -1;
  // The thread must start from 0 and not inherit ENOENT, and its own EACCES must not reach the
  // caller. Joining at once makes seen_in_thread ready to read.
  std::thread([&] {
    seen_in_thread = platform::last_error();
    platform::set_last_error(EACCES);
  }).join();
  EXPECT_EQ(seen_in_thread, 0);
  EXPECT_EQ(platform::last_error(), ENOENT);
  platform::set_last_error(0);
  EXPECT_EQ(platform::last_error(), 0);
}

TEST(ErrorText, GivesTheSystemTextWithoutLineBreak) {
  EXPECT_EQ(platform::error_text(0), "");
  EXPECT_EQ(platform::error_text(ENOENT), std::string(std::strerror(ENOENT)));
  EXPECT_EQ(platform::error_text(EACCES), std::string(std::strerror(EACCES)));
  // A code the system does not know still yields text, and the text carries the number so that it
  // can be looked up.
  const std::string unknown = platform::error_text(123456);
  EXPECT_FALSE(unknown.empty());
  EXPECT_NE(unknown.find("123456"), std::string::npos);
  for (int code : {EINVAL, EWOULDBLOCK, 123456}) {
    const std::string text = platform::error_text(code);
    EXPECT_EQ(text.find('\n'), std::string::npos) << code;
  }
}

TEST(Debugger, NotAttachedMeansDebugOutputIsDropped) {
  // Under a real debugger the output would be delivered, so the check for silence would not apply.
  if (platform::debugger_attached()) GTEST_SKIP() << "running under a debugger";
  testing::internal::CaptureStderr();
  platform::debug_output("dropped text\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A child that asks its parent to trace it sees a tracer in
// /proc/self/status, and its debug output reaches standard error.
TEST(Debugger, TracedProcessIsSeenAsAttached) {
  // The callback runs in the traced child, whose exit code is the way its answer gets back: 0
  // means it saw a tracer.
  const test_support::TracedRun run = test_support::RunTraced([] {
    const bool attached = platform::debugger_attached();
    platform::debug_output("to the debugger");
    return attached ? 0 : 1;
  });
  if (!run.traced) GTEST_SKIP() << "tracing is not permitted here";
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& captured = run.debuggerOutput;
  EXPECT_EQ(captured, "to the debugger");
}

TEST(SystemInfo, PageSizeAndProcessors) {
  const uint32_t page = platform::page_size();
  EXPECT_EQ(page, static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(page, 4096u);
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0.
  EXPECT_EQ(page & (page - 1), 0u);
  EXPECT_GE(platform::processor_count(), 1u);
}

// What /proc shows of a process as it runs, waits, stops and ends. A
// thread's name may hold ") Z (", which must not pass for its state.
TEST(ProcessState, FollowsAProcessFromRunningToGone) {
  EXPECT_EQ(platform::process_state(getpid()), 'R');  // reading it, it runs

  // The empty pipe keeps the sleeper blocked in read, a steady sleeping state, until a byte is
  // written.
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  std::atomic<pid_t> sleeper_id{0};
  std::thread sleeper([&] {
    pthread_setname_np(pthread_self(), "a) Z (b");
    // Published after the name is set, so once the main thread sees the id, the misleading name is
    // already in place.
    sleeper_id.store(gettid());
    char byte;
    if (read(wake[0], &byte, 1) != 1) std::abort();
  });
  while (sleeper_id.load() == 0) std::this_thread::yield();
  char sleeper_state = 'R';
  // The thread may still be running between publishing its id and blocking in read, so the state
  // is polled, for roughly ten seconds at least before giving up.
  for (int look = 0; look < 10000 && sleeper_state == 'R'; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sleeper_state = platform::process_state(sleeper_id.load());
  }
  EXPECT_EQ(sleeper_state, 'S');
  // Must come before the join, which would otherwise wait for a thread stuck in read.
  ASSERT_EQ(write(wake[1], "x", 1), 1);
  sleeper.join();
  close(wake[0]);
  close(wake[1]);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) pause();
  }
  kill(child, SIGSTOP);
  int status = 0;
  // WUNTRACED makes waitpid return once the child has stopped, so the state is not read too early.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_EQ(platform::process_state(child), 'T');
  kill(child, SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the end but leaves the child unreaped. A plain waitpid here would remove it
  // and there would be no 'Z' to see.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(platform::process_state(child), 'Z');  // ended, not yet reaped
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Once reaped, the process is gone and the state is 0.
  EXPECT_EQ(platform::process_state(child), 0);
}

// On Linux the nice value belongs to a thread, hence the thread id. The error number is cleared
// because -1 is also a valid nice value.
int thread_nice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Raising needs a privilege this process may lack: either it is applied and
// undone, or it is refused without changing anything.
TEST(ThreadPriority, RaisedWherePermittedAndRestored) {
  std::thread([] {
    const int before = thread_nice();
    platform::set_last_error(0);
    if (platform::raise_thread_priority()) {
      // A lower nice value means a higher priority.
      EXPECT_LT(thread_nice(), before);
      EXPECT_TRUE(platform::restore_thread_priority());
    } else {
      EXPECT_TRUE(platform::last_error() == EACCES || platform::last_error() == EPERM)
          << platform::last_error();
      EXPECT_TRUE(platform::restore_thread_priority());  // nothing to undo
    }
    EXPECT_EQ(thread_nice(), before);
  }).join();
}

// Counts the processors the calling thread may run on.
int allowed_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(pthread_self(), sizeof set, &set);
  return CPU_COUNT(&set);
}

TEST(ThreadAffinity, PinsToOneAllowedProcessorAndUnpins) {
  std::thread([] {
    const int allowed = allowed_count();
    ASSERT_TRUE(platform::pin_thread_to_processor(0)) << platform::last_error();
    EXPECT_EQ(allowed_count(), 1);
    // Moving to another allowed processor counts from the original set.
    if (allowed > 1) {
      // The thread is now confined to one processor, yet index 1 must still work, because indexes
      // refer to the set it had before pinning.
      EXPECT_TRUE(platform::pin_thread_to_processor(1));
      EXPECT_EQ(allowed_count(), 1);
    }
    EXPECT_TRUE(platform::unpin_thread());
    EXPECT_EQ(allowed_count(), allowed);

    platform::set_last_error(0);
    // Valid indexes run from 0 to allowed - 1: with 4 allowed processors, 4 is the first one
    // refused. The refusal must leave the set unchanged.
    EXPECT_FALSE(platform::pin_thread_to_processor(static_cast<unsigned>(allowed)));
    EXPECT_EQ(platform::last_error(), EINVAL);
    EXPECT_EQ(allowed_count(), allowed);
  }).join();
}

TEST(OsVersion, AnswersPerUserSystemUnlessReplaced) {
  platform::OsVersion v = platform::os_version();
  EXPECT_EQ(v.major, 6u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_FALSE(v.nine_x_family);

  const platform::OsVersion old{4, 10, true};
  platform::set_os_version_for_tests(&old);
  v = platform::os_version();
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 10u);
  EXPECT_TRUE(v.nine_x_family);

  // Null brings back the standard answer; without this, later tests would see version 4.10.
  platform::set_os_version_for_tests(nullptr);
  v = platform::os_version();
  EXPECT_EQ(v.major, 6u);
  EXPECT_FALSE(v.nine_x_family);
}

}  // namespace
