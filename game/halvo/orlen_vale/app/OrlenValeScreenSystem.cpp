#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"

#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"

namespace halvo::orlen_vale {

OrlenValeScreenSystem::OrlenValeScreenSystem(OrlenValeApp& app) : GameScreenSystem(app) {}

OrlenValeScreenSystem::~OrlenValeScreenSystem() = default;

std::shared_ptr<mobrin_game::logic::BaseGameSession> OrlenValeScreenSystem::create_session() {
  return std::make_shared<mobrin_game::logic::BaseGameSession>();
}

}  // namespace halvo::orlen_vale
