/*
 * Ties a scene object to its level entry, its input mask and its script action lists. Activation
 * reads the cursor and the "normal" list from the level, takes the mask if the scene's resources
 * are already loaded, and listens for resources_loaded to take it later. Lists of other states are
 * loaded by state_actions() on first request and stay in state_actions_ until the next activation
 * clears them. hit_test relies on the mask and offset loaded this way, while on_press just
 * dispatches the click.
 */
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

#include <cstdint>
#include <functional>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// For the object path "p", the state "normal" gives "p/actions" and a state "open" gives
// "p/states/open/actions".
std::string state_actions_path(const std::string& object_path, const std::string& state) {
  return state == "normal" ? object_path + "/actions"
                           : object_path + "/states/" + state + "/actions";
}
}  // namespace

MaterialSceneObject::MaterialSceneObject() = default;

MaterialSceneObject::MaterialSceneObject(std::string name, int32_t deep_level)
    : RenderableSceneObject(std::move(name), deep_level) {}

MaterialSceneObject::~MaterialSceneObject() = default;

void MaterialSceneObject::write(io::OStream& stream) const {
  stream << int32_t{1};
  RenderableSceneObject::write(stream);
  stream << cursor_set_;
  if (cursor_set_) stream << cursor_;
}

void MaterialSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
  stream >> cursor_set_;
  // Nothing follows an unset flag in the record; cursor_ keeps its value until on_activate takes
  // one from the level.
  if (!cursor_set_) return;
  if (version >= 1) {
    stream >> cursor_;
  } else {
    // Old records kept a cursor number that no longer means anything.
    int32_t ignored = 0;
    // The number must still be consumed, or whatever is read next from the stream would start at
    // the wrong place.
    stream >> ignored;
    cursor_ = "normal";
  }
}

// Raising the flag makes write save the cursor and stops on_activate from replacing it with the
// level's.
void MaterialSceneObject::set_cursor(const std::string& cursor) {
  cursor_ = cursor;
  cursor_set_ = true;
}

// Hands the resources back even while loading is unfinished, so a caller must go by the result and
// not by the pointer. Without a game scene the pointer is null and the result false.
bool MaterialSceneObject::scene_resources_complete(
    std::shared_ptr<SceneResourcesObject>& resources) const {
  const OrlenValeScene* owner = game_scene();
  resources = owner ? owner->scene_resources() : nullptr;
  return resources && resources->loaded_count() == resources->resource_count();
}

void MaterialSceneObject::on_activate() {
  RenderableSceneObject::on_activate();
  const auto& holder = property_holder();
  if (!cursor_set_ && holder) cursor_ = holder->get_string("cursor", "normal");
  if (holder && mobrin::value_selecter_registry())
    mobrin::set_value_selecter(holder->path(), "cursor",
                               std::make_shared<CursorsPropertyValueSelecter>());
  // Each activation starts from the level again, so lists given earlier through set_state_actions
  // are dropped too.
  state_actions_.clear();
  auto normal = std::make_shared<StateActions>();
  state_actions_["normal"] = normal;
  load_state_actions(holder ? holder->path() : std::string(), "normal", normal);
  std::shared_ptr<SceneResourcesObject> resources;
  // The resources may have finished loading before this object became active, and the subscription
  // below would then come too late for their announcement.
  if (scene_resources_complete(resources)) load_input_mask(resources);
  registrations_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(actions());
  if (registrations_->dispatcher()) {
    registrations_->subscribe(game_action_names::resources_loaded,
                              [this](const mobrin_game::logic::BaseAction&) {
                                const OrlenValeScene* owner = game_scene();
                                if (owner && owner->scene_resources())
                                  load_input_mask(owner->scene_resources());
                              });
  }
}

void MaterialSceneObject::on_deactivate() {
  RenderableSceneObject::on_deactivate();
  registrations_.reset();
  // Letting go of the holders ends the link to the level entries, while the lists already loaded
  // stay in their records.
  for (auto& [state, record] : state_actions_)
    if (record) record->holder.reset();
}

void MaterialSceneObject::load_state_actions(const std::string& object_path,
                                             const std::string& state,
                                             const std::shared_ptr<StateActions>& record) {
  const OrlenValeScene* owner = game_scene();
  const std::string scene = owner ? owner->name() : std::string();
  record->holder =
      std::make_shared<mobrin::MobrinPropertyHolder>(state_actions_path(object_path, state), scene);
  const std::string path = record->holder->path();
  // The record owns the holder that owns this updater: a weak link avoids
  // a cycle.
  std::weak_ptr<StateActions> weak = record;
  // The callback can run long after this call has returned, so path and scene are captured by
  // value.
  record->holder->get_string("actions", "",
                             halvo::properties::make_property_value_updater<const std::string&>(
                                 [weak, path, scene](const std::string& list) {
                                   if (auto target = weak.lock())
                                     load_actions(list, path, scene, target->actions);
                                 }));
}

std::shared_ptr<MaterialSceneObject::StateActions> MaterialSceneObject::state_actions() {
  if (auto found = state_actions_.find(state()); found != state_actions_.end())
    return found->second;
  if (!game_scene()) {
    static const auto none = std::make_shared<StateActions>();
    return none;
  }
  // The record is stored even if its list turns out empty, so later calls in the same state find
  // it instead of loading again.
  auto record = std::make_shared<StateActions>();
  state_actions_[state()] = record;
  // An object without a property holder falls back to the key built from the scene, sub-scene and
  // object names.
  const auto& holder = property_holder();
  load_state_actions(
      holder ? holder->path() : scene_object_key(game_scene()->name(), sub_scene(), name()),
      state(), record);
  return record;
}

// The new record has no holder, so level edits do not reach it. It replaces an existing record
// instead of changing it, so code still holding the old one keeps the old list.
void MaterialSceneObject::set_state_actions(const std::string& state, ActionList actions) {
  auto record = std::make_shared<StateActions>();
  record->actions = std::move(actions);
  state_actions_[state] = std::move(record);
}

void MaterialSceneObject::load_input_mask(const std::shared_ptr<SceneResourcesObject>& resources) {
  // An object named "door" looks for "inputs/door_input". Null resources clear the mask, and
  // hit_test then goes back to the renderable.
  input_mask_ = resources ? resources->resource("inputs/" + name() + "_input") : nullptr;
  if (input_mask_ && property_holder())
    property_holder()->get_vector("input_offset", input_offset_,
                                  halvo::properties::make_value_updater(&input_offset_));
}

void MaterialSceneObject::on_mouse_enter() {}
void MaterialSceneObject::on_mouse_leave() {}
void MaterialSceneObject::on_release(const math::Point2<int>& /*point*/) {}

void MaterialSceneObject::on_press(const math::Point2<int>& /*point*/) {
  mobrin_game::ActionDispatcher* dispatcher = actions();
  if (!dispatcher || !scene()) return;
  dispatcher->dispatch(
      mobrin_game::logic::BaseAction::make_click_material_object(scene()->find_object(this)));
}

// With the position at (100, 50) and an offset of (5, -10) the mask starts at (105, 40), so the
// scene point (110, 45) tests mask pixel (5, 5).
bool MaterialSceneObject::hit_test(const math::Point2<int>& point) const {
  if (!input_mask_) return renderable() && renderable()->hit_test(point);
  const math::Point2<int> origin{position().x + input_offset_.x, position().y + input_offset_.y};
  // The subtraction is done in 64 bits so that a point far from the origin cannot overflow int and
  // wrap into the mask.
  const int64_t dx = int64_t{point.x} - origin.x;
  const int64_t dy = int64_t{point.y} - origin.y;
  // The bounds come first because the pixel lookup needs coordinates inside the image; for a width
  // of 20 the last accepted dx is 19. They also make the casts back to int lossless.
  if (dx < 0 || dy < 0 || dx >= input_mask_->GetWidth() || dy >= input_mask_->GetHeight())
    return false;
  return mobrin_game::image_opaque_at(*input_mask_, {static_cast<int>(dx), static_cast<int>(dy)});
}

}  // namespace halvo::orlen_vale
