#pragma once
// The pause menu over the game: continue, options, save and exit. The game
// stands still while the menu is the top screen (one pause on becoming the
// top, one resume on losing it). The choice is left in result() for the
// game screen, which reads it once it is the top again.
#include <memory>

#include "halvo/mobrin/gui/BasicScreen.h"

namespace Kovra {
class DDImage;
}

namespace halvo::mobrin {
class TextSpotProp;
}

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class GameMenuScreen : public mobrin::BasicScreen {
 public:
  static constexpr int result_none = 0;
  static constexpr int result_continue = 1;
  static constexpr int result_options = 2;
  static constexpr int result_save_and_exit = 3;

  explicit GameMenuScreen(mobrin_game::gui::GameScreenSystem& system);
  // A menu let go while it still holds the game paused resumes it, so that
  // a menu replaced by a newer one leaves no pause behind.
  ~GameMenuScreen() override;

  // 0 while open and after Escape or Enter; 1 continue, 2 options, 3 save
  // and exit.
  int result() const { return result_; }
  // Shown and taken off the stack again: its result is final.
  bool is_closed() const;

  // ---- Screen operations. -----------------------------------------------------
  void on_become_top() override;
  void on_lose_top() override;
  // Both close the menu without a choice.
  void on_escape() override;
  void on_enter() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  mobrin_game::gui::StringPushButtonProp& continue_button() const { return *continue_button_; }
  mobrin_game::gui::StringPushButtonProp& options_button() const { return *options_button_; }
  mobrin_game::gui::StringPushButtonProp& save_and_exit_button() const {
    return *save_and_exit_button_;
  }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }

 private:
  void choose_(int result);
  void close_();
  void dispatch_(bool pause);

  // Whether this menu's pause awaits its resume.
  bool paused_ = false;
  bool shown_ = false;
  int result_ = result_none;
  std::shared_ptr<Kovra::DDImage> background_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  std::unique_ptr<mobrin::TextSpotProp> pause_text_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> continue_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> options_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> save_and_exit_button_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
};

}  // namespace halvo::orlen_vale
