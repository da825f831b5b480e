#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"

#include <utility>

#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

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
}

void FindDifferenciesImageRenderable::set_position(const halvo::math::Point2<int>& position) {
  ImageRenderable::set_position(position);
}

std::string FindDifferenciesImageRenderable::property_path() const {
  return holder_ ? holder_->path() : std::string();
}

}  // namespace halvo::orlen_vale
