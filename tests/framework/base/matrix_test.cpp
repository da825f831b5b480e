/*
 * Checks the 3x3 matrix first, then the 2D transform that builds on it. A transform holds a scale,
 * a translation, a rotation and a later translation as separate fields, and GetMatrix turns them
 * into a matrix when the dirty flag is set. An operation that does not fit that order sets the
 * complex flag, and from then on the matrix itself carries the state. The tests pin which
 * sequences stay simple and require the same mapping of points either way.
 */
#include "framework/base/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Kovra::FPoint;
using Kovra::Matrix3x3;
using Kovra::Transform2D;

constexpr float kPi = std::numbers::pi_v<float>;

// A tolerance of 0 demands exact equality, used where the inputs are small whole numbers. The
// default leaves room for rounding in sines, cosines and chained products.
void ExpectNear(const Matrix3x3& actual, const Matrix3x3& expected, float tolerance = 1e-4f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "m" << r << c;
}

// Fills row by row: the value at index 5 goes to m[5 / 3][5 % 3] = m[1][2]. Pass at most nine
// values, since nothing checks the count; with fewer, the rest stay zero.
Matrix3x3 FromRows(std::initializer_list<float> values) {
  Matrix3x3 result(false);
  int i = 0;
  for (float v : values) {
    result.m[i / 3][i % 3] = v;
    ++i;
  }
  return result;
}

TEST(Matrix3x3, IdentityAndTheUnloadedForm) {
  Matrix3x3 identity;
  ExpectNear(identity, FromRows({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0);
  ExpectNear(Matrix3x3(true), identity, 0);
  // Unloaded, a matrix holds zeros; LoadIdentity overwrites whatever is there.
  ExpectNear(Matrix3x3(false), FromRows({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
  Matrix3x3 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9});
  a.LoadIdentity();
  ExpectNear(a, identity, 0);
}

TEST(Matrix3x3, MultiplyIsRowByColumn) {
  const Matrix3x3 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const Matrix3x3 b = FromRows({9, 8, 7, 6, 5, 4, 3, 2, 1});
  // Top left is 1*9 + 2*6 + 3*3 = 30. Swapping the operands gives 9*1 + 8*4 + 7*7 = 90, so the two
  // checks also fix the operand order.
  ExpectNear(a.Multiply(b), FromRows({30, 24, 18, 84, 69, 54, 138, 114, 90}), 0);
  ExpectNear(b.Multiply(a), FromRows({90, 114, 138, 54, 69, 84, 18, 24, 30}), 0);
}

TEST(Matrix3x3, TransformPointAndVector) {
  const Matrix3x3 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9});
  // A point counts as having a third component of 1, so the last column is added whole: x = 1*1 +
  // 2*2 + 3 = 8. The vector below brings its own 0.5, which halves that column to 1.5.
  const FPoint p = a.TransformPoint({1, 2});
  EXPECT_FLOAT_EQ(p.x, 1 + 4 + 3);
  EXPECT_FLOAT_EQ(p.y, 4 + 10 + 6);
  const Kovra::FVector3 v = a.TransformVector3({1, 2, 0.5f});
  EXPECT_FLOAT_EQ(v.x, 1 + 4 + 1.5f);
  EXPECT_FLOAT_EQ(v.y, 4 + 10 + 3);
  EXPECT_FLOAT_EQ(v.z, 7 + 16 + 4.5f);  // no division by the third component
}

TEST(Matrix3x3, EachOperationAppliesAfterThePreviousOnes) {
  Matrix3x3 m;
  // x goes 3, -7, 7, 107 through the three steps, and y goes from 4 to 54. Applied in the reverse
  // order, x would end at -93.
  m.Translate(-10, 0);
  m.Scale(-1, 1);
  m.Translate(100, 50);
  // A point measured from a 10-wide rectangle's corner lands mirrored.
  const FPoint p = m.TransformPoint({3, 4});
  EXPECT_FLOAT_EQ(p.x, 100 + 10 - 3);
  EXPECT_FLOAT_EQ(p.y, 54);

  Matrix3x3 r;
  r.Rotate(kPi / 2);
  const FPoint q = r.TransformPoint({1, 0});
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, -1, 1e-6);  // up the screen
}

// ---- Transform2D ----------------------------------------------------------------

TEST(Transform2D, StartsAsTheIdentity) {
  Transform2D t;
  // A new transform starts dirty, so the first GetMatrix builds the matrix and clears the flag.
  EXPECT_TRUE(t.dirty);
  EXPECT_FALSE(t.complex);
  ExpectNear(t.GetMatrix(), Matrix3x3(), 0);
  EXPECT_FALSE(t.dirty);
}

TEST(Transform2D, EdgeCases) {
  {
    Transform2D t;
    t.Translate(5, 7);
    ExpectNear(t.GetMatrix(), FromRows({1, 0, 5, 0, 1, 7, 0, 0, 1}), 0);
  }
  {
    Transform2D t;
    t.Scale(2, 3);
    t.Translate(10, 0);
    EXPECT_FALSE(t.complex);
    // The scale comes first: (1, 1) becomes (2, 3), then moves to (12, 3). The offset of 10 is not
    // scaled.
    const FPoint p = t.GetMatrix().TransformPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 3);
  }
  {
    Transform2D t;
    t.RotateRad(kPi / 2);
    const FPoint p = t.GetMatrix().TransformPoint({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, -1, 1e-6);
  }
  {
    Transform2D t;
    // In this and the next two blocks a negative x factor keeps the simple form only where its
    // product with the held scale is exactly -1. Going complex changes how the result is stored,
    // not the result: two mirrors still give the identity.
    t.Scale(-1, 1);
    EXPECT_FALSE(t.complex);
    EXPECT_FLOAT_EQ(t.scale_x, -1);
    EXPECT_FLOAT_EQ(t.scale_y, 1);
    t.Scale(-1, 1);  // the held x scale times -1 is 1, not -1
    EXPECT_TRUE(t.complex);
    ExpectNear(t.GetMatrix(), Matrix3x3(), 0);
  }
  {
    Transform2D t;
    t.Scale(0.5f, 1);
    t.Scale(-2, 1);  // the product is exactly -1: a plain mirror
    EXPECT_FALSE(t.complex);
    EXPECT_FLOAT_EQ(t.scale_x, -1);
  }
  {
    Transform2D t;
    t.Scale(-2, 1);
    EXPECT_TRUE(t.complex);
    const FPoint p = t.GetMatrix().TransformPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, -2);
    EXPECT_FLOAT_EQ(p.y, 1);
  }
}

TEST(Transform2D, SimpleFormFlags) {
  Transform2D t;
  t.Translate(1, 2);
  t.RotateRad(0.5f);
  t.RotateRad(0.25f);
  EXPECT_FALSE(t.complex);
  EXPECT_TRUE(t.has_rotation);
  EXPECT_FLOAT_EQ(t.rotation, 0.75f);
  t.Translate(3, 4);
  // The translation after the rotation is held apart from the first one. Adding them up to (4, 6)
  // would wrongly turn the second one as well.
  EXPECT_FLOAT_EQ(t.post_trans_x, 3);
  EXPECT_FLOAT_EQ(t.trans_x, 1);

  Transform2D s;
  s.Translate(1, 0);
  s.Scale(2, 2);  // a scale after a translation does not fit the simple form
  EXPECT_TRUE(s.complex);

  Transform2D r;
  r.Scale(2, 2);
  r.RotateRad(1);  // nor a rotation after a scale
  EXPECT_TRUE(r.complex);

  r.Reset();
  EXPECT_FALSE(r.complex);
  EXPECT_FALSE(r.has_scale);
  ExpectNear(r.GetMatrix(), Matrix3x3(), 0);
}

// Every sequence of operations must give the matrix that applies the same
// operations one after the other, whether the transform stays simple or not.
TEST(Transform2D, AgreesWithTheComposedMatrix) {
  enum Kind { T, R, S };
  // For R, a is the angle in radians and b is unused.
  struct Op {
    Kind kind;
    float a, b;
  };
  // In the sequence with two rotations of 0.5, merely adding the angles to 1.0 would leave the
  // translation of 10 between them unturned. Likewise, scaling by 2, moving by 10 and scaling by 3
  // must take the origin to x = 30, not 10.
  const std::vector<std::vector<Op>> sequences = {
      {{T, 5, 7}},
      {{S, 2, 3}, {T, 10, 0}},
      {{S, 2, 3}, {T, 10, 0}, {T, 1, 1}},
      {{T, 4, -2}, {R, 0.3f, 0}, {T, 10, 20}},
      {{S, -1, 1}, {R, 0.7f, 0}, {T, 3, 3}},
      {{S, -1, 1}, {S, 2, 0.5f}},
      {{T, 1, 2}, {S, 3, 3}},
      {{R, 0.2f, 0}, {S, 2, 1}, {T, 5, 5}},
      {{T, 2, 0}, {T, 3, 0}, {R, 1.0f, 0}, {R, -0.25f, 0}},
      // A rotation after a held post-translation turns that translation too.
      {{T, 5, 0}, {R, 0.5f, 0}, {T, 10, 0}, {R, 0.5f, 0}},
      // A scale after a held post-translation scales that translation too.
      {{S, 2, 2}, {T, 10, 0}, {S, 3, 3}},
      {{S, 2, 2}, {T, 10, 0}, {R, 0.4f, 0}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    Transform2D transform;
    // The reference applies each operation to a full matrix at once, with no simple form to fall
    // out of.
    Matrix3x3 reference;
    for (const Op& op : sequences[i]) {
      switch (op.kind) {
        case T:
          transform.Translate(op.a, op.b);
          reference.Translate(op.a, op.b);
          break;
        case R:
          transform.RotateRad(op.a);
          reference.Rotate(op.a);
          break;
        case S:
          transform.Scale(op.a, op.b);
          reference.Scale(op.a, op.b);
          break;
      }
    }
    SCOPED_TRACE("sequence " + std::to_string(i));
    ExpectNear(transform.GetMatrix(), reference);
  }
}

TEST(Transform2D, ComplexFormKeepsItsMatrix) {
  Transform2D t;
  t.Translate(1, 0);
  t.Scale(2, 2);
  ASSERT_TRUE(t.complex);
  const Matrix3x3 before = t.GetMatrix();
  t.UpdateMatrix();  // nothing to rebuild from the simple form any more
  ExpectNear(t.GetMatrix(), before, 0);
  // Still works on the complex form: the origin moved to x = 1 and doubled to 2, and this adds 5
  // to y alone.
  t.Translate(0, 5);
  const FPoint p = t.GetMatrix().TransformPoint({0, 0});
  EXPECT_FLOAT_EQ(p.x, 2);
  EXPECT_FLOAT_EQ(p.y, 5);
}

}  // namespace
