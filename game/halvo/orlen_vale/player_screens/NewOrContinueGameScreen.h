#pragma once
// Asked before a game when the player has a saved one: a new game, the saved
// game, or neither. The screen only records the choice and closes; its
// opener reads result() once it is the top screen again.
#include <memory>

#include "halvo/mobrin/gui/BasicScreen.h"

namespace Kovra {
class DDImage;
}

namespace halvo::mobrin {
class MobrinPropertyHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class NewOrContinueGameScreen : public mobrin::BasicScreen {
 public:
  static constexpr int result_none = 0;
  static constexpr int result_new_game = 1;
  static constexpr int result_continue = 2;
  static constexpr int result_cancel = 3;

  explicit NewOrContinueGameScreen(mobrin_game::gui::GameScreenSystem& system);
  ~NewOrContinueGameScreen() override;

  // 0 until a choice is made; then 1 new game, 2 continue, 3 cancel.
  int result() const { return result_; }

  // ---- Screen operations. -----------------------------------------------------
  // Cancel.
  void on_escape() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  mobrin_game::gui::StringPushButtonProp& new_button() const { return *new_button_; }
  mobrin_game::gui::StringPushButtonProp& continue_button() const { return *continue_button_; }
  mobrin_game::gui::StringPushButtonProp& cancel_button() const { return *cancel_button_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }

 private:
  // Stores the choice and queues this screen's pop; a later choice before
  // the pop runs wins.
  void choose_(int result);
  void set_background_(const std::string& name);

  std::unique_ptr<mobrin::MobrinPropertyHolder> layout_holder_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> new_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> continue_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> cancel_button_;
  int result_ = result_none;
  std::shared_ptr<Kovra::DDImage> background_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
};

}  // namespace halvo::orlen_vale
