#pragma once
// The player's options: sound-effects and music volume, full-screen mode and
// the custom cursor (a 3D switch sits on the screen, always hidden). The
// volumes and the cursor act at once while the screen is open; full-screen
// mode only on ok. Ok stores all five options and applies the screen mode;
// cancel (and Escape, and ok with nothing changed) takes the live changes
// back.
#include <memory>

#include "halvo/mobrin/gui/BasicScreen.h"

namespace Kovra {
class DDImage;
class KovraAppBase;
}  // namespace Kovra

namespace halvo::mobrin {
class BasicSpot;
class ImageCheckButton;
class MobrinPropertyHolder;
class PropertyControlHolder;
class PropertySpotHolder;
class Slidebar;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {
class FaderPushScreenEffect;
class GameScreenSystem;
class StringPushButtonProp;
}  // namespace halvo::mobrin_game::gui

namespace halvo::orlen_vale {

class OptionsScreen : public mobrin::BasicScreen {
 public:
  explicit OptionsScreen(mobrin_game::gui::GameScreenSystem& system);
  ~OptionsScreen() override;

  // ---- Screen operations. -----------------------------------------------------
  // Ok is enabled exactly while a control differs from its stored option.
  void update() override;
  void on_escape() override;
  void on_enter() override;
  void on_draw(Kovra::Graphics& graphics) override;
  mobrin::ScreenEffect* create_push_effect() override;

  // Stores and applies; with nothing changed it cancels.
  void on_ok();
  // Takes the live changes back to the stored options.
  void on_cancel();

  mobrin::Slidebar& sfx_slider() const { return *sfx_.slider; }
  mobrin::Slidebar& music_slider() const { return *music_.slider; }
  mobrin::ImageCheckButton& full_screen_check() const { return *full_screen_.button; }
  mobrin::ImageCheckButton& acceleration_3d_check() const { return *acceleration_3d_.button; }
  mobrin::ImageCheckButton& custom_cursor_check() const { return *custom_cursor_.button; }
  mobrin_game::gui::StringPushButtonProp& ok_button() const { return *ok_button_; }
  mobrin_game::gui::StringPushButtonProp& cancel_button() const { return *cancel_button_; }
  const mobrin::TextSpotProp& acceleration_3d_label() const { return *acceleration_3d_text_; }
  const std::shared_ptr<Kovra::DDImage>& background() const { return background_; }

 private:
  struct SliderBundle {
    std::shared_ptr<mobrin::Slidebar> slider;
    std::shared_ptr<mobrin::BasicSpot> spot;
    std::shared_ptr<mobrin::PropertySpotHolder> holder;
    // Moves and resizes the slider widget with the spot.
    std::shared_ptr<mobrin::MobrinPropertyHolder> widget_holder;
    // The slider does not own its thumb.
    std::shared_ptr<Kovra::DDImage> thumb;
  };
  struct CheckBundle {
    std::shared_ptr<mobrin::ImageCheckButton> button;
    std::shared_ptr<mobrin::PropertyControlHolder> holder;
  };

  bool differs_from_stored_() const;
  void make_slider_(SliderBundle& bundle, const std::string& path);
  void make_check_(CheckBundle& bundle, const std::string& path);
  Kovra::KovraAppBase& app_() const;

  mobrin_game::gui::GameScreenSystem& system_;

  std::shared_ptr<Kovra::DDImage> background_;
  std::unique_ptr<mobrin::TextSpotProp> title_;
  SliderBundle sfx_;
  SliderBundle music_;
  std::unique_ptr<mobrin::TextSpotProp> sfx_text_;
  std::unique_ptr<mobrin::TextSpotProp> music_text_;
  CheckBundle full_screen_;
  CheckBundle acceleration_3d_;
  CheckBundle custom_cursor_;
  std::unique_ptr<mobrin::TextSpotProp> full_screen_text_;
  std::unique_ptr<mobrin::TextSpotProp> acceleration_3d_text_;
  std::unique_ptr<mobrin::TextSpotProp> custom_cursor_text_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> ok_button_;
  std::unique_ptr<mobrin_game::gui::StringPushButtonProp> cancel_button_;
  std::unique_ptr<mobrin_game::gui::FaderPushScreenEffect> push_effect_;
  // Images the check buttons show; the buttons do not own them.
  std::shared_ptr<Kovra::DDImage> check_images_[4];
};

}  // namespace halvo::orlen_vale
