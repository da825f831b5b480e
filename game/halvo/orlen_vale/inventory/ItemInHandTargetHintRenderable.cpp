/*
 * Runs a timed hint by turning the time left into a scale, an opacity and a position on each
 * update, until it removes itself.
 */
#include "halvo/orlen_vale/inventory/ItemInHandTargetHintRenderable.h"

#include <algorithm>
#include <cmath>

#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/resources/GameResources.h"

namespace halvo::orlen_vale {

ItemInHandTargetHintRenderable::ItemInHandTargetHintRenderable(
    float duration, const math::Point2<int>& center,
    const std::shared_ptr<mobrin_game::GameResources>& resources)
    : center_(center), duration_(duration), left_(duration) {
  if (resources) set_image(resources->image(image_name));
  // The negated test also catches a NaN duration, and removal here keeps update from dividing by
  // zero.
  if (!image() || !(duration > 0.0f)) remove();
}

void ItemInHandTargetHintRenderable::update(float seconds) {
  if (is_removed()) return;
  left_ = std::max(0.0f, left_ - seconds);
  // With duration 2 and 0.5 left, p is 0.75: scale 0.25, opacity 0.375.
  const float p = 1.0f - left_ / duration_;
  const float scale = 1.0f - p;
  set_scale(scale);
  set_alpha(p * 0.5f);
  if (image()) {
    // The position is the top left corner, so it moves by half the scaled size to keep the centre
    // fixed.
    set_position({center_.x - static_cast<int>(std::lround(image()->GetWidth() * scale / 2.0f)),
                  center_.y - static_cast<int>(std::lround(image()->GetHeight() * scale / 2.0f))});
  }
  if (p >= 1.0f) remove();
}

}  // namespace halvo::orlen_vale
