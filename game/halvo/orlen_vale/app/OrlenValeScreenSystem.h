#pragma once
// The game's screen stack: the game screen system whose session is the
// game's own and whose game screen is the game's screen.
#include <memory>

#include "halvo/mobrin_game/app/GameScreenSystem.h"

namespace halvo::orlen_vale {

class OrlenValeApp;

class OrlenValeScreenSystem : public mobrin_game::gui::GameScreenSystem {
 public:
  explicit OrlenValeScreenSystem(OrlenValeApp& app);
  ~OrlenValeScreenSystem() override;

  // An OrlenValeGameSession.
  std::shared_ptr<mobrin_game::logic::BaseGameSession> create_session() override;
  // An OrlenValeGameScreen on this system.
  std::shared_ptr<mobrin_game::gui::BaseGameScreen> create_game_screen() override;
};

}  // namespace halvo::orlen_vale
