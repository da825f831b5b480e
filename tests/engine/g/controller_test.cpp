// Keyframe controllers: local time in every mode, the controller record in
// every version, the float controller's default value and range, and the
// setter controllers' check of their target's class.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "halvo/CopyContext.h"
#include "halvo/RefsIo.h"
#include "keyframe_test_support.h"

namespace {

using halvo::Refs;
using halvo::g::Controller;
using halvo::g::LinearInterpolator;
using halvo::g::LinearKey;
using halvo_test::Reading;
using halvo_test::Written;
using namespace keyframe_test;

using FloatKeys = LinearInterpolator<LinearKey<float>>;
constexpr float inf = std::numeric_limits<float>::infinity();

class Controllers : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(live, 0) << "objects leaked or destroyed twice"; }
};

Refs<FloatKeys> float_keys(std::initializer_list<LinearKey<float>> keys, float first, float last) {
  Refs<FloatKeys> result(new FloatKeys);
  for (const auto& key : keys) result->insert(key);
  result->set_first_time(first);
  result->set_last_time(last);
  return result;
}

// ---- local time ------------------------------------------------------------------------

TEST_F(Controllers, LocalTimeTable) {
  struct Case {
    int32_t mode;
    float start, end, speed, offset, t, expected;
  };
  const Case cases[] = {
      // Without an end every mode clamps at the start only.
      {1, 0, inf, 1, 0, 5.0f, 5.0f},
      {1, 0, inf, 1, 0, -1.0f, 0.0f},
      {2, 1, inf, 1, 0, -0.5f, 1.0f},
      // Looping.
      {1, 0, 2, 1, 0, 0.5f, 0.5f},
      {1, 0, 2, 1, 0, 2.5f, 0.5f},
      {1, 0, 2, 1, 0, 4.5f, 0.5f},
      {1, 0, 2, 1, 0, 2.0f, 0.0f},
      {1, 0, 2, 1, 0, -0.5f, 1.5f},
      {1, 1, 3, 1, 0, 4.0f, 2.0f},
      // Ping-pong: odd cycles, negative ones too, run backward.
      {2, 0, 2, 1, 0, 2.5f, 1.5f},
      {2, 0, 2, 1, 0, 4.5f, 0.5f},
      {2, 0, 2, 1, 0, -0.5f, 0.5f},
      {2, 0, 2, 1, 0, -2.5f, 1.5f},  // cycle -2: forward
      {7, 0, 2, 1, 0, 2.5f, 1.5f},   // every other mode value is ping-pong
      // An empty or reversed range always gives its start.
      {1, 3, 3, 1, 0, 7.0f, 3.0f},
      {2, 3, 1, 1, 0, 7.0f, 3.0f},
      // Clamping.
      {0, 1, 2, 1, 0, 0.0f, 1.0f},
      {0, 1, 2, 1, 0, 5.0f, 2.0f},
      {0, 1, 2, 1, 0, 1.5f, 1.5f},
      // Speed and offset come first.
      {0, 0, inf, 2, 1, 1.0f, 3.0f},
      {1, 0, 2, -1, 0, 0.5f, 1.5f},
      // A huge time whose cycle number fits no integer.
      {2, 0, 2, 1, 0, 3e30f, 0.0f},
  };
  for (const Case& c : cases) {
    Recorder controller;
    controller.set_mode(c.mode);
    controller.set_start_time(c.start);
    controller.set_end_time(c.end);
    controller.set_speed(c.speed);
    controller.set_time_offset(c.offset);
    EXPECT_FLOAT_EQ(controller.local_time(c.t), c.expected)
        << "mode " << c.mode << " [" << c.start << ", " << c.end << "] speed " << c.speed
        << " offset " << c.offset << " t " << c.t;
    EXPECT_FLOAT_EQ(controller.current_time(), c.expected);
  }
}

TEST_F(Controllers, ADisabledControllerKeepsItsTimeAndAppliesNothing) {
  AlphaController controller;
  controller.set_default_value(0.5f);
  Glass glass;
  controller.set_target(&glass);
  controller.local_time(1.25f);
  controller.set_enabled(false);
  EXPECT_EQ(controller.local_time(9.0f), 1.25f);
  controller.apply(9.0f);
  EXPECT_TRUE(glass.alphas.empty());
  EXPECT_EQ(controller.current_time(), 1.25f);
}

// ---- the controller record ------------------------------------------------------------

TEST_F(Controllers, TheRecordIsVersionTwoWithANullTarget) {
  Recorder controller;
  Glass glass;
  controller.set_target(&glass);  // never stored
  controller.set_finished(true);
  controller.set_mode(0);
  controller.set_start_time(0.5f);
  controller.set_time_offset(-1.0f);
  controller.set_speed(2.0f);
  Written w;
  controller.write(w.out);
  EXPECT_EQ(hex(w.bytes()),
            hex(header() + controller_record(true, true, 0, 0.5f, inf, -1.0f, 2.0f)));
}

TEST_F(Controllers, ReadsEveryRecordVersion) {
  struct Case {
    const char* name;
    std::string record;
    bool enabled, finished;
    int32_t mode;
    float start, end, offset, speed;
  };
  const std::string rest = i32(0) + i32(2) + f32(1) + f32(4) + f32(0.5f) + f32(3);
  // Before reading, every controller holds mode 0, range [9, 10], offset 8,
  // speed 7 and finished set: fields a record leaves alone keep those.
  const Case cases[] = {
      {"version 2", u16(0xFF02) + byte(1) + byte(0) + rest, true, false, 2, 1, 4, 0.5f, 3},
      {"a later version", u16(0xFF05) + byte(0) + byte(1) + rest, false, true, 2, 1, 4, 0.5f, 3},
      // Version 1 has no finished byte: finished becomes false.
      {"version 1", u16(0xFF01) + byte(1) + rest, true, false, 2, 1, 4, 0.5f, 3},
      // Version 0: an int32 enabled and the target, nothing else.
      {"tag 0xFF00", u16(0xFF00) + i32(5) + i32(0), true, true, 0, 9, 10, 8, 7},
      {"untagged, disabled", i32(0) + i32(0), false, true, 0, 9, 10, 8, 7},
      {"untagged, enabled", i32(0x1234) + i32(0), true, true, 0, 9, 10, 8, 7},
  };
  for (const Case& c : cases) {
    Recorder controller;
    controller.set_enabled(!c.enabled);
    controller.set_finished(true);
    controller.set_mode(0);
    controller.set_start_time(9);
    controller.set_end_time(10);
    controller.set_time_offset(8);
    controller.set_speed(7);
    Reading r(header() + c.record + i32(77));
    controller.read(r.in);
    ASSERT_TRUE(r.in.good()) << c.name;
    EXPECT_EQ(controller.enabled(), c.enabled) << c.name;
    EXPECT_EQ(controller.finished(), c.finished) << c.name;
    EXPECT_EQ(controller.mode(), c.mode) << c.name;
    EXPECT_EQ(controller.start_time(), c.start) << c.name;
    EXPECT_EQ(controller.end_time(), c.end) << c.name;
    EXPECT_EQ(controller.time_offset(), c.offset) << c.name;
    EXPECT_EQ(controller.speed(), c.speed) << c.name;
    EXPECT_EQ(controller.target(), nullptr) << c.name;
    int32_t next = 0;
    r.in >> next;
    EXPECT_EQ(next, 77) << c.name << ": the record's end was missed";
  }
}

// A record that names a target object: the target is never kept (its owner
// sets it), and an object made only for it is not leaked.
TEST_F(Controllers, AStoredTargetIsNeitherKeptNorLeaked) {
  Glass glass;
  Written w;
  w.out.write_object(&glass, names::glass, false);
  const std::string glass_reference = w.bytes().substr(header().size());
  for (const std::string& prefix : {u16(0xFF02) + byte(1) + byte(0), u16(0xFF00) + i32(1)}) {
    const int before = live;
    Recorder controller;
    std::string record = prefix + glass_reference;
    if (prefix.size() == 4) record += i32(1) + f32(0) + f32(2) + f32(0) + f32(1);
    Reading r(header() + record);
    controller.read(r.in);
    EXPECT_TRUE(r.in.good());
    EXPECT_EQ(controller.target(), nullptr);
    EXPECT_EQ(live, before + 1) << "the target read for the record is still alive";
  }
}

TEST_F(Controllers, DamagedRecordsFailTheStream) {
  const std::string cases[] = {
      u16(0xFF02) + byte(1),                      // cut short
      u16(0xFF02) + byte(1) + byte(0) + i32(99),  // a target reference to nothing
  };
  for (const std::string& record : cases) {
    Recorder controller;
    Reading r(header() + record, true, 0);
    controller.read(r.in);
    EXPECT_FALSE(r.in.good()) << hex(record);
  }
}

// ---- the float controller -------------------------------------------------------------

TEST_F(Controllers, TheFloatControllerAppliesItsDefaultWithoutKeys) {
  Glass glass;
  AlphaController controller;
  controller.set_default_value(0.25f);
  controller.set_target(&glass);
  controller.apply(1.0f);  // no interpolator
  controller.set_interpolator(Refs<FloatKeys>(new FloatKeys));
  controller.apply(2.0f);  // an interpolator without keys
  EXPECT_EQ(glass.alphas, (std::vector<float>{0.25f, 0.25f}));
}

TEST_F(Controllers, TheFloatControllerEvaluatesAtItsLocalTime) {
  Glass glass;
  AlphaController controller;
  controller.set_target(&glass);
  controller.set_interpolator(float_keys({{0.0f, 1.0f}, {1.0f, 3.0f}}, 1.0f, 3.0f));
  controller.compute_range();  // loops over [1, 3]
  controller.apply(2.0f);
  controller.apply(4.0f);  // a cycle later: 2 again
  controller.apply(0.0f);  // before the range: 2 as well
  EXPECT_EQ(glass.alphas, (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST_F(Controllers, ComputeRangeTakesTheStoredRangeOfTheKeys) {
  AlphaController controller;
  EXPECT_EQ(controller.key_range_start(), 0.0f);
  EXPECT_EQ(controller.key_range_end(), 1.0f);
  controller.compute_range();
  EXPECT_EQ(controller.start_time(), 3.4028235e38f);
  EXPECT_EQ(controller.end_time(), 0.0f);
  // The stored range, not the keys' times; the end is at least 0.
  controller.set_interpolator(float_keys({{1.0f, 2.0f}}, -4.0f, -1.0f));
  controller.compute_range();
  EXPECT_EQ(controller.start_time(), -4.0f);
  EXPECT_EQ(controller.end_time(), 0.0f);
  EXPECT_EQ(controller.key_range_start(), -4.0f);
  EXPECT_EQ(controller.key_range_end(), 0.0f);
}

TEST_F(Controllers, TheFloatRecordRoundTripsAndRecomputesTheRange) {
  AlphaController controller;
  controller.set_interpolator(float_keys({{0.0f, 1.0f}, {1.0f, 2.0f}}, 1.0f, 2.0f));
  controller.set_default_value(0.75f);
  controller.set_start_time(-9.0f);  // replaced by the range of the keys on reading
  Written w;
  controller.write(w.out);
  const std::string bytes = w.bytes();
  // The controller record, the version byte, then the counted reference.
  EXPECT_EQ(hex(bytes.substr(0, header().size() + 29)),
            hex(header() + controller_record(true, false, 1, -9.0f) + byte(0)));
  EXPECT_EQ(hex(bytes.substr(bytes.size() - 4)), hex(f32(0.75f)));

  Reading r(bytes);
  AlphaController back;
  back.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_TRUE(r.at_end());
  ASSERT_TRUE(back.interpolator());
  EXPECT_EQ(back.interpolator()->size(), 2u);
  EXPECT_EQ(back.default_value(), 0.75f);
  EXPECT_EQ(back.start_time(), 1.0f);
  EXPECT_EQ(back.end_time(), 2.0f);
}

TEST_F(Controllers, AFloatRecordWithoutInterpolatorGetsTheEmptyRange) {
  const std::string record =
      controller_record(true, false, 1, 5, 6) + byte(0) + i32(0) + i32(0) + f32(0.5f);
  Reading r(header() + record);
  MorphController controller;
  controller.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_FALSE(controller.interpolator());
  EXPECT_EQ(controller.start_time(), 3.4028235e38f);
  EXPECT_EQ(controller.end_time(), 0.0f);
  Morph morph;
  controller.set_target(&morph);
  controller.apply(3.0f);
  EXPECT_EQ(morph.times, std::vector<float>{0.5f});
}

// ---- setter controllers -----------------------------------------------------------------

TEST_F(Controllers, ASetterControllerDrivesOnlyTargetsOfItsClass) {
  Glass glass;
  Morph morph;
  AlphaController alpha;
  MorphController time;
  alpha.set_default_value(0.5f);
  time.set_default_value(2.0f);
  struct Case {
    halvo::g::LinearController<float>* controller;
    halvo::io::Object* target;
  };
  // Wrong classes (a damaged file can put a controller into any list) and no
  // target at all are left alone.
  const Case cases[] = {
      {&alpha, &morph}, {&time, &glass}, {&alpha, nullptr}, {&alpha, &glass}, {&time, &morph}};
  for (const Case& c : cases) {
    c.controller->set_target(c.target);
    c.controller->apply(0.0f);
  }
  EXPECT_EQ(glass.alphas, std::vector<float>{0.5f});
  EXPECT_EQ(morph.times, std::vector<float>{2.0f});
}

// ---- copies -----------------------------------------------------------------------------

TEST_F(Controllers, ACopySharesTheKeysAndCopiesEveryField) {
  AlphaController source;
  source.set_interpolator(float_keys({{0.0f, 0.0f}}, 0, 0));
  source.set_default_value(0.3f);
  source.compute_range();
  source.set_mode(2);
  source.set_speed(4);
  source.set_finished(true);
  source.local_time(0.25f);
  Glass glass;
  source.set_target(&glass);

  AlphaController copy(source);
  EXPECT_EQ(copy.interpolator().get(), source.interpolator().get());
  EXPECT_EQ(source.interpolator().use_count(), 2);
  EXPECT_EQ(copy.default_value(), 0.3f);
  EXPECT_EQ(copy.key_range_start(), 0.0f);
  EXPECT_EQ(copy.mode(), 2);
  EXPECT_EQ(copy.speed(), 4.0f);
  EXPECT_TRUE(copy.finished());
  EXPECT_EQ(copy.current_time(), source.current_time());
  // No context records a copy of the glass: the target is not cloned.
  EXPECT_EQ(copy.target(), nullptr);

  halvo::CopyContext context;
  Glass glass_copy;
  context.record(&glass, &glass_copy);
  AlphaController in_context(source);
  EXPECT_EQ(in_context.target(), &glass_copy);
}

}  // namespace
