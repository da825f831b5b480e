// Node transformation controllers: the placement matrix (checked against
// fixed values and against glm doing the same composition), the inverse of
// the pivot (against a double-precision inverse), the key range, and the
// records of every accepted version, as hand-made bytes and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <random>
#include <string>

#include "halvo/RefsIo.h"
#include "halvo/g/TransformationController.h"
#include "halvo/mobrin/a3d/Factories.h"
#include "core/stream_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace transformation_controller_test {

namespace {

using halvo::Refs;
using halvo::g::DiscreteTransformationController;
using halvo::g::Quaternionf;
using halvo::g::TransformationController;
using halvo::g::Vector3f;
using halvo::mobrin::Matrix4;
using halvo::mobrin::transform_point;
using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;
using halvo_test::Reading;
using halvo_test::Written;

using LinearVector = TransformationController::VectorKeys;
using LinearRotation = TransformationController::RotationKeys;
using DiscreteVector = DiscreteTransformationController::VectorKeys;
using DiscreteRotation = DiscreteTransformationController::RotationKeys;

// The interpolators travel by the names of the animation factories.
const auto* const factories = halvo::mobrin::a3d::a3d_factories();
// The names go into the hand-made streams character for character, including the spaces between
// the closing brackets. A changed space would be a different name to the reader and would make the
// byte comparison in WritesVersionTwoBytes fail.
constexpr const char* kLinearVectorName =
    "class halvo::g::LinearInterpolator<struct halvo::g::LinearKey<class "
    "halvo::math::Vector3<float> > >";
constexpr const char* kDiscreteVectorName =
    "class halvo::g::DiscreteInterpolator<struct halvo::g::DiscreteKey<class "
    "halvo::math::Vector3<float> > >";

// A quarter turn takes the sine and cosine of half its angle, 45 degrees, and both are the square
// root of one half. The constructor takes x, y, z, w, so the turn is in z and w.
constexpr float kHalfSqrt2 = 0.70710678f;
const Quaternionf kQuarterTurnZ(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);

// The float keeps the host's byte order, while u16 below puts the low byte first itself. The two
// agree on a little-endian host, which these golden bytes assume.
std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
// Low byte first: 0xFF02 becomes the bytes 02 FF.
std::string u16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// The range is given apart from the keys, so a test can set one that is wider than its keys
// (0.25..1.75 around keys at 0.5 and 1.5) or one with no keys at all, as the range test does.
template <class I>
Refs<I> keys_of(std::initializer_list<typename I::Key> keys, float first, float last) {
  Refs<I> refs(new I());
  for (const auto& key : keys) refs->insert(key);
  refs->set_first_time(first);
  refs->set_last_time(last);
  return refs;
}

// Takes exactly sixteen elements, row by row, with the translation in elements 12 to 14. The copy
// follows the length of the list: fewer would leave the rest of the array unset, more would run
// past its end.
Matrix4 matrix_of(std::initializer_list<float> elements) {
  float values[16];
  std::copy(elements.begin(), elements.end(), values);
  return Matrix4(values);
}

// Compares within 1e-5 rather than exactly, because kHalfSqrt2 is rounded and a turned axis comes
// out with tiny leftovers where the table says 0.
void expect_point(const Matrix4& m, Vector3f p, Vector3f expected, const std::string& what) {
  const Vector3f got = transform_point(p, m);
  EXPECT_NEAR(got.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, expected.z, 1e-5f) << what;
}

// ---- the placement matrix --------------------------------------------------------------

TEST(TransformationMatrix, StartsAsTheIdentityForBothControllers) {
  // The matrix is read by the runtime before any apply when a mesh object
  // is drawn at its first time; garbage there would place it anywhere.
  EXPECT_TRUE(TransformationController().matrix().is_identity());
  EXPECT_TRUE(DiscreteTransformationController().matrix().is_identity());
  EXPECT_TRUE(TransformationController().inverse_pivot_matrix().is_identity());
}

// Each row sets the position and scale as defaults and the rotation either as a key or as a
// default, since the two are treated differently: a key is normalised, a default is not. For the
// last row, (1, 0, 0) is scaled to (2, 0, 0), turned to (0, -2, 0) and moved to (10, -2, 0).
TEST(TransformationMatrix, PointsMapAsTheDefaultsAndKeysSay) {
  struct Case {
    const char* name;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    bool rotation_as_key;  // else the default rotation
    Vector3f point, expected;
  };
  const Vector3f unit(1, 1, 1), zero(0, 0, 0);
  const Quaternionf identity(0, 0, 0, 1);
  const Case cases[] = {
      {"position only", Vector3f(1, 2, 3), identity, unit, false, zero, Vector3f(1, 2, 3)},
      {"quarter turn key, x axis", zero, kQuarterTurnZ, unit, true, Vector3f(1, 0, 0),
       Vector3f(0, -1, 0)},
      {"quarter turn key, y axis", zero, kQuarterTurnZ, unit, true, Vector3f(0, 1, 0),
       Vector3f(1, 0, 0)},
      // A rotation key of length sqrt 2 is normalised into the quarter turn.
      {"long rotation key is normalised", zero, Quaternionf(0, 0, 1, 1), unit, true,
       Vector3f(1, 0, 0), Vector3f(0, -1, 0)},
      // The same default is used as stored: rows (-1, -2, 0), (2, -1, 0), (0, 0, 1).
      {"long default rotation is used as stored", zero, Quaternionf(0, 0, 1, 1), unit, false,
       Vector3f(1, 0, 0), Vector3f(-1, -2, 0)},
      // A zero key would divide by zero when normalised: the identity instead.
      {"zero rotation key gives the identity", zero, Quaternionf(0, 0, 0, 0), unit, true,
       Vector3f(1, 2, 3), Vector3f(1, 2, 3)},
      // Scaled first, then turned, then moved.
      {"scale, rotation, position in order", Vector3f(10, 0, 0), kQuarterTurnZ, Vector3f(2, 1, 1),
       true, Vector3f(1, 0, 0), Vector3f(10, -2, 0)},
  };
  for (const Case& c : cases) {
    // A new controller for each row, so that a rotation key of one row cannot hide the default
    // rotation of the next.
    TransformationController controller;
    controller.set_default_position(c.position);
    controller.set_default_scale(c.scale);
    if (c.rotation_as_key) {
      // One key at time 0 with the range 0..0: evaluated at 0 there is nothing to blend, so the
      // result shows what is done to the key itself.
      controller.set_rotation_keys(keys_of<LinearRotation>({{c.rotation, 0.0f}}, 0, 0));
    } else {
      controller.set_default_rotation(c.rotation);
    }
    Matrix4 m;
    controller.compute_matrix(m, 0.0f);
    expect_point(m, c.point, c.expected, c.name);
  }
}

TEST(TransformationMatrix, PositionAloneIsTheIdentityWithTheTranslationRow) {
  TransformationController controller;
  controller.set_default_position(Vector3f(1, 2, 3));
  Matrix4 m;
  controller.compute_matrix(m, 0.0f);
  // Exact equality is possible here: with identity rotation, unit scale and identity pivot the
  // products involve just zeros, ones and the small whole numbers of the position.
  EXPECT_EQ(m, matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
}

// The same composition in glm's column form: our row-major bytes of M are
// glm's column-major bytes of M's transpose, which is what glm builds for
// column vectors, so the sixteen floats compare one to one.
glm::mat4 glm_placement(const glm::mat4& inverse_pivot_col, Vector3f s, Quaternionf q, Vector3f p) {
  // Our rotation is that of the conjugate, for row vectors.
  const glm::quat conjugate(q.w, -q.x, -q.y, -q.z);
  // Each glm call multiplies on the right, and for column vectors the rightmost factor acts first.
  // A point therefore meets the inverse pivot, then the scale, the rotation and last the
  // translation, though the code builds them the other way round.
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z));
  m = m * glm::mat4_cast(conjugate);
  m = glm::scale(m, glm::vec3(s.x, s.y, s.z));
  return m * inverse_pivot_col;
}

TEST(TransformationMatrix, MatchesGlmOnRandomKeysAndPivots) {
  // The seed is fixed, but the distribution and the order in which constructor arguments are
  // evaluated depend on the toolchain. The check has to hold for whatever values are drawn, not
  // for particular ones.
  std::mt19937 rng(20);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::uniform_real_distribution<float> positive(0.5f, 2.0f);
  for (int trial = 0; trial < 50; ++trial) {
    const Vector3f p0(value(rng), value(rng), value(rng)), p1(value(rng), value(rng), value(rng));
    const Vector3f s0(positive(rng), positive(rng), positive(rng));
    // Four free components, so the key is hardly ever of unit length and the controller has to
    // normalise it. The expected side does the same by hand below.
    const Quaternionf q0(value(rng), value(rng), value(rng), value(rng));
    // A well-conditioned pivot: a turn, a scale and a shift.
    glm::mat4 pivot_col = glm::translate(glm::mat4(1.0f), glm::vec3(value(rng), value(rng), 1));
    // The axis has a fixed z of 1, so it can never be the zero vector, which glm could not
    // normalise. The scales of at least 0.5 likewise keep the pivot invertible.
    pivot_col = glm::rotate(pivot_col, value(rng), glm::vec3(value(rng), value(rng), 1.0f));
    pivot_col = glm::scale(pivot_col, glm::vec3(positive(rng), positive(rng), positive(rng)));

    TransformationController controller;
    // Only the position has two keys and so depends on the time; rotation and scale have one key
    // each, which holds at 0.5 as well.
    controller.set_position_keys(keys_of<LinearVector>({{p0, 0.0f}, {p1, 2.0f}}, 0, 2));
    controller.set_rotation_keys(keys_of<LinearRotation>({{q0, 0.0f}}, 0, 0));
    controller.set_scale_keys(keys_of<LinearVector>({{s0, 0.0f}}, 0, 0));
    float pivot[16];
    // The floats are copied in glm's memory order with no transposition: its columns become our
    // rows, which is the change from column vectors to row vectors.
    std::memcpy(pivot, glm::value_ptr(pivot_col), sizeof pivot);
    controller.set_pivot_matrix(Matrix4(pivot));
    Matrix4 m;
    controller.compute_matrix(m, 0.5f);

    const float n = std::sqrt(q0.x * q0.x + q0.y * q0.y + q0.z * q0.z + q0.w * q0.w);
    const Quaternionf unit(q0.x / n, q0.y / n, q0.z / n, q0.w / n);
    // Time 0.5 between keys at 0 and 2 is a quarter of the way, hence the factor 0.25.
    const Vector3f p(p0.x + (p1.x - p0.x) * 0.25f, p0.y + (p1.y - p0.y) * 0.25f,
                     p0.z + (p1.z - p0.z) * 0.25f);
    const glm::mat4 expected = glm_placement(glm::inverse(pivot_col), s0, unit, p);
    const float* e = glm::value_ptr(expected);
    // The tolerance grows with the element: 2e-4 near zero, but 2.2e-3 for an element of 10, since
    // the float error of the inverse and the products grows with the values.
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(m[i], e[i], 2e-4f * (1.0f + std::fabs(e[i])))
          << "trial " << trial << " [" << i << "]";
  }
}

TEST(TransformationMatrix, PivotAloneGivesItsInverseOrTheIdentityWhenDiscrete) {
  // Scales x by 2, sends y to 3z and z to -y, then shifts. The upper part has determinant 6, so an
  // inverse exists, and the zero in the middle of the diagonal means that inverting element by
  // element would not do.
  const Matrix4 pivot = matrix_of({2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 5, 6, 7, 1});
  TransformationController linear;
  DiscreteTransformationController discrete;
  linear.set_pivot_matrix(pivot);
  discrete.set_pivot_matrix(pivot);
  Matrix4 m;
  linear.compute_matrix(m, 0.0f);
  // Multiplying by the pivot must give back the identity, so no inverse has to be written out
  // here. Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5.
  const Matrix4 product = Matrix4::product(m, pivot);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
  // The discrete one ends with the pivot: its inverse at the start cancels.
  discrete.compute_matrix(m, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
}

TEST(TransformationMatrix, DiscreteHoldsKeysWhereLinearBlends) {
  TransformationController linear;
  DiscreteTransformationController discrete;
  linear.set_position_keys(
      keys_of<LinearVector>({{Vector3f(0, 0, 0), 0.0f}, {Vector3f(4, 0, 0), 1.0f}}, 0, 1));
  discrete.set_position_keys(
      keys_of<DiscreteVector>({{Vector3f(0, 0, 0), 0.0f}, {Vector3f(4, 0, 0), 1.0f}}, 0, 1));
  Matrix4 m;
  // At 0.75 the linear blend of 0 and 4 is 3, while the discrete controller still holds the key at
  // 0. It changes to 4 at exactly 1.0, so a key counts from its own time on.
  linear.compute_matrix(m, 0.75f);
  EXPECT_FLOAT_EQ(m.at(3, 0), 3.0f);
  discrete.compute_matrix(m, 0.75f);
  EXPECT_FLOAT_EQ(m.at(3, 0), 0.0f);
  discrete.compute_matrix(m, 1.0f);
  EXPECT_FLOAT_EQ(m.at(3, 0), 4.0f);
}

TEST(TransformationMatrix, EmptyInterpolatorsCountAsMissing) {
  TransformationController controller;
  // The references are set but hold no keys, so there is nothing to evaluate. The matrix must come
  // from the defaults, just as if no interpolator had been set: the position 7, 8, 9 with no turn
  // and no scale.
  controller.set_position_keys(Refs<LinearVector>(new LinearVector()));
  controller.set_rotation_keys(Refs<LinearRotation>(new LinearRotation()));
  controller.set_scale_keys(Refs<LinearVector>(new LinearVector()));
  controller.set_default_position(Vector3f(7, 8, 9));
  Matrix4 m;
  controller.compute_matrix(m, 0.0f);
  EXPECT_EQ(m, matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}));
}

TEST(TransformationApply, UsesTheLocalTimeAndNothingWhileDisabled) {
  TransformationController controller;
  controller.set_position_keys(
      keys_of<LinearVector>({{Vector3f(0, 0, 0), 0.0f}, {Vector3f(2, 0, 0), 2.0f}}, 0, 2));
  // Setting keys leaves the controller's start and end times as they were, so this call is needed
  // to take 0..2 from the keys before apply folds the time into that range.
  controller.compute_range();
  // Looping over 0..2: t = 3 is the local time 1.
  controller.apply(3.0f);
  EXPECT_FLOAT_EQ(controller.matrix().at(3, 0), 1.0f);
  EXPECT_FLOAT_EQ(controller.current_time(), 1.0f);
  controller.set_enabled(false);
  // If it were still enabled, 1.5 would lie inside the range and move x to 1.5. The unchanged 1.0
  // shows that the matrix was not computed again.
  controller.apply(1.5f);
  EXPECT_FLOAT_EQ(controller.matrix().at(3, 0), 1.0f);
}

// ---- the inverse of the pivot ----------------------------------------------------------

// Gauss-Jordan in double with full row search: the reference.
bool double_inverse(const Matrix4& m, double out[16]) {
  // The left half holds the matrix and the right half the identity. The row steps that turn the
  // left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m.at(r, c) : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    // The search starts at the current row because the rows above are already finished. Taking the
    // largest element keeps the divisor away from zero and the rounding small.
    int best = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[best][col])) best = r;
    // The largest candidate being zero means that the whole rest of the column is zero and the
    // matrix is singular. The output array is then left untouched, so callers must check the
    // result before reading it.
    if (a[best][col] == 0.0) return false;
    std::swap(a[best], a[col]);
    // The divisor is copied first because the loop overwrites the element it came from. Without
    // the copy, the elements after it would be divided by 1. The factor f below is copied for the
    // same reason.
    const double d = a[col][col];
    for (double& v : a[col]) v /= d;
    // Clears the column in the rows above as well as below, so no back substitution is needed
    // afterwards.
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = a[r][c + 4];
  return true;
}

TEST(PivotInverse, MatchesADoubleInverse) {
  struct Case {
    const char* name;
    Matrix4 pivot;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-5.0f, 5.0f);
  float random_elements[16];
  for (float& e : random_elements) e = value(rng);
  const Case cases[] = {
      {"identity", Matrix4()},
      {"scale and shift", matrix_of({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 10, -20, 30, 1})},
      // A zero first element forces a row exchange.
      {"needs row exchange", matrix_of({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0})},
      {"rows of very different size",
       matrix_of({1000, 2, 3, 0, 0.001f, 0.002f, 0.0005f, 0, 4, 5, 6, 0, 7, 8, 9, 1})},
      {"random", Matrix4(random_elements)},
  };
  for (const Case& c : cases) {
    double expected[16];
    // Stops the test if a case, the random one included, turns out singular, since the expected
    // array would then hold nothing to compare with.
    ASSERT_TRUE(double_inverse(c.pivot, expected)) << c.name;
    const Matrix4 got = halvo::g::pivot_inverse(c.pivot);
    // One tolerance for the whole matrix, set by its largest element, because rounding in a large
    // element spreads to the small ones. For "scale and shift" the inverse has -60 as its largest,
    // so each element may be off by 6.1e-4.
    double largest = 0.0;
    for (double e : expected) largest = std::max(largest, std::fabs(e));
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(got[i], expected[i], 1e-5 * (1.0 + largest)) << c.name << " [" << i << "]";
  }
}

TEST(PivotInverse, SingularOrNonFinitePivotsGiveFiniteMatrices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // In order: all zeros, a second row that is twice the first, a NaN element and an infinite
  // shift. Only finiteness is checked, so the test does not fix which matrix is given instead.
  const Matrix4 pivots[] = {
      matrix_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      matrix_of({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
      matrix_of({nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
      matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1}),
  };
  for (const Matrix4& pivot : pivots) {
    const Matrix4 inverse = halvo::g::pivot_inverse(pivot);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(inverse[i])) << i;
  }
}

// ---- the key range ---------------------------------------------------------------------

TEST(TransformationRange, SpansThePresentInterpolators) {
  struct Case {
    const char* name;
    bool position, rotation, scale;
    float start, end;
  };
  // Position keys range 1..4, rotation 0.5..2, scale 2..6.
  const Case cases[] = {
      {"none", false, false, false, 100000.0f, 0.0f},
      {"position", true, false, false, 1.0f, 4.0f},
      {"rotation and scale", false, true, true, 0.5f, 6.0f},
      {"all", true, true, true, 0.5f, 6.0f},
  };
  for (const Case& c : cases) {
    TransformationController controller;
    // These interpolators have a range but no keys, and the range still counts. That differs from
    // compute_matrix, which treats an interpolator without keys as missing.
    if (c.position) controller.set_position_keys(keys_of<LinearVector>({}, 1.0f, 4.0f));
    if (c.rotation) controller.set_rotation_keys(keys_of<LinearRotation>({}, 0.5f, 2.0f));
    if (c.scale) controller.set_scale_keys(keys_of<LinearVector>({}, 2.0f, 6.0f));
    controller.compute_range();
    // Exact comparison, since the range is a smallest start and a largest end with no arithmetic.
    // For rotation and scale that is 0.5 from the first and 6 from the second. With none present
    // the start stays after the end, 100000 against 0.
    EXPECT_EQ(controller.key_range_start(), c.start) << c.name;
    EXPECT_EQ(controller.key_range_end(), c.end) << c.name;
    // compute_range also sets the controller's own start and end times, the ones apply works with.
    EXPECT_EQ(controller.start_time(), c.start) << c.name;
    EXPECT_EQ(controller.end_time(), c.end) << c.name;
  }
}

// ---- records ---------------------------------------------------------------------------

// The controller record as written, with a range that reading replaces.
std::string controller_record() {
  // The times 9 and 99 differ from every key range used in these records, so a reader that kept
  // them would be noticed. Offset 0.5 and speed 2 must survive reading.
  return u16(0xFF02) + byte(1) + byte(0) + i32(0) + i32(1) + f32(9.0f) + f32(99.0f) + f32(0.5f) +
         f32(2.0f);
}

// Position keys (1, 2, 3) at 0.5 and (4, 5, 6) at 1.5, range 0.25..1.75, as
// the first object of the stream (tag 2; factory id 1, "long" id 2).
std::string position_reference() {
  // Two keys of four floats, the value before its time, follow four leading words: 16 + 32 = 48
  // bytes. The length in front of the body is taken from the string, so it stays right when the
  // body is edited.
  const std::string body = i32(-255) + f32(0.25f) + f32(1.75f) + i32(2) + f32(1) + f32(2) + f32(3) +
                           f32(0.5f) + f32(4) + f32(5) + f32(6) + f32(1.5f);
  return i32(2) + new_name(kLinearVectorName) + i32(static_cast<int32_t>(body.size())) + body +
         i32(3) + new_name("long") + i32(4) + i32(0);
}
const std::string null_reference = i32(0) + i32(0);

// Ten floats, the default position, rotation (x, y, z, w) and scale, then the sixteen of the pivot
// by rows: 104 bytes. No inverse is stored, so the reader has to compute it from the pivot.
std::string defaults_and_pivot() {
  std::string bytes =
      f32(10) + f32(20) + f32(30) + f32(0) + f32(0) + f32(0) + f32(1) + f32(2) + f32(2) + f32(2);
  const float pivot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  for (float v : pivot) bytes += f32(v);
  return bytes;
}

// What every accepted record below reads to.
void expect_golden_controller(const TransformationController& c, const std::string& name) {
  // A failed ASSERT leaves this helper but not the test that called it. It is here to keep the
  // lines below from using an empty reference.
  ASSERT_TRUE(c.position_keys()) << name;
  ASSERT_EQ(c.position_keys()->size(), 2u) << name;
  // Time 1.0 is halfway between the keys at 0.5 and 1.5, so each component is the mean of its two
  // values.
  EXPECT_EQ(c.position_keys()->evaluate(1.0f), Vector3f(2.5f, 3.5f, 4.5f)) << name;
  EXPECT_FALSE(c.rotation_keys()) << name;
  EXPECT_FALSE(c.scale_keys()) << name;
  EXPECT_EQ(c.default_position(), Vector3f(10, 20, 30)) << name;
  EXPECT_EQ(c.default_rotation(), Quaternionf(0, 0, 0, 1)) << name;
  EXPECT_EQ(c.default_scale(), Vector3f(2, 2, 2)) << name;
  EXPECT_EQ(c.pivot_matrix(), matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1})) << name;
  EXPECT_EQ(c.inverse_pivot_matrix(),
            matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -4, -5, 1}))
      << name;
  // The range comes from the keys, not from the controller record.
  EXPECT_EQ(c.start_time(), 0.25f) << name;
  EXPECT_EQ(c.end_time(), 1.75f) << name;
  EXPECT_EQ(c.time_offset(), 0.5f) << name;
  EXPECT_EQ(c.speed(), 2.0f) << name;
}

TEST(TransformationRecords, EveryAcceptedVersionReadsToTheSameController) {
  // Version 1 stored discrete keys beside the linear ones: one here, then
  // two null references. They are read and dropped.
  const std::string discrete_body =
      byte(0) + f32(0) + f32(1) + i32(1) + f32(7) + f32(7) + f32(7) + f32(0);
  // Continues the stream after position_reference: the tags go on with 4 and 5, and "long" is
  // referred to by its id 2, as its name was already given there. The discrete class is new to the
  // stream and has its name spelled out.
  const std::string unused_discrete = i32(4) + new_name(kDiscreteVectorName) +
                                      i32(static_cast<int32_t>(discrete_body.size())) +
                                      discrete_body + i32(5) + i32(2) + i32(4) + i32(0);
  const std::string keys = position_reference() + null_reference + null_reference;
  struct Case {
    const char* name;
    std::string record;
  };
  const Case cases[] = {
      {"version 2", i32(-254) + keys + defaults_and_pivot()},
      {"version 1",
       i32(-255) + keys + unused_discrete + null_reference + null_reference + defaults_and_pivot()},
      {"version 0 tagged", i32(-256) + keys + defaults_and_pivot()},
      // The first four bytes are the first reference's tag (2): no tag.
      {"untagged", keys + defaults_and_pivot()},
  };
  for (const Case& c : cases) {
    // The extra word 77 after the record shows where reading stopped. A version that took too few
    // or too many bytes would find something else there, even if all fields looked right.
    Reading r(header() + controller_record() + c.record + i32(77));
    TransformationController controller;
    controller.read(r.in);
    ASSERT_TRUE(r.in.good()) << c.name;
    expect_golden_controller(controller, c.name);
    int32_t trailer = 0;
    r.in >> trailer;
    EXPECT_EQ(trailer, 77) << c.name;
  }
}

TEST(TransformationRecords, WritesVersionTwoBytes) {
  TransformationController controller;
  controller.set_time_offset(0.5f);
  controller.set_speed(2.0f);
  // These times are written as held, although the keys set next have the range 0.25..1.75. Setting
  // keys does not touch them; reading the record back would replace them.
  controller.set_start_time(9.0f);
  controller.set_end_time(99.0f);
  controller.set_position_keys(
      keys_of<LinearVector>({{Vector3f(1, 2, 3), 0.5f}, {Vector3f(4, 5, 6), 1.5f}}, 0.25f, 1.75f));
  controller.set_default_position(Vector3f(10, 20, 30));
  controller.set_default_scale(Vector3f(2, 2, 2));
  controller.set_pivot_matrix(matrix_of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}));
  Written w;
  controller.write(w.out);
  const std::string expected = header() + controller_record() + i32(-254) + position_reference() +
                               null_reference + null_reference + defaults_and_pivot();
  EXPECT_EQ(hex(w.bytes()), hex(expected));
}

TEST(TransformationRecords, DiscreteReadsItsVersionWordAndTheSameFields) {
  const std::string body =
      byte(0) + f32(0.5f) + f32(3.0f) + i32(1) + f32(1) + f32(2) + f32(3) + f32(0.5f);
  const std::string position = i32(2) + new_name(kDiscreteVectorName) +
                               i32(static_cast<int32_t>(body.size())) + body + i32(3) +
                               new_name("long") + i32(4) + i32(0);
  // The word is different each time and the rest of the bytes are the same, so the fields must
  // come out alike for all three: here no version brings extra references or goes without the
  // word.
  for (int32_t version : {0, 1, -254}) {
    Reading r(header() + controller_record() + i32(version) + position + null_reference +
              null_reference + defaults_and_pivot());
    DiscreteTransformationController controller;
    controller.read(r.in);
    ASSERT_TRUE(r.in.good()) << version;
    ASSERT_TRUE(controller.position_keys()) << version;
    // Time 9 is far past the single key at 0.5 and the range end of 3, and the last key is still
    // held.
    EXPECT_EQ(controller.position_keys()->evaluate(9.0f), Vector3f(1, 2, 3)) << version;
    EXPECT_EQ(controller.default_position(), Vector3f(10, 20, 30)) << version;
    EXPECT_EQ(controller.inverse_pivot_matrix().at(3, 0), -3.0f) << version;
    EXPECT_EQ(controller.start_time(), 0.5f) << version;
    EXPECT_EQ(controller.end_time(), 3.0f) << version;
    EXPECT_TRUE(r.at_end()) << version;
  }
}

template <class C>
void fill(C& controller, const Refs<typename C::VectorKeys>& shared) {
  using Rotation = typename C::RotationKeys;
  controller.set_mode(2);
  controller.set_speed(1.5f);
  controller.set_position_keys(shared);
  // Position and scale share one interpolator: it must stay one object.
  controller.set_scale_keys(shared);
  controller.set_rotation_keys(
      keys_of<Rotation>({{Quaternionf(0, 0, 0, 1), 0.0f}, {kQuarterTurnZ, 2.0f}}, 0.0f, 2.0f));
  // The keys set above win over these defaults in compute_matrix, so a default lost on the way
  // would not show in a matrix. The round trip therefore compares the defaults through their
  // getters.
  controller.set_default_position(Vector3f(-1, -2, -3));
  controller.set_default_rotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
  controller.set_default_scale(Vector3f(3, 3, 3));
  // This pivot has to be invertible, determinant 4, because the truncation test multiplies it by
  // its inverse and expects the identity.
  controller.set_pivot_matrix(matrix_of({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1}));
}

// The controller class cannot be deduced from the interpolator argument, so callers name it.
template <class C>
void expect_round_trip(const Refs<typename C::VectorKeys>& shared) {
  C source;
  fill(source, shared);
  // Reading takes the range from the keys. The source must do the same before writing, or its
  // start and end times would not match those of the copy.
  source.compute_range();
  Written w;
  source.write(w.out);
  Reading r(w.bytes());
  C copy;
  copy.read(r.in);
  ASSERT_TRUE(r.in.good());
  EXPECT_TRUE(r.at_end());
  ASSERT_TRUE(copy.position_keys());
  // Compares addresses, not contents: two equal interpolators would mean that the sharing was lost
  // in the stream.
  EXPECT_EQ(copy.position_keys().get(), copy.scale_keys().get());
  EXPECT_EQ(copy.position_keys()->keys().size(), shared->keys().size());
  EXPECT_EQ(copy.mode(), 2);
  EXPECT_EQ(copy.speed(), 1.5f);
  EXPECT_EQ(copy.default_position(), source.default_position());
  EXPECT_EQ(copy.default_rotation(), source.default_rotation());
  EXPECT_EQ(copy.default_scale(), source.default_scale());
  EXPECT_EQ(copy.pivot_matrix(), source.pivot_matrix());
  EXPECT_EQ(copy.inverse_pivot_matrix(), source.inverse_pivot_matrix());
  EXPECT_EQ(copy.start_time(), source.start_time());
  EXPECT_EQ(copy.end_time(), source.end_time());
  // Covers the first key, blends, the last rotation key and a time past all keys. The matrices
  // must be exactly equal, as both sides compute from the same float bits.
  for (float t : {0.0f, 0.7f, 1.3f, 2.0f, 5.5f}) {
    Matrix4 a, b;
    source.compute_matrix(a, t);
    copy.compute_matrix(b, t);
    EXPECT_EQ(a, b) << "t = " << t;
  }
}

// The shared keys end at 1 and the rotation keys at 2, so at 1.3 one kind is past its last key
// while the other is still between two.
TEST(TransformationRecords, RoundTripsKeepFieldsAndSharing) {
  expect_round_trip<TransformationController>(
      keys_of<LinearVector>({{Vector3f(1, 1, 1), 0.0f}, {Vector3f(2, 3, 4), 1.0f}}, 0.0f, 1.0f));
  expect_round_trip<DiscreteTransformationController>(
      keys_of<DiscreteVector>({{Vector3f(1, 1, 1), 0.0f}, {Vector3f(2, 3, 4), 1.0f}}, 0.0f, 1.0f));
}

TEST(TransformationRecords, AReferenceOfAnotherClassFailsTheStream) {
  // A discrete interpolator where the linear controller expects a linear one.
  const std::string body = byte(0) + f32(0) + f32(1) + i32(0);
  // The reference is complete, with a fitting length and a registered class, so the failure comes
  // from the class being the wrong one and not from damaged bytes.
  const std::string wrong = i32(2) + new_name(kDiscreteVectorName) +
                            i32(static_cast<int32_t>(body.size())) + body + i32(3) +
                            new_name("long") + i32(4) + i32(0);
  Reading r(header() + controller_record() + i32(-254) + wrong + null_reference + null_reference +
                defaults_and_pivot(),
            true, 0);
  TransformationController controller;
  controller.read(r.in);
  EXPECT_FALSE(r.in.good());
  // The field must stay empty rather than hold an object of the other class, which later calls
  // would use as a linear interpolator.
  EXPECT_FALSE(controller.position_keys());
}

TEST(TransformationRecords, TruncatedRecordsFailCleanly) {
  Written w;
  TransformationController source;
  fill(source, keys_of<LinearVector>({{Vector3f(1, 1, 1), 0.0f}}, 0.0f, 0.0f));
  source.write(w.out);
  const std::string bytes = w.bytes();
  // Starts with the header alone and stays short of the full length, so each stream lacks
  // something. A step of 7 is no multiple of 4, so the cuts fall inside words as well as between
  // them.
  for (size_t length = header().size(); length < bytes.size(); length += 7) {
    Reading r(bytes.substr(0, length), true, 0);
    TransformationController controller;
    controller.read(r.in);
    EXPECT_FALSE(r.in.good()) << length;
    // Whatever was read, the inverse belongs to the pivot held.
    const Matrix4 product =
        Matrix4::product(controller.pivot_matrix(), controller.inverse_pivot_matrix());
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << length << " [" << i << "]";
  }
}

// ---- copies ----------------------------------------------------------------------------

TEST(TransformationCopy, SharesInterpolatorsAndCopiesTheRest) {
  TransformationController source;
  fill(source, keys_of<LinearVector>({{Vector3f(1, 1, 1), 0.0f}}, 0.0f, 0.0f));
  // The matrix starts as the identity, so without this call a copy that forgot it would still
  // compare equal.
  source.apply(0.25f);
  // The count is taken before copying and compared as one more, so the test does not depend on how
  // many references the source holds by itself.
  const int32_t uses = source.rotation_keys().use_count();
  TransformationController copy(source);
  EXPECT_EQ(copy.rotation_keys().get(), source.rotation_keys().get());
  EXPECT_EQ(source.rotation_keys().use_count(), uses + 1);
  EXPECT_EQ(copy.matrix(), source.matrix());
  EXPECT_EQ(copy.pivot_matrix(), source.pivot_matrix());
  EXPECT_EQ(copy.inverse_pivot_matrix(), source.inverse_pivot_matrix());
  EXPECT_EQ(copy.default_rotation(), source.default_rotation());
  EXPECT_EQ(copy.mode(), source.mode());
}

}  // namespace

}  // namespace transformation_controller_test
