/*
 * Adds a slot name to a material object and reports presses on it as inventory clicks. The slot
 * name starts as the object's own name, can be set by the "slot_name" property on activation, and
 * is saved after the base record.
 */
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

// The base takes a copy because it is initialised first and the name is still needed for
// slot_name_, which then takes it by move.
InventoryItemSceneObject::InventoryItemSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(name, deep_level), slot_name_(std::move(name)) {}

void InventoryItemSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
  stream << slot_name_;
}

void InventoryItemSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  stream >> slot_name_;
}

void InventoryItemSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  // The updater holds a pointer to slot_name_, so later changes of the property can reach the
  // field directly.
  if (const auto& holder = property_holder())
    holder->get_string("slot_name", slot_name_, halvo::properties::make_value_updater(&slot_name_));
}

void InventoryItemSceneObject::on_deactivate() { MaterialSceneObject::on_deactivate(); }

void InventoryItemSceneObject::on_press(const math::Point2<int>& point) {
  MaterialSceneObject::on_press(point);
  // The dispatcher and scene are fetched after the base has handled the press, so their state at
  // that point decides whether the inventory click is sent.
  mobrin_game::ActionDispatcher* dispatcher = actions();
  if (!dispatcher || !scene()) return;
  dispatcher->dispatch(mobrin_game::logic::BaseAction::make(game_action_names::click_inventory_item,
                                                            scene()->find_object(this)));
}

}  // namespace halvo::orlen_vale
