/*
 * Keeps an item's group and the conditions for asking for it, but saves only the group, and that
 * only once a script has changed it. On activation the level supplies the rest: the group from the
 * item's own properties, the dependencies and marks from a nested set. After set_group has run,
 * group_changed_ guards the chosen group against the level's value through saving, loading and
 * later activations.
 */
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/ObjectPicker.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// Going through a set drops repeated marks and sorts them; dependencies_ stays a vector in
// split_list's order.
std::set<std::string> to_set(const std::string& text) {
  const std::vector<std::string> list = split_list(text);
  return std::set<std::string>(list.begin(), list.end());
}
}  // namespace

ItemByNameSceneObject::ItemByNameSceneObject() = default;

ItemByNameSceneObject::ItemByNameSceneObject(std::string name, int32_t deep_level)
    : TakeableSceneObject(std::move(name), deep_level) {}

ItemByNameSceneObject::~ItemByNameSceneObject() = default;

void ItemByNameSceneObject::write(io::OStream& stream) const {
  stream << record_version;
  TakeableSceneObject::write(stream);
  stream << group_changed_;
  if (group_changed_) stream << group_;
}

void ItemByNameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
  // Cleared first, so a version-0 record, which has no flag to read, leaves the group to the
  // level.
  group_changed_ = false;
  if (version > 0) {
    stream >> group_changed_;
    if (group_changed_) stream >> group_;
  }
}

void ItemByNameSceneObject::set_group(std::string group) {
  group_ = std::move(group);
  group_changed_ = true;
}

void ItemByNameSceneObject::on_activate() {
  TakeableSceneObject::on_activate();
  const auto& holder = property_holder();
  // Without a holder the task fields keep what their setters gave them.
  if (!holder) {
    if (group_.empty()) group_ = "default";
    return;
  }
  if (!group_changed_) {
    // A script's later move wins over a designer's edit.
    group_ = holder->get_string("group", "default",
                                halvo::properties::make_property_value_updater<const std::string&>(
                                    [this](const std::string& group) {
                                      // Tested again because the updater can be called after this
                                      // activation, when set_group may have run in between.
                                      if (!group_changed_) group_ = group;
                                    }));
  }
  // For a holder at "a/b" this one reads from "a/b/task", under the same manager id. It is kept
  // until deactivation, but the three texts below are read without an updater.
  task_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(holder->path() + "/task",
                                                                holder->manager_id());
  const std::string dependencies = task_holder_->get_string("dependencies", "");
  const std::string have = task_holder_->get_string("have_marks", "");
  const std::string not_have = task_holder_->get_string("not_have_marks", "");
  if (halvo::mobrin::value_selecter_registry())
    halvo::mobrin::set_value_selecter(
        task_holder_->path(), "dependencies",
        std::make_shared<SelectMaterialObjectPropertyValueSelecter>(true));
  dependencies_ = split_list(dependencies);
  have_marks_ = to_set(have);
  not_have_marks_ = to_set(not_have);
}

void ItemByNameSceneObject::on_deactivate() {
  TakeableSceneObject::on_deactivate();
  task_holder_.reset();
}

// Without a scene the key is built from an empty scene name.
std::wstring ItemByNameSceneObject::task_title() const {
  const OrlenValeScene* scene = game_scene();
  const std::string scene_name = scene ? scene->name() : std::string();
  return halvo::mobrin::skin().text(object_names_key(scene_name, sub_scene(), name()));
}

}  // namespace halvo::orlen_vale
