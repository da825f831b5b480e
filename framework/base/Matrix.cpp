/*
 * Transforms act on column vectors, so translation sits in the last column, and each Translate,
 * Rotate or Scale multiplies from the left and acts after what is already there. Transform2D holds
 * plain components while the order of calls fits its simple form; otherwise MakeComplex turns them
 * into a matrix that later calls multiply directly. GetMatrix brings the matrix up to date before
 * returning it.
 */
#include "framework/base/Matrix.h"

#include <cmath>

namespace Kovra {

void Matrix3x3::LoadIdentity() {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) m[row][column] = row == column ? 1.0f : 0.0f;
}

Matrix3x3 Matrix3x3::Multiply(const Matrix3x3& other) const {
  // A separate result lets the callers assign the product to one of its own operands.
  Matrix3x3 result(false);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      result.m[row][column] = m[row][0] * other.m[0][column] + m[row][1] * other.m[1][column] +
                              m[row][2] * other.m[2][column];
  return result;
}

// Treats the point as (x, y, 1) and ignores the bottom row, which the three steps below leave at
// 0, 0, 1.
FPoint Matrix3x3::TransformPoint(const FPoint& point) const {
  return FPoint{m[0][0] * point.x + m[0][1] * point.y + m[0][2],
                m[1][0] * point.x + m[1][1] * point.y + m[1][2]};
}

FVector3 Matrix3x3::TransformVector3(const FVector3& v) const {
  return FVector3{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void Matrix3x3::Translate(float tx, float ty) {
  Matrix3x3 step;
  step.m[0][2] = tx;
  step.m[1][2] = ty;
  *this = step.Multiply(*this);
}

// The angle is in radians; a quarter turn takes (1, 0) to (0, -1).
void Matrix3x3::Rotate(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix3x3 step;
  step.m[0][0] = c;
  step.m[0][1] = s;
  step.m[1][0] = -s;
  step.m[1][1] = c;
  *this = step.Multiply(*this);
}

void Matrix3x3::Scale(float sx, float sy) {
  Matrix3x3 step;
  step.m[0][0] = sx;
  step.m[1][1] = sy;
  *this = step.Multiply(*this);
}

void Transform2D::Reset() {
  dirty = true;
  complex = false;
  has_rotation = false;
  has_scale = false;
  trans_x = trans_y = 0.0f;
  post_trans_x = post_trans_y = 0.0f;
  scale_x = scale_y = 1.0f;
  rotation = 0.0f;
}

void Transform2D::Translate(float tx, float ty) {
  if (complex) {
    Matrix3x3::Translate(tx, ty);
    return;
  }
  dirty = true;
  // A move made after a rotation or scale must not be turned or scaled by it, so it is kept apart.
  if (has_rotation || has_scale) {
    post_trans_x += tx;
    post_trans_y += ty;
  } else {
    trans_x += tx;
    trans_y += ty;
  }
}

void Transform2D::RotateRad(float angle) {
  // A rotation after a held post-translation has to turn that translation
  // too, which the simple form cannot express.
  const bool has_post_translation = post_trans_x != 0.0f || post_trans_y != 0.0f;
  if (!complex && !has_scale && !has_post_translation) {
    dirty = true;
    has_rotation = true;
    rotation += angle;
    return;
  }
  MakeComplex();
  Matrix3x3::Rotate(angle);
}

void Transform2D::Scale(float sx, float sy) {
  // The simple form scales before its post-translation, so a scale after a
  // held post-translation does not fit it either.
  const bool stays_simple = !complex && !has_rotation && trans_x == 0.0f && trans_y == 0.0f &&
                            post_trans_x == 0.0f && post_trans_y == 0.0f &&
                            (sx >= 0.0f || sx * scale_x == -1.0f) && sy >= 0.0f;
  // A negative sx fits only if the product is -1: from scale 1, -1 stays simple and -2 does not.
  if (stays_simple) {
    dirty = true;
    has_scale = true;
    scale_x *= sx;
    scale_y *= sy;
    return;
  }
  MakeComplex();
  Matrix3x3::Scale(sx, sy);
}

void Transform2D::MakeComplex() {
  if (complex) return;
  dirty = true;
  UpdateMatrix();
  // Set after UpdateMatrix has cleared dirty; later updates then return early and keep the
  // accumulated matrix.
  complex = true;
}

void Transform2D::UpdateMatrix() {
  if (!dirty) return;
  dirty = false;
  LoadIdentity();
  m[0][2] = trans_x;
  m[1][2] = trans_y;
  // Simple form never has both flags, and with a scale trans_x and trans_y are 0, so writing the
  // diagonal is enough.
  if (has_scale) {
    m[0][0] = scale_x;
    m[1][1] = scale_y;
  } else if (has_rotation) {
    Matrix3x3::Rotate(rotation);
  }
  if (post_trans_x != 0.0f || post_trans_y != 0.0f)
    Matrix3x3::Translate(post_trans_x, post_trans_y);
}

const Matrix3x3& Transform2D::GetMatrix() {
  UpdateMatrix();
  return *this;
}

}  // namespace Kovra
