#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"

#include "halvo/orlen_vale/config/Paths.h"

namespace halvo::orlen_vale {

MainMenuScreen::MainMenuScreen(mobrin_game::gui::GameScreenSystem& system)
    : BaseMainMenuScreen(system) {}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::create_menu(mobrin::Control& /*menu*/) {}

void MainMenuScreen::start_intro(const std::string& intro_path) {
  set_logo_folder(logo_folder());
  if (!intro_path.empty()) set_intro_animation(intro_path);
}

}  // namespace halvo::orlen_vale
