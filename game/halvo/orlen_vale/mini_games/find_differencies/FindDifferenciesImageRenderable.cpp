/*
 * Supplies one spot's picture and shadow ids to the delayed-loading base and links the picture to
 * the spot's rectangle properties. In design mode the link also runs backwards: update writes the
 * loaded picture's size into the holder. Without a holder the property path is empty and no size
 * is written.
 */
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"

#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/orlen_vale/config/Config.h"

namespace halvo::orlen_vale {

FindDifferenciesImageRenderable::FindDifferenciesImageRenderable(
    std::string image_id, std::string shadow_image_id,
    std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder,
    std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level)
    : DelayLoadImageWithShadowRenderable(std::move(resources), deep_level),
      image_id_(std::move(image_id)),
      shadow_image_id_(std::move(shadow_image_id)),
      holder_(std::move(holder)) {}

FindDifferenciesImageRenderable::~FindDifferenciesImageRenderable() = default;

void FindDifferenciesImageRenderable::update(float seconds) {
  DelayLoadImageWithShadowRenderable::update(seconds);
  // Tested after the base update, so a picture that arrives in this tick is measured in the same
  // tick.
  if (!holder_ || !image() || !is_design_mode()) return;
  // Designers drag the rectangle they see: the picture's own.
  const halvo::math::Dimensions2<int> size(image()->GetWidth(), image()->GetHeight());
  const halvo::math::Dimensions2<int> stored = holder_->dimensions();
  // Written only on a difference, so the property is not set anew on every tick.
  if (stored.width != size.width || stored.height != size.height) holder_->set_dimensions(size);
}

void FindDifferenciesImageRenderable::set_position(const halvo::math::Point2<int>& position) {
  ImageRenderable::set_position(position);
}

std::string FindDifferenciesImageRenderable::property_path() const {
  return holder_ ? holder_->path() : std::string();
}

}  // namespace halvo::orlen_vale
