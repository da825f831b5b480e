// A request to end the program (SIGTERM and the like): a loop that looks at
// its queue gets it as WM_ENDSESSION and ends as it likes; requests that
// come together are one; a loop that does not look is stuck, and the
// process ends as the signal ends a program that does not handle it, at a
// later request at once or after the grace time. The loop takes one
// request, once: later requests cannot cut its end short, and an end that
// hangs after them still ends by the grace time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

// Whether the calling thread has `sig` blocked.
bool Blocked(int sig) {
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return sigismember(&current, sig) == 1;
}

// Whether it has every end request blocked.
bool RequestsOffHere() { return Blocked(SIGTERM) && Blocked(SIGINT) && Blocked(SIGHUP); }

// Whether the thread that last named itself had the requests open as it
// did: -1 while none did.
std::atomic<int> named_with_requests_open{-1};

}  // namespace

// The system's naming of a thread, as this test program's code calls it:
// seen on its way to the system's own.
extern "C" int pthread_setname_np(pthread_t thread, const char* name) noexcept {
  using Naming = int (*)(pthread_t, const char*);
  static const auto next = reinterpret_cast<Naming>(dlsym(RTLD_NEXT, "pthread_setname_np"));
  if (pthread_equal(thread, pthread_self())) named_with_requests_open.store(!RequestsOffHere());
  return next != nullptr ? next(thread, name) : ENOSYS;
}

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
  // The taken request's own alarm, coming just after a later request,
  // leaves that one its whole grace time.
  EXPECT_EXIT(
      {
        platform::set_end_request_grace_seconds(2);
        const auto window = LoopWindow();
        raise(SIGTERM);
        if (EndsOfTheSessionTaken() != 1) std::exit(1);
        raise(SIGHUP);
        raise(SIGALRM);
        std::fprintf(stderr, "still ending\n");
        Stuck();
      },
      ::testing::KilledBySignal(SIGHUP), "still ending");
}

// Requests without a pause from before the loop takes one until well
// after: however they fall on the take's steps, the loop sees one end of
// the session, and an end that then hangs ends by the grace time. They come
// on the loop's own thread (cutting into the take anywhere) or on a thread
// of their own (beside it).
TEST_F(EndRequestTest, RequestsDuringAndAfterTheTakeLeaveOneEndAndAGraceTime) {
  const std::pair<const char*, bool> storms[] = {{"on the loop's thread", true},
                                                 {"on a thread of their own", false}};
  for (const auto& [where, to_the_loop] : storms) {
    SCOPED_TRACE(where);
    const bool on_the_loop = to_the_loop;  // a plain name, for the lambda
    EXPECT_EXIT(
        {
          platform::set_end_request_grace_seconds(1);
          const auto window = LoopWindow();
          const pthread_t loop = pthread_self();
          std::atomic<int> sent{0};
          std::atomic<bool> go{false};
          std::atomic<bool> stop{false};
          std::thread sender([&] {
            while (!go.load()) {
            }
            while (!stop.load()) {
              if (on_the_loop) {
                pthread_kill(loop, SIGHUP);
              } else {
                raise(SIGHUP);
              }
              sent.fetch_add(1);
            }
          });
          raise(SIGTERM);
          go.store(true);
          while (sent.load() < 3) {
          }
          int ends = 0;
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
          while (std::chrono::steady_clock::now() < until) ends += EndsOfTheSessionTaken();
          stop.store(true);
          sender.join();
          ends += EndsOfTheSessionTaken();
          if (ends != 1) {
            std::fprintf(stderr, "%d ends of the session\n", ends);
            std::exit(1);
          }
          std::fprintf(stderr, "one end of the session\n");
          Stuck();
        },
        ::testing::KilledBySignal(SIGHUP), "one end of the session");
  }
}

// The requests the handler takes and returns from (one that joins a
// request that waits, one after the take) leave the call they interrupt
// going on: the loop that waits in a read from a pipe gets what is written.
TEST_F(EndRequestTest, ARequestThatJoinsOrComesLateLeavesABlockingCallGoingOn) {
  for (const bool after_the_take : {false, true}) {
    SCOPED_TRACE(after_the_take ? "after the take" : "joining a request that waits");
    EXPECT_EXIT(
        {
          platform::set_end_request_grace_seconds(0);
          const auto window = LoopWindow();
          raise(SIGTERM);
          if (after_the_take && EndsOfTheSessionTaken() != 1) std::exit(2);
          int pipe_ends[2];
          if (pipe(pipe_ends) != 0) std::exit(3);
          const pid_t loop = gettid();
          const pthread_t loop_thread = pthread_self();
          std::thread other([&] {
            // Once the loop sleeps in its read.
            while (platform::process_state(loop) != 'S')
              std::this_thread::sleep_for(std::chrono::microseconds(100));
            pthread_kill(loop_thread, SIGHUP);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (write(pipe_ends[1], "x", 1) != 1) std::exit(4);
          });
          char got = 0;
          const ssize_t n = read(pipe_ends[0], &got, 1);
          other.join();
          std::exit(n == 1 && got == 'x' ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
  }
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
  named_with_requests_open.store(-1);
  struct Seen {
    bool term = false, interrupt = false, hangup = false;
    std::string name;
  };
  Seen worker;
  std::thread thread([&] {
    platform::begin_worker_thread("a-worker-named-at-length");
    worker = {Blocked(SIGTERM), Blocked(SIGINT), Blocked(SIGHUP), {}};
    std::ifstream comm("/proc/thread-self/comm");
    std::getline(comm, worker.name);
  });
  thread.join();
  EXPECT_TRUE(worker.term);
  EXPECT_TRUE(worker.interrupt);
  EXPECT_TRUE(worker.hangup);
  EXPECT_EQ(worker.name, "a-worker-named-");  // the 15 bytes the system keeps
  // Already when it took the name: a thread seen under a worker's name has
  // them off.
  EXPECT_EQ(named_with_requests_open.load(), 0);
  EXPECT_FALSE(Blocked(SIGTERM));
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGHUP));
}

}  // namespace
