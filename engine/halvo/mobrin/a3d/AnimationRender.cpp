/*
 * Drawing and the screen box share one matrix built from the placement's state, while the pixel
 * test skips it and asks in the animation's own coordinates. The shared animation rebuilds its
 * triangles whenever the time asked for changes.
 */
#include "halvo/mobrin/a3d/AnimationRender.h"

#include "halvo/Profile.h"
#include "halvo/mobrin/a3d/Animation.h"

namespace halvo::mobrin::a3d {

Matrix4 AnimationRender::transform() const {
  Matrix4 m;
  m.set_scaling(Row4(mirror_ ? -scale_ : scale_, scale_, scale_, 1.0f));
  m.post_translate(Vector3f(x_, y_, 0.0f));
  const std::shared_ptr<AnimationRender> parent = parent_.lock();
  if (parent && parent->animation_) {
    // The parent's scale and position come after the node, so they also act on this placement's
    // offset: with an identity node, x 10 under a parent at x 100, scale 2, lands at 120.
    m.post_multiply(parent->animation_->node_matrix(node_name_, parent->time_));
    const float s = parent->scale_;
    m.post_scale(Row4(s, s, s, 1.0f));
    m.post_translate(Vector3f(parent->x_, parent->y_, 0.0f));
  }
  return m;
}

void AnimationRender::render(Kovra::Graphics& g) const {
  if (!animation_) return;
  animation_->render(g, transform(), time_, colour_, draw_mode_override_, draw_mode_filter_);
}

uint32_t AnimationRender::get_pixel(const math::Point2<int>& point) const {
  if (!animation_) return 0;
  // Negated as a float: the int range has no positive of its lowest value.
  const auto x = static_cast<float>(point.x);
  return animation_->get_pixel(math::Point2<float>(mirror_ ? -x : x, static_cast<float>(point.y)),
                               time_);
}

math::Box2 AnimationRender::out_box() const {
  ProfileScope scope("a3d::AnimationRender::out_box()");
  if (!animation_) return math::Box2(0.0f, 0.0f, 0.0f, 0.0f);
  const math::Box2 box = animation_->dimensions(time_);
  const Matrix4 m = transform();
  // All four corners are needed, as a node may rotate the box and a mirror swaps its sides: 10..30
  // mirrored at scale 2, x 100 becomes 80..40, reordered below.
  const Vector3f corners[4] = {transform_point(Vector3f(box.left(), box.top(), 0.0f), m),
                               transform_point(Vector3f(box.left(), box.bottom(), 0.0f), m),
                               transform_point(Vector3f(box.right(), box.top(), 0.0f), m),
                               transform_point(Vector3f(box.right(), box.bottom(), 0.0f), m)};
  math::Box2 out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const Vector3f& corner : corners) box_extend(out, corner.x, corner.y);
  return out;
}

// Strict: a time equal to the duration is not finished yet.
bool AnimationRender::is_finished() const { return animation_ && animation_->duration() < time_; }

}  // namespace halvo::mobrin::a3d
