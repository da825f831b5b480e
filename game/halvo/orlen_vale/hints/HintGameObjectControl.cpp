#include "halvo/orlen_vale/hints/HintGameObjectControl.h"

#include "halvo/orlen_vale/hints/BaloonHint.h"

namespace halvo::orlen_vale {

HintGameObjectControl::HintGameObjectControl(HintGameObject* battery)
    : battery_(battery),
      rectangle_(this, property_path, "common_property_manager_id"),
      balloon_area_(std::string(property_path) + "/baloon_hint", "common_property_manager_id") {}
HintGameObjectControl::~HintGameObjectControl() = default;
halvo::mobrin::EventInterest HintGameObjectControl::accepts_event(
    const halvo::mobrin::events::Event&) {
  return halvo::mobrin::EventInterest(false);
}
halvo::mobrin::EventHandled HintGameObjectControl::handle_event(halvo::mobrin::events::Event&) {
  return halvo::mobrin::EventHandled(false);
}
void HintGameObjectControl::update(float) {}
void HintGameObjectControl::on_draw(Kovra::Graphics&) {}

}  // namespace halvo::orlen_vale
