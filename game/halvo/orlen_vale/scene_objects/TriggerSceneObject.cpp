/*
 * Runs one named trigger as a scene object that fires once. Activation builds two property holders
 * under the scene's trigger key, and their updaters fill actions_ and condition_. Each update then
 * tests condition_ and, when it holds, runs the actions and takes the object out of its scene. The
 * updaters capture this, so the holders are kept only between activation and deactivation.
 */
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

TriggerSceneObject::TriggerSceneObject() = default;
TriggerSceneObject::TriggerSceneObject(std::string name) : name_(std::move(name)) {}
TriggerSceneObject::~TriggerSceneObject() = default;

void TriggerSceneObject::write(io::OStream& stream) const { stream << int32_t{0} << name_; }

// Takes the values in the order write puts them; the leading int32 is consumed only to bring the
// stream to the name.
void TriggerSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> name_;
}

OrlenValeScene* TriggerSceneObject::game_scene() const {
  // Null both when the object is in no scene and when its scene is of another class, so callers
  // test the result.
  return dynamic_cast<OrlenValeScene*>(scene());
}

void TriggerSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  OrlenValeScene* owner = game_scene();
  const std::string scene_name = owner ? owner->name() : std::string();
  // For a trigger named "door" the holders read from the scene's triggers key plus "/door/actions"
  // and "/door/conditions".
  const std::string base = scene_triggers_key(scene_name) + "/" + name_;

  actions_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(base + "/actions", scene_name);
  const std::string actions_path = actions_holder_->path();
  actions_holder_->get_string("actions", "",
                              halvo::properties::make_property_value_updater<const std::string&>(
                                  [this, actions_path, scene_name](const std::string& list) {
                                    // The updater can run again after an edit, so each run starts
                                    // from an empty list.
                                    actions_.clear();
                                    load_actions(list, actions_path, scene_name, actions_);
                                  }));

  conditions_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(base + "/conditions", scene_name);
  const std::string conditions_path = conditions_holder_->path();
  conditions_holder_->get_string("conditions", "",
                                 halvo::properties::make_property_value_updater<const std::string&>(
                                     [this, conditions_path, scene_name](const std::string& list) {
                                       // The condition text is not evaluated here. It is packed
                                       // with its property path and the scene name into one
                                       // record, which update hands to check_conditions.
                                       halvo::mobrin_game::NamedProperties record("condition");
                                       record.set("conditions", list);
                                       record.set("conditions_prop_base", conditions_path);
                                       record.set("property_manager_id", scene_name);
                                       condition_ = std::move(record);
                                     }));
}

void TriggerSceneObject::on_deactivate() {
  actions_.clear();
  // The holders' updaters point at this object: drop them before it goes.
  actions_holder_.reset();
  conditions_holder_.reset();
  BaseSceneObject::on_deactivate();
}

void TriggerSceneObject::update(float seconds) {
  BaseSceneObject::update(seconds);
  OrlenValeScene* owner = game_scene();
  if (owner == nullptr || !check_conditions(condition_, owner)) return;
  // Removal deactivates this object and clears the list: run a copy.
  const std::vector<halvo::mobrin_game::NamedProperties> actions = actions_;
  run_actions(actions, owner);
  // The actions may already have taken the trigger out, so the scene is compared again with the
  // owner noted before they ran.
  if (scene() == owner) owner->remove_object(this);
}

}  // namespace halvo::orlen_vale
