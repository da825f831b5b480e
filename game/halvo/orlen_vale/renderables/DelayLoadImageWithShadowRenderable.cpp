/*
 * Draws a shadow picture beneath a delay-loaded picture. When the base class reports its image
 * set, on_image_loaded fetches the shadow from the same table and opens a property holder, whose
 * updater writes later edits into shadow_offset_; draw reads that field afresh at every call.
 * Shadow and holder are renewed at the next image load, and removal ends the updates.
 */
#include "halvo/orlen_vale/renderables/DelayLoadImageWithShadowRenderable.h"

#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

DelayLoadImageWithShadowRenderable::DelayLoadImageWithShadowRenderable(
    std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level)
    : DelayLoadImageRenderable(std::move(resources), deep_level) {}

DelayLoadImageWithShadowRenderable::~DelayLoadImageWithShadowRenderable() = default;

void DelayLoadImageWithShadowRenderable::on_image_loaded() {
  const auto table = resources().lock();
  if (!table) return;
  shadow_image_ = table->resource(shadow_image_id());
  // The hook runs again after a reload. Dropping the old holder before the shadow check keeps an
  // updater of the previous layout path from living on when the new picture has no shadow.
  holder_.reset();
  if (!shadow_image_) return;
  holder_ =
      std::make_unique<halvo::mobrin::MobrinPropertyHolder>(property_path(), table->scene_name());
  // The holder is this renderable's and takes its updater with it.
  shadow_offset_ = holder_->get_vector("shadow_offset", {0, 0},
                                       halvo::properties::make_value_updater(&shadow_offset_));
}

void DelayLoadImageWithShadowRenderable::on_removed() {
  holder_.reset();
  DelayLoadImageRenderable::on_removed();
}

void DelayLoadImageWithShadowRenderable::draw(Kovra::Graphics& g) {
  if (shadow_image_ && is_visible() && scale() > 0.0f && alpha() > 0.0f) {
    const float shadow_x = static_cast<float>(x()) + static_cast<float>(shadow_offset_.x);
    const float shadow_y = static_cast<float>(y()) + static_cast<float>(shadow_offset_.y);
    if (scale() != 1.0f) {
      halvo::mobrin::draw_image_scaled(shadow_image_.get(), &g, shadow_x, shadow_y, alpha(),
                                       scale(), 0);
    } else {
      halvo::mobrin::draw_image_alpha(shadow_image_.get(), &g, shadow_x, shadow_y, alpha(), 0);
    }
  }
  DelayLoadImageRenderable::draw(g);
}

}  // namespace halvo::orlen_vale
