/*
 * Gives game members hooks that do nothing until overridden, and finds the dispatcher through the
 * owning game, yielding null when there is no owner.
 */
#include "halvo/mobrin_game/logic/BaseGameObject.h"

#include "halvo/mobrin_game/logic/BaseGame.h"

namespace halvo::mobrin_game::logic {

void BaseGameObject::update(float) {}
void BaseGameObject::on_added() {}
void BaseGameObject::on_removed() {}
void BaseGameObject::on_activate() {}
void BaseGameObject::on_deactivate() {}

ActionDispatcher* BaseGameObject::actions() const { return game_ ? game_->actions() : nullptr; }

}  // namespace halvo::mobrin_game::logic
