/*
 * Lets an object be picked up, carried and used on named targets, with its rules taken from
 * properties. Activation loads the pick-up conditions, one action list per target and the actions
 * for a refused pick-up, and registers updaters that reload them when a property changes.
 * can_take, cant_take and use_on then work from those loaded values. Deactivation drops the
 * bindings and these holders, so the object must be activated again before its target properties
 * apply.
 */
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"

#include <cstdint>
#include <vector>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* carried_state = "in_hand";
}  // namespace

ObjectInHandSceneObject::ObjectInHandSceneObject() = default;

ObjectInHandSceneObject::ObjectInHandSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}

ObjectInHandSceneObject::~ObjectInHandSceneObject() = default;

void ObjectInHandSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ObjectInHandSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  // Nobody carries a loaded object: left "in_hand" it would show the
  // carried picture at its place and take the clicks of that state.
  if (state() == carried_state) set_state("normal");
}

void ObjectInHandSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  const OrlenValeScene* owner = game_scene();
  const std::string scene = owner ? owner->name() : std::string();
  const auto& holder = property_holder();
  // The object's own holder path wins; the key built from scene, sub-scene and name is the
  // fallback, with an empty scene name when there is no owner. The three groups below hang off
  // this key.
  const std::string key = holder ? holder->path() : scene_object_key(scene, sub_scene(), name());
  if (holder)
    place_back_ =
        holder->get_bool("place_back", true, halvo::properties::make_value_updater(&place_back_));

  can_take_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(key + "/can_take", scene);
  can_take_conditions_ = can_take_holder_->get_string(
      "conditions", "", halvo::properties::make_value_updater(&can_take_conditions_));

  // Must be set before set_use_on_targets runs, which takes the base path of every binding from
  // this holder.
  use_on_objects_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(key + "/use_on_objects", scene);
  set_use_on_targets(use_on_objects_holder_->get_string(
      "objects", "",
      halvo::properties::make_property_value_updater<const std::string&>(
          [this](const std::string& list) { set_use_on_targets(list); })));

  cant_take_actions_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(key + "/cant_take_actions", scene);
  const std::string cant_take_path = cant_take_actions_holder_->path();
  // Serves both the first load and later edits. The path and scene name are captured by value
  // because the updater outlives this call.
  const auto load_cant_take = [this, cant_take_path, scene](const std::string& list) {
    load_actions(list, cant_take_path, scene, cant_take_actions_);
  };
  load_cant_take(cant_take_actions_holder_->get_string(
      "actions", "",
      halvo::properties::make_property_value_updater<const std::string&>(load_cant_take)));

  // Without a registry only the editor's selecter is skipped; the conditions are already loaded.
  if (mobrin::value_selecter_registry())
    mobrin::set_value_selecter(can_take_holder_->path(), "conditions", make_conditions_selecter());
}

// Rebuilds every binding from the list, so bindings made by set_use_on_actions are dropped too. A
// name listed twice ends up with one binding, the later one.
void ObjectInHandSceneObject::set_use_on_targets(const std::string& list) {
  use_on_objects_.clear();
  const OrlenValeScene* owner = game_scene();
  const std::string scene = owner ? owner->name() : std::string();
  const std::string base = use_on_objects_holder_
                               ? use_on_objects_holder_->path()
                               : scene_object_key(scene, sub_scene(), name()) + "/use_on_objects";
  std::vector<std::string> names = split_list(list);
  // any_click gets a binding even when the list is empty: two distinct other names give three
  // bindings.
  names.emplace_back(any_click);
  for (const std::string& target : names) {
    auto binding = std::make_shared<UseOnBinding>();
    binding->holder = std::make_shared<mobrin::MobrinPropertyHolder>(base + "/" + target, scene);
    const std::string path = binding->holder->path();
    // The binding owns the holder that owns this updater: a weak link
    // avoids a cycle.
    std::weak_ptr<UseOnBinding> weak = binding;
    const auto load = [weak, path, scene](const std::string& actions) {
      if (auto bound = weak.lock()) load_actions(actions, path, scene, bound->actions);
    };
    load(binding->holder->get_string(
        "actions", "", halvo::properties::make_property_value_updater<const std::string&>(load)));
    use_on_objects_[target] = std::move(binding);
  }
}

// The condition string, the refusal actions and place_back_ keep their last values; only the
// holders and the target bindings go.
void ObjectInHandSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  use_on_objects_.clear();
  use_on_objects_holder_.reset();
  can_take_holder_.reset();
  cant_take_actions_holder_.reset();
}

void ObjectInHandSceneObject::update(float seconds) {
  MaterialSceneObject::update(seconds);
  if (!check_pending_) return;
  // Lowered before the check, so one request gives one pass even when the check does not apply or
  // a message is shown.
  check_pending_ = false;
  if (!place_back_ && is_design_mode()) check_depths();
}

void ObjectInHandSceneObject::check_depths() {
  const OrlenValeScene* owner = game_scene();
  if (!owner) return;
  std::vector<std::shared_ptr<RenderableSceneObject>> objects;
  collect_renderable_objects(objects, *owner);
  for (const auto& object : objects) {
    // Only objects at the same depth or higher matter: for an object at depth 5, one at 4 is
    // skipped while 5 and 7 are considered.
    if (!object || object.get() == this || object->deep_level() < deep_level()) continue;
    const auto* carriable = dynamic_cast<const ObjectInHandSceneObject*>(object.get());
    // A carriable object that does not go back to its place can itself be moved off, so it is no
    // obstacle.
    if (carriable && !carriable->place_back()) continue;
    // Put down under such an object, this one could never be picked up again.
    platform::message_box(nullptr,
                          "Объект: " + object->name() + " выше чем перемещаемый объект( " + name() +
                              " ).\nесть возможность случайно безвозвратно переместить один "
                              "объект под другой.",
                          "Warning", platform::win::MB_OK | platform::win::MB_ICONWARNING);
    // One warning per check is enough; further matches are not reported.
    return;
  }
}

bool ObjectInHandSceneObject::can_take() {
  // No conditions means the object can be taken, without building a record.
  if (can_take_conditions_.empty()) return true;
  OrlenValeScene* owner = game_scene();
  const std::string scene_name = owner ? owner->name() : std::string();
  mobrin_game::NamedProperties record;
  record.set("conditions", can_take_conditions_);
  // The conditions outlive their holder after deactivation, so the base path is then rebuilt from
  // the names.
  record.set("conditions_prop_base",
             can_take_holder_ ? can_take_holder_->path()
                              : scene_object_key(scene_name, sub_scene(), name()) + "/can_take");
  record.set("property_manager_id", scene_name);
  return check_conditions(record, owner);
}

bool ObjectInHandSceneObject::cant_take() { return run_actions(cant_take_actions_, game_scene()); }

// A target without a binding does nothing; there is no fallback to any_click here, so the caller
// has to ask for that name itself.
void ObjectInHandSceneObject::use_on(const std::string& target) {
  const auto found = use_on_objects_.find(target);
  if (found == use_on_objects_.end() || !found->second) return;
  // This copy keeps the action list alive while it runs, even if an action deactivates the object
  // or rebuilds the bindings.
  const std::shared_ptr<UseOnBinding> binding = found->second;
  run_actions(binding->actions, game_scene());
}

// Replaces the target's binding with one that has no holder, so property edits do not reload it.
// It lasts until the next set_use_on_targets or deactivation clears the bindings.
void ObjectInHandSceneObject::set_use_on_actions(const std::string& target, ActionList actions) {
  auto binding = std::make_shared<UseOnBinding>();
  binding->actions = std::move(actions);
  use_on_objects_[target] = std::move(binding);
}

}  // namespace halvo::orlen_vale
