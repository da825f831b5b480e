#include "halvo/orlen_vale/mini_games/star_sky/StarSkyStarConnectionRenderable.h"

#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

StarSkyStarConnectionRenderable::StarSkyStarConnectionRenderable(
    std::weak_ptr<SceneResourcesObject> resources, std::string dot_image_id,
    std::weak_ptr<StarSkyStar> from_star, std::weak_ptr<StarSkyStar> to_star, float grow_time)
    : resources_(std::move(resources)),
      dot_image_id_(std::move(dot_image_id)),
      from_star_(std::move(from_star)),
      to_star_(std::move(to_star)),
      grow_time_(grow_time),
      grow_left_(grow_time) {}

StarSkyStarConnectionRenderable::~StarSkyStarConnectionRenderable() = default;

void StarSkyStarConnectionRenderable::update(float) {}
void StarSkyStarConnectionRenderable::set_color(const Kovra::Color&) {}
void StarSkyStarConnectionRenderable::fade_to(const Kovra::Color&, float) {}
Kovra::Color StarSkyStarConnectionRenderable::current_color() const { return color_; }
void StarSkyStarConnectionRenderable::draw(Kovra::Graphics&) {}

}  // namespace halvo::orlen_vale
