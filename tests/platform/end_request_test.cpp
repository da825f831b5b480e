// A request to end the program (SIGTERM and the like): a loop that looks at
// its queue gets it as WM_ENDSESSION and ends as it likes; a loop that does
// not is stuck, and the process ends as the signal ends a program that does
// not handle it, at a second request at once or after the grace time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

// A loop that never looks at its queue again.
[[noreturn]] void Stuck() {
  for (;;) pause();
}

class EndRequestTest : public ::testing::Test {
 protected:
  // Each case runs in a process of its own, started afresh: requests and
  // the alarm never reach this one.
  EndRequestTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EndRequestTest, ALoopThatLooksGetsTheRequestAsTheEndOfTheSession) {
  EXPECT_EXIT(
      {
        platform::set_backend(platform::Backend::Headless);
        platform::set_end_request_grace_seconds(1);
        const std::unique_ptr<platform::Window> window =
            platform::create_window(platform::WindowConfig{});
        raise(SIGTERM);
        bool heard = false;
        platform::Message message;
        while (platform::peek_message(message))
          heard = heard || message.message == platform::win::WM_ENDSESSION;
        // Past the grace time: a request taken no longer waits.
        sleep(2);
        std::exit(heard ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(EndRequestTest, ARequestThatWaitsPastTheGraceTimeEndsTheProcess) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(1);
        raise(SIGTERM);
        Stuck();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(EndRequestTest, ASecondRequestWhileTheFirstWaitsEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(0);  // no grace time: waits for good
        raise(SIGINT);
        raise(SIGTERM);
        std::exit(1);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// A worker thread keeps the requests off itself, so that a request sent to
// the process is taken by a thread that looks at the queue; the threads
// that did not ask still take them.
TEST(EndRequestThreads, AWorkerKeepsTheRequestsOffItselfAndOnlyItself) {
  const auto blocked = [](int sig) {
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, sig) == 1;
  };
  struct Seen {
    bool term = false, interrupt = false, hangup = false;
  };
  Seen worker;
  std::thread thread([&] {
    platform::keep_end_requests_off_this_thread();
    worker = {blocked(SIGTERM), blocked(SIGINT), blocked(SIGHUP)};
  });
  thread.join();
  EXPECT_TRUE(worker.term);
  EXPECT_TRUE(worker.interrupt);
  EXPECT_TRUE(worker.hangup);
  EXPECT_FALSE(blocked(SIGTERM));
  EXPECT_FALSE(blocked(SIGINT));
  EXPECT_FALSE(blocked(SIGHUP));
}

}  // namespace
