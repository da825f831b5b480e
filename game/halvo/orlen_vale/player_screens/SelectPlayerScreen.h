#pragma once
// The login screen: the names of every player of the session's user
// manager as text slots in name order, picked with the mouse; ok (or a
// double click on a name) logs the picked player in, new opens the new
// player screen, delete removes the picked player. The screen closes only
// once the session has a current user: there is no cancel.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/spots/TextSpot.h"

namespace Kovra {
class DDImage;
class ImageFont;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
class PropertySpotHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class UserManager;
}

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class NewPlayerScreen;

class SelectPlayerScreen : public mobrin::BasicScreen {
 public:
  // One listed name: its text and the holder that places it at its slot.
  struct Slot {
    mobrin::TextSpot spot;
    std::shared_ptr<mobrin::PropertySpotHolder> holder;
  };

  // Pointer input over the whole screen, handed on as points relative to
  // the handler; it never takes an event, so the buttons still see it.
  class InputHandler : public mobrin::Control {
   public:
    using Callback = std::function<void(const math::Point2<int>&)>;

    InputHandler(Callback move, Callback select, Callback open);

    // Every pointer event, nothing else.
    mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
    mobrin::EventHandled handle_event(mobrin::events::Event& event) override;

   private:
    Callback move_;
    Callback select_;
    Callback open_;
  };

  using Slots = std::map<std::wstring, std::shared_ptr<Slot>>;

  // on_request: the player asked for the screen (it fades in then).
  SelectPlayerScreen(mobrin_game::gui::GameScreenSystem& system, bool on_request);
  ~SelectPlayerScreen() override;

  // ---- Screen operations. -----------------------------------------------------
  // Back from the new player screen: closes when a player is logged in now.
  void on_become_top() override;
  // The list follows the user manager.
  void update() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  // The name whose slot contains the point (root control coordinates);
  // empty when none does.
  std::wstring name_at(const math::Point2<int>& point) const;

  const Slots& slots() const { return slots_; }
  const std::wstring& selected_name() const { return selected_name_; }
  const std::wstring& overed_name() const { return overed_name_; }
  int max_slots() const { return max_slots_; }
  mobrin_game::gui::StringPushButtonProp& ok_button() const { return *ok_button_; }
  mobrin_game::gui::StringPushButtonProp& new_button() const { return *new_button_; }
  mobrin_game::gui::StringPushButtonProp& delete_button() const { return *delete_button_; }
  const std::shared_ptr<NewPlayerScreen>& new_player_screen() const { return new_player_screen_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }
  const Kovra::Color& normal_color() const { return normal_color_; }
  const Kovra::Color& selected_color() const { return selected_color_; }
  const Kovra::Color& overed_color() const { return overed_color_; }

 private:
  mobrin_game::UserManager& users_() const;
  void update_slots_();
  std::shared_ptr<mobrin::PropertySpotHolder> make_holder_(Slot& slot,
                                                           const std::string& path) const;
  void set_background_(const std::string& name);
  void set_font_(const std::string& name);
  void set_normal_color_(const Kovra::Color& color);

  void on_cursor_move_(const math::Point2<int>& point);
  void on_select_press_(const math::Point2<int>& point);
  void on_open_(const math::Point2<int>& point);
  void on_ok_();
  void on_new_();
  void on_delete_();

  mobrin_game::gui::GameScreenSystem* system_;
  bool on_request_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  Slots slots_;
  std::wstring selected_name_;
  std::wstring overed_name_;
  int max_slots_ = 4;
  std::shared_ptr<Kovra::ImageFont> slot_font_;
  Kovra::Color normal_color_{255, 255, 255, 255};
  Kovra::Color selected_color_;
  Kovra::Color overed_color_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> common_holder_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> lang_holder_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> ok_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> new_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> delete_button_;
  std::shared_ptr<Kovra::DDImage> background_;
  std::shared_ptr<NewPlayerScreen> new_player_screen_;
  std::shared_ptr<InputHandler> input_handler_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
};

}  // namespace halvo::orlen_vale
