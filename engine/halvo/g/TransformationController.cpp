#include "halvo/g/TransformationController.h"

#include <algorithm>
#include <cmath>

#include "halvo/RefsIo.h"
#include "halvo/math/MathIo.h"

namespace halvo::g {

using mobrin::Matrix3;
using mobrin::Matrix4;

Matrix4 pivot_inverse(const Matrix4& m) {
  constexpr int n = 4;
  constexpr float tiny = 1e-20f;
  float a[n][n];
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) a[r][c] = m.at(r, c);

  // Implicit scaling: each row weighed by the reciprocal of its largest
  // element when the pivot row is chosen. A zero row weighs 1 rather than
  // infinity, which would turn every comparison into NaN.
  float scale[n];
  for (int r = 0; r < n; ++r) {
    float big = 0.0f;
    for (int c = 0; c < n; ++c) big = std::max(big, std::fabs(a[r][c]));
    scale[r] = big > 0.0f ? 1.0f / big : 1.0f;
  }

  // Crout's decomposition in place, rows exchanged as the pivots are chosen.
  int row_of[n];
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int pivot_row = j;
    for (int i = j; i < n; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float weight = scale[i] * std::fabs(sum);
      if (weight >= big) {
        big = weight;
        pivot_row = i;
      }
    }
    if (pivot_row != j) {
      for (int k = 0; k < n; ++k) std::swap(a[pivot_row][k], a[j][k]);
      scale[pivot_row] = scale[j];
    }
    row_of[j] = pivot_row;
    if (a[j][j] == 0.0f) a[j][j] = tiny;
    if (j != n - 1) {
      const float inverse_pivot = 1.0f / a[j][j];
      for (int i = j + 1; i < n; ++i) a[i][j] *= inverse_pivot;
    }
  }

  // Forward and back substitution for each column of the identity.
  Matrix4 result;
  for (int column = 0; column < n; ++column) {
    float b[n] = {0.0f, 0.0f, 0.0f, 0.0f};
    b[column] = 1.0f;
    int first_nonzero = -1;
    for (int i = 0; i < n; ++i) {
      const int ip = row_of[i];
      float sum = b[ip];
      b[ip] = b[i];
      if (first_nonzero >= 0) {
        for (int k = first_nonzero; k < i; ++k) sum -= a[i][k] * b[k];
      } else if (sum != 0.0f) {
        first_nonzero = i;
      }
      b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
      float sum = b[i];
      for (int k = i + 1; k < n; ++k) sum -= a[i][k] * b[k];
      b[i] = sum / a[i][i];
    }
    for (int r = 0; r < n; ++r) result.set(r, column, b[r]);
  }
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(result[i])) return Matrix4();
  }
  return result;
}

namespace detail {

namespace {

// The rotation of the conjugate of q, written for row vectors.
Matrix3 rotation_of(const Quaternionf& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  Matrix3 r;
  r.set_all({1.0f - 2.0f * (yy + zz), 2.0f * (xy - zw), 2.0f * (xz + yw),  //
             2.0f * (xy + zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - xw),  //
             2.0f * (xz - yw), 2.0f * (yz + xw), 1.0f - 2.0f * (xx + yy)});
  return r;
}

// Interpolators without keys count as missing: the default is used.
template <class Keys, class Value>
Value value_at(const Refs<Keys>& keys, const Value& fallback, float x) {
  return keys && !keys->empty() ? keys->evaluate(x) : fallback;
}

// Reads a counted reference to an interpolator that nothing keeps.
template <class Keys>
void read_and_release(io::IStream& in) {
  Refs<Keys> unused;
  in >> unused;
}

}  // namespace

template <bool Discrete>
TransformationControllerBase<Discrete>::~TransformationControllerBase() = default;

template <bool Discrete>
void TransformationControllerBase<Discrete>::apply(float t) {
  if (!enabled()) return;
  compute_matrix(matrix_, local_time(t));
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::compute_matrix(Matrix4& out, float local) const {
  const Vector3f p = value_at(position_keys_, default_position_, local);
  // Only interpolated rotations are normalised; the default is used as stored.
  const Quaternionf q = rotation_keys_ && !rotation_keys_->empty()
                            ? normalized_rotation(rotation_keys_->evaluate(local))
                            : default_rotation_;
  const Vector3f s = value_at(scale_keys_, default_scale_, local);
  // identity x inverse pivot is the inverse pivot itself.
  out = inverse_pivot_matrix_;
  out.post_scale(mobrin::Row4(s.x, s.y, s.z, 1.0f));
  out.post_rotate(rotation_of(q));
  out.post_translate(p);
  if constexpr (Discrete) out.post_multiply(pivot_matrix_);
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::compute_range() {
  float low = 100000.0f;
  float high = 0.0f;
  auto widen = [&](const auto& keys) {
    if (!keys) return;
    low = std::min(low, keys->first_time());
    high = std::max(high, keys->last_time());
  };
  widen(position_keys_);
  widen(rotation_keys_);
  widen(scale_keys_);
  key_range_start_ = low;
  key_range_end_ = high;
  set_start_time(low);
  set_end_time(high);
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::set_pivot_matrix(const Matrix4& pivot) {
  pivot_matrix_ = pivot;
  inverse_pivot_matrix_ = pivot_inverse(pivot);
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::write_keys(io::OStream& out) const {
  out << position_keys_ << rotation_keys_ << scale_keys_;
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::read_keys(io::IStream& in) {
  in >> position_keys_ >> rotation_keys_ >> scale_keys_;
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::write_defaults(io::OStream& out) const {
  out << default_position_ << default_rotation_ << default_scale_;
  for (int i = 0; i < 16 && out.good(); ++i) out << pivot_matrix_[i];
}

template <bool Discrete>
void TransformationControllerBase<Discrete>::read_defaults(io::IStream& in) {
  in >> default_position_ >> default_rotation_ >> default_scale_;
  float elements[16] = {};
  for (float& element : elements) in >> element;
  // All sixteen or none: half a pivot could be singular, and the inverse
  // must stay the inverse of the pivot held.
  if (in.good()) set_pivot_matrix(Matrix4(elements));
  compute_range();
}

template class TransformationControllerBase<false>;
template class TransformationControllerBase<true>;

}  // namespace detail

TransformationController::~TransformationController() = default;

void TransformationController::write(io::OStream& out) const {
  Controller::write(out);
  if (!out.good()) return;
  out << tag_version2;
  write_keys(out);
  write_defaults(out);
}

void TransformationController::read(io::IStream& in) {
  Controller::read(in);
  if (!in.good()) return;
  int32_t tag = 0;
  in >> tag;
  if (!in.good()) return;
  if (tag < tag_version0 || tag > tag_version2) {
    // No tag: those four bytes begin the first reference.
    if (in.seek(-4, std::ios_base::cur) == -1) {
      in.format_error("Cannot step back over an untagged transformation controller record.");
      return;
    }
    tag = tag_version0;
  }
  read_keys(in);
  if (tag == tag_version1) {
    // Discrete keys that version 1 stored beside the linear ones; unused.
    using Discrete = detail::TransformKeys<true>;
    detail::read_and_release<Discrete::Vector>(in);
    detail::read_and_release<Discrete::Rotation>(in);
    detail::read_and_release<Discrete::Vector>(in);
  }
  read_defaults(in);
}

DiscreteTransformationController::~DiscreteTransformationController() = default;

void DiscreteTransformationController::write(io::OStream& out) const {
  Controller::write(out);
  if (!out.good()) return;
  out << int32_t{0};
  write_keys(out);
  write_defaults(out);
}

void DiscreteTransformationController::read(io::IStream& in) {
  Controller::read(in);
  if (!in.good()) return;
  int32_t version = 0;
  in >> version;  // every version has the same layout
  read_keys(in);
  read_defaults(in);
}

}  // namespace halvo::g
