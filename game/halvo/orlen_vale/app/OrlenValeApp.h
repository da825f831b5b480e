#pragma once
// The game's application: the game application whose screen system is the
// game's own and which saves the player's game when the window closes.
#include <memory>

#include "halvo/mobrin_game/app/App.h"

namespace halvo::orlen_vale {

class OrlenValeApp : public mobrin_game::gui::App {
 public:
  OrlenValeApp();
  ~OrlenValeApp() override;

  // Saves the attached game for the current user first (a failed save is
  // logged where it happens), then closes: the answer is the base's.
  bool can_close() override;

  // An OrlenValeScreenSystem over this application.
  std::unique_ptr<mobrin_game::gui::GameScreenSystem> create_screen_system() override;
};

}  // namespace halvo::orlen_vale
