#pragma once
// The matrix and vector arithmetic of the 3D runtime. Matrices are floats
// stored row by row; points are row vectors multiplied on the left, so the
// translation sits in the last row and in a product the first factor acts
// first. Nothing here checks its inputs: every operation is plain float
// arithmetic, kept inline because the controllers run it for every object on
// every time change.
#include <cstdint>

#include "halvo/math/Box2.h"
#include "halvo/math/Vector3.h"

namespace halvo::mobrin {

using Vector3f = math::Vector3<float>;

// A four-component row (x, y, z, w).
struct Row4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Row4() = default;
  constexpr Row4(float x_value, float y_value, float z_value, float w_value)
      : x(x_value), y(y_value), z(z_value), w(w_value) {}
  // (x, y, z, 1): a point.
  static constexpr Row4 from_point(const Vector3f& p) { return Row4(p.x, p.y, p.z, 1.0f); }

  constexpr bool operator==(const Row4&) const = default;
};

// A rotation: element (r, c) at [3r + c].
class Matrix3 {
 public:
  // The identity.
  constexpr Matrix3() : m_{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

  // The rotation of a row vector by the angle (radians) about the axis; a
  // zero axis gives the identity.
  static Matrix3 rotation(const Vector3f& axis, float angle);

  float get(int index) const { return m_[index]; }
  float operator[](int index) const { return m_[index]; }
  float at(int row, int column) const { return m_[3 * row + column]; }
  void set(int index, float value) { m_[index] = value; }
  // All nine elements, row by row.
  void set_all(const float (&elements)[9]) {
    for (int i = 0; i < 9; ++i) m_[i] = elements[i];
  }
  const float* data() const { return m_; }

 private:
  float m_[9];
};

// Element (r, c) at m[4r + c]; translation in m12, m13, m14.
class Matrix4 {
 public:
  // The identity: a matrix never holds undefined values here.
  constexpr Matrix4() : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  explicit constexpr Matrix4(const float (&elements)[16]) : m_{} { set_all(elements); }

  constexpr void set_identity() {
    for (int i = 0; i < 16; ++i) m_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  // diag(s.x, s.y, s.z, s.w), whatever was there before.
  constexpr void set_scaling(const Row4& s) {
    set_identity();
    m_[0] = s.x;
    m_[5] = s.y;
    m_[10] = s.z;
    m_[15] = s.w;
  }

  // M = M x N.
  void post_multiply(const Matrix4& n) { *this = product(*this, n); }
  // M = M x T, T the identity with t in its last row.
  void post_translate(const Vector3f& t) {
    // Only the last column of M meets the last row of T.
    for (int r = 0; r < 4; ++r) {
      const float w = m_[4 * r + 3];
      m_[4 * r + 0] += w * t.x;
      m_[4 * r + 1] += w * t.y;
      m_[4 * r + 2] += w * t.z;
    }
  }
  // M = M x diag(s): column c is scaled by s[c].
  void post_scale(const Row4& s) {
    for (int r = 0; r < 4; ++r) {
      m_[4 * r + 0] *= s.x;
      m_[4 * r + 1] *= s.y;
      m_[4 * r + 2] *= s.z;
      m_[4 * r + 3] *= s.w;
    }
  }
  // M = M x R4, R4 = R in the upper-left block, 1 at (3, 3).
  void post_rotate(const Matrix3& rotation) {
    for (int r = 0; r < 4; ++r) {
      const float a = m_[4 * r + 0], b = m_[4 * r + 1], c = m_[4 * r + 2];
      for (int col = 0; col < 3; ++col) {
        m_[4 * r + col] =
            a * rotation.at(0, col) + b * rotation.at(1, col) + c * rotation.at(2, col);
      }
    }
  }

  // N x P.
  static Matrix4 product(const Matrix4& n, const Matrix4& p) {
    Matrix4 result(Uninitialised{});
    for (int r = 0; r < 4; ++r) {
      const float n0 = n.m_[4 * r + 0], n1 = n.m_[4 * r + 1], n2 = n.m_[4 * r + 2],
                  n3 = n.m_[4 * r + 3];
      for (int c = 0; c < 4; ++c) {
        result.m_[4 * r + c] =
            n0 * p.m_[c] + n1 * p.m_[4 + c] + n2 * p.m_[8 + c] + n3 * p.m_[12 + c];
      }
    }
    return result;
  }

  // Exactly 1 on the diagonal and exactly 0 elsewhere.
  constexpr bool is_identity() const {
    for (int i = 0; i < 16; ++i) {
      if (m_[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
  }

  // The inverse into out (general 4 x 4, by cofactors); false, with out left
  // as it was, when the determinant is 0 or not finite.
  bool invert(Matrix4& out) const;

  constexpr float get(int index) const { return m_[index]; }
  constexpr float operator[](int index) const { return m_[index]; }
  constexpr float at(int row, int column) const { return m_[4 * row + column]; }
  constexpr void set(int index, float value) { m_[index] = value; }
  constexpr void set(int row, int column, float value) { m_[4 * row + column] = value; }
  // All sixteen elements, row by row.
  constexpr void set_all(const float (&elements)[16]) {
    for (int i = 0; i < 16; ++i) m_[i] = elements[i];
  }
  const float* data() const { return m_; }

  constexpr bool operator==(const Matrix4& other) const {
    for (int i = 0; i < 16; ++i) {
      if (m_[i] != other.m_[i]) return false;
    }
    return true;
  }

 private:
  struct Uninitialised {};
  explicit Matrix4(Uninitialised) {}

  float m_[16];
};

static_assert(sizeof(Matrix4) == 64, "a Matrix4 travels as its sixteen floats");

// v = v x M, all four components.
inline void transform_by_matrix(Row4& v, const Matrix4& m) {
  const Row4 s = v;
  v.x = s.x * m[0] + s.y * m[4] + s.z * m[8] + s.w * m[12];
  v.y = s.x * m[1] + s.y * m[5] + s.z * m[9] + s.w * m[13];
  v.z = s.x * m[2] + s.y * m[6] + s.z * m[10] + s.w * m[14];
  v.w = s.x * m[3] + s.y * m[7] + s.z * m[11] + s.w * m[15];
}

// (p, 1) x M without its fourth component.
inline Vector3f transform_point(const Vector3f& p, const Matrix4& m) {
  return Vector3f(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                  p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                  p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
inline void transform_point_in_place(Vector3f& p, const Matrix4& m) { p = transform_point(p, m); }

// ---- Vector3 ----------------------------------------------------------------------
float length(const Vector3f& v);
inline float length_squared(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline Vector3f sum(const Vector3f& a, const Vector3f& b) {
  return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f scaled(const Vector3f& v, float f) { return Vector3f(v.x * f, v.y * f, v.z * f); }
inline void scale_in_place(Vector3f& v, float f) {
  v.x *= f;
  v.y *= f;
  v.z *= f;
}
// a * (1 - f) + b * f.
inline Vector3f blend(const Vector3f& a, const Vector3f& b, float f) {
  const float g = 1.0f - f;
  return Vector3f(a.x * g + b.x * f, a.y * g + b.y * f, a.z * g + b.z * f);
}

// ---- Integers ----------------------------------------------------------------------
// Below low gives low, else above high gives high.
inline void clamp_in_place(int32_t& value, int32_t low, int32_t high) {
  if (value < low) {
    value = low;
  } else if (value > high) {
    value = high;
  }
}
// The smaller; the first on a tie.
inline int32_t smaller_of(int32_t a, int32_t b) { return b < a ? b : a; }

// ---- Boxes -------------------------------------------------------------------------
// left <= x < right and top <= y < bottom.
inline bool box_contains(const math::Box2& box, float x, float y) {
  return box.left() <= x && x < box.right() && box.top() <= y && y < box.bottom();
}
// The box grows, coordinate by coordinate, to take in the other box or point.
void box_extend(math::Box2& box, const math::Box2& other);
void box_extend(math::Box2& box, float x, float y);

}  // namespace halvo::mobrin
