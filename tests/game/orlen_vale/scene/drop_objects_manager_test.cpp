// Drops: an object flies along its arc and lands exactly on its target; a
// game saved in flight loads with the object landed; leaving the scene stops
// it where it stands.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/scene/DropObjectsManager.h"

namespace {

using halvo::math::Point2;
using halvo::orlen_vale::DropObjectsManager;
using halvo::orlen_vale::RenderableSceneObject;
using halvo::orlen_vale::round_half_away;
using halvo_test::i32;
using members_test::make_object;

// Stands for a missing tangent in drop_object. The four tangent arguments come as a pair for x,
// then a pair for y, so one axis can be bent while the other moves evenly.
constexpr std::optional<float> none = std::nullopt;

// The position set here is where a later drop starts its arc; the tests work out their expected
// points from it.
std::shared_ptr<RenderableSceneObject> object_at(int x, int y) {
  auto object = make_object("flyer");
  object->set_position({x, y});
  return object;
}

TEST(DropObjects, RoundingIsHalfAwayFromZeroAndSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int rounded;
  };
  // The values next to a half catch rounding done by adding 0.5 and truncating: 0.49999997f + 0.5f
  // is 1.0f in float arithmetic, which would give 1 instead of 0. The float 2147483648 is one more
  // than INT_MAX, and converting it to int is undefined in C++, so it has to saturate first;
  // -2147483648 is exactly INT_MIN and fits. NaN has no nearest integer and gives 0.
  const Case cases[] = {{2.5f, 3},
                        {-2.5f, -3},
                        {2.4999998f, 2},
                        {-0.5f, -1},
                        {0.49999997f, 0},
                        {-0.49999997f, 0},
                        {7.0f, 7},
                        {nan, 0},
                        {1e20f, INT_MAX},
                        {-1e20f, INT_MIN},
                        {inf, INT_MAX},
                        {-inf, INT_MIN},
                        {2147483648.0f, INT_MAX},
                        {-2147483648.0f, INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(round_half_away(c.value), c.rounded) << c.value;
}

TEST(DropObjects, TimeZeroNegativeOrNotFiniteLandsAtTheFirstUpdate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // No share of the way can be computed from these times: zero would divide by zero, and an
  // infinite flight would never end. Each is treated as a flight already over, but the landing
  // still waits for update.
  for (float time : {0.0f, -2.0f, nan, std::numeric_limits<float>::infinity()}) {
    auto object = object_at(10, 20);
    DropObjectsManager drops;
    drops.drop_object(object, {300, 400}, time, 5.0f, 5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(object->is_moved());
    EXPECT_EQ(object->position(), (Point2<int>(10, 20))) << time;  // nothing before the update
    EXPECT_TRUE(drops.is_dropping(object.get()));
    drops.update(0.016f);
    EXPECT_EQ(object->position(), (Point2<int>(300, 400))) << time;
    EXPECT_FALSE(drops.is_dropping(object.get()));
    EXPECT_EQ(drops.flight_count(), 0u);
  }
}

// With no tangents, the position is start plus the elapsed share of the distance. At step 5 that
// is x = 48.5 and y = -15.5 before rounding to whole coordinates.
TEST(DropObjects, NoTangentsFlyAtConstantSpeedAndLandOnTheExactTarget) {
  auto object = object_at(0, 0);
  DropObjectsManager drops;
  drops.drop_object(object, {97, -31}, 1.0f, none, none, none, none);
  for (int step = 1; step < 10; ++step) {
    drops.update(0.1f);
    const double s = step * 0.1;
    // Rounding to an integer accounts for up to 0.5 of the difference, and the extra 1e-4 covers
    // the error of adding 0.1f repeatedly.
    EXPECT_NEAR(object->position().x, 97.0 * s, 0.5 + 1e-4) << step;
    EXPECT_NEAR(object->position().y, -31.0 * s, 0.5 + 1e-4) << step;
    EXPECT_TRUE(drops.is_dropping(object.get()));
  }
  drops.update(0.1f);
  if (drops.is_dropping(object.get())) drops.update(0.1f);  // a float sliver of time
  EXPECT_EQ(object->position(), (Point2<int>(97, -31)));
  EXPECT_FALSE(drops.is_dropping(object.get()));
}

TEST(DropObjects, ZeroTangentsReachTheMidpointAtHalfTime) {
  auto object = object_at(-10, 7);
  DropObjectsManager drops;
  drops.drop_object(object, {91, 40}, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  drops.update(0.5f);
  // A quarter of the time: eased in, well short of a quarter of the way.
  const double s = 0.25;
  // The cubic that starts and ends with zero slope. At s = 0.25 it gives -0.03125 + 0.1875 =
  // 0.15625, so x is -10 + 15.78125 = 5.78125, which rounds to 6; constant speed would already be
  // at 15.25.
  const double ease = -2 * s * s * s + 3 * s * s;
  EXPECT_EQ(object->position().x, static_cast<int>(std::lround(-10.0 + 101.0 * ease)));
  drops.update(0.5f);
  // Half the time: the midpoint (40.5, 23.5), rounded away from zero.
  EXPECT_EQ(0.5 * -10.0 + 0.5 * 91.0, 40.5);
  EXPECT_EQ(object->position(), (Point2<int>(41, 24)));
}

TEST(DropObjects, ATargetAtTheStartWithTangentsGoesAwayAndComesBack) {
  auto object = object_at(50, 50);
  DropObjectsManager drops;
  // Start and target coincide, so only the y tangents can cause movement: leaving at -200 takes y
  // below 50, and arriving at +200 brings it back up. The x pair is absent, so x must stay at 50.
  drops.drop_object(object, {50, 50}, 1.0f, none, none, -200.0f, 200.0f);
  drops.update(0.25f);
  EXPECT_LT(object->position().y, 50);
  EXPECT_EQ(object->position().x, 50);
  // These steps bring the total to 1.25 s; the one after the landing at 1.0 s must leave the
  // object on its target.
  for (int i = 0; i < 4; ++i) drops.update(0.25f);
  EXPECT_EQ(object->position(), (Point2<int>(50, 50)));
}

TEST(DropObjects, ClearStopsWhereItStands) {
  auto object = object_at(0, 0);
  DropObjectsManager drops;
  drops.drop_object(object, {100, 0}, 1.0f, none, none, none, none);
  drops.update(0.25f);
  EXPECT_EQ(object->position(), (Point2<int>(25, 0)));
  drops.clear();
  EXPECT_FALSE(drops.is_dropping(object.get()));
  // Together with the step before clear, these updates pass the full flight time, so a flight that
  // was still kept would have moved the object on to (100, 0).
  drops.update(0.25f);
  drops.update(1.0f);
  EXPECT_EQ(object->position(), (Point2<int>(25, 0)));
}

TEST(DropObjects, AnObjectLeavingItsSceneKeepsFlyingAndLands) {
  auto scene = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
  auto object = object_at(0, 0);
  std::weak_ptr<RenderableSceneObject> weak = object;
  scene->add_object(object);
  DropObjectsManager drops;
  drops.drop_object(weak, {40, 80}, 1.0f, none, none, none, none);
  scene->remove_object(object.get());
  // The scene and the local pointer have both let go, so the manager must own the object while it
  // flies; holding it weakly would end the drop early.
  object.reset();  // only the arc holds it now
  ASSERT_FALSE(weak.expired());
  drops.update(0.5f);
  EXPECT_EQ(weak.lock()->position(), (Point2<int>(20, 40)));
  // Taken before the landing, because the finished flight gives up its reference and the object
  // could then be destroyed before its position is checked.
  auto held = weak.lock();
  drops.update(0.5f);
  drops.update(0.5f);
  EXPECT_EQ(held->position(), (Point2<int>(40, 80)));
}

TEST(DropObjects, AGoneObjectStartsNoFlight) {
  DropObjectsManager drops;
  std::weak_ptr<RenderableSceneObject> gone;
  {
    auto object = object_at(0, 0);
    gone = object;
  }
  // The weak pointer has expired by now, so the drop is ignored and no flight is counted.
  drops.drop_object(gone, {1, 1}, 1.0f, none, none, none, none);
  EXPECT_EQ(drops.flight_count(), 0u);
  EXPECT_FALSE(drops.is_dropping(nullptr));
}

TEST(DropObjects, TwoDropsOfOneObjectBothRunUntilEachEnds) {
  auto object = object_at(0, 0);
  DropObjectsManager drops;
  drops.drop_object(object, {100, 0}, 1.0f, none, none, none, none);
  drops.drop_object(object, {0, 100}, 0.5f, none, none, none, none);
  EXPECT_EQ(drops.flight_count(), 2u);
  drops.update(0.5f);  // the short one ends and lands its target
  // At 0.5 s the longer flight alone would put the object at (50, 0); the landing of the shorter
  // one is what remains after this update.
  EXPECT_EQ(object->position(), (Point2<int>(0, 100)));
  // The object counts as dropping while at least one of its flights is left. The next update moves
  // it by the longer flight alone, to 75 at 0.75 s.
  EXPECT_TRUE(drops.is_dropping(object.get()));
  drops.update(0.25f);
  EXPECT_EQ(object->position(), (Point2<int>(75, 0)));
}

// The object written first (as the scene writes its objects before its
// members), then the manager: the manager's part is the hand-made form.
TEST(DropObjects, SavedInFlightGoldenBytesAndLoadsOnTheTarget) {
  auto object = object_at(0, 0);
  DropObjectsManager drops;
  drops.drop_object(object, {-300, 1234}, 1.0f, none, none, none, none);
  drops.update(0.5f);
  ASSERT_EQ(object->position(), (Point2<int>(-150, 617)));

  // Holds the object's bytes alone, so that the manager's part can be compared as whatever follows
  // them.
  halvo_test::Written prefix;
  prefix.out << object;
  halvo_test::Written written;
  written.out << object;
  drops.write(written.out);
  ASSERT_EQ(written.out.state(), 0);
  // Version 0, one flight: record version 0, the object (identity 2, its
  // count block 3: both written before), the target.
  const std::string form = i32(0) + i32(1) + i32(0) + i32(2) + i32(3) + i32(-300) + i32(1234);
  EXPECT_EQ(written.bytes(), prefix.bytes() + form);

  // The -2 escape in front of the count is read too.
  const std::string escaped = i32(0) + i32(-2) + i32(1) + form.substr(8);
  for (const std::string& bytes : {written.bytes(), prefix.bytes() + escaped}) {
    halvo_test::Reading reading(bytes);
    std::shared_ptr<RenderableSceneObject> loaded;
    // The object has to be read before the manager, since the flight record only refers back to it
    // by identity.
    reading.in >> loaded;
    DropObjectsManager read_back;
    read_back.read(reading.in);
    ASSERT_EQ(reading.in.state(), 0);
    EXPECT_TRUE(reading.at_end());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->position(), (Point2<int>(-300, 1234)));
    EXPECT_EQ(read_back.flight_count(), 0u);
  }
}

TEST(DropObjects, BadStreamsAreRefused) {
  halvo_test::Written prefix;
  prefix.out << object_at(0, 0);
  struct Case {
    const char* what;
    std::string form;
    const char* message;
  };
  const Case cases[] = {
      {"version 1", i32(1) + i32(0), "Unknown drop objects record version."},
      {"record version 1", i32(0) + i32(1) + i32(1) + i32(2) + i32(3) + i32(0) + i32(0),
       "Unknown drop record version."},
      {"a count far beyond the bytes", i32(0) + i32(0x7fffffff), "Invalid element count"},
      {"a negative count", i32(0) + i32(-5), "Invalid element count"},
  };
  for (const Case& c : cases) {
    // The object's bytes come first so that identity 2 in a record refers to an object already
    // read.
    halvo_test::Reading reading(prefix.bytes() + c.form);
    std::shared_ptr<RenderableSceneObject> loaded;
    reading.in >> loaded;
    DropObjectsManager drops;
    const std::string text = halvo_test::failure_text([&] { drops.read(reading.in); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(loaded->position(), (Point2<int>(0, 0))) << c.what;
  }
}

}  // namespace
