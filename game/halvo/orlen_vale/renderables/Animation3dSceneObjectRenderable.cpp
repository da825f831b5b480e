/*
 * Draws an animation at a position, choosing the frame by a clock of its own. Updates move that
 * clock on, and the box, the hit test, the drawing and the snapshot all read it, so between two
 * updates they agree on the frame. Without an animation each of them gives an empty result or does
 * nothing.
 */
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"

#include <cmath>
#include <limits>
#include <utility>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/a3d/Animation.h"

namespace halvo::orlen_vale {

namespace {

// Every material draws in its own mode.
constexpr int32_t material_modes = -1;

// Half away from zero; a box without extent (the empty box has a negative
// one), or one too large to be a picture, gives 0.
int box_side(float first, float second) {
  const float side = std::round(second - first);
  // The negated test also turns away a side that is no number. As a float the largest int becomes
  // 2147483648, one too many for an int, so >= is needed to keep the cast defined. Edges 10.25 and
  // 12.75 give 2.5, hence 3.
  if (!(side > 0.0f) || side >= static_cast<float>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(side);
}

}  // namespace

Animation3dSceneObjectRenderable::Animation3dSceneObjectRenderable(
    std::shared_ptr<halvo::mobrin::a3d::Animation> animation, int32_t deep_level)
    : animation_(std::move(animation)) {
  set_deep_level(deep_level);
}

Animation3dSceneObjectRenderable::~Animation3dSceneObjectRenderable() = default;

halvo::math::Box2 Animation3dSceneObjectRenderable::bounds() const {
  if (!animation_) return {0.0f, 0.0f, 0.0f, 0.0f};
  return animation_->dimensions(time_);
}

void Animation3dSceneObjectRenderable::update(float seconds) {
  if (!is_visible()) {
    time_ = 0.0f;
    return;
  }
  // A frame time that is no number, or negative, leaves the clock alone.
  if (seconds > 0.0f && std::isfinite(seconds)) time_ += seconds;
}

void Animation3dSceneObjectRenderable::on_visibility_changed() { time_ = 0.0f; }

void Animation3dSceneObjectRenderable::set_scale(float scale) {
  scale_ = scale > 0.0f ? scale : 0.0f;
}

halvo::math::Dimensions2<int> Animation3dSceneObjectRenderable::dimensions() const {
  if (!animation_) {
    dimensions_ = {0, 0};
  } else {
    const auto box = animation_->dimensions(time_);
    dimensions_ = {box_side(box.left(), box.right()), box_side(box.top(), box.bottom())};
  }
  return dimensions_;
}

bool Animation3dSceneObjectRenderable::hit_test(const halvo::math::Point2<int>& point) const {
  if (!animation_) return false;
  // Converted before subtracting, so that points far apart cannot overflow an int.
  const halvo::math::Point2<float> local(
      static_cast<float>(point.x) - static_cast<float>(position_.x),
      static_cast<float>(point.y) - static_cast<float>(position_.y));
  // The top byte is the alpha, so even 0x01000000 counts as a hit.
  return (animation_->get_pixel(local, time_) >> 24) != 0;
}

void Animation3dSceneObjectRenderable::draw(Kovra::Graphics& g) {
  if (!animation_) return;
  animation_->render_at(g, static_cast<float>(position_.x), static_cast<float>(position_.y), time_,
                        scale_, halvo::mobrin::white_with_alpha(alpha_), material_modes);
}

std::shared_ptr<Kovra::MemoryImage> Animation3dSceneObjectRenderable::snapshot() const {
  auto image = std::make_shared<Kovra::MemoryImage>();
  if (!animation_) return image;
  const auto box = animation_->dimensions(time_);
  const float width = std::ceil(box.right() - box.left());
  const float height = std::ceil(box.bottom() - box.top());
  // The empty box, or one no picture could hold.
  constexpr float largest_side = 16384.0f;
  // Must come before the casts below: a float that is no number or out of range has no defined int
  // value.
  if (!(width > 0.0f) || !(height > 0.0f) || width > largest_side || height > largest_side) {
    return image;
  }
  image->Create(static_cast<int>(width), static_cast<int>(height));
  image->ClearPixels();
  Kovra::Graphics graphics(image.get());
  // Drawing at minus the box's corner moves that corner to (0, 0): a left edge of -20 draws at x =
  // 20. The renderable's own scale and alpha are left out, so the picture is full size and opaque.
  animation_->render_at(graphics, -box.left(), -box.top(), time_, 1.0f,
                        halvo::mobrin::white_with_alpha(1.0f), material_modes);
  return image;
}

}  // namespace halvo::orlen_vale
