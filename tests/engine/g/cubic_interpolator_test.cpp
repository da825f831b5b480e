// The cubic curve: Hermite values between keys, the tangents of the
// Kochanek-Bartels rule and of fixed ends, and its saved record. The
// record's writer also makes the seed corpus of fuzz/fuzz_cubic.cpp; this
// test checks that the corpus files match it, and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_keyframe_test --gtest_filter='CubicSeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halvo/g/CubicInterpolator.h"
#include "keyframe_test_support.h"
#include "support/FuzzCorpus.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace cubic_interpolator_test {

namespace {

using halvo_test::Reading;
using halvo_test::Written;
using keyframe_test::byte;
using keyframe_test::f32;
using keyframe_test::header;
using keyframe_test::hex;
using keyframe_test::i32;
using Curve = halvo::g::CubicInterpolator<float>;

// The Hermite form written out independently of the curve.
float hermite(float v0, float out0, float v1, float in1, float s) {
  const float h00 = 2 * s * s * s - 3 * s * s + 1;
  const float h10 = s * s * s - 2 * s * s + s;
  const float h01 = -2 * s * s * s + 3 * s * s;
  const float h11 = s * s * s - s * s;
  return h00 * v0 + h10 * out0 + h01 * v1 + h11 * in1;
}

TEST(CubicInterpolator, TwoKeysTable) {
  struct Case {
    const char* name;
    bool fix_start, fix_end;
    float start, end;
    float t, expected;
  };
  // Keys 0 at time 0 and 10 at time 2; free ends take the chord, 10.
  const Case cases[] = {
      {"free, middle", false, false, 0, 0, 1.0f, 5.0f},
      {"free, quarter", false, false, 0, 0, 0.5f, hermite(0, 10, 10, 10, 0.25f)},
      {"flat ends, quarter", true, true, 0, 0, 0.5f, 1.5625f},
      {"steep start", true, false, 40, 0, 0.5f, hermite(0, 40, 10, 10, 0.25f)},
      {"steep end", false, true, 0, -20, 1.5f, hermite(0, 10, 10, -20, 0.75f)},
      {"before the first key", true, true, 9, 9, -1.0f, 0.0f},
      {"at the last key", true, true, 9, 9, 2.0f, 10.0f},
      {"after the last key", false, false, 0, 0, 7.0f, 10.0f},
  };
  for (const Case& c : cases) {
    Curve curve;
    curve.add_key(0.0f, 0.0f);
    curve.add_key(10.0f, 2.0f);
    if (c.fix_start) curve.set_start_tangent(c.start);
    if (c.fix_end) curve.set_end_tangent(c.end);
    EXPECT_FLOAT_EQ(curve.value_at(c.t), c.expected) << c.name;
  }
}

TEST(CubicInterpolator, InnerTangentsFollowTensionContinuityAndBias) {
  struct Case {
    const char* name;
    float tension, continuity, bias;
    float in, out;  // of the middle key; chords before 4 and after 2
  };
  const Case cases[] = {
      {"defaults: (next - previous) / 2", 0, 0, 0, 3, 3},
      {"full tension", 1, 0, 0, 0, 0},
      {"box corner", 0, -1, 0, 4, 2},
      {"inverted corner", 0, 1, 0, 2, 4},
      {"overshoot", 0, 0, 1, 4, 4},
      {"undershoot", 0, 0, -1, 2, 2},
  };
  for (const Case& c : cases) {
    Curve curve;
    // Added out of order: computing the tangents sorts the keys.
    curve.add_key(6.0f, 2.0f);
    curve.add_key(0.0f, 0.0f);
    curve.add_key(4.0f, 1.0f);
    curve.set_shape(c.tension, c.continuity, c.bias);
    curve.compute_tangents();
    ASSERT_EQ(curve.keys().size(), 3u);
    EXPECT_EQ(curve.keys()[1].time, 1.0f);
    EXPECT_FLOAT_EQ(curve.keys()[1].in_tangent, c.in) << c.name;
    EXPECT_FLOAT_EQ(curve.keys()[1].out_tangent, c.out) << c.name;
    EXPECT_FLOAT_EQ(curve.keys()[0].out_tangent, 4.0f) << c.name;
    EXPECT_FLOAT_EQ(curve.keys()[2].in_tangent, 2.0f) << c.name;
    EXPECT_FLOAT_EQ(curve.value_at(0.5f), hermite(0, 4, 4, c.in, 0.5f)) << c.name;
    EXPECT_FLOAT_EQ(curve.value_at(1.25f), hermite(4, c.out, 6, 2, 0.25f)) << c.name;
  }
}

TEST(CubicInterpolator, ChangesMakeTheTangentsStale) {
  Curve curve;
  curve.add_key(0.0f, 0.0f);
  curve.add_key(10.0f, 1.0f);
  EXPECT_FLOAT_EQ(curve.value_at(0.5f), 5.0f);
  EXPECT_TRUE(curve.tangents_computed());
  curve.set_end_tangent(0.0f);
  EXPECT_FALSE(curve.tangents_computed());
  EXPECT_FLOAT_EQ(curve.value_at(0.5f), hermite(0, 10, 10, 0, 0.5f));
  curve.add_key(0.0f, 2.0f);  // now the old last key is an inner one
  EXPECT_FLOAT_EQ(curve.value_at(0.5f), hermite(0, 10, 10, 0, 0.5f));
  EXPECT_FLOAT_EQ(curve.value_at(1.5f), hermite(10, 0, 0, 0, 0.5f));
}

TEST(CubicInterpolator, FewKeys) {
  Curve none;
  EXPECT_EQ(none.value_at(1.0f), 0.0f);
  Curve one;
  one.add_key(3.0f, 1.0f);
  for (float t : {0.0f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(one.value_at(t), 3.0f);
  // Two keys of one time: never a division by their zero distance.
  Curve same;
  same.add_key(1.0f, 1.0f);
  same.add_key(2.0f, 1.0f);
  EXPECT_EQ(same.value_at(0.5f), 1.0f);
  EXPECT_EQ(same.value_at(1.0f), 2.0f);
}

// ---- the record -------------------------------------------------------------------------

Curve sample_curve() {
  Curve curve;
  curve.add_key(1.0f, 0.0f);
  curve.add_key(-2.0f, 0.5f);
  curve.set_shape(0.25f, -0.5f, 0.75f);
  curve.set_start_tangent(3.0f);
  curve.compute_tangents();
  return curve;
}

std::string sample_record(const Curve& c) {
  std::string keys;
  for (const auto& k : c.keys())
    keys += f32(k.value) + f32(k.time) + f32(k.out_tangent) + f32(k.in_tangent);
  return i32(1) + f32(0.75f) + f32(0.25f) + f32(-0.5f) + i32(2) + keys + byte(1) + byte(1) +
         byte(0) + f32(3.0f) + f32(0.0f);
}

TEST(CubicRecord, WritesItsFieldsInOrder) {
  const Curve curve = sample_curve();
  Written w;
  curve.write(w.out);
  EXPECT_EQ(hex(w.bytes()), hex(header() + sample_record(curve)));
}

TEST(CubicRecord, ReadsBackEveryField) {
  const Curve curve = sample_curve();
  for (bool marked_count : {false, true}) {
    std::string record = sample_record(curve);
    // A count of -2 is followed by the real count.
    if (marked_count) record = record.substr(0, 16) + i32(-2) + record.substr(16);
    Reading r(header() + record + i32(77));
    Curve back;
    back.read(r.in);
    ASSERT_TRUE(r.in.good());
    EXPECT_EQ(back.bias(), 0.75f);
    EXPECT_EQ(back.tension(), 0.25f);
    EXPECT_EQ(back.continuity(), -0.5f);
    EXPECT_TRUE(back.tangents_computed());
    EXPECT_TRUE(back.start_tangent_set());
    EXPECT_FALSE(back.end_tangent_set());
    EXPECT_EQ(back.start_tangent(), 3.0f);
    ASSERT_EQ(back.keys().size(), 2u);
    EXPECT_EQ(back.keys()[1].in_tangent, curve.keys()[1].in_tangent);
    EXPECT_EQ(back.value_at(0.25f), Curve(curve).value_at(0.25f));
    int32_t next = 0;
    r.in >> next;
    EXPECT_EQ(next, 77);
  }
}

TEST(CubicRecord, DroppedKeysRecomputeTheTangents) {
  // The stored tangents belong to a key list with a NaN time and are wrong
  // on purpose; after the drop they are computed afresh.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string record = i32(1) + f32(0) + f32(0) + f32(0) + i32(3) +  //
                             f32(0) + f32(0) + f32(99) + f32(99) +         //
                             f32(5) + f32(nan) + f32(99) + f32(99) +       //
                             f32(10) + f32(1) + f32(99) + f32(99) +        //
                             byte(1) + byte(0) + byte(0) + f32(0) + f32(0);
  Reading r(header() + record);
  Curve curve;
  curve.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_EQ(curve.keys().size(), 2u);
  EXPECT_FALSE(curve.tangents_computed());
  EXPECT_FLOAT_EQ(curve.value_at(0.5f), 5.0f);
}

TEST(CubicRecord, DamagedRecordsLeaveTheCurveAlone) {
  const std::string good = sample_record(sample_curve());
  const std::string cases[] = {
      i32(2) + good.substr(4),               // an unknown version
      good.substr(0, 16) + i32(0x7FFFFFFF),  // more keys than bytes
      good.substr(0, 16) + i32(-5),          // a negative count
      good.substr(0, good.size() - 1),       // cut short
  };
  for (const std::string& record : cases) {
    Curve curve;
    curve.add_key(7.0f, 0.0f);
    Reading r(header() + record, true, 0);
    curve.read(r.in);
    EXPECT_FALSE(r.in.good()) << hex(record.substr(0, 24));
    ASSERT_EQ(curve.keys().size(), 1u);
    EXPECT_EQ(curve.keys()[0].value, 7.0f);
  }
}

// ---- the fuzz target's seed corpus ------------------------------------------------------

// The seeds: a selector byte (bit 0: stream exceptions on), then a stream
// with its header holding one record.
std::vector<std::pair<std::string, std::string>> cubic_seeds() {
  auto stream_of = [](const Curve& curve) {
    Written w;
    curve.write(w.out);
    return w.bytes();
  };
  Curve empty;
  Curve two;
  two.add_key(0.0f, 0.0f);
  two.add_key(1.0f, 2.0f);
  two.set_end_tangent(-1.0f);
  Curve stale = sample_curve();
  stale.add_key(4.0f, 0.25f);
  return {
      {"empty", std::string(1, '\1') + stream_of(empty)},
      {"two_keys", std::string(1, '\1') + stream_of(two)},
      {"shaped", std::string(1, '\0') + stream_of(sample_curve())},
      {"stale_unsorted", std::string(1, '\1') + stream_of(stale)},
  };
}

// The corpus folder in the source tree, given by the build.
std::filesystem::path corpus_folder() { return HALVO_FUZZ_CUBIC_CORPUS; }

TEST(CubicSeeds, CorpusFilesAreWhatTheWriterWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(corpus_folder().string(), cubic_seeds(), 4096);
}

}  // namespace

}  // namespace cubic_interpolator_test
