#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarImageRenderable.h"

#include <utility>

#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

namespace halvo::orlen_vale {

StarSkyStarImageRenderable::StarSkyStarImageRenderable(
    Token, std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level)
    : DelayLoadImageRenderable(std::move(resources), deep_level) {}

StarSkyStarImageRenderable::~StarSkyStarImageRenderable() = default;

std::shared_ptr<StarSkyStarImageRenderable> StarSkyStarImageRenderable::create(
    halvo::mobrin::PropertySpotHolder&, std::weak_ptr<SceneResourcesObject> resources,
    int32_t deep_level) {
  return std::make_shared<StarSkyStarImageRenderable>(Token{}, std::move(resources), deep_level);
}

void StarSkyStarImageRenderable::set_image_id(const std::string& id) { image_id_ = id; }
void StarSkyStarImageRenderable::set_star_position(const halvo::math::Point2<int>&) {}

}  // namespace halvo::orlen_vale
