/*
 * Checks the platform clock's readers against one replaceable time source. The fixture installs a
 * manual clock that starts at 5 s, so its tests move time by hand and compare exact values. The
 * real-clock tests clear the source first and can only bound what they read around a sleep. The
 * installed source is shared by all these tests, so each sets the one it needs.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

namespace clk = platform::clock;

class ManualClockTest : public testing::Test {
 protected:
  void SetUp() override { clk::set_source(&manual_); }
  // The source points into this fixture, so it is removed before manual_ is destroyed.
  void TearDown() override { clk::set_source(nullptr); }
  clk::ManualClock manual_{5'000'000'000ull};
};

TEST_F(ManualClockTest, EveryReaderFollowsTheInstalledSource) {
  EXPECT_TRUE(clk::is_replaced());
  EXPECT_EQ(clk::now_ns(), 5'000'000'000ull);
  EXPECT_EQ(clk::tick_ms(), 5000u);
  EXPECT_EQ(clk::tick_ms64(), 5000u);

  const uint64_t perf0 = clk::perf_counter();
  const uint64_t cycles0 = clk::cycle_counter();
  manual_.advance_ms(1500);
  EXPECT_EQ(clk::tick_ms(), 6500u);
  // 1.5 s of ticks; multiplying before halving keeps the integer arithmetic exact.
  EXPECT_EQ(clk::perf_counter() - perf0, 3 * clk::perf_frequency() / 2);
  // The cycle counter reads the source too, so calibrating it is exact.
  EXPECT_EQ(clk::cycle_counter() - cycles0, 1'500'000'000ull);

  manual_.advance_ns(999'999);  // less than a millisecond
  EXPECT_EQ(clk::tick_ms(), 6500u);
  // Completes the millisecond: ticks round down, so 6500.999999 ms still read as 6500.
  manual_.advance_ns(1);
  EXPECT_EQ(clk::tick_ms(), 6501u);
}

TEST_F(ManualClockTest, TickCountWrapsAt32Bits) {
  manual_.set_ns(0xFFFFFFFFull * 1'000'000ull);
  const uint32_t before = clk::tick_ms();
  EXPECT_EQ(before, 0xFFFFFFFFu);
  // Gives 0x100000001 ms, whose low 32 bits are 1.
  manual_.advance_ms(2);
  const uint32_t after = clk::tick_ms();
  EXPECT_EQ(after, 1u);
  // Unsigned differences stay right across the wrap.
  EXPECT_EQ(static_cast<uint32_t>(after - before), 2u);
  EXPECT_EQ(clk::tick_ms64(), 0x100000001ull);
}

TEST_F(ManualClockTest, SleepUsesRealTimeWhateverTheSource) {
  const auto start = std::chrono::steady_clock::now();
  clk::sleep_ms(15);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(clk::now_ns(), 5'000'000'000ull);
}

TEST(RealClock, IsMonotonicInNanoseconds) {
  clk::set_source(nullptr);
  EXPECT_FALSE(clk::is_replaced());
  EXPECT_EQ(clk::perf_frequency(), 1'000'000'000ull);

  const uint64_t t0 = clk::now_ns();
  const uint64_t p0 = clk::perf_counter();
  const uint32_t k0 = clk::tick_ms();
  clk::sleep_ms(20);
  const uint64_t t1 = clk::now_ns();
  EXPECT_GE(t1 - t0, 20'000'000ull);
  // A sleep may overrun on a busy machine, so the ceiling is a thousand times the request.
  EXPECT_LT(t1 - t0, 20'000'000'000ull);
  EXPECT_GE(clk::perf_counter() - p0, 20'000'000ull);
  EXPECT_GE(static_cast<uint32_t>(clk::tick_ms() - k0), 20u);

  uint64_t last = clk::now_ns();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = clk::now_ns();
    // Equal readings are allowed; only a step backwards fails.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(RealClock, CycleCounterAdvances) {
  clk::set_source(nullptr);
#if defined(__x86_64__)
  EXPECT_TRUE(clk::has_cycle_counter());
#endif
  const uint64_t c0 = clk::cycle_counter();
  clk::sleep_ms(2);
  EXPECT_GT(clk::cycle_counter(), c0);
}

}  // namespace
