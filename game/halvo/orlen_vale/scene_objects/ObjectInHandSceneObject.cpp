#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ObjectInHandSceneObject> factory{
    ObjectInHandSceneObject::factory_name};
}  // namespace

void ObjectInHandSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ObjectInHandSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
}

bool ObjectInHandSceneObject::can_take() {
  if (can_take_conditions_.empty()) return true;
  OrlenValeScene* owner = game_scene();
  const std::string scene_name = owner ? owner->name() : std::string();
  mobrin_game::NamedProperties record;
  record.set("conditions", can_take_conditions_);
  record.set("conditions_prop_base",
             scene_object_key(scene_name, sub_scene(), name()) + "/can_take");
  record.set("property_manager_id", scene_name);
  return check_conditions(record, owner);
}

bool ObjectInHandSceneObject::run_cant_take_actions() {
  return run_actions(cant_take_actions_, game_scene());
}

void ObjectInHandSceneObject::run_use_on_actions(const std::string& target) {
  const auto found = use_on_objects_.find(target);
  if (found != use_on_objects_.end()) run_actions(found->second, game_scene());
}

}  // namespace halvo::orlen_vale
