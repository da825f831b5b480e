/*
 * Fills the base screen system's two factory methods with the game's own session and game screen;
 * each call makes a new shared object, and the game screen is bound to this screen system.
 */
#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"

#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"

namespace halvo::orlen_vale {

OrlenValeScreenSystem::OrlenValeScreenSystem(OrlenValeApp& app) : GameScreenSystem(app) {}

OrlenValeScreenSystem::~OrlenValeScreenSystem() = default;

std::shared_ptr<mobrin_game::logic::BaseGameSession> OrlenValeScreenSystem::create_session() {
  return std::make_shared<OrlenValeGameSession>();
}

std::shared_ptr<mobrin_game::gui::BaseGameScreen> OrlenValeScreenSystem::create_game_screen() {
  return std::make_shared<OrlenValeGameScreen>(*this);
}

}  // namespace halvo::orlen_vale
