#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<LanternSceneObject> factory{
    LanternSceneObject::factory_name};
}  // namespace

LanternSceneObject::LanternSceneObject() = default;
LanternSceneObject::~LanternSceneObject() = default;

void LanternSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << static_cast<uint8_t>(is_on_ ? 1 : 0);
}

void LanternSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  uint8_t on = 0;
  stream >> version >> on;
  is_on_ = on != 0;
}

void LanternSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    subscriptions_->subscribe(
        halvo::mobrin_game::action_names::custom_action,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_action(action); });
  }
}

void LanternSceneObject::on_deactivate() {
  subscriptions_.reset();
  BaseSceneObject::on_deactivate();
}

void LanternSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  if (record == nullptr) return;
  if (record->name() == "lantern_on")
    is_on_ = true;
  else if (record->name() == "lantern_off")
    is_on_ = false;
}

std::shared_ptr<LanternSceneObject> find_lantern(const OrlenValeScene& scene) {
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (auto found = std::dynamic_pointer_cast<LanternSceneObject>(scene.object_at(i)))
      return found;
  return nullptr;
}

}  // namespace halvo::orlen_vale
