/*
 * Gives scene members hooks that do nothing until overridden, and finds the dispatcher by asking
 * the owning scene, which asks its game in turn.
 */
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

#include "halvo/mobrin_game/logic/BaseScene.h"

namespace halvo::mobrin_game::logic {

void BaseSceneObject::update(float) {}
void BaseSceneObject::on_added() {}
void BaseSceneObject::on_removed() {}
void BaseSceneObject::on_activate() {}
void BaseSceneObject::on_deactivate() {}

ActionDispatcher* BaseSceneObject::actions() const { return scene_ ? scene_->actions() : nullptr; }

}  // namespace halvo::mobrin_game::logic
