/*
 * Keeps a scene's set of marks, saved in its record and changed by scripts. Between on_activate
 * and on_deactivate a registrator passes custom actions to on_action, which picks out the two mark
 * records and calls set_mark or reset_mark.
 */
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

KeyHolderSceneObject::KeyHolderSceneObject() = default;
KeyHolderSceneObject::~KeyHolderSceneObject() = default;

void KeyHolderSceneObject::write(io::OStream& stream) const { stream << int32_t{0} << marks_; }

void KeyHolderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> marks_;
}

void KeyHolderSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // Without a dispatcher no records are heard, but direct calls still change the marks.
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    subscriptions_->subscribe(
        halvo::mobrin_game::action_names::custom_action,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_action(action); });
  }
}

void KeyHolderSceneObject::on_deactivate() {
  subscriptions_.reset();
  BaseSceneObject::on_deactivate();
}

void KeyHolderSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  if (record == nullptr) return;
  // One flag serves both records: past the next line, a false value means "reset_mark".
  const bool set = record->name() == "set_mark";
  if (!set && record->name() != "reset_mark") return;
  std::string key;
  // A record without a "name" changes nothing. Setting a mark twice or erasing an absent one has
  // no effect, as marks_ is a set.
  if (!record->get_string("name", key)) return;
  if (set) {
    set_mark(key);
  } else {
    reset_mark(key);
  }
}

}  // namespace halvo::orlen_vale
