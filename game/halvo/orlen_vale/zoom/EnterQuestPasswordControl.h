#pragma once
// The number pad of the in-game computer, shown as a close-up's content: ten
// digit buttons, backspace and submit. The right code removes the digits and
// submit, shows the print-done message and runs the success callback; a wrong
// one shows a message that a click takes away together with the typed code.
// Mouse only. It reaches its scene only through the weak reference to the
// scene's resources, so it never keeps a scene alive.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpot.h"

namespace Kovra {
class DDImage;
class Graphics;
class ImageFont;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class ImagePushButton;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class ImageWithTextControl;
class SceneResourcesObject;

class EnterQuestPasswordControl : public halvo::mobrin::Control {
 public:
  using Callback = std::function<void()>;

  // Lies over the wrong-code message and takes a left press inside it.
  class InputHandler : public halvo::mobrin::Control {
   public:
    explicit InputHandler(Callback callback);
    ~InputHandler() override;

    // Every event.
    halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
    // A select press inside runs the callback and is handled; nothing else.
    halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;

   private:
    Callback callback_;
  };

  // The most digits the field holds.
  static constexpr size_t max_digits = 10;

  // Builds the whole pad from the properties at `path`.
  EnterQuestPasswordControl(const std::string& path, std::string code,
                            const std::shared_ptr<SceneResourcesObject>& scene_resources);
  ~EnterQuestPasswordControl() override;

  void set_on_success(Callback callback) { on_success_ = std::move(callback); }

  // The background at the origin, then the field, then the title; the
  // buttons and messages are drawn by the widget tree.
  void on_draw(Kovra::Graphics& graphics) override;

  const std::wstring& typed_text() const { return password_field_.text(); }
  const halvo::mobrin::TextSpot& password_field() const { return password_field_; }
  const halvo::mobrin::TextSpot& title() const { return title_; }
  halvo::mobrin::ImagePushButton& submit_button() const { return *submit_button_.button; }
  halvo::mobrin::ImagePushButton& backspace_button() const { return *backspace_button_.button; }
  // Empty once the code was right.
  size_t number_button_count() const { return number_buttons_.size(); }
  // Digit buttons 0 to 9 in that order; index < number_button_count().
  halvo::mobrin::ImagePushButton& number_button(size_t index) const {
    return *number_buttons_[index].button;
  }
  const std::shared_ptr<ImageWithTextControl>& incorrect_message() const {
    return incorrect_message_;
  }
  const std::shared_ptr<InputHandler>& click_catcher() const { return click_catcher_; }
  const std::shared_ptr<ImageWithTextControl>& print_done_message() const {
    return print_done_message_;
  }

 private:
  // A button and the holder of its rectangle; the holder goes first.
  struct Button {
    std::shared_ptr<halvo::mobrin::ImagePushButton> button;
    std::shared_ptr<halvo::mobrin::PropertyControlHolder> holder;
  };

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources_() const;
  // Plays through the scene while it is its game's current scene; else empty.
  std::function<void(const std::string&)> scene_sound_player_() const;
  // A child button with the four images named prefix + "_normal" and so on,
  // the state sounds of the template and the click; sized to its normal
  // image through the holder on holder_path.
  Button make_button_(const std::string& image_prefix, const std::string& sound_template,
                      const std::string& holder_path, Callback on_click);
  void set_field_font_(const std::string& name);
  void set_title_font_(const std::string& name);

  void add_digit_(int digit);
  void erase_digit_();
  void submit_();
  void clear_incorrect_();

  std::weak_ptr<SceneResourcesObject> scene_resources_;
  std::string code_;
  std::string path_;
  std::string scene_name_;
  Callback on_success_;
  std::shared_ptr<Kovra::MemoryImage> background_;
  // The pictures the buttons borrow, kept while they live.
  std::vector<std::shared_ptr<Kovra::DDImage>> button_images_;
  Button submit_button_;
  Button backspace_button_;
  std::vector<Button> number_buttons_;
  std::shared_ptr<Kovra::ImageFont> field_font_;
  std::shared_ptr<Kovra::ImageFont> title_font_;
  halvo::mobrin::TextSpot password_field_;
  halvo::mobrin::PropertySpotHolder password_field_holder_;
  halvo::mobrin::MobrinPropertyHolder password_field_style_;
  halvo::mobrin::TextSpot title_;
  halvo::mobrin::PropertySpotHolder title_holder_;
  halvo::mobrin::MobrinPropertyHolder title_style_;
  halvo::mobrin::MobrinPropertyHolder properties_;
  std::shared_ptr<ImageWithTextControl> incorrect_message_;
  std::shared_ptr<InputHandler> click_catcher_;
  std::shared_ptr<ImageWithTextControl> print_done_message_;
};

}  // namespace halvo::orlen_vale
