/*
 * Turns presses and clicks on listed scene objects into requests to open the puzzle control, and
 * moves placed objects out of the scene. Activation sets up the click subscription, the "items"
 * property and the control; deactivation drops all three, so the object answers clicks only in
 * between. Both ways in end in open_puzzle, whose control decides by its state whether anything
 * happens. Placed objects go through a queue that update empties, and the queue is saved, so a
 * removal still due survives a save.
 */
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"

#include <algorithm>
#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
}  // namespace

CirclesSceneObject::CirclesSceneObject() = default;
CirclesSceneObject::CirclesSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}
CirclesSceneObject::~CirclesSceneObject() = default;

void CirclesSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
  stream << placed_items_ << pending_removals_;
}

void CirclesSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  // The stream checks each count against the bytes left: a negative or
  // impossible one fails the read before anything is made for it. Only the
  // list takes the -2 marker of a count that follows.
  stream >> placed_items_ >> pending_removals_;
}

void CirclesSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  subscriptions_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(actions());
  // Without a dispatcher, clicks on the listed objects go unheard, but a press on this object
  // still reaches open_puzzle.
  if (subscriptions_->dispatcher())
    subscriptions_->subscribe(
        game_action_names::click_material_object,
        [this](const BaseAction& action) { on_click_material_object(action); });

  const OrlenValeScene* owner = game_scene();
  const std::string manager_id = owner ? owner->name() : std::string();
  const std::string object_path = property_holder()
                                      ? property_holder()->path()
                                      : scene_object_key(manager_id, sub_scene(), name());
  circles_holder_ =
      std::make_shared<mobrin::MobrinPropertyHolder>(object_path + "/circles", manager_id);
  // The updater replaces items_ as a whole, so the next click is judged by the latest list.
  circles_holder_->get_string("items", "",
                              properties::make_property_value_updater<const std::string&>(
                                  [this](const std::string& text) { on_items_changed(text); }));

  // Each activation makes a new control, which starts out closed whatever state the earlier one
  // had.
  control_ = std::make_shared<CirclesControl>(this);
  // The action carries a plain pointer; control_ remains the owner here.
  if (mobrin_game::ActionDispatcher* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_attach_control(control_.get(), 0, 0));
}

void CirclesSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  control_.reset();
  circles_holder_.reset();
  subscriptions_.reset();
}

void CirclesSceneObject::update(float seconds) {
  MaterialSceneObject::update(seconds);
  if (pending_removals_.empty()) return;
  // Taken out of the list first: a removal may end in this object's own
  // update or deactivation.
  const PendingRemovals removals = std::move(pending_removals_);
  pending_removals_.clear();
  // The loop walks the local list, so an object queued during a removal waits for the next update.
  if (mobrin_game::logic::BaseScene* owner = scene())
    for (const auto& object : removals)
      if (object) owner->remove_object(object.get());
}

void CirclesSceneObject::on_press(const math::Point2<int>& point) {
  MaterialSceneObject::on_press(point);
  open_puzzle();
}

void CirclesSceneObject::open_puzzle() {
  // There is a control only between activation and deactivation, hence the test.
  if (control_) control_->open();
}

// Placing a second object under a name already kept replaces the first in placed_items_, while
// both stay queued for removal.
void CirclesSceneObject::place_item(const std::shared_ptr<RenderableSceneObject>& object,
                                    bool take) {
  if (!take || !object) return;
  placed_items_[object->name()] = object;
  pending_removals_.push_back(object);
}

void CirclesSceneObject::on_click_material_object(const BaseAction& action) {
  if (action.name != game_action_names::click_material_object) return;
  const auto* parameter = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
  const auto* clicked =
      parameter ? dynamic_cast<const RenderableSceneObject*>(parameter->get()) : nullptr;
  // A missing parameter, an empty pointer and an object that is not renderable all end up as a
  // null clicked and are ignored here, before its name is read.
  if (clicked == nullptr ||
      std::find(items_.begin(), items_.end(), clicked->name()) == items_.end())
    return;
  if (control_ && control_->state() == BaseCirclesControl::opened) {
    // The puzzle takes nothing from a click yet.
    place_item(nullptr, false);
    return;
  }
  open_puzzle();
}

void CirclesSceneObject::on_items_changed(const std::string& text) { items_ = split_list(text); }

}  // namespace halvo::orlen_vale
