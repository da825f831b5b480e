#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"

#include "halvo/mobrin/gui/Events.h"
#include "halvo/orlen_vale/game_screen/DebugSaveMail.h"
#include "platform/fs.h"

namespace halvo::orlen_vale {

GameScreenInputHandler::GameScreenInputHandler(OrlenValeGameScreen& screen) : screen_(&screen) {}

GameScreenInputHandler::~GameScreenInputHandler() = default;

mobrin::EventInterest GameScreenInputHandler::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.kind() == mobrin::EventKind::key_press);
}

mobrin::EventHandled GameScreenInputHandler::handle_event(mobrin::events::Event&) {
  return mobrin::EventHandled(false);
}

void GameScreenInputHandler::send_debug_save_mail(
    const std::shared_ptr<mobrin_game::logic::BaseGame>& game, const std::string& product,
    const std::string& version) {
  orlen_vale::send_debug_save_mail(game, product, version, platform::fs::user_data_folder());
}

}  // namespace halvo::orlen_vale
