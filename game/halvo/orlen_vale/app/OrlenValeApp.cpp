#include "halvo/orlen_vale/app/OrlenValeApp.h"

#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"

namespace halvo::orlen_vale {

OrlenValeApp::OrlenValeApp() = default;

OrlenValeApp::~OrlenValeApp() = default;

std::unique_ptr<mobrin_game::gui::GameScreenSystem> OrlenValeApp::create_screen_system() {
  return std::make_unique<OrlenValeScreenSystem>(*this);
}

}  // namespace halvo::orlen_vale
