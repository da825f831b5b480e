#pragma once
// The transformation controllers of mesh objects and named nodes: a 4 x 4
// placement built from an animated position, rotation and scale, relative to
// a fixed pivot matrix stored with the controller. The linear controller
// blends between keys; the discrete one holds each key until the next and
// ends its matrix with the pivot, so that a discrete matrix followed by a
// linear one has the two pivots cancel.
//
// Both are stored inline in their owner's record (no object reference); the
// interpolators are counted references, shared between copies.
#include <cstdint>

#include "halvo/Refs.h"
#include "halvo/g/Controller.h"
#include "halvo/g/Interpolators.h"
#include "halvo/g/Keys.h"
#include "halvo/mobrin/a3d/Matrix.h"

namespace halvo::g {

// The inverse by LU decomposition (Crout, partial pivoting, implicit
// scaling); a pivot that comes out exactly 0 is taken as 1e-20. A singular
// matrix gives a meaningless inverse, but never one holding infinities or
// NaNs: those give the identity instead, so a damaged pivot cannot spread
// NaNs into every vertex drawn.
mobrin::Matrix4 pivot_inverse(const mobrin::Matrix4& m);

namespace detail {

template <bool Discrete>
struct TransformKeys;
template <>
struct TransformKeys<false> {
  using Vector = LinearInterpolator<LinearKey<Vector3f>>;
  using Rotation = LinearInterpolator<LinearKey<Quaternionf>>;
};
template <>
struct TransformKeys<true> {
  using Vector = DiscreteInterpolator<DiscreteKey<Vector3f>>;
  using Rotation = DiscreteInterpolator<DiscreteKey<Quaternionf>>;
};

// What the two controllers share: the fields, the matrix, the range.
template <bool Discrete>
class TransformationControllerBase : public Controller {
 public:
  using VectorKeys = typename TransformKeys<Discrete>::Vector;
  using RotationKeys = typename TransformKeys<Discrete>::Rotation;

  // Identity placement: zero position, unit rotation and scale, identity
  // pivot; matrix the identity.
  TransformationControllerBase() = default;
  // Shares the interpolators; copies the defaults, range, matrix and pivot.
  TransformationControllerBase(const TransformationControllerBase& other) = default;
  TransformationControllerBase& operator=(const TransformationControllerBase&) = delete;
  ~TransformationControllerBase() override;

  // Nothing while disabled; otherwise the matrix at the local time of t.
  void apply(float t) override;
  // The transform at a local time: out of the pivot frame, scaled, rotated
  // (interpolated rotations normalised first), moved; the discrete
  // controller then multiplies by the pivot.
  void compute_matrix(mobrin::Matrix4& out, float local) const;
  // The range of the present interpolators (start 100000 and end 0 without
  // any) becomes the controller's time range.
  void compute_range();

  const Refs<VectorKeys>& position_keys() const { return position_keys_; }
  const Refs<RotationKeys>& rotation_keys() const { return rotation_keys_; }
  const Refs<VectorKeys>& scale_keys() const { return scale_keys_; }
  void set_position_keys(const Refs<VectorKeys>& keys) { position_keys_ = keys; }
  void set_rotation_keys(const Refs<RotationKeys>& keys) { rotation_keys_ = keys; }
  void set_scale_keys(const Refs<VectorKeys>& keys) { scale_keys_ = keys; }

  const Vector3f& default_position() const { return default_position_; }
  const Quaternionf& default_rotation() const { return default_rotation_; }
  const Vector3f& default_scale() const { return default_scale_; }
  void set_default_position(const Vector3f& value) { default_position_ = value; }
  // Used as stored when there are no rotation keys: not normalised.
  void set_default_rotation(const Quaternionf& value) { default_rotation_ = value; }
  void set_default_scale(const Vector3f& value) { default_scale_ = value; }

  float key_range_start() const { return key_range_start_; }
  float key_range_end() const { return key_range_end_; }

  // The transform of the last apply (the identity before the first).
  const mobrin::Matrix4& matrix() const { return matrix_; }
  const mobrin::Matrix4& pivot_matrix() const { return pivot_matrix_; }
  const mobrin::Matrix4& inverse_pivot_matrix() const { return inverse_pivot_matrix_; }
  // Stores the pivot and computes its inverse.
  void set_pivot_matrix(const mobrin::Matrix4& pivot);

 protected:
  // The three counted references.
  void write_keys(io::OStream& out) const;
  void read_keys(io::IStream& in);
  // The defaults and the pivot; reading then computes the inverse pivot and
  // the range.
  void write_defaults(io::OStream& out) const;
  void read_defaults(io::IStream& in);

 private:
  Refs<VectorKeys> position_keys_;
  Refs<RotationKeys> rotation_keys_;
  Refs<VectorKeys> scale_keys_;
  Vector3f default_position_{0.0f, 0.0f, 0.0f};
  Quaternionf default_rotation_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3f default_scale_{1.0f, 1.0f, 1.0f};
  float key_range_start_ = 0.0f;
  float key_range_end_ = 1.0f;
  mobrin::Matrix4 matrix_;
  mobrin::Matrix4 pivot_matrix_;
  // A function of pivot_matrix_, so a copy may copy it.
  mobrin::Matrix4 inverse_pivot_matrix_;
};

extern template class TransformationControllerBase<false>;
extern template class TransformationControllerBase<true>;

}  // namespace detail

class TransformationController : public detail::TransformationControllerBase<false> {
 public:
  // Record tags: version 0, 1 (three unused discrete references follow the
  // keys) and 2 (written). Any other first int32 begins an untagged
  // version-0 record.
  static constexpr int32_t tag_version0 = -256;
  static constexpr int32_t tag_version1 = -255;
  static constexpr int32_t tag_version2 = -254;

  TransformationController() = default;
  TransformationController(const TransformationController& other) = default;
  TransformationController& operator=(const TransformationController&) = delete;
  ~TransformationController() override;

  // The controller record, tag -254, the three references, the defaults and
  // the pivot.
  void write(io::OStream& out) const override;
  // Any accepted version; then the inverse pivot and the range.
  void read(io::IStream& in) override;
};

class DiscreteTransformationController : public detail::TransformationControllerBase<true> {
 public:
  DiscreteTransformationController() = default;
  DiscreteTransformationController(const DiscreteTransformationController& other) = default;
  DiscreteTransformationController& operator=(const DiscreteTransformationController&) = delete;
  ~DiscreteTransformationController() override;

  // The controller record, an int32 version (0, not looked at), the three
  // references, the defaults and the pivot.
  void write(io::OStream& out) const override;
  void read(io::IStream& in) override;
};

}  // namespace halvo::g
