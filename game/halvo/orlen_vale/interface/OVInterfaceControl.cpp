/*
 * Adds a button that posts activate_inventory as soon as the cursor enters it, without a click.
 * The base panel's set_game reaches this rebuild through the virtual call, so both buttons are
 * refreshed for the same game. Here too the button is either filled from the game's images or
 * emptied and detached.
 */
#include "halvo/orlen_vale/interface/OVInterfaceControl.h"

#include <string>

#include "framework/display/DDImage.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

namespace halvo::orlen_vale {

OVInterfaceControl::OVInterfaceControl() {
  inventory_button_holder_ = std::make_unique<mobrin::PropertyControlHolder>(
      &inventory_button_, inventory_button_layout_path,
      std::string(mobrin::common_property_manager_id));
}

// The holder points at the button: it goes first.
OVInterfaceControl::~OVInterfaceControl() { inventory_button_holder_.reset(); }

void OVInterfaceControl::rebuild() {
  // The base call handles the menu button in both cases, with a game and without.
  InterfaceControl::rebuild();
  InventoryButton& button = inventory_button_;
  mobrin_game::logic::BaseGame* game_now = game();
  if (game_now == nullptr) {
    button.set_normal_image(nullptr);
    button.set_hover_image(nullptr);
    // The enter callback holds a plain game pointer, so it is cleared when the game goes.
    button.set_on_enter({});
    button.set_on_leave({});
    button.detach_from_parent();
    return;
  }
  const auto resources = session_game_resources(*game_now);
  std::shared_ptr<Kovra::DDImage> normal =
      resources ? resources->image("buttons/inventory_button_normal") : nullptr;
  button.set_normal_image(normal);
  button.set_hover_image(resources ? resources->image("buttons/inventory_button_active") : nullptr);
  // As with the menu button, the normal picture gives the size, and a missing one leaves it
  // unchanged.
  if (normal) inventory_button_holder_->set_dimensions({normal->GetWidth(), normal->GetHeight()});
  button.set_on_enter([game_now] {
    if (mobrin_game::ActionDispatcher* dispatcher = game_now->actions())
      dispatcher->dispatch(mobrin_game::logic::BaseAction(game_action_names::activate_inventory));
  });
  // Leaving the button posts nothing.
  button.set_on_leave([] {});
  add_child(button);
}

}  // namespace halvo::orlen_vale
