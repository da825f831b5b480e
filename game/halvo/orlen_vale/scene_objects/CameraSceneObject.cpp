/*
 * Runs a search for one object, the camera, from activation until it is clicked. on_activate
 * subscribes to clicks, reads the level's settings and puts up the task strip; the first update
 * calls enter_mode, which takes other objects out of play and holds them in members. A click on
 * the camera just sets found_, and the next update then calls finish_mode, which puts the held
 * objects back and removes the camera. entered_, found_ and the held references are saved
 * together, so a game loaded during the search can still restore them.
 */
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"

#include <cstdint>
#include <string>
#include <utility>

#include "framework/base/Color.h"
#include "framework/fonts/ImageFont.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;
using halvo::properties::make_property_value_updater;

// Opens "<object path><suffix>" on the scene's manager and keeps the list
// loaded from its "actions" (again after each edit).
std::shared_ptr<mobrin::MobrinPropertyHolder> open_actions(
    const std::string& path, const std::string& scene,
    std::function<MaterialSceneObject::ActionList*()> target) {
  auto holder = std::make_shared<mobrin::MobrinPropertyHolder>(path, scene);
  holder->get_string("actions", "",
                     make_property_value_updater<const std::string&>(
                         [target = std::move(target), path, scene](const std::string& list) {
                           // A null target means the owner of the list is gone, and the edit is
                           // dropped.
                           if (MaterialSceneObject::ActionList* out = target())
                             load_actions(list, path, scene, *out);
                         }));
  return holder;
}

}  // namespace

CameraSceneObject::CameraSceneObject() = default;

CameraSceneObject::CameraSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}

CameraSceneObject::~CameraSceneObject() = default;

void CameraSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
  // While the mode runs, the objects taken out of play are held here, so these references carry
  // them through a save. Miss count, hint flag and remaining time are not written: a loaded camera
  // counts towards its hint anew.
  stream << entered_ << found_ << inventory_ << scene_input_handler_ << camera_input_handler_
         << tasks_by_name_ << tasks_by_type_;
}

void CameraSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  // A reference naming an object of another class fails the stream; an
  // empty one leaves that object out of the hand-back.
  stream >> entered_ >> found_ >> inventory_ >> scene_input_handler_ >> camera_input_handler_ >>
      tasks_by_name_ >> tasks_by_type_;
}

void CameraSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  OrlenValeScene* owner = game_scene();
  const std::string scene_name = owner ? owner->name() : std::string();

  registrations_.reset();
  if (mobrin_game::ActionDispatcher* dispatcher = actions()) {
    registrations_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    registrations_->subscribe(game_action_names::find_camera_mode_click_material_object,
                              [this](const BaseAction& action) {
                                const auto* clicked =
                                    action.find_parameter<std::shared_ptr<MaterialSceneObject>>();
                                if (clicked != nullptr)
                                  find_camera_mode_click_material_object(*clicked);
                              });
  }

  // Without an inherited holder, one is opened on the path built from scene, sub-scene and name;
  // the action lists hang below its path either way.
  std::shared_ptr<mobrin::MobrinPropertyHolder> holder = property_holder();
  if (!holder)
    holder = std::make_shared<mobrin::MobrinPropertyHolder>(
        scene_object_key(scene_name, sub_scene(), name()), scene_name);
  // The object owns its holder, so the setters below never outlive it.
  holder->get_int("miss_clicks_to_hint", miss_clicks_to_hint_,
                  make_property_value_updater<int>(
                      [this](int count) { set_miss_clicks_to_hint(static_cast<int32_t>(count)); }));
  holder->get_float("time_to_hint", time_to_hint_,
                    make_property_value_updater<float>([this](float t) { set_time_to_hint(t); }));

  // The action holders' updaters may outlive a deactivation: a weak link.
  std::weak_ptr<Actions> weak = actions_;
  miss_click_holder_ =
      open_actions(holder->path() + "/miss_click_actions", scene_name, [weak]() -> ActionList* {
        auto actions = weak.lock();
        return actions ? &actions->miss_click : nullptr;
      });
  take_holder_ =
      open_actions(holder->path() + "/take_actions", scene_name, [weak]() -> ActionList* {
        auto actions = weak.lock();
        return actions ? &actions->take : nullptr;
      });

  mobrin_game::ActionDispatcher* dispatcher = actions();
  // A game saved after the click but before finish_mode loads with found_ set; the interface is
  // then not hidden again.
  if (!found_ && dispatcher) dispatcher->dispatch(BaseAction(game_action_names::hide_interface));

  std::shared_ptr<OrlenValeScene> current;
  if (owner != nullptr && owner->game() != nullptr) current = current_scene_of(*owner->game());
  task_renderable_ = std::make_shared<FindCameraTaskRenderable>(current);
  std::weak_ptr<FindCameraTaskRenderable> strip = task_renderable_;
  holder->get_string(
      "task_text_id", "",
      make_property_value_updater<const std::string&>([strip](const std::string& id) {
        if (auto target = strip.lock()) {
          // An empty key names no text: the strip stays without one.
          target->set_text(id.empty() ? std::wstring() : mobrin::skin().text(id));
        }
      }));
  std::shared_ptr<mobrin_game::GameResources> resources;
  if (owner != nullptr) resources = game_resources_of(*owner);
  std::weak_ptr<mobrin_game::GameResources> weak_resources = resources;
  holder->get_string("task_text_font", "",
                     make_property_value_updater<const std::string&>(
                         [strip, weak_resources](const std::string& font) {
                           auto target = strip.lock();
                           if (!target) return;
                           const auto game_resources = weak_resources.lock();
                           // An empty font name, or resources that are gone, sets no font instead
                           // of keeping the former one.
                           target->set_font(game_resources && !font.empty()
                                                ? game_resources->font(font).get()
                                                : nullptr);
                         }));
  holder->get_color(
      "task_text_color", Kovra::Color(255, 255, 255),
      make_property_value_updater<const Kovra::Color&>([strip](const Kovra::Color& c) {
        if (auto target = strip.lock()) target->set_color(c);
      }));
  holder->get_int("task_text_rect_height", default_task_rect_height,
                  make_property_value_updater<int>([strip](int height) {
                    if (auto target = strip.lock()) target->set_rect_height(height);
                  }));
  if (dispatcher) dispatcher->dispatch(BaseAction::make_add_renderable(task_renderable_, 0, 1));
}

void CameraSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  // While not found, this undoes the hide_interface sent by on_activate. When finish_mode removes
  // the camera, found_ is set and no show_interface goes out here.
  if (!found_) {
    if (mobrin_game::ActionDispatcher* dispatcher = actions())
      dispatcher->dispatch(BaseAction(game_action_names::show_interface));
  }
  if (task_renderable_) task_renderable_->hide();
  task_renderable_.reset();
  miss_click_holder_.reset();
  take_holder_.reset();
  registrations_.reset();
}

// A camera found before its first update still enters and finishes in this same call, so
// finish_mode gets the members enter_mode filled.
void CameraSceneObject::update(float seconds) {
  MaterialSceneObject::update(seconds);
  if (!entered_) enter_mode();
  if (!found_) {
    // One hint only, whether time or misses brought it; the flag also stops the clock.
    if (hint_given_) return;
    OrlenValeScene* owner = game_scene();
    // An open dialog pauses the countdown without resetting it.
    if (owner != nullptr && owner->dialog_manager().current_dialog()) return;
    // With 10 seconds left and updates of 0.5, the twentieth brings it to 0 and gives the hint.
    time_to_hint_ -= seconds;
    if (time_to_hint_ <= 0.0f) {
      hint_given_ = true;
      give_hint();
    }
    return;
  }
  finish_mode();
}

// Looks up the objects first and removes them afterwards; the shared pointers in the members keep
// them alive for finish_mode. entered_ is set before the scene check, so update does not call this
// again even if there was no scene.
void CameraSceneObject::enter_mode() {
  entered_ = true;
  mobrin_game::logic::BaseScene* owner = scene();
  if (owner == nullptr) return;
  mobrin_game::logic::BaseGame* game = owner->game();
  if (game != nullptr) inventory_ = find_inventory_game_object(*game);
  if (auto* ov_scene = game_scene()) scene_input_handler_ = find_scene_input_handler(*ov_scene);
  tasks_by_name_ = mobrin_game::first_object_of_type<NecessaryObjectsByNameSceneObject>(*owner);
  tasks_by_type_ = mobrin_game::first_object_of_type<NecessaryObjectsByTypeSceneObject>(*owner);
  if (inventory_ && game != nullptr) game->remove_object(inventory_.get());
  // The camera's handler goes in just as a replacement: without a scene handler none is added, and
  // finish_mode has none to remove.
  if (scene_input_handler_) {
    owner->remove_object(scene_input_handler_.get());
    camera_input_handler_ = std::make_shared<CameraInputHandler>();
    owner->add_object(camera_input_handler_);
  }
  if (tasks_by_name_) owner->remove_object(tasks_by_name_.get());
  if (tasks_by_type_) owner->remove_object(tasks_by_type_.get());
}

// Undoes enter_mode, then reports the find and leaves the scene. The order matters: listeners of
// take_camera and the take actions run with the inventory, input handler and task lists already
// back. An empty member was not found at entry or not restored from a save, and is skipped.
void CameraSceneObject::finish_mode() {
  mobrin_game::logic::BaseScene* owner = scene();
  if (owner == nullptr) return;
  mobrin_game::logic::BaseGame* game = owner->game();
  if (inventory_ && game != nullptr) game->add_object(inventory_);
  if (scene_input_handler_) owner->add_object(scene_input_handler_);
  if (tasks_by_name_) owner->add_object(tasks_by_name_);
  if (tasks_by_type_) owner->add_object(tasks_by_type_);
  if (camera_input_handler_) owner->remove_object(camera_input_handler_.get());
  // Dropped only after the objects are back, since these may have been their last references while
  // they were out of play.
  inventory_.reset();
  scene_input_handler_.reset();
  tasks_by_name_.reset();
  tasks_by_type_.reset();
  camera_input_handler_.reset();
  // The action carries a bare pointer to this camera, so it goes out before the removal below.
  if (mobrin_game::ActionDispatcher* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make(game_action_names::take_camera, this));
  // A copy: the actions may reload the level and so the list.
  const ActionList list = actions_->take;
  run_actions(list, game_scene());
  // The scene may hold the last reference: keep this object alive until the
  // removal has run its hooks.
  const auto self = owner->remove_object(this);
}

void CameraSceneObject::find_camera_mode_click_material_object(
    const std::shared_ptr<MaterialSceneObject>& object) {
  // Just a flag: the objects are put back in the next update, not while the click is being
  // dispatched.
  if (object.get() == this) {
    found_ = true;
    return;
  }
  // With a limit of 3, the first three misses count and run the miss actions; the fourth gives the
  // hint instead, unless the timer already did, and later ones run the actions again. The unsigned
  // comparison turns a negative limit such as -1 into 4294967295, which in practice leaves the
  // hint to the timer.
  if (!hint_given_ &&
      static_cast<uint32_t>(miss_count_) >= static_cast<uint32_t>(miss_clicks_to_hint_)) {
    hint_given_ = true;
    give_hint();
    return;
  }
  ++miss_count_;
  const ActionList list = actions_->miss_click;
  run_actions(list, game_scene());
}

// Builds the script record hint_object in code and runs it as a list of one, the way level actions
// are run. Both callers set hint_given_ first, so neither calls it a second time.
void CameraSceneObject::give_hint() {
  mobrin_game::NamedProperties record("hint_object");
  record.set("name", name());
  record.set("infinite", "true");
  run_actions(ActionList{record}, game_scene());
}

}  // namespace halvo::orlen_vale
