#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "framework/base/HighResTimer.h"
#include "framework/base/MersenneTwister.h"
#include "platform/clock.h"

namespace {

using platform::clock::ManualClock;

// Installs a clock that moves only when the test moves it.
class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Kovra::ResetPerfStateForTests();
    platform::clock::set_source(&clock_);
  }
  void TearDown() override {
    platform::clock::set_source(nullptr);
    Kovra::ResetPerfStateForTests();
  }
  ManualClock clock_{5'000'000'000ull};
};

// A clock that moves a fixed step every time it is read.
class SteppingClock : public platform::clock::Source {
 public:
  explicit SteppingClock(uint64_t step_ns) : step_(step_ns) {}
  uint64_t now_ns() override { return now_ += step_; }

 private:
  uint64_t now_ = 1'000'000'000ull;
  uint64_t step_;
};

// ---- HighResTimer -----------------------------------------------------------------

TEST_F(ManualClockTest, TimerMeasuresWhileRunningAndKeepsItsLastLength) {
  Kovra::HighResTimer timer;
  EXPECT_EQ(timer.GetDuration(), 0.0);
  timer.Start();
  clock_.advance_ms(15);
  EXPECT_DOUBLE_EQ(timer.GetDuration(), 15.0);
  EXPECT_TRUE(timer.IsRunning());
  clock_.advance_ns(1'500'000);
  EXPECT_DOUBLE_EQ(timer.GetDuration(), 16.5);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  clock_.advance_ms(100);
  EXPECT_DOUBLE_EQ(timer.GetDuration(), 16.5);
  timer.Stop();  // a second Stop measures nothing
  EXPECT_DOUBLE_EQ(timer.GetDuration(), 16.5);

  timer.Start();  // a restart measures from the new start
  clock_.advance_ms(2);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.GetDuration(), 2.0);
}

TEST_F(ManualClockTest, FrameRateTimerStartsIdle) {
  EXPECT_FALSE(Kovra::FrameRateTimer().IsRunning());
  EXPECT_EQ(Kovra::FrameRateTimer().GetDuration(), 0.0);
}

TEST(HighResTimer, RealClockMovesForward) {
  Kovra::HighResTimer timer;
  timer.Start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  while (std::chrono::steady_clock::now() < until) {
  }
  timer.Stop();
  EXPECT_GE(timer.GetDuration(), 4.0);
  EXPECT_LT(timer.GetDuration(), 5000.0);
}

// ---- the profiling run -----------------------------------------------------------------

TEST_F(ManualClockTest, ProfilingRunTotalsInMilliseconds) {
  EXPECT_EQ(Kovra::PerfResults(), "Total Time: 0.00\n");
  EXPECT_FALSE(Kovra::PerfIsRunning());
  Kovra::PerfStart(false);
  EXPECT_TRUE(Kovra::PerfIsRunning());
  clock_.advance_ns(250'127'000);
  Kovra::PerfStop();
  EXPECT_FALSE(Kovra::PerfIsRunning());
  // The calibration did not hang on the clock that never moves; under a
  // replaced clock the cycle counter counts its nanoseconds.
  EXPECT_EQ(Kovra::CyclesPerSecond(), 1'000'000'000);
  EXPECT_EQ(Kovra::PerfResults(), "Total Time: 250.13\n");

  // With true the start mark is taken but the flag stays clear.
  Kovra::PerfStart(true);
  EXPECT_FALSE(Kovra::PerfIsRunning());
  clock_.advance_ms(40);
  Kovra::PerfStop();
  EXPECT_EQ(Kovra::PerfResults(), "Total Time: 40.00\n");
}

TEST_F(ManualClockTest, CalibrationSpinsOnAMovingCounterAndIsKept) {
  SteppingClock stepping(1000);
  platform::clock::set_source(&stepping);
  const int64_t measured = Kovra::MeasureCyclesPerSecond();
  EXPECT_NEAR(static_cast<double>(measured), 1e9, 1e6);

  const int64_t first = Kovra::CyclesPerSecond();
  EXPECT_NEAR(static_cast<double>(first), 1e9, 1e6);
  SteppingClock faster(7);
  platform::clock::set_source(&faster);
  EXPECT_EQ(Kovra::CyclesPerSecond(), first);  // measured once for the process
}

TEST(MeasureCyclesPerSecond, RealClockTakesAboutTenMilliseconds) {
  const auto before = std::chrono::steady_clock::now();
  const int64_t cycles = Kovra::MeasureCyclesPerSecond();
  const auto elapsed = std::chrono::steady_clock::now() - before;
  EXPECT_GT(cycles, 0);
  EXPECT_GE(elapsed, std::chrono::milliseconds(9));
}

// ---- MersenneTwister -------------------------------------------------------------------

TEST(MersenneTwister, PublishedReferenceOutputs) {
  Kovra::MersenneTwister mt(5489);
  EXPECT_EQ(mt.Next(), 3499211612u);
  // The 10000th output for the seed 5489 is the standard library's published check value.
  for (int i = 2; i < 10000; ++i) mt.Next();
  EXPECT_EQ(mt.Next(), 4123659995u);
}

TEST(MersenneTwister, MatchesTheStandardGenerator) {
  for (uint32_t seed : {4357u, 5489u, 1u, 19650218u, 0xFFFFFFFFu}) {
    Kovra::MersenneTwister ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) {  // crosses several regenerations of the state
      ASSERT_EQ(ours.Next(), reference()) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(MersenneTwister, ZeroStandsFor4357) {
  Kovra::MersenneTwister zero(0);
  Kovra::MersenneTwister default_seeded;
  EXPECT_EQ(zero, Kovra::MersenneTwister(4357));
  EXPECT_EQ(default_seeded, Kovra::MersenneTwister(4357));
  std::mt19937 reference(4357);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(zero.Next(), reference()) << i;

  // Reseeding starts the sequence again.
  Kovra::MersenneTwister mt(77);
  const uint32_t first = mt.Next();
  mt.Next();
  mt.Seed(77);
  EXPECT_EQ(mt.Next(), first);
  EXPECT_NE(Kovra::MersenneTwister(1), Kovra::MersenneTwister(2));
}

TEST(SharedRand, InjectedSourceReplacesTheGeneratorUntilRestored) {
  Kovra::SeedSharedRand(99);
  Kovra::SharedRand();
  const int second = Kovra::SharedRand();
  const int third = Kovra::SharedRand();

  Kovra::SeedSharedRand(99);
  Kovra::SharedRand();
  {
    std::vector<int> draws{0, 40000, -1, 5};
    size_t next = 0;
    Kovra::ScopedSharedRandSource injected([&] { return draws[next++ % draws.size()]; });
    // Kept to the generator's range by its low 15 bits.
    EXPECT_EQ(Kovra::SharedRand(), 0);
    EXPECT_EQ(Kovra::SharedRand(), 40000 & Kovra::kSharedRandMax);
    EXPECT_EQ(Kovra::SharedRand(), Kovra::kSharedRandMax);
    // A source may draw itself without locking the generator out.
    Kovra::SetSharedRandSource([] {
      Kovra::RestoreSharedRandSource();
      return Kovra::SharedRand() + 1;
    });
    EXPECT_EQ(Kovra::SharedRand(), second + 1);
    Kovra::SetSharedRandSource([] { return 3; });
    EXPECT_EQ(Kovra::SharedRand(), 3);
  }
  // The generator went on from where the injected draws left it.
  EXPECT_EQ(Kovra::SharedRand(), third);
}

}  // namespace
