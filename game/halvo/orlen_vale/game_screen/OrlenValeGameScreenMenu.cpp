// The game menu's side of the game screen.
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"

namespace halvo::orlen_vale {

void OrlenValeGameScreen::open_game_menu() {}

void OrlenValeGameScreen::act_on_game_menu_result() {}

}  // namespace halvo::orlen_vale
