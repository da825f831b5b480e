// Texture controllers: the texture index of sequences and switchers, the
// texture matrix (fixed cases and an independent formula), what reaches the
// material, and the records as hand-made bytes and round trips through the
// animation factories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "halvo/RefsIo.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "halvo/mobrin/a3d/Material.h"
#include "halvo/mobrin/a3d/MeshMorph.h"
#include "halvo/mobrin/a3d/TextureControllers.h"
#include "core/stream_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace texture_controllers_test {

namespace {

using halvo::mobrin::Matrix4;
using halvo::mobrin::Row4;
using halvo::mobrin::a3d::DiscreteTextureTransformationController;
using halvo::mobrin::a3d::Material;
using halvo::mobrin::a3d::MeshMorph;
using halvo::mobrin::a3d::TextureAnimation;
using halvo::mobrin::a3d::TextureAnimationController;
using halvo::mobrin::a3d::TextureChannel;
using halvo::mobrin::a3d::TextureSequence;
using halvo::mobrin::a3d::TextureSwitcher;
using halvo::mobrin::a3d::TextureTransformationController;
using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;
using halvo_test::Reading;
using halvo_test::Written;
namespace io = halvo::io;

// The controllers and animations travel by the names of the animation
// factories.
const auto* const factories = halvo::mobrin::a3d::a3d_factories();
// These strings are handed to write_object and also spelled out in the expected bytes. The leading
// "class " is part of the name, so it must stay.
constexpr const char* kSequenceName = "class halvo::mobrin::a3d::TextureSequence";
constexpr const char* kSwitcherName = "class halvo::mobrin::a3d::TextureSwitcher";
constexpr const char* kAnimationControllerName =
    "class halvo::mobrin::a3d::TextureAnimationController";
constexpr const char* kTransformationName =
    "class halvo::mobrin::a3d::TextureTransformationController";
constexpr const char* kDiscreteTransformationName =
    "class halvo::mobrin::a3d::DiscreteTextureTransformationController";

constexpr float kPi = 3.14159265358979f;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the bits unchanged, so infinity and the largest float come through exactly. The bytes are
// in the machine's own order.
std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
// Low byte first: 0xFF02 becomes 02 FF.
std::string u16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
// The count-and-character constructor keeps a zero byte as a string of length one.
std::string byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }
// The length comes first and no terminator follows: "a.png" is a 5 and then five characters.
std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }

// The controller record as written: enabled, not finished, loop, a range
// that reading replaces.
std::string controller_record() {
  // No key range in these tests is -7 to 70, so a controller that kept the times from its record
  // would fail the range checks. The linear round trip sets the same two values on its source to
  // make the bytes agree.
  return u16(0xFF02) + byte(1) + byte(0) + i32(0) + i32(1) + f32(-7.0f) + f32(70.0f) + f32(0.0f) +
         f32(1.0f);
}

// An object reference to a new object whose body follows, with its size.
std::string new_object(int32_t tag, const std::string& name, const std::string& body) {
  // The size covers the body alone, not the tag or the name. When one object is nested in another,
  // the inner tag, name and size are part of the outer body and count towards the outer size.
  return i32(tag) + new_name(name) + i32(static_cast<int32_t>(body.size())) + body;
}

TextureSequence sequence(int32_t frames, float duration, float start) {
  TextureSequence s;
  s.set_frame_count(frames);
  s.set_frame_duration(duration);
  s.set_sequence_start(start);
  return s;
}

// Keys are pairs of time and index. The index is stored as given, even beyond the count, and is
// only clamped on lookup: an index of 5 with a count of 4 is still written to the record as 5.
TextureSwitcher switcher(std::initializer_list<std::pair<float, int32_t>> keys, int32_t count) {
  TextureSwitcher s;
  for (const auto& [time, index] : keys) s.add_key(time, index);
  s.set_texture_count(count);
  return s;
}

// Writes the object by reference and reads it back through its factory.
template <class T>
std::unique_ptr<T> round_trip(const T& object, const char* name, std::string* bytes = nullptr) {
  // The checks here are EXPECT rather than ASSERT, because ASSERT returns without a value and
  // cannot be used in a function that returns one. Callers test the returned pointer for null
  // instead.
  Written w;
  w.out.write_object(&object, name, false);
  if (bytes) *bytes = w.bytes();
  Reading r(w.bytes());
  io::Object* read = r.in.read_object(nullptr);
  EXPECT_TRUE(r.in.good());
  // Reading must use up exactly what was written. A field skipped at the end of the record would
  // otherwise go unnoticed.
  EXPECT_TRUE(r.at_end());
  auto* typed = dynamic_cast<T*>(read);
  EXPECT_NE(typed, nullptr);
  // After a failed cast nothing owns the object that was read, so it is freed here; deleting null
  // does nothing.
  if (!typed) delete read;
  return std::unique_ptr<T>(typed);
}

// ---- texture animations ------------------------------------------------------------

TEST(TextureSequence, FrameAtTimeClampsToItsOwnFrames) {
  struct Case {
    int32_t frames;
    float duration, start, t;
    int32_t expected;
  };
  // The frame is (t - start) / duration, cut to a whole number and held within 0 to frames - 1:
  // (1.55 - 1) / 0.1 = 5.5 gives frame 5. The ordinary times lie in the middle of a frame, away
  // from boundaries where float rounding could decide. With no frames or a negative count the
  // answer is 0, not -1.
  const Case cases[] = {
      {10, 0.1f, 1.0f, 1.05f, 0},
      {10, 0.1f, 1.0f, 1.95f, 9},
      {10, 0.1f, 1.0f, 1.55f, 5},
      {10, 0.1f, 1.0f, 5.0f, 9},
      {10, 0.1f, 1.0f, 0.5f, 0},
      {1, 0.1f, 1.0f, 1.95f, 0},
      {0, 0.1f, 1.0f, 1.95f, 0},
      {-4, 0.1f, 1.0f, 1.95f, 0},
      // Conversions beyond the int32 range saturate instead of wrapping.
      {10, 0.1f, 0.0f, 1e30f, 9},
      {10, 0.1f, 0.0f, -1e30f, 0},
      {10, 0.1f, 0.0f, kInf, 9},
      {10, 0.1f, 0.0f, kNaN, 0},
      // A zero duration: past the start is infinitely far on, at it 0 / 0.
      {10, 0.0f, 1.0f, 1.5f, 9},
      {10, 0.0f, 1.0f, 1.0f, 0},
      {10, 0.0f, 1.0f, 0.5f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sequence(c.frames, c.duration, c.start).texture_index_at(c.t), c.expected)
        << c.frames << " frames of " << c.duration << " from " << c.start << " at " << c.t;
  }
}

TEST(TextureSequence, RangeAndFrameRate) {
  const TextureSequence s = sequence(10, 0.1f, 1.0f);
  EXPECT_EQ(s.animation_start_time(), 1.0f);
  // The end is the start plus all frames: 1 + 10 * 0.1 = 2.
  EXPECT_EQ(s.animation_end_time(), 2.0f);
  TextureSequence rate;
  // The duration of a new sequence, before any setter has run.
  EXPECT_FLOAT_EQ(rate.frame_duration(), 0.033f);
  // Rate and duration are reciprocals: 25 frames a second is 1 / 25 = 0.04 seconds a frame.
  rate.set_fps(25.0f);
  EXPECT_FLOAT_EQ(rate.frame_duration(), 0.04f);
  EXPECT_FLOAT_EQ(rate.fps(), 25.0f);
}

TEST(TextureSwitcher, IndexAtTimeClampsToItsOwnCount) {
  struct Case {
    const char* name;
    TextureSwitcher switcher;
    float t;
    int32_t expected;
  };
  // The lookup takes the last key at or before t, or the first key when t is earlier than all of
  // them, and then clamps the index to 0 .. count - 1. At 1.5 the key holds 5, which a count of 4
  // brings down to 3. Without textures or keys the result is 0.
  const Case cases[] = {
      {"first key", switcher({{0.0f, 2}, {1.0f, 5}}, 4), 0.5f, 2},
      {"second key beyond the count", switcher({{0.0f, 2}, {1.0f, 5}}, 4), 1.5f, 3},
      {"before the first key", switcher({{0.0f, 2}, {1.0f, 5}}, 4), -1.0f, 2},
      {"negative index", switcher({{0.0f, -3}}, 4), 0.0f, 0},
      {"no textures", switcher({{0.0f, 2}}, 0), 0.0f, 0},
      {"negative count", switcher({{0.0f, 2}}, -5), 0.0f, 0},
      {"no keys", switcher({}, 4), 0.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.switcher.texture_index_at(c.t), c.expected) << c.name;
}

TEST(TextureSwitcher, AddKeyAndClear) {
  // The keys are added out of time order, yet the first time must come out as 0.
  TextureSwitcher s = switcher({{1.0f, 1}, {0.0f, 2}, {1.0f, 3}}, 4);
  // A time keyed twice keeps its first index.
  EXPECT_EQ(s.texture_index_at(1.0f), 1);
  EXPECT_EQ(s.switch_keys().first_time(), 0.0f);
  EXPECT_EQ(s.animation_start_time(), 0.0f);
  // No end was set on this switcher, so its range runs on to 1e12 instead of stopping at the last
  // key, at time 1.
  EXPECT_EQ(s.animation_end_time(), 1e12f);
  s.clear();
  EXPECT_EQ(s.texture_count(), 0);
  EXPECT_TRUE(s.switch_keys().empty());
  // A cleared key list reports 0 for both times, unlike the empty interpolators of the
  // transformation controllers, whose stored range is the largest and the smallest normal float.
  EXPECT_EQ(s.switch_keys().first_time(), 0.0f);
  EXPECT_EQ(s.switch_keys().last_time(), 0.0f);
  EXPECT_EQ(s.texture_index_at(1.0f), 0);
}

// ---- the texture matrix --------------------------------------------------------------

// (u, v, 1, 1) x M, the first two components.
std::pair<float, float> map(const Matrix4& m, float u, float v) {
  // The third component is 1 so that row 2 of the matrix acts as the offset; this is why the tests
  // look for offsets in at(2, 0) and at(2, 1).
  Row4 row(u, v, 1.0f, 1.0f);
  halvo::mobrin::transform_by_matrix(row, m);
  return {row.x, row.y};
}

TextureTransformationController with_defaults(float offset_u, float offset_v, float scale_u,
                                              float scale_v, float angle) {
  // A channel without keys uses its default at any time, so a controller built here gives a
  // constant matrix. The angle is in radians.
  TextureTransformationController c;
  c.set_default_value(TextureChannel::offset_u, offset_u);
  c.set_default_value(TextureChannel::offset_v, offset_v);
  c.set_default_value(TextureChannel::scale_u, scale_u);
  c.set_default_value(TextureChannel::scale_v, scale_v);
  c.set_default_value(TextureChannel::rotation_angle, angle);
  return c;
}

TEST(TextureMatrix, FixedCases) {
  struct Case {
    const char* name;
    float defaults[5];
    float u, v, expected_u, expected_v;
  };
  // The offset is subtracted: 0.3 - 0.25 = 0.05. Scaling works about the centre 0.5: (1 - 0.5) * 2
  // + 0.5 = 1.5. For the quarter turn, (1, 0.5) is (0.5, 0) from the centre, turns by minus the
  // angle to (0, -0.5), and ends at (0.5, 0).
  const Case cases[] = {
      {"identity", {0, 0, 1, 1, 0}, 0.3f, 0.8f, 0.3f, 0.8f},
      {"offset u", {0.25f, 0, 1, 1, 0}, 0.3f, 0.8f, 0.05f, 0.8f},
      {"scale u keeps the centre", {0, 0, 2, 1, 0}, 0.5f, 0.5f, 0.5f, 0.5f},
      {"scale u", {0, 0, 2, 1, 0}, 1.0f, 0.5f, 1.5f, 0.5f},
      {"quarter turn about the centre", {0, 0, 1, 1, kPi / 2}, 1.0f, 0.5f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    const TextureTransformationController controller =
        with_defaults(c.defaults[0], c.defaults[1], c.defaults[2], c.defaults[3], c.defaults[4]);
    Matrix4 m;
    controller.compute_texture_matrix(m, 0.0f);
    const auto [u, v] = map(m, c.u, c.v);
    EXPECT_NEAR(u, c.expected_u, 1e-6f) << c.name;
    EXPECT_NEAR(v, c.expected_v, 1e-6f) << c.name;
  }
}

TEST(TextureMatrix, IdentityDefaultsGiveTheIdentityAndAnOffsetOnlyItsRow) {
  Matrix4 m;
  with_defaults(0, 0, 1, 1, 0).compute_texture_matrix(m, 0.0f);
  EXPECT_TRUE(m.is_identity());
  with_defaults(0.25f, 0, 1, 1, 0).compute_texture_matrix(m, 0.0f);
  // With no turn and a scale of 1 the moves to and from the centre cancel exactly, so only minus
  // the offset remains and plain equality holds.
  EXPECT_EQ(m.at(2, 0), -0.25f);
  EXPECT_EQ(m.at(2, 1), 0.0f);
  EXPECT_TRUE(with_defaults(0, 0, 1, 1, 0).is_identity());
  EXPECT_FALSE(with_defaults(0, 0, 1, 1, 0.1f).is_identity());
  TextureTransformationController keyed;
  // A key is value first, then time, the reverse of the pairs given to switcher(). The value 1
  // equals the neutral scale, and the controller still does not count as an identity: having a key
  // is enough.
  keyed.keys(TextureChannel::scale_v).insert({1.0f, 0.0f});
  EXPECT_FALSE(keyed.is_identity());
}

TEST(TextureMatrix, MatchesTheCentredFormulaOnRandomValues) {
  std::mt19937 rng(113);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (int trial = 0; trial < 100; ++trial) {
    // Declarators in one statement are initialised from left to right, so the random draws go to
    // the variables in a fixed order.
    const float ou = value(rng), ov = value(rng), su = value(rng), sv = value(rng),
                r = value(rng) * kPi, u = value(rng), v = value(rng);
    Matrix4 m;
    with_defaults(ou, ov, su, sv, r).compute_texture_matrix(m, 0.0f);
    // Move by minus the offset, turn by minus r about the centre, scale there.
    const double x = double(u) - ou - 0.5, y = double(v) - ov - 0.5;
    // The turn comes before the scale. The order matters because su and sv differ: swapping the
    // two steps would shear the result. Negative scales, which mirror the texture, are covered as
    // well.
    const double a = -double(r);
    const double tx = x * std::cos(a) - y * std::sin(a), ty = x * std::sin(a) + y * std::cos(a);
    const double eu = tx * su + 0.5, ev = ty * sv + 0.5;
    const auto [gu, gv] = map(m, u, v);
    EXPECT_NEAR(gu, eu, 1e-4) << "trial " << trial;
    EXPECT_NEAR(gv, ev, 1e-4) << "trial " << trial;
  }
}

TEST(TextureMatrix, KeysWinOverDefaultsLinearBlendsDiscreteHolds) {
  // The default of 5 would show up as -5 in the matrix if it were used although keys exist.
  TextureTransformationController linear = with_defaults(5, 0, 1, 1, 0);
  DiscreteTextureTransformationController discrete;
  discrete.set_default_value(TextureChannel::offset_u, 5);
  linear.keys(TextureChannel::offset_u).insert({0.0f, 0.0f});
  linear.keys(TextureChannel::offset_u).insert({1.0f, 1.0f});
  discrete.keys(TextureChannel::offset_u).insert({0.0f, 0.0f});
  discrete.keys(TextureChannel::offset_u).insert({1.0f, 1.0f});
  Matrix4 m;
  // Halfway between 0 at time 0 and 1 at time 1 the linear channel gives 0.5, stored as -0.5. The
  // discrete one holds 0 until time 1 is reached.
  linear.compute_texture_matrix(m, 0.5f);
  EXPECT_FLOAT_EQ(m.at(2, 0), -0.5f);
  // m still holds -0.5 from the linear controller, so getting 0 also shows that the matrix is
  // built anew and not multiplied onto what was there.
  discrete.compute_texture_matrix(m, 0.5f);
  EXPECT_FLOAT_EQ(m.at(2, 0), 0.0f);
  discrete.compute_texture_matrix(m, 1.0f);
  EXPECT_FLOAT_EQ(m.at(2, 0), -1.0f);
}

TEST(TextureMatrix, RangeSpansTheFiveInterpolators) {
  TextureTransformationController c;
  // Five empty interpolators: their stored range (largest float, smallest
  // normal float) meets the bounds 100000 and 0.
  c.compute_range();
  // The start is the smaller of 100000 and the stored starts, the end the larger of 0 and the
  // stored ends. With no keys at all the start therefore lies after the end.
  EXPECT_EQ(c.start_time(), 100000.0f);
  EXPECT_EQ(c.end_time(), 1.1754944e-38f);
  // Only the stored times change; no keys are inserted, and the range follows these times
  // regardless. The start becomes min(2, 1) = 1 and the end max(3, 8) = 8, while the three
  // untouched channels have no effect.
  c.keys(TextureChannel::offset_v).set_first_time(2.0f);
  c.keys(TextureChannel::offset_v).set_last_time(3.0f);
  c.keys(TextureChannel::rotation_angle).set_first_time(1.0f);
  c.keys(TextureChannel::rotation_angle).set_last_time(8.0f);
  c.compute_range();
  EXPECT_EQ(c.key_range_start(), 1.0f);
  EXPECT_EQ(c.key_range_end(), 8.0f);
  EXPECT_EQ(c.start_time(), 1.0f);
  EXPECT_EQ(c.end_time(), 8.0f);
}

// ---- what reaches the material ------------------------------------------------------

TEST(TextureControllersApply, OnlyAMaterialTargetIsDriven) {
  Material material;
  MeshMorph morph;
  // The offset is not neutral, so a matrix computed by mistake for the wrong target would not be
  // the identity.
  TextureTransformationController transform = with_defaults(0.25f, 0, 1, 1, 0);
  TextureAnimationController animation;
  animation.set_animation(std::make_shared<TextureSequence>(sequence(4, 1.0f, 0.0f)));

  // Another kind of controlled object, or none: nothing happens, and the
  // controllers' own state does not move either.
  for (halvo::io::Object* target :
       {static_cast<halvo::io::Object*>(&morph), static_cast<halvo::io::Object*>(nullptr)}) {
    transform.set_target(target);
    animation.set_target(target);
    transform.apply(1.0f);
    animation.apply(2.5f);
    EXPECT_TRUE(transform.matrix().is_identity());
    EXPECT_EQ(animation.current_time(), 0.0f);
  }
  // The morph has a time of its own, which shows that the controllers did not write to the wrong
  // kind of object.
  EXPECT_EQ(morph.morph_time, 0.0f);

  transform.set_target(&material);
  animation.set_target(&material);
  transform.apply(1.0f);
  animation.apply(2.5f);
  EXPECT_EQ(material.texture_matrix.at(2, 0), -0.25f);
  // The controller keeps the matrix it computed, and the material receives an equal one.
  EXPECT_EQ(transform.matrix(), material.texture_matrix);
  // At 2.5 with one-second frames from 0, frame 2 is showing.
  EXPECT_EQ(material.texture_index, 2);
}

TEST(TextureControllersApply, NothingWhileDisabledOrWithoutAnimation) {
  Material material;
  // An index of 1 tells "left alone" apart from "reset to 0".
  material.texture_index = 1;
  TextureAnimationController empty;
  empty.set_target(&material);
  empty.apply(3.0f);
  EXPECT_EQ(material.texture_index, 1);

  TextureAnimationController disabled;
  disabled.set_animation(std::make_shared<TextureSequence>(sequence(4, 1.0f, 0.0f)));
  disabled.set_target(&material);
  disabled.set_enabled(false);
  // Enabled, this call would have selected frame 3.
  disabled.apply(3.0f);
  EXPECT_EQ(material.texture_index, 1);

  TextureTransformationController transform = with_defaults(0.25f, 0, 1, 1, 0);
  transform.set_target(&material);
  transform.set_enabled(false);
  transform.apply(0.0f);
  // A new material starts with an identity matrix, and the disabled controller's offset of 0.25
  // must not reach it.
  EXPECT_TRUE(material.texture_matrix.is_identity());
}

TEST(TextureControllersApply, TheMaterialIgnoresIndicesBeyondItsTextures) {
  // The animations clamp only to their own counts; a material with fewer
  // resolved textures keeps its index rather than reading past its array.
  struct Case {
    const char* name;
    std::shared_ptr<TextureAnimation> animation;
    size_t textures;
    int32_t expected;
  };
  // The last two numbers are the size of the material's texture array and the index expected after
  // the apply. At 4.5 the sequence asks for frame 4, which is beyond 3 textures, so the index
  // stays 0. An empty array accepts any index here: 7 is stored to be used once the textures are
  // there.
  const Case cases[] = {
      {"switcher index within", std::make_shared<TextureSwitcher>(switcher({{0.0f, 2}}, 10)), 3, 2},
      {"switcher index beyond", std::make_shared<TextureSwitcher>(switcher({{0.0f, 7}}, 10)), 3, 0},
      {"sequence beyond", std::make_shared<TextureSequence>(sequence(5, 1.0f, 0.0f)), 3, 0},
      {"textures not resolved yet", std::make_shared<TextureSwitcher>(switcher({{0.0f, 7}}, 10)), 0,
       7},
  };
  for (const Case& c : cases) {
    Material material;
    // Only the size of the array matters here, so the entries are left default-made.
    material.textures.resize(c.textures);
    TextureAnimationController controller;
    controller.set_animation(c.animation);
    controller.set_target(&material);
    controller.apply(4.5f);
    EXPECT_EQ(material.texture_index, c.expected) << c.name;
  }
}

TEST(TextureControllersApply, ThroughTheMaterialsControllerList) {
  Material material;
  auto* controller = new TextureAnimationController();
  controller->set_animation(std::make_shared<TextureSequence>(sequence(10, 0.1f, 1.0f)));
  // No set_target call is needed: being in the material's list is enough for set_time to drive
  // this material.
  material.add_controller(halvo::Refs<halvo::g::Controller>(controller));
  // set_animation does not touch the controller's range, which stays at 0 to infinity. Without
  // these two calls the time 2.35 would not loop, and the sequence would stop at its last frame,
  // 9.
  controller->set_start_time(1.0f);
  controller->set_end_time(2.0f);
  // The range is one second long, so 2.35 becomes 1.35, and (1.35 - 1) / 0.1 = 3.5 selects index
  // 3.
  material.set_time(2.35f);  // loops to 1.35: the fourth frame
  EXPECT_EQ(material.texture_index, 3);
}

// ---- records --------------------------------------------------------------------------

TEST(TextureRecords, SequenceBytesAndRoundTrip) {
  const TextureSequence source = sequence(10, 0.1f, 1.0f);
  std::string bytes;
  const auto read = round_trip(source, kSequenceName, &bytes);
  // Compared as hex so that a mismatch prints readably. Duration, start and frame count follow
  // each other in that order.
  EXPECT_EQ(hex(bytes),
            hex(header() + new_object(2, kSequenceName, i32(0) + f32(0.1f) + f32(1.0f) + i32(10))));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->frame_count(), 10);
  // Floats are stored bit for bit, so they must come back equal without a tolerance.
  EXPECT_EQ(read->frame_duration(), 0.1f);
  EXPECT_EQ(read->sequence_start(), 1.0f);
}

TEST(TextureRecords, SwitcherBytesAndRoundTrip) {
  TextureSwitcher source = switcher({{0.0f, 2}, {1.0f, 5}}, 4);
  source.set_switcher_end(3.0f);
  source.set_texture_names({"a.png", "bb.png"});
  // The key list stores its first and last time, the number of keys, and then each key as index
  // before time, the reverse of the order in switcher(). The index 5 is written unclamped.
  const std::string keys =
      byte(0) + f32(0.0f) + f32(1.0f) + i32(2) + i32(2) + f32(0.0f) + i32(5) + f32(1.0f);
  std::string bytes;
  const auto read = round_trip(source, kSwitcherName, &bytes);
  // The texture count comes last, after the keys, and is separate from the number of names: here
  // there are two names and a count of 4.
  const std::string body =
      byte(0) + f32(3.0f) + i32(2) + str("a.png") + str("bb.png") + keys + i32(4);
  EXPECT_EQ(hex(bytes), hex(header() + new_object(2, kSwitcherName, body)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->switcher_end(), 3.0f);
  EXPECT_EQ(read->texture_names(), source.texture_names());
  EXPECT_EQ(read->texture_count(), 4);
  // The stored 5 is still clamped to 3 after reading, so both the raw index and the count survived
  // the trip.
  EXPECT_EQ(read->texture_index_at(1.5f), 3);

  // A name count of -2 is followed by the real count.
  const std::string marked =
      byte(0) + f32(3.0f) + i32(-2) + i32(2) + str("a.png") + str("bb.png") + keys + i32(4);
  Reading r(header() + new_object(2, kSwitcherName, marked));
  std::unique_ptr<io::Object> object(r.in.read_object(nullptr));
  auto* marked_read = dynamic_cast<TextureSwitcher*>(object.get());
  ASSERT_NE(marked_read, nullptr);
  EXPECT_EQ(marked_read->texture_names(), source.texture_names());
  // The keys come after the names, so a correct lookup shows that the extra number was consumed
  // and the rest of the record was read from the right place.
  EXPECT_EQ(marked_read->texture_index_at(0.5f), 2);
}

TEST(TextureRecords, AnimationControllerTakesTheRangeOfItsAnimation) {
  TextureAnimationController source;
  source.set_animation(std::make_shared<TextureSequence>(sequence(10, 0.1f, 1.0f)));
  std::string bytes;
  const auto read = round_trip(source, kAnimationControllerName, &bytes);
  const std::string sequence_body = i32(0) + f32(0.1f) + f32(1.0f) + i32(10);
  // The record carries the source's own range, 0 to infinity: giving a controller an animation
  // does not change its times. The range 1 to 2 of the sequence is taken over on reading.
  const std::string body = u16(0xFF02) + byte(1) + byte(0) + i32(0) + i32(1) + f32(0.0f) +
                           f32(kInf) + f32(0.0f) + f32(1.0f) +
                           new_object(3, kSequenceName, sequence_body) + i32(4) + new_name("long") +
                           i32(4) + i32(0);
  EXPECT_EQ(hex(bytes), hex(header() + new_object(2, kAnimationControllerName, body)));
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->animation());
  EXPECT_EQ(read->start_time(), 1.0f);
  EXPECT_EQ(read->end_time(), 2.0f);

  // Without an animation the range stays as read.
  TextureAnimationController none;
  none.set_start_time(0.5f);
  none.set_end_time(4.0f);
  const auto read_none = round_trip(none, kAnimationControllerName);
  ASSERT_TRUE(read_none);
  EXPECT_FALSE(read_none->animation());
  EXPECT_EQ(read_none->start_time(), 0.5f);
  EXPECT_EQ(read_none->end_time(), 4.0f);
}

TEST(TextureRecords, OneAnimationSharedByTwoControllersStaysShared) {
  const auto shared = std::make_shared<TextureSwitcher>(switcher({{0.0f, 1}}, 2));
  TextureAnimationController first, second;
  first.set_animation(shared);
  second.set_animation(shared);
  // Both controllers go into one stream and are read back through one reader. Sharing can only be
  // kept within a stream, because that is where the second mention of the animation can refer back
  // to the first.
  Written w;
  w.out.write_object(&first, kAnimationControllerName, false);
  w.out.write_object(&second, kAnimationControllerName, false);
  Reading r(w.bytes());
  std::unique_ptr<io::Object> a(r.in.read_object(nullptr));
  std::unique_ptr<io::Object> b(r.in.read_object(nullptr));
  ASSERT_TRUE(r.in.good());
  auto* ca = dynamic_cast<TextureAnimationController*>(a.get());
  auto* cb = dynamic_cast<TextureAnimationController*>(b.get());
  ASSERT_TRUE(ca && cb);
  // Without this check two missing animations would compare equal below and the test would pass
  // for the wrong reason.
  ASSERT_TRUE(ca->animation());
  EXPECT_EQ(ca->animation().get(), cb->animation().get());
}

TEST(TextureRecords, AnAnimationOfAnotherClassFailsTheStream) {
  // A transformation controller where the texture animation belongs.
  std::string transform_body = controller_record();
  // Five empty interpolators and then five zero defaults make a complete record for the inner
  // controller, so the failure comes from its class and not from broken bytes.
  for (int i = 0; i < 5; ++i) transform_body += i32(-255) + f32(0) + f32(0) + i32(0);
  for (int i = 0; i < 5; ++i) transform_body += f32(0);
  const std::string body = controller_record() +
                           new_object(3, kTransformationName, transform_body) + i32(4) +
                           new_name("long") + i32(4) + i32(0);
  Reading r(header() + new_object(2, kAnimationControllerName, body), true, 0);
  std::unique_ptr<io::Object> object(r.in.read_object(nullptr));
  EXPECT_FALSE(r.in.good());
  // Reading may yield no object at all or a partly read one. If there is a controller, it must not
  // hold the object of the wrong class.
  if (auto* controller = dynamic_cast<TextureAnimationController*>(object.get())) {
    EXPECT_FALSE(controller->animation());
  }
}

// A texture transformation body: the five interpolators as given, then the
// defaults 0.1, 0.2, 3, 4, 0.5.
std::string transformation_body(const std::string interpolators[5]) {
  // The result is the body alone; new_object adds the tag, the name and the size around it.
  std::string body = controller_record();
  for (int i = 0; i < 5; ++i) body += interpolators[i];
  for (float v : {0.1f, 0.2f, 3.0f, 4.0f, 0.5f}) body += f32(v);
  return body;
}

TEST(TextureRecords, LinearTransformationReadsEveryInterpolatorVersion) {
  // Offset u keys (0 at 1, 1 at 3), range 1..3, in each linear record form;
  // the other four empty with ranges that widen the controller's to 0.5..6.
  const std::string keys = i32(2) + f32(0.0f) + f32(1.0f) + f32(1.0f) + f32(3.0f);
  struct Case {
    const char* name;
    std::string offset_u;
  };
  // The two tagged forms start with a negative number. The untagged one starts directly with the
  // start time, and 1.0 read as an integer is 1065353216, so the reader has to tell the forms
  // apart by these first four bytes.
  const Case cases[] = {
      {"version 1", i32(-255) + f32(1.0f) + f32(3.0f) + keys},
      {"version 0", i32(-256) + f32(1.0f) + f32(3.0f) + keys},
      {"untagged", f32(1.0f) + f32(3.0f) + keys},
  };
  for (const Case& c : cases) {
    // Empty interpolators count towards the range through their stored times: the start is min(1,
    // 0.5, 2, 4, 1) = 0.5 and the end max(3, 0.5, 6, 5, 1) = 6. The -7 and 70 of the controller
    // record must not remain.
    const std::string interpolators[5] = {
        c.offset_u,
        i32(-255) + f32(0.5f) + f32(0.5f) + i32(0),
        i32(-255) + f32(2.0f) + f32(6.0f) + i32(0),
        i32(-255) + f32(4.0f) + f32(5.0f) + i32(0),
        i32(-255) + f32(1.0f) + f32(1.0f) + i32(0),
    };
    Reading r(header() + new_object(2, kTransformationName, transformation_body(interpolators)));
    std::unique_ptr<io::Object> object(r.in.read_object(nullptr));
    ASSERT_TRUE(r.in.good()) << c.name;
    EXPECT_TRUE(r.at_end()) << c.name;
    auto* read = dynamic_cast<TextureTransformationController*>(object.get());
    ASSERT_NE(read, nullptr) << c.name;
    EXPECT_EQ(read->keys(TextureChannel::offset_u).size(), 2u) << c.name;
    // Time 2 lies halfway between the keys at 1 and 3, so the value is 0.5 whichever form was
    // read.
    EXPECT_FLOAT_EQ(read->keys(TextureChannel::offset_u).evaluate(2.0f), 0.5f) << c.name;
    EXPECT_EQ(read->default_value(TextureChannel::offset_v), 0.2f) << c.name;
    EXPECT_EQ(read->default_value(TextureChannel::scale_u), 3.0f) << c.name;
    EXPECT_EQ(read->default_value(TextureChannel::rotation_angle), 0.5f) << c.name;
    EXPECT_EQ(read->start_time(), 0.5f) << c.name;
    EXPECT_EQ(read->end_time(), 6.0f) << c.name;
  }
}

TEST(TextureRecords, TransformationControllersWriteTheirRecordsAndRoundTrip) {
  TextureTransformationController linear = with_defaults(0.1f, 0.2f, 3.0f, 4.0f, 0.5f);
  // These are the times that controller_record() spells out, needed for the byte comparison; on
  // reading they give way to the range of the keys.
  linear.set_start_time(-7.0f);
  linear.set_end_time(70.0f);
  // Value 2 at time 1. The stored range is then set to 1 .. 1 explicitly, to agree with the bytes
  // expected for this channel.
  linear.keys(TextureChannel::scale_v).insert({2.0f, 1.0f});
  linear.keys(TextureChannel::scale_v).set_first_time(1.0f);
  linear.keys(TextureChannel::scale_v).set_last_time(1.0f);
  const std::string empty = i32(-255) + f32(3.4028235e38f) + f32(1.1754944e-38f) + i32(0);
  const std::string scale_v = i32(-255) + f32(1.0f) + f32(1.0f) + i32(1) + f32(2.0f) + f32(1.0f);
  const std::string interpolators[5] = {empty, empty, empty, scale_v, empty};
  std::string bytes;
  const auto read = round_trip(linear, kTransformationName, &bytes);
  EXPECT_EQ(hex(bytes),
            hex(header() + new_object(2, kTransformationName, transformation_body(interpolators))));
  ASSERT_TRUE(read);
  // The four empty channels take no part: their stored start is huge and their stored end almost
  // 0, so the single key decides both times.
  EXPECT_EQ(read->start_time(), 1.0f);
  EXPECT_EQ(read->end_time(), 1.0f);
  // Before, at and after the only key. The matrices must be exactly equal, since keys and defaults
  // pass through the stream unrounded.
  for (float t : {0.0f, 1.0f, 2.0f}) {
    Matrix4 a, b;
    linear.compute_texture_matrix(a, t);
    read->compute_texture_matrix(b, t);
    EXPECT_EQ(a, b) << t;
  }

  DiscreteTextureTransformationController discrete;
  discrete.set_default_value(TextureChannel::rotation_angle, 1.25f);
  discrete.keys(TextureChannel::offset_u).insert({0.5f, 2.0f});
  discrete.keys(TextureChannel::offset_u).insert({0.75f, 4.0f});
  const auto read_discrete = round_trip(discrete, kDiscreteTransformationName, &bytes);
  ASSERT_TRUE(read_discrete);
  // Discrete interpolator records begin with their version byte.
  const std::string discrete_empty = byte(0) + f32(3.4028235e38f) + f32(1.1754944e-38f) + i32(0);
  // A linear record could not match this pattern: there the range is preceded by the last byte of
  // -255, which is not zero.
  EXPECT_NE(bytes.find(discrete_empty), std::string::npos);
  EXPECT_EQ(read_discrete->default_value(TextureChannel::rotation_angle), 1.25f);
  // A discrete channel holds its last key: 0.5 from time 2, and 0.75 from time 4. Blending would
  // give 0.625 at time 3.
  EXPECT_EQ(read_discrete->keys(TextureChannel::offset_u).evaluate(3.0f), 0.5f);
  EXPECT_EQ(read_discrete->keys(TextureChannel::offset_u).evaluate(4.5f), 0.75f);
}

TEST(TextureRecords, TruncatedRecordsFailCleanly) {
  TextureSwitcher animation = switcher({{0.0f, 2}, {1.0f, 5}}, 4);
  animation.set_texture_names({"a.png"});
  TextureAnimationController controller;
  controller.set_animation(std::make_shared<TextureSwitcher>(animation));
  TextureTransformationController transform = with_defaults(0.1f, 0.2f, 3.0f, 4.0f, 0.5f);
  transform.keys(TextureChannel::offset_u).insert({1.0f, 1.0f});
  struct Case {
    const io::Object* object;
    const char* name;
  };
  // The first record has another object nested in it and the second has a list of keys, so cuts
  // fall inside nested sizes and names as well as inside plain values.
  const Case cases[] = {{&controller, kAnimationControllerName}, {&transform, kTransformationName}};
  for (const Case& c : cases) {
    Written w;
    w.out.write_object(c.object, c.name, false);
    const std::string bytes = w.bytes();
    // Tries each length from the bare header up to one byte short of the full record. Even the
    // loss of the final byte must put the stream in a failed state.
    for (size_t length = header().size(); length < bytes.size(); ++length) {
      Reading r(bytes.substr(0, length), true, 0);
      // A failed read may still hand back an object; the pointer frees it if so.
      std::unique_ptr<io::Object> object(r.in.read_object(nullptr));
      EXPECT_FALSE(r.in.good()) << c.name << " cut at " << length;
    }
  }
}

// ---- copies ---------------------------------------------------------------------------

TEST(TextureCopies, AnimationsAreSharedAndKeysCopied) {
  TextureAnimationController source;
  source.set_animation(std::make_shared<TextureSequence>(sequence(3, 0.5f, 0.0f)));
  const TextureAnimationController copy(source);
  // The copy points to the same animation object, so a change made to it through one controller is
  // seen by the other.
  EXPECT_EQ(copy.animation().get(), source.animation().get());

  TextureTransformationController transform = with_defaults(0.1f, 0, 1, 1, 0);
  transform.keys(TextureChannel::offset_u).insert({1.0f, 1.0f});
  // The copy is taken between the two inserts. Finding one key in it shows that its key lists are
  // its own and do not follow later changes to the source.
  TextureTransformationController transform_copy(transform);
  transform.keys(TextureChannel::offset_u).insert({2.0f, 2.0f});
  EXPECT_EQ(transform_copy.keys(TextureChannel::offset_u).size(), 1u);
  EXPECT_EQ(transform_copy.default_value(TextureChannel::offset_u), 0.1f);

  const TextureSwitcher switch_source = switcher({{0.0f, 1}}, 3);
  const TextureSwitcher switch_copy(switch_source);
  // Lookup needs both the keys and the count, so a copy that lost either one would answer 0 here.
  EXPECT_EQ(switch_copy.texture_index_at(0.0f), 1);
  EXPECT_EQ(switch_copy.texture_count(), 3);
}

}  // namespace

}  // namespace texture_controllers_test
