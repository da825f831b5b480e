// The first scope of a process calibrates the profiler. This program opens
// no other scope before its one test, so that test sees the first scope.
#include <gtest/gtest.h>

#include <cstdint>

#include "halvo/Profile.h"
#include "platform/clock.h"

namespace {

// Moves on by a fixed step at every reading, so that every clock reading
// of the profiler costs time, as on a real processor.
class SteppingClock : public platform::clock::Source {
 public:
  uint64_t now_ns() override { return now_ += 10; }

 private:
  uint64_t now_ = 1000000;
};

TEST(ProfileCalibration, FirstScopeMakesHundredCalibrationPasses) {
  SteppingClock clock;
  platform::clock::set_source(&clock);
  static const char kFirst[] = "App_Impl_::tick()";
  static const char kSecond[] = "second";
  EXPECT_EQ(halvo::profile_cost_estimate(), 0u);
  { halvo::ProfileScope first(kFirst); }
  const uint64_t estimate = halvo::profile_cost_estimate();
  { halvo::ProfileScope second(kSecond); }
  platform::clock::set_source(nullptr);

  const auto& root = halvo::profile_root_of_current_thread();
  ASSERT_EQ(root.size(), 2u);
  const halvo::ProfileNode* first = root.at(kFirst).get();
  EXPECT_EQ(first->call_count, 1);
  ASSERT_EQ(first->children.size(), 1u);
  const auto& [label, calibration] = *first->children.begin();
  EXPECT_STREQ(label, "one_profile_time_measure");
  EXPECT_EQ(label, halvo::profile_calibration_label);
  EXPECT_EQ(calibration->call_count, 100);
  EXPECT_TRUE(calibration->children.empty());

  // Each pass costs clock readings that its own bookkeeping does not see,
  // so the estimate is above zero, and below the cost of a whole pass.
  EXPECT_GT(estimate, 0u);
  EXPECT_LT(estimate * 100, first->cost);
  // The calibration passes themselves ran before the estimate existed.
  EXPECT_LT(calibration->cost, first->cost);

  // Later scopes carry the estimate in their cost.
  const halvo::ProfileNode* second = root.at(kSecond).get();
  EXPECT_GE(second->cost, estimate);
  EXPECT_TRUE(second->children.empty());
}

}  // namespace
