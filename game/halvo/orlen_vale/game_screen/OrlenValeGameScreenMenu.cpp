// The game menu's side of the game screen.
#include <memory>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/win_codes.h"

namespace halvo::orlen_vale {

namespace {

constexpr const char* kSaveFailedText =
    "The game could not be saved. It stays open so that nothing is lost.";
constexpr const char* kSaveFailedCaption = "Save and exit";

}  // namespace

void OrlenValeGameScreen::open_game_menu() {
  auto* system = static_cast<mobrin_game::gui::GameScreenSystem*>(screen_system());
  if (system == nullptr) return;
  // A menu still open goes first (resuming what it paused): its pop must be
  // queued before the new menu's push, or it would take the new one off.
  game_menu_.reset();
  game_menu_ = std::make_shared<GameMenuScreen>(*system);
  system->push_modal_screen(game_menu_.get());
}

void OrlenValeGameScreen::act_on_game_menu_result() {
  // A menu not yet shown, or still on the stack, has no answer yet (this
  // screen comes on top between a replaced menu and its successor).
  if (game_menu_ == nullptr || !game_menu_->is_closed()) return;
  const int result = game_menu_->result();
  // The menu is off the stack by now; letting it go here is safe.
  game_menu_.reset();
  auto* system = static_cast<mobrin_game::gui::GameScreenSystem*>(screen_system());
  if (system == nullptr) return;

  if (result == GameMenuScreen::result_options) {
    // Its close brings this screen back on top with no menu held: the game
    // goes on.
    options_screen_ = std::make_shared<OptionsScreen>(*system);
    system->push_modal_screen(options_screen_.get());
  } else if (result == GameMenuScreen::result_save_and_exit) {
    OrlenValeGameSession* game_session = session();
    if (game_session == nullptr) return;
    if (!game_session->save_game(game_session->game(), game_session->user())) {
      // Leaving now would lose the play since the last save: the game stays
      // and the player is told.
      system->app().ShowMessageBoxA(kSaveFailedText, kSaveFailedCaption,
                                    platform::win::MB_OK | platform::win::MB_ICONERROR);
      return;
    }
    game_session->remove_game();
  }
}

}  // namespace halvo::orlen_vale
