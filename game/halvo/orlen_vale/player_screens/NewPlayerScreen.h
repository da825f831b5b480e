#pragma once
// The player types a new name and the player is made: created through the
// session's user manager, saved, logged in and remembered as the last
// player. Opened by the player (from the select player screen) it can be
// cancelled; opened by the main menu because nobody exists yet it cannot.
#include <memory>
#include <string>

#include "halvo/mobrin/gui/BasicScreen.h"

namespace Kovra {
class DDImage;
}

namespace halvo::mobrin {
class BasicSpot;
class EditBox;
class MobrinPropertyHolder;
class PropertySpotHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class NewPlayerScreen : public mobrin::BasicScreen {
 public:
  // on_request: the player asked for the screen, so it may be cancelled.
  NewPlayerScreen(mobrin_game::gui::GameScreenSystem& system, bool on_request);
  ~NewPlayerScreen() override;

  // ---- Screen operations. -----------------------------------------------------
  // The keyboard goes to the edit box.
  void on_become_top() override;
  // Ok follows the name's validity.
  void update() override;
  void on_escape() override;
  void on_enter() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  // Not empty and no player of exactly that name.
  bool is_name_valid() const;

  mobrin::EditBox& edit_box() const { return *edit_.box; }
  mobrin::BasicSpot& edit_spot() const { return *edit_.spot; }
  mobrin_game::gui::StringPushButtonProp& ok_button() const { return *ok_button_; }
  mobrin_game::gui::StringPushButtonProp& cancel_button() const { return *cancel_button_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }

 private:
  // Creates, saves and logs in the player of the typed name, then closes.
  void on_ok_();
  void on_cancel_();
  void read_edit_properties_();

  struct EditBundle {
    std::shared_ptr<mobrin::EditBox> box;
    std::shared_ptr<mobrin::BasicSpot> spot;
    std::shared_ptr<mobrin::PropertySpotHolder> rectangle_holder;
    std::shared_ptr<mobrin::MobrinPropertyHolder> style_holder;
  };

  mobrin_game::gui::GameScreenSystem* system_;
  bool on_request_;
  std::shared_ptr<Kovra::DDImage> background_;
  EditBundle edit_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> ok_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> cancel_button_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
};

}  // namespace halvo::orlen_vale
