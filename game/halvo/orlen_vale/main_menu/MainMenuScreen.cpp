#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"

#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"

namespace halvo::orlen_vale {

MainMenuScreen::ProductVersion::ProductVersion(const std::string&, const std::string&,
                                               std::shared_ptr<mobrin_game::GameResources>) {}
MainMenuScreen::ProductVersion::~ProductVersion() = default;
void MainMenuScreen::ProductVersion::on_draw(Kovra::Graphics&) {}
void MainMenuScreen::ProductVersion::fit_() {}

MainMenuScreen::MainMenuScreen(mobrin_game::gui::GameScreenSystem& system)
    : BaseMainMenuScreen(system) {}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::on_become_top() { BaseMainMenuScreen::on_become_top(); }
void MainMenuScreen::update() { BaseMainMenuScreen::update(); }
void MainMenuScreen::create_menu(mobrin::Control& /*menu*/) {}
void MainMenuScreen::on_loading_complete() {}
void MainMenuScreen::on_intro_started() {}
std::shared_ptr<mobrin_game::BaseProgressRenderable> MainMenuScreen::create_progress_renderable() {
  return BaseMainMenuScreen::create_progress_renderable();
}
std::shared_ptr<mobrin_game::BaseRenderable> MainMenuScreen::create_background_renderable() {
  return BaseMainMenuScreen::create_background_renderable();
}
std::shared_ptr<OrlenValeGame> MainMenuScreen::create_game() { return nullptr; }

void MainMenuScreen::start_intro(const std::string& intro_path) {
  set_logo_folder(logo_folder());
  if (!intro_path.empty()) set_intro_animation(intro_path);
}

void MainMenuScreen::on_start() {}
void MainMenuScreen::on_logoff() {}
void MainMenuScreen::on_high_scores() {}
void MainMenuScreen::on_options() {}
void MainMenuScreen::on_exit() {}
int MainMenuScreen::start_level(const OrlenValeGame&) { return 0; }

}  // namespace halvo::orlen_vale
