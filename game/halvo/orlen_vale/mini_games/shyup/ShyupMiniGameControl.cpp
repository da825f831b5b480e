#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"

#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;

ShyupMiniGameControl::GameControl::GameControl(ShyupMiniGameControl& owner) : owner_(&owner) {}
ShyupMiniGameControl::GameControl::~GameControl() = default;
mobrin::EventInterest ShyupMiniGameControl::GameControl::accepts_event(const mobrin::events::Event&) {
  return mobrin::EventInterest(false);
}
mobrin::EventHandled ShyupMiniGameControl::GameControl::handle_event(mobrin::events::Event&) {
  return mobrin::EventHandled(false);
}
void ShyupMiniGameControl::GameControl::on_draw(Kovra::Graphics&) {}
void ShyupMiniGameControl::GameControl::update_meter() {}

ShyupMiniGameControl::ShyupMiniGameControl(ShyupMiniGameSceneObject& owner) : owner_(&owner) {
  game_field_ = std::make_shared<GameControl>(*this);
  add_child(*game_field_);
}
ShyupMiniGameControl::~ShyupMiniGameControl() = default;
void ShyupMiniGameControl::rebuild_items(bool) {}
void ShyupMiniGameControl::update(float) {}
mobrin::EventInterest ShyupMiniGameControl::accepts_event(const mobrin::events::Event&) {
  return mobrin::EventInterest(false);
}
mobrin::EventHandled ShyupMiniGameControl::handle_event(mobrin::events::Event&) {
  return mobrin::EventHandled(false);
}
void ShyupMiniGameControl::on_draw(Kovra::Graphics&) {}
ShyupMiniGameControl::Point ShyupMiniGameControl::meter_position() const { return {0, 0}; }
ShyupMiniGameControl::Point ShyupMiniGameControl::slot_position(const ItemData&) const {
  return {0, 0};
}
void ShyupMiniGameControl::press_(const Point&) {}
void ShyupMiniGameControl::release_() {}
int ShyupMiniGameControl::top_item_depth_() const { return 0; }

}  // namespace halvo::orlen_vale
