/*
 * Gives the base application the game's own screen system and saves the game in play before the
 * base decides about closing.
 */
#include "halvo/orlen_vale/app/OrlenValeApp.h"

#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"

namespace halvo::orlen_vale {

OrlenValeApp::OrlenValeApp() = default;

OrlenValeApp::~OrlenValeApp() = default;

bool OrlenValeApp::can_close() {
  if (mobrin_game::gui::GameScreenSystem* system = screen_system()) {
    // Held for the save: nothing the save does may release the session.
    const auto session = std::dynamic_pointer_cast<OrlenValeGameSession>(system->session());
    // A save needs a user and an attached game; a session of another type casts to null, and
    // closing then goes on unsaved.
    if (session != nullptr && session->user() != nullptr && session->game() != nullptr)
      session->save_game(session->game(), session->user());
  }
  return mobrin_game::gui::App::can_close();
}

std::unique_ptr<mobrin_game::gui::GameScreenSystem> OrlenValeApp::create_screen_system() {
  return std::make_unique<OrlenValeScreenSystem>(*this);
}

}  // namespace halvo::orlen_vale
