// A request to end the program (SIGTERM and the like): a loop that looks at
// its queue gets it as WM_ENDSESSION and ends as it likes; requests that
// come together are one; a loop that does not look is stuck, and the
// process ends as the signal ends a program that does not handle it, at a
// later request at once or after the grace time. Once the loop took one,
// later requests cannot cut its end short.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

// A loop that never looks at its queue again.
[[noreturn]] void Stuck() {
  for (;;) pause();
}

// Well past the burst that counts as one request.
void AfterTheBurst() {
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::kEndRequestBurstMs + 300));
}

// The loop's look at the queue: how many ends of the session it got.
int EndsOfTheSessionTaken() {
  int ends = 0;
  platform::Message message;
  while (platform::peek_message(message)) ends += message.message == platform::win::WM_ENDSESSION;
  return ends;
}

class EndRequestTest : public ::testing::Test {
 protected:
  // Each case runs in a process of its own, started afresh: requests and
  // the alarm never reach this one.
  EndRequestTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // The headless back-end with a window whose loop looks when told.
  static std::unique_ptr<platform::Window> LoopWindow() {
    platform::set_backend(platform::Backend::Headless);
    return platform::create_window(platform::WindowConfig{});
  }
};

TEST_F(EndRequestTest, ALoopThatLooksGetsTheRequestAsTheEndOfTheSession) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(1);
        const auto window = LoopWindow();
        raise(SIGTERM);
        const int ends = EndsOfTheSessionTaken();
        // Past the grace time: a request taken no longer waits.
        sleep(2);
        std::exit(ends == 1 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

// A logout sends SIGTERM and SIGHUP at once, a hang-up may come twice, a
// person may press Ctrl+C as the window closes: any two requests back to
// back, before the loop looked, are one request that the loop takes.
TEST_F(EndRequestTest, TwoRequestsBackToBackAreOneRequestForTheLoop) {
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [first, first_name] : signals) {
    for (const auto& [second, second_name] : signals) {
      SCOPED_TRACE(std::string(first_name) + " then " + second_name);
      EXPECT_EXIT(
          {
            platform::set_end_request_grace_seconds(0);  // waits for good
            const auto window = LoopWindow();
            raise(first);
            raise(second);
            std::exit(EndsOfTheSessionTaken() == 1 ? 7 : 1);
          },
          ::testing::ExitedWithCode(7), "");
    }
  }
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

TEST_F(EndRequestTest, ABurstToAStuckLoopStillEndsItByTheGraceTime) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(1);
        raise(SIGHUP);
        raise(SIGTERM);
        Stuck();
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

TEST_F(EndRequestTest, ALaterRequestWhileTheFirstWaitsEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(0);  // no grace time: waits for good
        raise(SIGINT);
        AfterTheBurst();
        raise(SIGTERM);
        std::exit(1);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// The loop took the request and saves what it holds: requests that come
// now, soon or late, leave it to end; it ends by the grace time only if it
// never gets there.
TEST_F(EndRequestTest, RequestsAfterTheLoopTookOneDoNotCutItsEndShort) {
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(0);
        const auto window = LoopWindow();
        raise(SIGTERM);
        if (EndsOfTheSessionTaken() != 1) std::exit(1);
        raise(SIGHUP);
        raise(SIGTERM);
        AfterTheBurst();
        raise(SIGINT);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(1);
        const auto window = LoopWindow();
        raise(SIGTERM);
        if (EndsOfTheSessionTaken() != 1) std::exit(1);
        raise(SIGHUP);
        Stuck();
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

// A request the program was started without (nohup ignores SIGHUP, a shell
// starting it in the background SIGINT) stays ignored, and the program
// says which it takes.
TEST_F(EndRequestTest, ARequestIgnoredAtTheStartStaysIgnored) {
  const auto takes = [](int sig) {
    const std::vector<int> taken = platform::end_request_signals();
    return std::find(taken.begin(), taken.end(), sig) != taken.end();
  };
  // Set here before the child is started, which inherits it.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, &before);
  EXPECT_EXIT(
      {
        if (takes(SIGHUP) || !takes(SIGTERM)) std::exit(1);
        platform::set_end_request_grace_seconds(0);
        const auto window = LoopWindow();
        raise(SIGHUP);
        std::exit(EndsOfTheSessionTaken() == 0 ? 7 : 2);
      },
      ::testing::ExitedWithCode(7), "");
  sigaction(SIGHUP, &before, nullptr);
  // Unless this test program was started with it ignored itself.
  if (before.sa_handler != SIG_IGN) {
    EXPECT_EXIT(std::exit(takes(SIGHUP) && takes(SIGTERM) ? 7 : 1), ::testing::ExitedWithCode(7),
                "");
  }
}

// A worker thread keeps the requests off itself, so that a request sent to
// the process is taken by a thread that looks at the queue; the threads
// that did not ask still take them. The system shows the worker's name.
TEST(EndRequestThreads, AWorkerKeepsTheRequestsOffItselfAndOnlyItself) {
  const auto blocked = [](int sig) {
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, sig) == 1;
  };
  struct Seen {
    bool term = false, interrupt = false, hangup = false;
    std::string name;
  };
  Seen worker;
  std::thread thread([&] {
    platform::begin_worker_thread("a-worker-named-at-length");
    worker = {blocked(SIGTERM), blocked(SIGINT), blocked(SIGHUP), {}};
    std::ifstream comm("/proc/thread-self/comm");
    std::getline(comm, worker.name);
  });
  thread.join();
  EXPECT_TRUE(worker.term);
  EXPECT_TRUE(worker.interrupt);
  EXPECT_TRUE(worker.hangup);
  EXPECT_EQ(worker.name, "a-worker-named-");  // the 15 bytes the system keeps
  EXPECT_FALSE(blocked(SIGTERM));
  EXPECT_FALSE(blocked(SIGINT));
  EXPECT_FALSE(blocked(SIGHUP));
}

}  // namespace
