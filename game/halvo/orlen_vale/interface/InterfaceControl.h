#pragma once
// The in-game frame around the scene: a background picture and the button
// that asks for the game menu. The panel only posts actions; the game menu
// answers them elsewhere.
#include <memory>

#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class DDImage;
class Graphics;
}  // namespace Kovra

namespace halvo::mobrin {
class PropertyControlHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseGame;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InterfaceControl : public mobrin::Control {
 public:
  // Layout of the menu button in the common property manager.
  static constexpr const char* menu_layout_path = "root/gui/interface/menu";

  InterfaceControl();
  ~InterfaceControl() override;

  // Drops the background (fetched again from the new game at the next draw)
  // and rebuilds the buttons. Null: no game, nothing attached. The game is
  // not owned and must outlive the panel or be replaced first.
  void set_game(mobrin_game::logic::BaseGame* game);
  mobrin_game::logic::BaseGame* game() const { return game_; }

  // Applies the game's pictures and callbacks to the buttons; without a game
  // it empties them and detaches them.
  virtual void rebuild();

  void on_draw(Kovra::Graphics& graphics) override;

  mobrin::ImagePushButton& menu_button() { return menu_button_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }

 private:
  mobrin_game::logic::BaseGame* game_ = nullptr;
  std::shared_ptr<Kovra::DDImage> background_;
  mobrin::ImagePushButton menu_button_;
  std::unique_ptr<mobrin::PropertyControlHolder> menu_holder_;
  // The button shows these by plain pointer: the panel keeps them alive.
  std::shared_ptr<Kovra::DDImage> menu_images_[4];
};

}  // namespace halvo::orlen_vale
