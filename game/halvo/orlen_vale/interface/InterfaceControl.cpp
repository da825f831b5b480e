/*
 * Draws the background picture and keeps a button that posts want_game_menu when clicked. A new
 * game comes in through set_game, which stores the pointer and calls rebuild to fill the button
 * from that game's images, or to strip and detach it when there is none. The background is instead
 * fetched while drawing.
 */
#include "halvo/orlen_vale/interface/InterfaceControl.h"

#include <string>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

namespace halvo::orlen_vale {

InterfaceControl::InterfaceControl() : menu_button_(*this, std::string()) {
  menu_holder_ = std::make_unique<mobrin::PropertyControlHolder>(
      &menu_button_, menu_layout_path, std::string(mobrin::common_property_manager_id));
}

// The holder points at the button: it goes first.
InterfaceControl::~InterfaceControl() { menu_holder_.reset(); }

void InterfaceControl::set_game(mobrin_game::logic::BaseGame* game) {
  background_.reset();
  // Must be set before rebuild, which reads it to choose between filling and emptying.
  game_ = game;
  rebuild();
}

void InterfaceControl::rebuild() {
  mobrin::ImagePushButton& button = menu_button_;
  if (game_ == nullptr) {
    // The button lets go of its plain pointers before the images behind them are released below.
    button.set_normal_image(nullptr);
    button.set_active_image(nullptr);
    button.set_selected_image(nullptr);
    button.set_disabled_image(nullptr);
    for (auto& image : menu_images_) image.reset();
    button.set_on_click({});
    button.detach_from_parent();
    return;
  }
  const auto resources = session_game_resources(*game_);
  static const char* const names[4] = {"buttons/menu_button_normal", "buttons/menu_button_active",
                                       "buttons/menu_button_selected",
                                       "buttons/menu_button_disabled"};
  // The order of the names matches the four setters below. Without resources all four are null.
  for (int i = 0; i < 4; ++i) menu_images_[i] = resources ? resources->image(names[i]) : nullptr;
  button.set_normal_image(menu_images_[0].get());
  button.set_active_image(menu_images_[1].get());
  button.set_selected_image(menu_images_[2].get());
  button.set_disabled_image(menu_images_[3].get());
  button.use_custom_cursor();
  button.set_sound(default_button_sound_pattern());
  // The normal picture alone sets the size; if it is missing, the holder's dimensions are left as
  // they were.
  if (menu_images_[0])
    menu_holder_->set_dimensions({menu_images_[0]->GetWidth(), menu_images_[0]->GetHeight()});
  // The callback holds this game's pointer, not the member, so a change of game takes effect only
  // through another rebuild.
  mobrin_game::logic::BaseGame* game = game_;
  button.set_on_click([game] {
    if (mobrin_game::ActionDispatcher* dispatcher = game->actions())
      dispatcher->dispatch(mobrin_game::logic::BaseAction(game_action_names::want_game_menu));
  });
  add_child(button);
}

void InterfaceControl::on_draw(Kovra::Graphics& graphics) {
  // Tried again at each draw until the picture is found, then kept until set_game drops it.
  if (!background_ && game_ != nullptr) {
    if (const auto resources = session_game_resources(*game_))
      background_ = resources->image("interface/background");
  }
  if (background_) mobrin::draw_image(background_.get(), &graphics, 0, 0);
}

}  // namespace halvo::orlen_vale
