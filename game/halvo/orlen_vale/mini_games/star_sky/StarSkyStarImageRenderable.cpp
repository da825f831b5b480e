/*
 * Ties a star's picture to two of the star's properties. create() builds the renderable, then
 * registers one updater for the id and one for the position with the holder, and each passes new
 * values to the matching setter as long as the renderable still exists.
 */
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarImageRenderable.h"

#include <utility>

#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

using halvo::properties::make_property_value_updater;

// Public because std::make_shared has to call it; the private Token type marks create() as the way
// in.
StarSkyStarImageRenderable::StarSkyStarImageRenderable(
    Token, std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level)
    : DelayLoadImageRenderable(std::move(resources), deep_level) {}

StarSkyStarImageRenderable::~StarSkyStarImageRenderable() = default;

std::shared_ptr<StarSkyStarImageRenderable> StarSkyStarImageRenderable::create(
    halvo::mobrin::PropertySpotHolder& holder, std::weak_ptr<SceneResourcesObject> resources,
    int32_t deep_level) {
  auto renderable =
      std::make_shared<StarSkyStarImageRenderable>(Token{}, std::move(resources), deep_level);
  // The holder lives until the scene object's next load, which may be after
  // the control and this picture are gone: the updaters hold it weakly.
  const std::weak_ptr<StarSkyStarImageRenderable> weak = renderable;
  holder.get_string("image_id", "",
                    make_property_value_updater<const std::string&>([weak](const std::string& id) {
                      if (auto self = weak.lock()) self->set_image_id(id);
                    }));
  holder.get_point("position", halvo::math::Point2<int>(0, 0),
                   make_property_value_updater<const halvo::math::Point2<int>&>(
                       [weak](const halvo::math::Point2<int>& point) {
                         if (auto self = weak.lock()) self->set_position(point);
                       }));
  return renderable;
}

void StarSkyStarImageRenderable::set_image_id(const std::string& id) {
  // The new id is stored before the picture is cleared, so image_id() already answers with it when
  // the replacement is fetched.
  image_id_ = id;
  set_image(nullptr);
}

}  // namespace halvo::orlen_vale
