/*
 * Float helpers for rotation matrices, 4x4 inversion, vector length and growing 2D boxes. They
 * keep no state and work on their arguments alone. Inversion reports failure through its return
 * value, while a rotation about a zero axis falls back to a default-constructed matrix. The box
 * form of box_extend is built on the point form.
 */
#include "halvo/mobrin/a3d/Matrix.h"

#include <cmath>

namespace halvo::mobrin {

// Rodrigues' rotation formula, with the angle in radians. The axis may have any non-zero length,
// since it is normalised here. For axis (0, 0, 2) and a quarter turn, z = 1, s = 1, and c is about
// 0, so the nine values are about 0, 1, 0, -1, 0, 0, 0, 0, 1.
Matrix3 Matrix3::rotation(const Vector3f& axis, float angle) {
  Matrix3 result;
  const float len = length(axis);
  // Without this the divisions below would fill the matrix with NaN.
  if (len == 0.0f) return result;
  const float x = axis.x / len;
  const float y = axis.y / len;
  const float z = axis.z / len;
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float g = 1.0f - c;
  result.set_all({c + g * x * x, g * x * y + z * s, g * x * z - y * s,  //
                  g * x * y - z * s, c + g * y * y, g * y * z + x * s,  //
                  g * x * z + y * s, g * y * z - x * s, c + g * z * z});
  return result;
}

// Inverts by cofactors: the signed 3x3 minors are stored transposed, then divided by the
// determinant. For a diagonal of 2, 2, 2, 1, inv[0] is 4 and inv[15] is 8; the determinant is 2 *
// 4 = 8, so the results are 0.5 and 1. The formula holds for row or column storage alike, as long
// as input and output use the same one.
bool Matrix4::invert(Matrix4& out) const {
  const float* m = m_;
  // A local buffer, so `out` may be this same matrix.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  // inv[1] is the cofactor of m[4]: it uses no element of m[4] to m[7], nor of m[0], m[8] and
  // m[12].
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Reuses four finished cofactors, expanding along m[0] to m[3].
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // NaN is not equal to zero, so the finite test is what catches it. On failure `out` is left
  // untouched.
  if (det == 0.0f || !std::isfinite(det)) return false;
  const float scale = 1.0f / det;
  for (int i = 0; i < 16; ++i) out.m_[i] = inv[i] * scale;
  return true;
}

float length(const Vector3f& v) { return std::sqrt(length_squared(v)); }

// Two opposite corners are enough, because the point form tests each against all four edges.
void box_extend(math::Box2& box, const math::Box2& other) {
  box_extend(box, other.left(), other.top());
  box_extend(box, other.right(), other.bottom());
}

// The tests are independent, not else-branches, so one point can move edges on both axes: (0,
// 0)-(2, 2) extended by (3, -1) becomes (0, -1)-(3, 2). A box starting at (0, 0)-(0, 0) counts as
// holding the origin and keeps it.
void box_extend(math::Box2& box, float x, float y) {
  if (x < box.first_corner.x) box.first_corner.x = x;
  if (y < box.first_corner.y) box.first_corner.y = y;
  if (x > box.second_corner.x) box.second_corner.x = x;
  if (y > box.second_corner.y) box.second_corner.y = y;
}

}  // namespace halvo::mobrin
