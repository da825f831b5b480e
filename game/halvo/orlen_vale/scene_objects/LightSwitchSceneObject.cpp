/*
 * Keeps one on/off flag in step with script records that arrive under custom_action. on_activate
 * subscribes on_action, which compares a record's name with the two names given at construction,
 * and on_deactivate drops the subscription. Neither touches the flag, so it carries over from one
 * activation to the next, and write and read carry it through a save.
 */
#include "halvo/orlen_vale/scene_objects/LightSwitchSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"

namespace halvo::orlen_vale {

LightSwitchSceneObject::LightSwitchSceneObject(const char* on_record, const char* off_record)
    : on_record_(on_record), off_record_(off_record) {}

LightSwitchSceneObject::~LightSwitchSceneObject() = default;

void LightSwitchSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << static_cast<uint8_t>(is_on_ ? 1 : 0);
}

void LightSwitchSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  uint8_t on = 0;
  stream >> version >> on;
  is_on_ = on != 0;
}

void LightSwitchSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // Without a dispatcher no subscription is made and the flag keeps its last value.
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    subscriptions_->subscribe(
        halvo::mobrin_game::action_names::custom_action,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_action(action); });
  }
}

void LightSwitchSceneObject::on_deactivate() {
  subscriptions_.reset();
  BaseSceneObject::on_deactivate();
}

void LightSwitchSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  if (record == nullptr) return;
  // A record with some other name leaves the flag as it was.
  if (record->name() == on_record_)
    is_on_ = true;
  else if (record->name() == off_record_)
    is_on_ = false;
}

}  // namespace halvo::orlen_vale
