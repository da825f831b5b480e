/*
 * Adds to a material object what a task needs to take it: a takeable flag, a task context and a
 * list of script actions. Activation fills these from the level's properties, except that a flag
 * settled earlier, in this run or in a save, wins over the level's. A press is handled by the base
 * class and then sent on as an action that names this object; the flag is not consulted here.
 */
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

TakeableSceneObject::TakeableSceneObject() = default;

TakeableSceneObject::TakeableSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}

TakeableSceneObject::~TakeableSceneObject() = default;

void TakeableSceneObject::write(io::OStream& stream) const {
  // The base record stands between this class's version and its two flags; read has to take them
  // in the same order.
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
  stream << takeable_ << takeable_initialised_;
}

void TakeableSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  stream >> takeable_ >> takeable_initialised_;
}

void TakeableSceneObject::update(float seconds) { MaterialSceneObject::update(seconds); }

void TakeableSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  const auto& holder = property_holder();
  // Without properties the flag also stays uninitialised, so a later activation that has them
  // still takes the level's value.
  if (!holder) return;
  const std::string scene = game_scene() ? game_scene()->name() : std::string();
  on_take_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(holder->path() + "/on_take_actions", scene);
  const std::string path = on_take_holder_->path();
  // The updater holds its own copies of path and scene because it can run after this method has
  // returned.
  on_take_holder_->get_string("actions", "",
                              halvo::properties::make_property_value_updater<const std::string&>(
                                  [this, path, scene](const std::string& list) {
                                    load_actions(list, path, scene, on_take_actions_);
                                  }));
  holder->get_string("task_context", "", halvo::properties::make_value_updater(&task_context_));
  // Scripts may have changed the flag since the level set it. If one made the object untakeable,
  // reading the level's true here would undo that on each return to the scene or load.
  if (takeable_initialised_) {
    set_takeable(takeable_);
    return;
  }
  takeable_initialised_ = true;
  // The present value is passed as the default, so a level without this property leaves the flag
  // as it is.
  holder->get_bool("takeable", takeable_,
                   halvo::properties::make_property_value_updater<bool>(
                       [this](bool takeable) { set_takeable(takeable); }));
}

void TakeableSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  on_take_holder_.reset();
}

void TakeableSceneObject::on_press(const math::Point2<int>& point) {
  MaterialSceneObject::on_press(point);
  mobrin_game::ActionDispatcher* dispatcher = actions();
  // The action carries the scene's shared pointer to this object, so outside a scene there is
  // nothing to send.
  if (!dispatcher || !scene()) return;
  dispatcher->dispatch(mobrin_game::logic::BaseAction::make(
      game_action_names::click_takeable_object, scene()->find_object(this)));
}

}  // namespace halvo::orlen_vale
