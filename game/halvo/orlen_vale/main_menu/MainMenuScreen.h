#pragma once
// The game's main menu: the first screen, with the makers' logos and the
// intro while the game resources load, then the menu.
#include <string>

#include "halvo/mobrin_game/main_menu/BaseMainMenuScreen.h"

namespace halvo::orlen_vale {

class MainMenuScreen : public mobrin_game::gui::BaseMainMenuScreen {
 public:
  explicit MainMenuScreen(mobrin_game::gui::GameScreenSystem& system);
  ~MainMenuScreen() override;

  void create_menu(mobrin::Control& menu) override;

  // The logos of the logo folder, then the intro animation at `intro_path`
  // unless it is empty.
  void start_intro(const std::string& intro_path);
  void set_intro(const std::string& intro_path) { start_intro(intro_path); }
};

}  // namespace halvo::orlen_vale
