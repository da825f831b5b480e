// The 3D runtime's matrix and vector arithmetic: row vectors on the left, so
// the first factor of a product acts first. Checked against fixed values and
// against glm, whose column-major matrices hold our rows as their columns
// (glm's M * v is our v x transpose(M), so our row-major bytes read as a
// glm matrix are exactly the transpose, and products match with the factors
// swapped).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>

#include "halvo/mobrin/a3d/Matrix.h"

namespace {

using halvo::math::Box2;
using halvo::mobrin::Matrix3;
using halvo::mobrin::Matrix4;
using halvo::mobrin::Row4;
using halvo::mobrin::Vector3f;

// As a float this is not exactly a quarter turn: its cosine is about -4e-8 rather than 0, so the
// rotation rows below are compared within a tolerance.
constexpr float kQuarterTurn = 1.57079632679f;

// Fills all sixteen elements, last column included, so the results are general 4x4 matrices and
// not just rotations with an offset. The callers seed the generator with constants, which makes a
// failing round repeatable.
Matrix4 random_matrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  float elements[16];
  for (float& e : elements) e = value(rng);
  return Matrix4(elements);
}

// Our matrix as glm sees the same sixteen floats: the transpose.
glm::mat4 as_glm(const Matrix4& m) { return glm::make_mat4(m.data()); }

// Compares by position in memory: index i is row i / 4, column i % 4 for us and column i / 4, row
// i % 4 for glm. The glm side must therefore be built as the transpose, with its factors swapped.
void expect_near_matrix(const Matrix4& m, const glm::mat4& g, float tolerance) {
  const float* expected = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], tolerance) << "element " << i;
}

TEST(Matrix4, ANewMatrixIsTheIdentity) {
  // A transformation controller's matrix is used before its first apply.
  EXPECT_TRUE(Matrix4().is_identity());
}

TEST(Matrix4, IsIdentityIsExact) {
  struct Case {
    int index;
    float value;
    bool identity;
  };
  // Each case changes one element of an identity. The values next to 1 and the 1e-30 would pass
  // under a tolerance, and NaN fails because it compares unequal to everything.
  const Case cases[] = {
      {0, 1.0f, true},           {0, 1.0000001f, false}, {15, 0.9999999f, false},
      {12, 1e-30f, false},       {1, -0.0f, true},  // -0 equals 0
      {6, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    Matrix4 m;
    m.set(c.index, c.value);
    EXPECT_EQ(m.is_identity(), c.identity) << "m" << c.index << " = " << c.value;
  }
}

TEST(Matrix4, ScalingActsBeforeAPostTranslation) {
  Matrix4 m;
  // Index 3 is row 0, column 3. If it outlived set_scaling, post_translate would multiply it into
  // the row, and element 0 would become 2 + 7 * 10 = 72 instead of 2.
  m.set(3, 7.0f);  // discarded by set_scaling
  m.set_scaling(Row4(2, 2, 2, 1));
  // The offset is applied after the scale and is not scaled itself: 1 * 2 + 10 = 12 and 1 * 2 + 20
  // = 22. In the other order x would be (1 + 10) * 2 = 22.
  m.post_translate(Vector3f(10, 20, 0));
  const Vector3f p = halvo::mobrin::transform_point(Vector3f(1, 1, 0), m);
  EXPECT_EQ(p, Vector3f(12, 22, 0));
  Vector3f q(1, 1, 0);
  halvo::mobrin::transform_point_in_place(q, m);
  EXPECT_EQ(q, p);
}

TEST(Matrix4, TheFirstFactorOfAProductActsFirst) {
  Matrix4 translate;
  translate.post_translate(Vector3f(1, 0, 0));
  Matrix4 scale;
  scale.set_scaling(Row4(3, 3, 3, 1));
  // (1, 0, 0) translated to (2, 0, 0), then scaled to (6, 0, 0); the other
  // order gives (4, 0, 0).
  EXPECT_EQ(transform_point(Vector3f(1, 0, 0), Matrix4::product(translate, scale)),
            Vector3f(6, 0, 0));
  EXPECT_EQ(transform_point(Vector3f(1, 0, 0), Matrix4::product(scale, translate)),
            Vector3f(4, 0, 0));
}

TEST(Matrix4, ProductsAndPostOperationsMatchGlm) {
  std::mt19937 rng(20);
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  // Each operation starts again from n, so rounding errors do not build up from one check to the
  // next. An element of a product can reach 4 * 16 = 64, which is why the tolerance is absolute
  // and fairly wide.
  for (int round = 0; round < 200; ++round) {
    const Matrix4 n = random_matrix(rng);
    const Matrix4 p = random_matrix(rng);
    // (N x P)^T = P^T x N^T.
    expect_near_matrix(Matrix4::product(n, p), as_glm(p) * as_glm(n), 1e-4f);

    // Exact equality: working in place must give the same floats as the separate product, which
    // fails if an element is overwritten before its old value has been used.
    Matrix4 m = n;
    m.post_multiply(p);
    EXPECT_EQ(m, Matrix4::product(n, p));

    const glm::vec3 t(value(rng), value(rng), value(rng));
    m = n;
    m.post_translate(Vector3f(t.x, t.y, t.z));
    expect_near_matrix(m, glm::translate(glm::mat4(1.0f), t) * as_glm(n), 1e-4f);

    const glm::vec4 s(value(rng), value(rng), value(rng), value(rng));
    m = n;
    m.post_scale(Row4(s.x, s.y, s.z, s.w));
    // The diagonal is built by hand because glm::scale takes three factors, and here the fourth
    // one scales the last column as well.
    glm::mat4 diag(1.0f);
    for (int i = 0; i < 4; ++i) diag[i][i] = s[i];
    expect_near_matrix(m, diag * as_glm(n), 1e-4f);

    // A random w weights the last row of the matrix, which a point with w = 1 would not test.
    const glm::vec4 v(value(rng), value(rng), value(rng), value(rng));
    Row4 row(v.x, v.y, v.z, v.w);
    halvo::mobrin::transform_by_matrix(row, n);
    const glm::vec4 expected = as_glm(n) * v;
    EXPECT_NEAR(row.x, expected.x, 1e-4f);
    EXPECT_NEAR(row.y, expected.y, 1e-4f);
    EXPECT_NEAR(row.z, expected.z, 1e-4f);
    EXPECT_NEAR(row.w, expected.w, 1e-4f);
  }
}

TEST(Matrix4, PostRotateKeepsTheLastRowAndColumnOfTheRotation) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int round = 0; round < 100; ++round) {
    const Matrix4 n = random_matrix(rng);
    const Vector3f axis(value(rng), value(rng), value(rng));
    const float angle = value(rng) * 6.0f;
    const Matrix3 r = Matrix3::rotation(axis, angle);
    // Widens the 3x3 rotation with the last row and column of an identity. post_rotate has to
    // equal the full product with this matrix, although it is only given the nine elements.
    Matrix4 r4;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) r4.set(row, col, r.at(row, col));
    Matrix4 m = n;
    m.post_rotate(r);
    const Matrix4 expected = Matrix4::product(n, r4);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;
  }
}

TEST(Matrix3, RotationTable) {
  struct Case {
    Vector3f axis;
    float angle;
    float rows[9];
  };
  // With row vectors, row 0 is where the x axis goes: a quarter turn about z sends (1, 0, 0) to
  // (0, 1, 0). The axis (0, -3, 0) turns the opposite way to +y, so x goes to +z.
  const Case cases[] = {
      // A zero axis gives the identity whatever the angle.
      {Vector3f(0, 0, 0), 1.3f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      // The axis need not be a unit vector.
      {Vector3f(0, 0, 2), kQuarterTurn, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {Vector3f(1, 0, 0), kQuarterTurn, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {Vector3f(0, -3, 0), kQuarterTurn, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {Vector3f(0, 1, 0), 0.0f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Matrix3 r = Matrix3::rotation(c.axis, c.angle);
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(r[i], c.rows[i], 1e-6f)
          << "axis (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << ") element " << i;
    }
  }
}

TEST(Matrix3, RotationRotatesRowVectorsLikeGlmRotatesColumns) {
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int round = 0; round < 100; ++round) {
    const glm::vec3 axis(value(rng), value(rng), value(rng));
    const float angle = value(rng) * 6.0f;
    const Matrix3 r = Matrix3::rotation(Vector3f(axis.x, axis.y, axis.z), angle);
    // glm::rotate normalises its axis too, so the same random axis can go to both sides unscaled.
    const glm::mat4 g = glm::rotate(glm::mat4(1.0f), angle, axis);
    const glm::vec3 p(value(rng), value(rng), value(rng));
    const glm::vec4 expected = g * glm::vec4(p, 1.0f);
    // Turning an identity lifts the 3x3 rotation into a 4x4 matrix, which transform_point needs.
    Matrix4 m;
    m.post_rotate(r);
    const Vector3f got = transform_point(Vector3f(p.x, p.y, p.z), m);
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
  }
}

TEST(Matrix4, InvertMatchesGlmAndRefusesSingularMatrices) {
  std::mt19937 rng(23);
  for (int round = 0; round < 100; ++round) {
    const Matrix4 n = random_matrix(rng);
    // Near-singular matrices would test float conditioning, not the formula.
    if (std::fabs(glm::determinant(as_glm(n))) < 1.0f) continue;
    Matrix4 inverse;
    ASSERT_TRUE(n.invert(inverse));
    const Matrix4 back = Matrix4::product(n, inverse);
    // Multiples of 5 (0, 5, 10, 15) are the diagonal, so this compares the product with the
    // identity.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-3f) << i;
    // Looser than the check above: with a determinant as small as 1, elements of the inverse can
    // reach the hundreds, and their rounding error grows with them.
    expect_near_matrix(inverse, glm::inverse(as_glm(n)), 1e-2f);
  }
  Matrix4 singular;
  // A zero y scale makes the determinant 0.
  singular.set_scaling(Row4(1, 0, 1, 1));
  Matrix4 untouched;
  // The 9 is a marker: a failed invert must leave its output as it was, so callers keep their
  // previous matrix.
  untouched.set(5, 9.0f);
  EXPECT_FALSE(singular.invert(untouched));
  EXPECT_EQ(untouched[5], 9.0f);
  Matrix4 not_finite;
  // The determinant becomes infinite or NaN here. Neither equals zero, so a plain test for zero
  // would let this matrix through.
  not_finite.set(0, INFINITY);
  EXPECT_FALSE(not_finite.invert(untouched));
}

TEST(Matrix4, ElementAccessIsRowByRow) {
  Matrix4 m;
  // The index is row * 4 + column, here 2 * 4 + 1 = 9.
  m.set(2, 1, 5.0f);
  EXPECT_EQ(m[9], 5.0f);
  EXPECT_EQ(m.at(2, 1), 5.0f);
  const float all[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  m.set_all(all);
  EXPECT_EQ(m.at(3, 0), 12.0f);
  // The elements lie together in row order with no gaps, which as_glm relies on when it reads
  // data() as sixteen floats.
  EXPECT_EQ(std::memcmp(m.data(), all, sizeof all), 0);
}

TEST(VectorOperations, Table) {
  using halvo::mobrin::blend;
  // The 3-4-5 triangle and the other small whole numbers are exact in floats, so plain equality
  // works throughout.
  const Vector3f a(3, 4, 0);
  EXPECT_EQ(halvo::mobrin::length(a), 5.0f);
  EXPECT_EQ(halvo::mobrin::length_squared(a), 25.0f);
  EXPECT_EQ(halvo::mobrin::sum(a, Vector3f(1, 1, 1)), Vector3f(4, 5, 1));
  EXPECT_EQ(halvo::mobrin::scaled(a, 2), Vector3f(6, 8, 0));
  Vector3f b = a;
  halvo::mobrin::scale_in_place(b, -1);
  EXPECT_EQ(b, Vector3f(-3, -4, 0));
  EXPECT_EQ(blend(a, b, 0.0f), a);
  EXPECT_EQ(blend(a, b, 1.0f), b);
  // b is -a at this point, so the halfway blend cancels to zero.
  EXPECT_EQ(blend(a, b, 0.5f), Vector3f(0, 0, 0));
  EXPECT_EQ(Row4::from_point(a), Row4(3, 4, 0, 1));
}

TEST(IntegerOperations, ClampAndSmaller) {
  struct Case {
    int32_t value, low, high, expected;
  };
  // In the last case 2 is below 4 and becomes 4, and must not then be cut to the high bound.
  // Raising to low first and lowering to high afterwards would give 1.
  const Case cases[] = {{7, 0, 5, 5},
                        {-3, 0, 5, 0},
                        {3, 0, 5, 3},
                        {0, 0, 5, 0},
                        {5, 0, 5, 5},
                        // An empty range: below low wins.
                        {2, 4, 1, 4}};
  for (const Case& c : cases) {
    int32_t v = c.value;
    halvo::mobrin::clamp_in_place(v, c.low, c.high);
    EXPECT_EQ(v, c.expected) << c.value << " in [" << c.low << ", " << c.high << "]";
  }
  EXPECT_EQ(halvo::mobrin::smaller_of(3, -2), -2);
  EXPECT_EQ(halvo::mobrin::smaller_of(-2, 3), -2);
}

TEST(BoxOperations, ContainsIsHalfOpenAndExtendGrows) {
  // The arguments are left, top, right, bottom.
  const Box2 box(1, 2, 5, 6);
  struct Case {
    float x, y;
    bool inside;
  };
  // The left and top edges belong to the box, the right and bottom edges do not, so two boxes side
  // by side never both claim a point on their common edge.
  const Case cases[] = {
      {1, 2, true}, {5, 3, false}, {4.99f, 5.99f, true}, {3, 6, false}, {0.99f, 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(halvo::mobrin::box_contains(box, c.x, c.y), c.inside) << c.x << ", " << c.y;

  Box2 grown = box;
  // The point (7, 0) moves the right edge from 5 to 7 and the top from 2 to 0; the other two edges
  // stay.
  halvo::mobrin::box_extend(grown, 7, 0);
  EXPECT_EQ(grown.left(), 1);
  EXPECT_EQ(grown.top(), 0);
  EXPECT_EQ(grown.right(), 7);
  EXPECT_EQ(grown.bottom(), 6);
  // Extending by a box takes the outer edge on each side: left goes from 1 to -1 and bottom from 6
  // to 9, while right stays 7 because 2 lies inside.
  halvo::mobrin::box_extend(grown, Box2(-1, 3, 2, 9));
  EXPECT_EQ(grown.left(), -1);
  EXPECT_EQ(grown.bottom(), 9);
  EXPECT_EQ(grown.right(), 7);
}

}  // namespace
