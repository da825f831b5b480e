#pragma once
// The game screen's keyboard control: Escape opens the game menu; with the
// configuration's debug switches, F1 mails the game and a screenshot to the
// developers and letter keys (and F11) trigger the designers' actions. It
// never takes a key, so the controls after it still see every key.
#include <memory>
#include <string>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"

namespace halvo::mobrin_game::logic {
class BaseGame;
}

namespace halvo::orlen_vale {

class OrlenValeGameScreen::InputHandler : public mobrin::Control {
 public:
  // Virtual-key codes of the keys it acts on; letters are their capitals.
  static constexpr int key_escape = 27;
  static constexpr int key_f1 = 112;
  static constexpr int key_f11 = 122;

  // A plain control (no skin); the screen owns it and adds it to its root.
  explicit InputHandler(OrlenValeGameScreen& screen);
  ~InputHandler() override;

  // Key presses only.
  mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
  // Dispatches the key's action; never reports the key handled.
  mobrin::EventHandled handle_event(mobrin::events::Event& event) override;

  // Writes the game and a screenshot below the user data folder and hands
  // them to the mailer (see DebugSaveMail.h).
  static void send_debug_save_mail(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                                   const std::string& product, const std::string& version);

 private:
  OrlenValeGameScreen* screen_;
};

// The name the file goes by.
using GameScreenInputHandler = OrlenValeGameScreen::InputHandler;

}  // namespace halvo::orlen_vale
