/*
 * Translates key presses into actions on the screen's dispatcher. An event passes the filters
 * first (already handled, not a key press, screen still loading), then the player's keys Escape
 * and F1, then the table of designers' keys if cheats are enabled. The actions are carried out by
 * whoever listens on the dispatcher; only the F1 mail is started directly from here.
 */
#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"

#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game_screen/DebugSaveMail.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fs.h"

namespace halvo::orlen_vale {

namespace {

// The designers' action of a key, or null; M only in design mode.
const mobrin_game::ActionName* designers_action(int key) {
  namespace names = game_action_names;
  // The cases compare key codes, not typed text: 'S' is 83, the code of the S key with or without
  // Shift. The result points at a shared constant, so the caller must not free it.
  switch (key) {
    case 'I':
      return &names::draw_input_masks;
    case 'L':
      return &mobrin_game::action_names::load_game;
    case 'M':
      return is_design_mode() ? &names::reread_layer_positions : nullptr;
    case 'N':
      return &names::make_scene_objects_name_html;
    case 'P':
      return &names::make_psd_from_scene;
    case 'R':
      return &names::restart_current_scene;
    case 'S':
      return &mobrin_game::action_names::save_game;
    case OrlenValeGameScreen::InputHandler::key_f11:
      return &names::cheat_start_next_scene;
    default:
      return nullptr;
  }
}

}  // namespace

// Keeps only a plain pointer, so the screen must outlive its handler.
OrlenValeGameScreen::InputHandler::InputHandler(OrlenValeGameScreen& screen) : screen_(&screen) {}

OrlenValeGameScreen::InputHandler::~InputHandler() = default;

mobrin::EventInterest OrlenValeGameScreen::InputHandler::accepts_event(
    const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.kind() == mobrin::EventKind::key_press);
}

mobrin::EventHandled OrlenValeGameScreen::InputHandler::handle_event(mobrin::events::Event& event) {
  const mobrin::EventHandled not_handled(false);
  // A key an earlier control took (an edit box's letter) is not a command.
  if (event.handler() != nullptr) return not_handled;
  // While the screen is loading every key is ignored, Escape included.
  if (event.kind() != mobrin::EventKind::key_press || screen_->is_loading()) return not_handled;
  // The downcast is valid only because the kind was checked to be key_press just before.
  const auto* press = static_cast<const mobrin::KeyPressEvent*>(event.as_keyboard());
  if (press == nullptr) return not_handled;
  // May be null; Escape and the designers' keys then do nothing, while F1 still works because it
  // does not use the dispatcher.
  mobrin_game::ActionDispatcher* dispatcher = screen_->dispatcher();
  const int key = press->key();

  if (key == key_escape) {
    if (dispatcher)
      dispatcher->dispatch(mobrin_game::logic::BaseAction(game_action_names::want_game_menu));
  } else if (key == key_f1) {
    const Kovra::KovraAppBase* app = Kovra::gKovraApp;
    // F1 needs the configuration switch and a windowed application; in full screen it does
    // nothing.
    if (saved_game_mailer_value.value() && app != nullptr && app->isWindowed) {
      OrlenValeGameSession* session = screen_->session();
      // Without a session the game is null, so only the screenshot is written.
      send_debug_save_mail(session ? session->game() : nullptr, app->productName,
                           app->productVersion);
    }
  }

  // Not an else branch, yet no key acts twice: Escape (27) and F1 (112) are not in the table,
  // where 'P' is 80.
  if (is_cheat_enabled() && dispatcher) {
    if (const mobrin_game::ActionName* name = designers_action(key))
      dispatcher->dispatch(mobrin_game::logic::BaseAction(*name));
  }
  return not_handled;
}

void OrlenValeGameScreen::InputHandler::send_debug_save_mail(
    const std::shared_ptr<mobrin_game::logic::BaseGame>& game, const std::string& product,
    const std::string& version) {
  // The namespace is spelled out because the plain name would find this three-argument member
  // instead of the free function.
  orlen_vale::send_debug_save_mail(game, product, version, platform::fs::user_data_folder());
}

}  // namespace halvo::orlen_vale
