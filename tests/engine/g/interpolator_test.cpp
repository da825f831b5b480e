// Keyframe interpolators: evaluation between, at and beyond keys, the
// spherical blend of rotations (against glm), and the records with every
// version a reader meets.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "halvo/g/Interpolators.h"
#include "core/stream_test_support.h"

namespace {

using halvo::g::DiscreteInterpolator;
using halvo::g::DiscreteKey;
using halvo::g::LinearInterpolator;
using halvo::g::LinearKey;
using halvo::g::Quaternionf;
using halvo::g::Vector3f;
using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::Reading;
using halvo_test::Written;

using LinearFloat = LinearInterpolator<LinearKey<float>>;
using LinearInt = LinearInterpolator<LinearKey<int>>;
using LinearVector = LinearInterpolator<LinearKey<Vector3f>>;
using LinearRotation = LinearInterpolator<LinearKey<Quaternionf>>;
using DiscreteInt = DiscreteInterpolator<DiscreteKey<int>>;
using DiscreteFloat = DiscreteInterpolator<DiscreteKey<float>>;

// Copies the float's own four bytes, so NaN and infinity go into a record bit for bit and the
// result keeps the byte order of the machine running the test.
std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Keys go in one by one through insert, in list order, so its sorting and its dropping of repeated
// times apply here too. The result of insert is ignored, and the stored first and last time stay
// at their initial values. A test that needs a range sets it afterwards.
template <class I>
I with_keys(std::initializer_list<typename I::Key> keys) {
  I interpolator;
  for (const auto& key : keys) interpolator.insert(key);
  return interpolator;
}

// ---- evaluation ------------------------------------------------------------------------

TEST(LinearInterpolator, FloatValuesBlendBetweenKeysAndHoldBeyondThem) {
  // A key is written value first, then time: 0 at time 0 and 10 at time 2.
  const auto keys = with_keys<LinearFloat>({{0.0f, 0.0f}, {10.0f, 2.0f}});
  struct Case {
    float t, expected;
  };
  // At t = 0.5 the fraction is 0.5 / 2 = 0.25, which gives 0.25 * 10 = 2.5. Times before 0 or
  // after 2 hold the nearer key's value and do not extend the slope.
  const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f},  {0.5f, 2.5f},
                        {1.0f, 5.0f},  {2.0f, 10.0f}, {5.0f, 10.0f}};
  for (const Case& c : cases) EXPECT_EQ(keys.evaluate(c.t), c.expected) << "t = " << c.t;
}

TEST(LinearInterpolator, AKeyTimeGivesThatKeyValueExactly) {
  // Values whose blend would round: only a = 0 gives them back bit for bit.
  const auto keys =
      with_keys<LinearFloat>({{0.1f, 0.3f}, {0.7f, 0.9f}, {-123.456f, 1.7f}, {1e-7f, 2.9f}});
  for (const auto& key : keys.keys()) EXPECT_EQ(keys.evaluate(key.time), key.value);

  // The squares of q0 sum to about 0.9993, so it is not quite a unit quaternion. Exact equality
  // below therefore also requires that a key's value comes back without being normalised.
  const Quaternionf q0(0.1f, 0.2f, 0.3f, 0.927f), q1(-0.5f, 0.5f, -0.5f, 0.5f);
  const auto rotations = with_keys<LinearRotation>({{q0, 1.0f}, {q1, 2.0f}});
  EXPECT_EQ(rotations.evaluate(1.0f), q0);
  EXPECT_EQ(rotations.evaluate(2.0f), q1);
}

TEST(LinearInterpolator, VectorsBlendPerComponent) {
  const auto keys =
      with_keys<LinearVector>({{Vector3f(0, 10, -4), 1.0f}, {Vector3f(4, 0, 4), 3.0f}});
  // Time 2 lies halfway between the keys at 1 and 3, so each component is the mean of its two
  // values, as in (10 + 0) / 2 = 5.
  EXPECT_EQ(keys.evaluate(2.0f), Vector3f(2, 5, 0));
  EXPECT_EQ(keys.evaluate(0.0f), Vector3f(0, 10, -4));
  EXPECT_EQ(keys.evaluate(3.5f), Vector3f(4, 0, 4));
}

TEST(LinearInterpolator, IntegerValuesBlendWithoutOverflow) {
  // The difference of the two values does not fit an int32.
  const auto keys = with_keys<LinearInt>({{INT_MIN, 0.0f}, {INT_MAX, 1.0f}});
  EXPECT_EQ(keys.evaluate(0.0f), INT_MIN);
  EXPECT_EQ(keys.evaluate(1.0f), INT_MAX);
  // INT_MIN is exact as a float, while INT_MAX rounds up to 2^31, so the middle lies near 0 but
  // need not hit it. The tolerance covers float spacing at that magnitude.
  EXPECT_NEAR(keys.evaluate(0.5f), 0, 256);
  // Both values round to 2^31 as floats: the blend saturates instead of
  // converting an out-of-range float.
  const auto top = with_keys<LinearInt>({{INT_MAX, 0.0f}, {INT_MAX - 1, 1.0f}});
  EXPECT_EQ(top.evaluate(0.5f), INT_MAX);
  const auto small = with_keys<LinearInt>({{0, 0.0f}, {10, 1.0f}});
  EXPECT_EQ(small.evaluate(0.25f), 2);  // toward zero
}

TEST(DiscreteInterpolator, HoldsTheLastKeyReached) {
  const auto keys = with_keys<DiscreteInt>({{1, 0.0f}, {2, 1.0f}, {3, 2.0f}});
  struct Case {
    float t;
    int expected;
  };
  // A key takes effect at its own time: 0.99 still gives 1, and 1.0 already gives 2. Before the
  // first key its value is used. The times jump back and forth, so an answer must not depend on
  // the time asked before.
  const Case cases[] = {{0.99f, 1}, {1.0f, 2}, {-3.0f, 1}, {9.0f, 3}, {2.0f, 3}, {0.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(keys.evaluate(c.t), c.expected) << "t = " << c.t;
}

TEST(Interpolators, ASingleKeyAnswersEverywhere) {
  const auto linear = with_keys<LinearFloat>({{4.0f, 1.0f}});
  const auto discrete = with_keys<DiscreteFloat>({{4.0f, 1.0f}});
  // NaN compares false with everything, so a search for the surrounding keys could not place it.
  // With one key the answer must not depend on such a search or on a blend.
  for (float t : {-1.0f, 1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(linear.evaluate(t), 4.0f);
    EXPECT_EQ(discrete.evaluate(t), 4.0f);
  }
}

TEST(Interpolators, KeysOfOneTimeKeepTheFirstAndNonFiniteTimesAreRefused) {
  // The key at time 0 is inserted second but must end up first. The value 7 comes too late,
  // because time 1 already belongs to the value 5.
  auto keys = with_keys<LinearFloat>({{5.0f, 1.0f}, {0.0f, 0.0f}, {7.0f, 1.0f}});
  // A NaN time has no place in a sorted list and would break the ordering that lookups rely on, so
  // insert returns false and the size stays at 2.
  EXPECT_FALSE(keys.insert({1.0f, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_FALSE(keys.insert({1.0f, std::numeric_limits<float>::infinity()}));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.keys()[0].time, 0.0f);
  EXPECT_EQ(keys.keys()[1].value, 5.0f);
}

// ---- the spherical blend ----------------------------------------------------------------

Quaternionf random_rotation(std::mt19937& rng) {
  // Four independent normal values, once normalised, favour no direction, so the rotations are
  // spread evenly. C++ does not fix the order in which the four arguments are drawn, so a seed can
  // give different rotations with another compiler.
  std::normal_distribution<float> n;
  return halvo::g::normalized_rotation(Quaternionf(n(rng), n(rng), n(rng), n(rng)));
}

TEST(QuaternionBlend, MatchesGlmSlerpOnRandomPairs) {
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 rng(111);
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    const Quaternionf q0 = random_rotation(rng);
    const Quaternionf q1 = random_rotation(rng);
    // The sign of the dot product is dropped because q and -q are the same rotation: a value near
    // -1 means nearly equal, just as one near 1 does.
    const float d = std::fabs(q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w);
    // Near-equal pairs take the linear path here and glm's own threshold
    // there; compared separately below.
    if (d > 0.98f) continue;
    // The keys sit at times 0 and 1, so this fraction is also the time to evaluate at.
    const float a = fraction(rng);
    const auto keys = with_keys<LinearRotation>({{q0, 0.0f}, {q1, 1.0f}});
    const Quaternionf got = keys.evaluate(a);
    // glm's constructor takes w first.
    const glm::quat expected =
        glm::slerp(glm::quat(q0.w, q0.x, q0.y, q0.z), glm::quat(q1.w, q1.x, q1.y, q1.z), a);
    // Components are compared, not just rotations, so the blend must also agree with glm on the
    // sign: when the dot product is negative, the second rotation is the one negated.
    EXPECT_NEAR(got.x, expected.x, 2e-5f);
    EXPECT_NEAR(got.y, expected.y, 2e-5f);
    EXPECT_NEAR(got.z, expected.z, 2e-5f);
    EXPECT_NEAR(got.w, expected.w, 2e-5f);
    ++compared;
  }
  // Skipped pairs check nothing. Without this count the test would still pass if nearly every pair
  // were skipped.
  EXPECT_GT(compared, 1000);
}

TEST(QuaternionBlend, TakesTheShorterWayAndBlendsNearlyEqualKeysLinearly) {
  const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
  const Quaternionf minus_q(-0.0f, -0.6f, -0.0f, -0.8f);
  // q and -q are one rotation: the blend does not turn.
  const auto same = with_keys<LinearRotation>({{q, 0.0f}, {minus_q, 1.0f}});
  // The dot product is -1, so the second key has to be negated first, after which both ends equal
  // q. Blended as they stand, the two would cancel to zero at 0.5.
  for (float t : {0.25f, 0.5f, 0.75f}) {
    const Quaternionf got = same.evaluate(t);
    EXPECT_NEAR(got.y, q.y, 1e-6f);
    EXPECT_NEAR(got.w, q.w, 1e-6f);
  }
  // 1 - d <= 0.01: the plain weights (1 - a) and a, not normalised.
  const Quaternionf near(0.0f, 0.0f, 0.1f, 0.995f);
  const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
  const auto close = with_keys<LinearRotation>({{identity, 0.0f}, {near, 1.0f}});
  // Here d = 0.995, so 1 - d = 0.005 selects the linear path. Then z = 0.5 * 0.1 = 0.05 and w =
  // 0.5 * 1 + 0.5 * 0.995 = 0.9975. Normalising would raise w to about 0.9987 and fail the check.
  const Quaternionf half = close.evaluate(0.5f);
  EXPECT_FLOAT_EQ(half.z, 0.05f);
  EXPECT_FLOAT_EQ(half.w, 0.9975f);
}

TEST(QuaternionBlend, NormalizedRotationTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Quaternionf in, out;
  };
  // Input whose length is zero or not finite cannot be divided by it and becomes the identity.
  // Otherwise each component is divided by the length: (0, -3, 0, 4) has length 5 and gives -0.6
  // and 0.8.
  const Case cases[] = {
      {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
      {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
      {Quaternionf(0, -3, 0, 4), Quaternionf(0, -0.6f, 0, 0.8f)},
      {Quaternionf(nan, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
      {Quaternionf(inf, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
      {Quaternionf(1e-30f, 0, 0, 0), Quaternionf(0, 0, 0, 1)},  // its square underflows
  };
  for (const Case& c : cases) {
    const Quaternionf got = halvo::g::normalized_rotation(c.in);
    EXPECT_FLOAT_EQ(got.x, c.out.x);
    EXPECT_FLOAT_EQ(got.y, c.out.y);
    EXPECT_FLOAT_EQ(got.z, c.out.z);
    EXPECT_FLOAT_EQ(got.w, c.out.w);
  }
}

TEST(KeyArithmetic, FloatToIntSaturates) {
  struct Case {
    float in;
    int32_t out;
  };
  // INT32_MAX has no exact float; the nearest is 2^31, already one too large, so the upper limit
  // must catch that value itself. -2^31 is exactly INT32_MIN and fits. In C++ a plain cast of NaN
  // or an out-of-range float is undefined.
  const Case cases[] = {{2.9f, 2},
                        {-2.9f, -2},
                        {3e9f, INT32_MAX},
                        {-3e9f, INT32_MIN},
                        {2147483648.0f, INT32_MAX},
                        {-2147483648.0f, INT32_MIN},
                        {std::numeric_limits<float>::infinity(), INT32_MAX},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(halvo::g::saturate_to_int(c.in), c.out) << c.in;
}

// ---- records ---------------------------------------------------------------------------

TEST(InterpolatorRecords, ANewInterpolatorHoldsTheEmptyRange) {
  const LinearFloat linear;
  // The first time starts far above the last, so a range nobody has set can be told from a real
  // one, where first is not after last.
  EXPECT_EQ(linear.first_time(), 3.4028235e38f);
  EXPECT_EQ(linear.last_time(), 1.1754944e-38f);
  EXPECT_TRUE(linear.empty());
}

TEST(InterpolatorRecords, LinearWritesVersionOneWithValueThenTime) {
  auto keys = with_keys<LinearFloat>({{7.5f, 0.25f}, {-1.0f, 2.0f}});
  keys.set_first_time(0.25f);
  keys.set_last_time(2.0f);
  Written w;
  keys.write(w.out);
  EXPECT_EQ(hex(w.bytes()), hex(header() + i32(-255) + f32(0.25f) + f32(2.0f) + i32(2) + f32(7.5f) +
                                f32(0.25f) + f32(-1.0f) + f32(2.0f)));

  // The key at 0.5 leaves the stored range untouched: the record below still holds the initial
  // first and last times. Whoever inserts keys has to set the range.
  const auto rotations = with_keys<LinearRotation>({{Quaternionf(1, 2, 3, 4), 0.5f}});
  Written q;
  rotations.write(q.out);
  EXPECT_EQ(hex(q.bytes()), hex(header() + i32(-255) + f32(3.4028235e38f) + f32(1.1754944e-38f) +
                                i32(1) + f32(1) + f32(2) + f32(3) + f32(4) + f32(0.5f)));
}

TEST(InterpolatorRecords, DiscreteWritesAVersionByteFirst) {
  auto keys = with_keys<DiscreteInt>({{3, 1.0f}});
  keys.set_first_time(1.0f);
  keys.set_last_time(1.0f);
  Written w;
  keys.write(w.out);
  EXPECT_EQ(hex(w.bytes()), hex(header() + std::string(1, '\0') + f32(1.0f) + f32(1.0f) + i32(1) +
                                i32(3) + f32(1.0f)));
}

// Golden bytes of every accepted linear layout. The stored range is taken as
// written, never recomputed from the keys.
TEST(InterpolatorRecords, LinearReadsEveryVersion) {
  // The keys cover times 0 to 2 while the stored range says -5 to 50, so a range recomputed from
  // the keys would be noticed.
  const std::string body = f32(-5.0f) + f32(50.0f) + i32(3) + f32(1) + f32(0.0f) + f32(2) +
                           f32(1.0f) + f32(3) + f32(2.0f);
  struct Case {
    const char* name;
    std::string record;
    size_t keys_after;  // the interpolator held one key at time 1.5 before
  };
  // As 32-bit patterns the tags are 0xFFFFFF01 and 0xFFFFFF00, with the version in the lowest
  // byte. Read as floats both are NaN, so an ordinary first time such as -5 cannot be mistaken for
  // a tag.
  const Case cases[] = {
      // Version 1 empties the key set first.
      {"tag -255", i32(-255) + body, 3},
      // Version 0 adds to the keys present.
      {"tag -256", i32(-256) + body, 4},
      // No tag: the first four bytes are the first time.
      {"untagged", body, 4},
  };
  for (const Case& c : cases) {
    auto keys = with_keys<LinearFloat>({{9.0f, 1.5f}});
    Reading r(header() + c.record + i32(77));
    keys.read(r.in);
    ASSERT_TRUE(r.in.good()) << c.name;
    EXPECT_EQ(keys.first_time(), -5.0f) << c.name;
    EXPECT_EQ(keys.last_time(), 50.0f) << c.name;
    EXPECT_EQ(keys.size(), c.keys_after) << c.name;
    // The key at time 1 answers exactly, so the result is 2 whether or not the older key at 1.5 is
    // still present.
    EXPECT_EQ(keys.evaluate(1.0f), 2.0f) << c.name;
    // The extra integer after the record is read correctly only if the reader consumed the
    // record's bytes exactly, no more and no fewer.
    int32_t next = 0;
    r.in >> next;
    EXPECT_EQ(next, 77) << c.name << ": the record's end was missed";
  }
}

TEST(InterpolatorRecords, ReadingDropsRepeatedTimesAndNonFiniteTimes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Out of order, a repeated time (the first stays), NaN and infinite times.
  const std::string record = i32(-255) + f32(0) + f32(3) + i32(6) + f32(30) + f32(3.0f) + f32(10) +
                             f32(1.0f) + f32(11) + f32(1.0f) + f32(99) + f32(nan) + f32(98) +
                             f32(-inf) + f32(0) + f32(0.0f);
  LinearFloat keys;
  Reading r(header() + record);
  keys.read(r.in);
  ASSERT_TRUE(r.in.good());
  // The stored count of 6 includes the keys that get dropped, so all six are consumed and three
  // remain: 0 at 0, 10 at 1 and 30 at 3. Dropping keys is not a stream failure.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.keys()[0].time, 0.0f);
  EXPECT_EQ(keys.keys()[1].value, 10.0f);
  EXPECT_EQ(keys.keys()[2].time, 3.0f);
  // Halfway between times 1 and 3: 10 + 0.5 * (30 - 10) = 20.
  EXPECT_EQ(keys.evaluate(2.0f), 20.0f);
}

TEST(InterpolatorRecords, DiscreteReadsItsRecordWhateverTheVersionByte) {
  const std::string body = f32(0) + f32(2) + i32(2) + f32(0.5f) + f32(0.0f) + f32(1.5f) + f32(2.0f);
  for (char version : {'\0', '\x07'}) {
    DiscreteFloat keys;
    Reading r(header() + std::string(1, version) + body);
    keys.read(r.in);
    ASSERT_TRUE(r.in.good());
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.evaluate(1.0f), 0.5f);
    EXPECT_EQ(keys.last_time(), 2.0f);
  }
}

TEST(InterpolatorRecords, RoundTripsKeepKeysAndRange) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  LinearVector vectors;
  LinearRotation rotations;
  for (int i = 0; i < 50; ++i) {
    vectors.insert({Vector3f(value(rng), value(rng), value(rng)), value(rng)});
    rotations.insert({random_rotation(rng), value(rng)});
  }
  // Each interpolator gets one bound by hand, unrelated to its key times, so finding it again
  // shows that it came from the record.
  vectors.set_first_time(-1);
  rotations.set_last_time(4);
  Written w;
  // Both records share one stream, so the rotations read back correctly only if the vectors'
  // reader stops exactly at its record's end.
  vectors.write(w.out);
  rotations.write(w.out);
  Reading r(w.bytes());
  LinearVector vectors_back;
  LinearRotation rotations_back;
  vectors_back.read(r.in);
  rotations_back.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_TRUE(r.at_end());
  ASSERT_EQ(vectors_back.size(), vectors.size());
  for (size_t i = 0; i < vectors.size(); ++i) {
    EXPECT_EQ(vectors_back.keys()[i].value, vectors.keys()[i].value);
    EXPECT_EQ(vectors_back.keys()[i].time, vectors.keys()[i].time);
    EXPECT_EQ(rotations_back.keys()[i].value, rotations.keys()[i].value);
  }
  EXPECT_EQ(vectors_back.first_time(), -1.0f);
  EXPECT_EQ(rotations_back.last_time(), 4.0f);
}

TEST(InterpolatorRecords, DamagedRecordsFailCleanly) {
  struct Case {
    const char* name;
    std::string record;
    size_t keys_kept;
  };
  // At eight bytes a key, the huge count would ask for about 16 GiB. In the short record three
  // keys need 24 bytes and only 20 follow, so reading fails at the third key's time and the two
  // complete keys stay.
  const Case cases[] = {
      // A count far beyond the bytes left is refused before anything is
      // reserved for it.
      {"huge count", i32(-255) + f32(0) + f32(1) + i32(0x7FFFFFF0) + f32(1) + f32(0), 0},
      {"negative count", i32(-255) + f32(0) + f32(1) + i32(-3), 0},
      // A short record keeps the keys read before the failure.
      {"cut short",
       i32(-255) + f32(0) + f32(1) + i32(3) + f32(1) + f32(0) + f32(2) + f32(1) + f32(3), 2},
  };
  for (const Case& c : cases) {
    LinearFloat keys;
    Reading r(header() + c.record, true, 0);
    keys.read(r.in);
    EXPECT_FALSE(r.in.good()) << c.name;
    EXPECT_EQ(keys.size(), c.keys_kept) << c.name;
  }
}

TEST(InterpolatorRecords, AnUntaggedRecordNeedsAStreamThatCanStepBack) {
  // The body starts directly with the first time. The reader learns that there is no tag only
  // after taking those four bytes, and must go back to read them again as a float.
  const std::string body = f32(0) + f32(1) + i32(1) + f32(4) + f32(0.5f);
  halvo_test::SequentialBuf buffer(body);
  halvo::io::IStream in(&buffer);
  in.set_exceptions(0);
  LinearFloat keys;
  keys.read(in);
  // Failing is better than carrying on four bytes too far, where the last time would be taken for
  // the first and the count for a time.
  EXPECT_FALSE(in.good());
  EXPECT_TRUE(keys.empty());
}

}  // namespace
