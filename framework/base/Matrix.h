#pragma once
// 3x3 float matrices for 2D affine transforms in homogeneous coordinates,
// and a lazy 2D transform built on one.
//
// A point (x, y) is the column (x, y, 1); the translation sits in m[0][2] and
// m[1][2]. Translate, Rotate and Scale each apply after what is there already.

namespace Kovra {

struct FPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct FVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class Matrix3x3 {
 public:
  Matrix3x3() { LoadIdentity(); }
  // Loads the identity only when asked to; otherwise the values are left
  // as they are (zero for a value-initialised matrix).
  explicit Matrix3x3(bool load_identity) {
    if (load_identity) LoadIdentity();
  }

  void LoadIdentity();
  // this x other.
  Matrix3x3 Multiply(const Matrix3x3& other) const;
  Matrix3x3 operator*(const Matrix3x3& other) const { return Multiply(other); }

  FPoint TransformPoint(const FPoint& point) const;
  FVector3 TransformVector3(const FVector3& vector) const;

  void Translate(float tx, float ty);
  // With y growing downwards, a positive angle turns counter-clockwise on
  // the screen.
  void Rotate(float angle);
  void Scale(float sx, float sy);

  float m[3][3] = {};
};

// Keeps the common cases (a translation with one rotation or one scale, and
// a translation after it) as separate numbers, and makes the full matrix only
// when asked or when an operation no longer fits that simple form.
class Transform2D : public Matrix3x3 {
 public:
  Transform2D() : Matrix3x3(false) { Reset(); }

  void Reset();
  void Translate(float tx, float ty);
  void RotateRad(float angle);
  void Scale(float sx, float sy);
  void MakeComplex();
  void UpdateMatrix();
  const Matrix3x3& GetMatrix();

  bool dirty = true;     // the matrix must be rebuilt from the simple form
  bool complex = false;  // the matrix itself is the transform
  bool has_rotation = false;
  bool has_scale = false;
  float trans_x = 0.0f;  // applied first in the simple form
  float trans_y = 0.0f;
  float post_trans_x = 0.0f;  // applied last in the simple form
  float post_trans_y = 0.0f;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  float rotation = 0.0f;  // radians
};

}  // namespace Kovra
