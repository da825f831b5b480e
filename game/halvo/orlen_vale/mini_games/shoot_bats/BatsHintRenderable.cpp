#include "halvo/orlen_vale/mini_games/shoot_bats/BatsHintRenderable.h"

#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

BatsHintRenderable::BatsHintRenderable(const std::shared_ptr<RenderableSceneObject>& object)
    : RenderableSceneObjectHintRenderable(object) {}

BatsHintRenderable::~BatsHintRenderable() = default;

void BatsHintRenderable::update(float seconds) { RenderableSceneObjectHintRenderable::update(seconds); }

void BatsHintRenderable::follow() {}

}  // namespace halvo::orlen_vale
