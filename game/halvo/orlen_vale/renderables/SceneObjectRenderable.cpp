/*
 * Pairs a main picture with an optional shadow and passes position, alpha, scale and draw mode on
 * to both, so that they change together. The main picture is the reference: size, readiness and
 * hit tests come from it, and the shadow's place is its position plus shadow_offset_. That sum is
 * made anew whenever the position or the offset changes, so either may arrive first.
 */
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/renderables/RenderableSteps.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

SceneObjectRenderable::SceneObjectRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, std::shared_ptr<Kovra::MemoryImage> shadow,
    std::weak_ptr<halvo::mobrin::RectanglePropertyHolder> holder)
    : main_(nullptr, 0), shadow_(std::move(shadow), 0) {
  set_image(std::move(image));
  // Without a shadow the holder is not read and no updater is registered.
  if (!shadow_.image()) return;
  const auto live_holder = holder.lock();
  if (!live_holder) return;
  // The object keeps its holder, and the holder its updaters, across state
  // changes; only a weak link reaches back here, so an edit after this
  // renderable was replaced changes nothing.
  shadow_link_ = std::make_shared<ShadowLink>(ShadowLink{this});
  // The updater captures this weak link instead of the renderable. shadow_link_ is the lasting
  // owner, so its destruction with the renderable makes the updater's lock() fail.
  std::weak_ptr<ShadowLink> link = shadow_link_;
  const auto updater =
      halvo::properties::make_property_value_updater<const halvo::math::Vector2<int>&>(
          [link](const halvo::math::Vector2<int>& offset) {
            if (const auto alive = link.lock()) alive->renderable->apply_shadow_offset(offset);
          });
  apply_shadow_offset(live_holder->get_vector("shadow_offset", {0, 0}, updater));
}

SceneObjectRenderable::~SceneObjectRenderable() = default;

void SceneObjectRenderable::set_image(std::shared_ptr<Kovra::MemoryImage> image) {
  // The size is read before the pointer is moved away on the way into main_.
  dimensions_ = image ? halvo::math::Dimensions2<int>(image->GetWidth(), image->GetHeight())
                      : halvo::math::Dimensions2<int>(0, 0);
  main_.set_image(std::move(image));
}

void SceneObjectRenderable::apply_shadow_offset(const halvo::math::Vector2<int>& offset) {
  shadow_offset_ = offset;
  const auto& at = main_.position();
  // The saved offset is reused by later moves: with the picture at (100, 50), an offset of (5, 8)
  // puts the shadow at (105, 58).
  shadow_.set_position({saturated_sum(at.x, offset.x), saturated_sum(at.y, offset.y)});
}

void SceneObjectRenderable::set_position(const halvo::math::Point2<int>& position) {
  main_.set_position(position);
  shadow_.set_position(
      {saturated_sum(position.x, shadow_offset_.x), saturated_sum(position.y, shadow_offset_.y)});
}

void SceneObjectRenderable::set_alpha(float alpha) {
  main_.set_alpha(alpha);
  shadow_.set_alpha(alpha);
}

void SceneObjectRenderable::set_scale(float scale) {
  main_.set_scale(scale);
  // shadow_offset_ is not multiplied by the scale.
  shadow_.set_scale(scale);
}

void SceneObjectRenderable::set_draw_mode(int32_t mode) {
  main_.set_draw_mode(mode);
  shadow_.set_draw_mode(mode);
}

bool SceneObjectRenderable::hit_test(const halvo::math::Point2<int>& point) const {
  const auto& image = main_.image();
  if (!image) return false;
  const auto& at = main_.position();
  // A difference beyond the int range lies outside any image.
  const int64_t x = int64_t{point.x} - at.x;
  const int64_t y = int64_t{point.y} - at.y;
  // The far edges are exclusive: for a 20 x 10 image at (100, 50), point (119, 59) maps to pixel
  // (19, 9), while x = 120 is outside. Passing this check also means that the casts to int below
  // lose nothing.
  if (x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight()) return false;
  return halvo::mobrin_game::image_opaque_at(*image, {static_cast<int>(x), static_cast<int>(y)});
}

void SceneObjectRenderable::draw(Kovra::Graphics& g) {
  if (shadow_.image()) shadow_.draw_if_visible(g);
  main_.draw_if_visible(g);
}

}  // namespace halvo::orlen_vale
