/*
 * Checks timers, a frame-rate meter and nested profiling scopes against a clock that the tests
 * move by hand, so expected times are exact sums of the advances. The fixture installs that clock
 * for each of its tests and withdraws it afterwards. Scope tests run their body on a new thread,
 * open and close scopes there, then read the thread's tree and look up nodes by the same label
 * array that the scope was given. The tree has to be read on the thread that filled it, since
 * another thread sees its own.
 */
#include "halvo/Profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/clock.h"

namespace {

constexpr uint64_t kMs = 1000000;  // ns per ms: the platform counter counts ns

// Every test runs on a manual clock; its profiling runs on a fresh thread so
// that it starts with an empty tree.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::set_source(&clock_); }
  // The installed source points into this fixture, so it has to be withdrawn before clock_ is
  // destroyed with the test.
  void TearDown() override { platform::clock::set_source(nullptr); }

  // Joins before returning, so the body may capture the test's locals by reference. A failed
  // ASSERT inside the body leaves only the body, not the test that called this.
  template <class F>
  static void on_fresh_thread(F body) {
    std::thread worker(body);
    worker.join();
  }

  // Starts well above zero so that a timer can move its base back by a few milliseconds without
  // reaching the start of the counter; the one test that wants that limit sets the clock lower
  // itself.
  platform::clock::ManualClock clock_{5000 * kMs};
};

// Returns null for a label that is not in the map, which lets tests assert absence as well as
// presence. The map keeps ownership of the node. Pass the very array used for the scope, because
// equal text at another address is a different key.
const halvo::ProfileNode* child(const halvo::ProfileNode::ChildMap& map, const char* label) {
  auto it = map.find(label);
  return it == map.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Tick clock and timers

using TickClockTest = ClockTest;

TEST_F(TickClockTest, FollowsThePlatformCounter) {
  EXPECT_EQ(halvo::timer_frequency(), platform::clock::perf_frequency());
  clock_.set_ns(123456789);
  EXPECT_EQ(halvo::timer_now(), platform::clock::perf_counter());
  EXPECT_EQ(halvo::timer_now(), 123456789u);
}

TEST(TicksToMs, ConvertsWithoutWrapping) {
  const uint64_t f = halvo::timer_frequency();
  // The expected values need a frequency divisible by 1000. At 1000000000 counts per second, f /
  // 1000 is 1000000 counts, exactly 1 ms, and one count less must give 0.
  struct Case {
    uint64_t count;
    uint64_t ms;
  } cases[] = {
      {0, 0},
      {f / 1000 - 1, 0},  // just under a millisecond rounds down
      {f / 1000, 1},
      {f, 1000},
      {f * 3600, 3600000},
      // count x 1000 exceeds 64 bits here; the result must not wrap.
      {UINT64_MAX / 10,
       static_cast<uint64_t>(static_cast<unsigned __int128>(UINT64_MAX / 10) * 1000 / f)},
  };
  for (const Case& c : cases) EXPECT_EQ(halvo::ticks_to_ms(c.count), c.ms) << c.count;
  EXPECT_EQ(halvo::counts_to_ms(2500, 1000), 2500u);
  // A frequency of zero must yield 0 instead of a division by zero.
  EXPECT_EQ(halvo::counts_to_ms(2500, 0), 0u);
}

using TimerTest = ClockTest;

TEST_F(TimerTest, ElapsedCountsFromStart) {
  halvo::Timer timer;
  timer.start();
  clock_.advance_ms(250);
  EXPECT_EQ(timer.elapsed(), 250 * kMs);
  EXPECT_EQ(timer.elapsed_ms(), 250u);
  EXPECT_FALSE(timer.stopped());
  // While the timer is still running, the duration equals the elapsed time.
  EXPECT_EQ(timer.duration(), 250 * kMs);
}

TEST_F(TimerTest, StartWithOffsetDelaysTheBase) {
  halvo::Timer timer;
  // The clock reads 5000 ms, so the base lies at 5100 ms. Counts are unsigned, so a plain
  // subtraction here would wrap to a huge value. At 5150 ms, 50 ms have elapsed.
  timer.start(100 * kMs);
  EXPECT_EQ(timer.elapsed(), 0u);  // the base lies ahead: nothing elapsed yet
  clock_.advance_ms(150);
  EXPECT_EQ(timer.elapsed_ms(), 50u);
}

TEST_F(TimerTest, RestartCountsTheOffsetAsAlreadyElapsed) {
  halvo::Timer timer;
  timer.start();
  clock_.advance_ms(40);
  // At 5040 ms the base moves to 5030 ms: the 40 ms measured before are dropped and only the
  // offset counts, giving 10 ms now and 15 ms after the next advance.
  timer.restart(10 * kMs);
  EXPECT_EQ(timer.elapsed(), 10 * kMs);
  EXPECT_EQ(timer.saved(), 10 * kMs);
  clock_.advance_ms(5);
  EXPECT_EQ(timer.elapsed_ms(), 15u);
  timer.restart();
  EXPECT_EQ(timer.elapsed(), 0u);
  EXPECT_EQ(timer.saved(), 0u);
}

TEST_F(TimerTest, RestartWithOffsetAboveNowPutsTheBaseAtZero) {
  clock_.set_ns(3 * kMs);
  halvo::Timer timer;
  // The clock reads 3 ms, so a base 5 ms earlier would be negative. The base stops at 0 and 3 ms
  // count as elapsed, while the saved offset keeps its full 5 ms.
  timer.restart(5 * kMs);
  EXPECT_EQ(timer.base(), 0u);
  EXPECT_EQ(timer.saved(), 5 * kMs);
  EXPECT_EQ(timer.elapsed(), 3 * kMs);
}

// ---------------------------------------------------------------------------
// Frame-rate meter

using FrameRateMeterTest = ClockTest;

TEST_F(FrameRateMeterTest, FirstUpdateComesWithFirstFrameEndingAfterHalfASecond) {
  halvo::FrameRateMeter meter;
  EXPECT_EQ(meter.fps(), 0.0f);
  // Frames of 100 ms: the fifth ends at exactly 500 ms, which is not above
  // half a second; the sixth at 600 ms brings the first rate.
  for (int frame = 1; frame <= 5; ++frame) {
    meter.frame_start();
    clock_.advance_ms(100);
    meter.frame_end();
    EXPECT_EQ(meter.fps(), 0.0f) << "frame " << frame;
  }
  meter.frame_start();
  clock_.advance_ms(100);
  meter.frame_end();
  EXPECT_FLOAT_EQ(meter.fps(), 10.0f);  // 6 frames in 600 ms

  // The count starts again: 11 frames of 50 ms end 550 ms later.
  for (int frame = 0; frame < 11; ++frame) {
    meter.frame_start();
    clock_.advance_ms(50);
    meter.frame_end();
    // The tenth frame ends at exactly 500 ms of the new count, which is again not above half a
    // second, so the old rate stands until the eleventh.
    if (frame < 10) {
      EXPECT_FLOAT_EQ(meter.fps(), 10.0f);
    }
  }
  EXPECT_FLOAT_EQ(meter.fps(), 20.0f);
}

TEST_F(FrameRateMeterTest, RateUsesFractionalFramesPerSecond) {
  halvo::FrameRateMeter meter;
  // The second frame ends at exactly 500 ms and brings no rate; the third does, with 3 / 0.75 s =
  // 4.
  for (int frame = 0; frame < 3; ++frame) {
    meter.frame_start();
    clock_.advance_ms(250);
    meter.frame_end();
  }
  EXPECT_FLOAT_EQ(meter.fps(), 4.0f);  // 3 frames in 750 ms
  // Equal frames give the same rate however many are counted: 1000 / 80 = 12.5, whose fraction a
  // whole-number rate would lose.
  for (int frame = 0; frame < 8; ++frame) {
    meter.frame_start();
    clock_.advance_ms(80);
    meter.frame_end();
  }
  EXPECT_FLOAT_EQ(meter.fps(), 12.5f);  // 8 frames in 640 ms
}

TEST_F(FrameRateMeterTest, TracksShortestAndLongestAndRestartsTheWindowAfterTwoSeconds) {
  halvo::FrameRateMeter meter;
  const uint64_t durations_ms[] = {30, 10, 70, 20};
  // The four frames and their gaps take 150 ms in total, so they share one window.
  for (uint64_t d : durations_ms) {
    clock_.advance_ms(5);  // time between frames is not part of a frame
    meter.frame_start();
    clock_.advance_ms(d);
    meter.frame_end();
  }
  EXPECT_EQ(meter.shortest_frame(), 10 * kMs);
  EXPECT_EQ(meter.longest_frame(), 70 * kMs);
  EXPECT_FLOAT_EQ(meter.longest_frame_seconds(), 0.07f);

  // Beyond two seconds from construction the next frame opens a new window.
  clock_.advance_ms(2000);
  meter.frame_start();
  clock_.advance_ms(40);
  meter.frame_end();
  EXPECT_EQ(meter.shortest_frame(), 40 * kMs);
  EXPECT_EQ(meter.longest_frame(), 40 * kMs);

  // This frame falls into the window just opened, so it lowers the minimum from 40 ms to 15 ms and
  // leaves the maximum alone.
  meter.frame_start();
  clock_.advance_ms(15);
  meter.frame_end();
  EXPECT_EQ(meter.shortest_frame(), 15 * kMs);
  EXPECT_EQ(meter.longest_frame(), 40 * kMs);
}

TEST_F(FrameRateMeterTest, StartsWithNoFrameMeasured) {
  halvo::FrameRateMeter meter;
  // With a very large minimum and a zero maximum, the first ordinary frame replaces both.
  EXPECT_EQ(meter.shortest_frame(), 10000000000000ull);
  EXPECT_EQ(meter.longest_frame(), 0u);
  EXPECT_EQ(meter.longest_frame_seconds(), 0.0f);
}

// ---------------------------------------------------------------------------
// Profiling scopes

using ProfileScopeTest = ClockTest;

TEST_F(ProfileScopeTest, NestedScopesRecordInclusiveTimesAndCalls) {
  on_fresh_thread([&] {
    static const char kOuter[] = "App_Impl_::tick()";
    static const char kInner[] = "Control_Impl_::Draw()";
    {
      halvo::ProfileScope outer(kOuter);
      clock_.advance_ms(5);
      {
        halvo::ProfileScope inner(kInner);
        clock_.advance_ms(3);
      }
      clock_.advance_ms(2);
      {
        halvo::ProfileScope inner(kInner);
        clock_.advance_ms(4);
      }
    }
    const auto& root = halvo::profile_root_of_current_thread();
    const halvo::ProfileNode* outer = child(root, kOuter);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->call_count, 1);
    // The outer time includes its children: 5 + 3 + 2 + 4 = 14 ms. Both inner runs share one node,
    // with 3 + 4 = 7 ms and two calls.
    EXPECT_EQ(outer->inclusive_time, 14 * kMs);
    EXPECT_EQ(outer->open_scope, nullptr);
    EXPECT_EQ(child(root, kInner), nullptr);  // only below its enclosing scope

    const halvo::ProfileNode* inner = child(outer->children, kInner);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->call_count, 2);
    EXPECT_EQ(inner->inclusive_time, 7 * kMs);
    EXPECT_EQ(halvo::profile_innermost_scope(), nullptr);
  });
}

TEST_F(ProfileScopeTest, SameLabelNestedMakesNodeAndChildNode) {
  on_fresh_thread([&] {
    static const char kLabel[] = "recurse";
    {
      halvo::ProfileScope outer(kLabel);
      clock_.advance_ms(1);
      // Both scopes end at the same brace, the inner one first because it was declared last. It
      // sees 2 ms, the outer one 1 + 2 = 3 ms.
      halvo::ProfileScope inner(kLabel);
      clock_.advance_ms(2);
    }
    const halvo::ProfileNode* outer = child(halvo::profile_root_of_current_thread(), kLabel);
    ASSERT_NE(outer, nullptr);
    const halvo::ProfileNode* inner = child(outer->children, kLabel);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(outer->inclusive_time, 3 * kMs);
    EXPECT_EQ(inner->inclusive_time, 2 * kMs);
    EXPECT_EQ(inner->call_count, 1);
  });
}

TEST_F(ProfileScopeTest, LabelsAreIdentifiedByAddressNotText) {
  on_fresh_thread([&] {
    static const char kFirst[] = "capture_screen";
    static const char kSecond[] = "capture_screen";
    // The arrays hold the same text, so the test proves something only if their addresses differ.
    ASSERT_NE(static_cast<const void*>(kFirst), static_cast<const void*>(kSecond));
    { halvo::ProfileScope a(kFirst); }
    { halvo::ProfileScope b(kSecond); }
    { halvo::ProfileScope c(kFirst); }
    const auto& root = halvo::profile_root_of_current_thread();
    ASSERT_NE(child(root, kFirst), nullptr);
    ASSERT_NE(child(root, kSecond), nullptr);
    EXPECT_EQ(child(root, kFirst)->call_count, 2);
    EXPECT_EQ(child(root, kSecond)->call_count, 1);
  });
}

TEST_F(ProfileScopeTest, GlobalScopeLandsAtTheRootWhateverEnclosesIt) {
  on_fresh_thread([&] {
    static const char kOuter[] = "Scene::draw()";
    static const char kGlobal[] = "Animation::get_pixel() [global]";
    static const char kAfter[] = "after";
    {
      halvo::ProfileScope outer(kOuter);
      {
        halvo::ProfileScope global(kGlobal, true);
        clock_.advance_ms(6);
        // Scopes inside a global scope nest below it as usual.
        halvo::ProfileScope nested(kAfter);
      }
      // The global scope was pushed like any other: after it the enclosing
      // scope is the outer one again.
      halvo::ProfileScope after(kAfter);
    }
    const auto& root = halvo::profile_root_of_current_thread();
    const halvo::ProfileNode* global = child(root, kGlobal);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->inclusive_time, 6 * kMs);
    EXPECT_NE(child(global->children, kAfter), nullptr);
    const halvo::ProfileNode* outer = child(root, kOuter);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(child(outer->children, kGlobal), nullptr);
    // The 6 ms count for the outer scope too, since it stayed open meanwhile, even though the
    // global node is not among its children.
    EXPECT_EQ(outer->inclusive_time, 6 * kMs);
    EXPECT_NE(child(outer->children, kAfter), nullptr);
  });
}

TEST_F(ProfileScopeTest, EndAndBeginAgainCountEachRunOnce) {
  on_fresh_thread([&] {
    static const char kOuter[] = "outer";
    static const char kLabel[] = "load";
    static const char kSibling[] = "sibling";
    halvo::ProfileScope outer(kOuter);
    {
      halvo::ProfileScope scope(kLabel);
      EXPECT_EQ(halvo::profile_innermost_scope(), &scope);
      scope.begin();  // already started: nothing happens
      clock_.advance_ms(2);
      scope.end();
      EXPECT_FALSE(scope.started());
      EXPECT_EQ(halvo::profile_innermost_scope(), &outer);
      clock_.advance_ms(50);  // not inside the scope
      scope.end();            // ending twice adds nothing
      scope.begin();
      EXPECT_TRUE(scope.started());
      clock_.advance_ms(3);
    }                                       // the destructor ends the second run
    halvo::ProfileScope sibling(kSibling);  // lands below outer, not below the ended scope

    const halvo::ProfileNode* outer_node = child(halvo::profile_root_of_current_thread(), kOuter);
    ASSERT_NE(outer_node, nullptr);
    const halvo::ProfileNode* node = child(outer_node->children, kLabel);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->call_count, 2);
    // The two runs add 2 + 3 ms; the 50 ms between them and the second end() add nothing.
    EXPECT_EQ(node->inclusive_time, 5 * kMs);
    EXPECT_EQ(node->open_scope, nullptr);
    EXPECT_NE(child(outer_node->children, kSibling), nullptr);
    // The outer scope is still open here: its node is already in the tree and points to the live
    // scope object.
    EXPECT_EQ(outer_node->open_scope, &outer);
  });
}

TEST_F(ProfileScopeTest, EachThreadHasItsOwnTree) {
  on_fresh_thread([&] {
    static const char kMain[] = "main_thread_work";
    static const char kWorker[] = "loader_thread_work";
    halvo::ProfileScope mine(kMain);
    // The worker runs while this thread's scope is open, so a shared tree or a shared innermost
    // scope would show up in the checks on either side.
    std::thread worker([&] {
      halvo::ProfileScope theirs(kWorker);
      EXPECT_EQ(halvo::profile_innermost_scope(), &theirs);
      const auto& root = halvo::profile_root_of_current_thread();
      EXPECT_EQ(child(root, kMain), nullptr);
      ASSERT_NE(child(root, kWorker), nullptr);
    });
    worker.join();
    EXPECT_EQ(halvo::profile_innermost_scope(), &mine);
    const auto& root = halvo::profile_root_of_current_thread();
    ASSERT_NE(child(root, kMain), nullptr);
    EXPECT_EQ(child(root, kWorker), nullptr);
    EXPECT_EQ(child(root, kMain)->open_scope, &mine);
  });
}

// A new thread is needed because scopes opened earlier on the test's own thread would remain in
// its tree. No time is measured, so no manual clock is installed.
TEST(ProfileRoot, EmptyBeforeTheThreadsFirstScope) {
  std::thread worker([] {
    EXPECT_TRUE(halvo::profile_root_of_current_thread().empty());
    EXPECT_EQ(halvo::profile_innermost_scope(), nullptr);
  });
  worker.join();
}

}  // namespace
