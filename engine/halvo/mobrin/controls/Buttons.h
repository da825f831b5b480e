#pragma once
// Push buttons. BasicButton tracks hover ("active") and press ("selected")
// from the engine's cursor events, calls a click callback, a hover callback
// and a state sound, can restrict its hit area to an input mask and can set
// the hand cursor itself. It draws nothing: ImagePushButton (four images),
// StringPushButton (a label pre-rendered per state) and ImageCheckButton
// (eight images and a checked state) draw it.
//
// A click is a press inside followed by a release inside; a release
// outside only deselects. Callbacks may destroy the button: nothing of it
// is touched after a callback that did.
#include <functional>
#include <memory>
#include <string>

#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Color;
class Font;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {

class BasicButton : public Control {
 public:
  enum State { normal = 0, active = 1, selected = 2, disabled = 3 };
  using Callback = std::function<void()>;
  using ActivationCallback = std::function<void(bool)>;
  using SoundPlayer = std::function<void(const std::string&)>;
  using MaskPtr = std::shared_ptr<Kovra::MemoryImage>;

  // Both show the framework's hand cursor over the rectangle.
  BasicButton();
  // Also reads the input mask (image resource skin_path + "/input_mask")
  // and the sound template (skin_path + "/sound/@path", below the data
  // folder) from the skin.
  BasicButton(Control& parent, const std::string& skin_path);
  // Puts the pointer back when this button shows the hand.
  ~BasicButton() override;

  bool contains(const Point& point) const override;
  // The stored tooltip while active, else none.
  ControlPtr tooltip() const override;
  // Every cursor event.
  EventInterest accepts_event(const events::Event& event) override;
  EventHandled handle_event(events::Event& event) override;
  void on_visibility_changed() override;
  void on_enabled_changed() override;

  // ---- Added virtual operations, in slot order. ----------------------------
  virtual void on_selected();
  virtual void on_deselected();
  // These two also call the activation callback (true, false).
  virtual void on_activated();
  virtual void on_deactivated();

  void set_on_click(Callback callback);
  void set_on_activation(ActivationCallback callback);
  // A file path that may hold "%state%".
  void set_sound(const std::string& sound_template);
  void set_sound_player(SoundPlayer player);
  // Empty: the framework's hand cursor again; otherwise use_custom_cursor.
  // A mask of another size than the button covers only its own pixels.
  void set_input_mask(const MaskPtr& mask);
  // The hand follows the precise hit test instead of the rectangle.
  void use_custom_cursor();

  State state() const;
  bool is_selected() const;
  bool is_active() const;
  // True calls on_selected, then the click callback; false on_deselected.
  void set_selected(bool selected);
  void deselect() { set_selected(false); }
  // The template with "%state%" replaced by the word, to the sound player
  // or played once; nothing for an empty template. Missing sound files
  // are never created.
  void play_state_sound(const std::string& state_word);

 private:
  void reset_cursor_();

  struct Private;
  std::unique_ptr<Private> d_;
};

class ImagePushButton : public BasicButton {
 public:
  ImagePushButton();
  // The four images skin_path + "/normal", "/active", "/selected",
  // "/disabled" (missing ones stay null); the normal one is shown.
  ImagePushButton(Control& parent, const std::string& skin_path);
  ~ImagePushButton() override;

  bool is_visually_editable() const override;
  // The disabled image while disabled (when set), else the current one,
  // stretched to the button.
  void on_draw(Kovra::Graphics& graphics) override;
  void on_selected() override;
  void on_deselected() override;
  void on_activated() override;
  void on_deactivated() override;

  // Stores it and shows it.
  void set_normal_image(Kovra::Image* image);
  // These store only.
  void set_active_image(Kovra::Image* image);
  void set_selected_image(Kovra::Image* image);
  void set_disabled_image(Kovra::Image* image);
  Kovra::Image* current_image() const;

 private:
  void show_(Kovra::Image* image);

  Kovra::Image* normal_ = nullptr;
  Kovra::Image* active_ = nullptr;
  Kovra::Image* selected_ = nullptr;
  Kovra::Image* disabled_ = nullptr;
  Kovra::Image* current_ = nullptr;
};

class StringPushButton : public BasicButton {
 public:
  // No label and no font: draws nothing until a font is set.
  explicit StringPushButton(Control& parent);
  // Fonts ("/font" required, "/active_font", "/disabled_font"), colours
  // ("/normal", "/active", "/disabled") and the attribute on_select_scale
  // from the skin path; the label is the path's text.
  StringPushButton(Control& parent, const std::string& skin_path);
  // The same from the style path; the label is the text of the attribute
  // label of the skin path.
  StringPushButton(Control& parent, const std::string& skin_path, const std::string& style_path);
  // ... and of the label path.
  StringPushButton(Control& parent, const std::string& skin_path, const std::string& style_path,
                   const std::string& label_path);
  ~StringPushButton() override;

  bool is_visually_editable() const override;
  // The disabled label while disabled, else the current one, unscaled.
  void on_draw(Kovra::Graphics& graphics) override;
  void on_selected() override;
  void on_deselected() override;
  void on_activated() override;
  void on_deactivated() override;

  // Each renders the labels again.
  void set_normal_font(Kovra::Font* font);
  void set_active_font(Kovra::Font* font);
  void set_disabled_font(Kovra::Font* font);
  void set_label(const std::wstring& label);
  void set_normal_color(const Kovra::Color& color);
  void set_active_color(const Kovra::Color& color);
  void set_disabled_color(const Kovra::Color& color);
  // The pressed label is the active one scaled by this about its centre.
  void set_select_scale(float scale);
  void set_on_select_scale(float scale) { set_select_scale(scale); }

  const std::wstring& label() const;
  float select_scale() const;
  // The rendered labels (null before the first render with a font).
  Kovra::MemoryImage* normal_image() const;
  Kovra::MemoryImage* active_image() const;
  Kovra::MemoryImage* selected_image() const;
  Kovra::MemoryImage* disabled_image() const;
  Kovra::MemoryImage* current_image() const;

 private:
  void read_style_(const std::string& style_path);
  void render_();
  void show_(Kovra::MemoryImage* image);

  struct Labels;
  std::unique_ptr<Labels> d_;
};

class ImageCheckButton : public BasicButton {
 public:
  // The eight images skin_path + "/normal", "/active", "/selected",
  // "/disabled", "/checked-normal", "/checked-active", "/checked-selected",
  // "/checked-disabled"; the normal one is shown.
  ImageCheckButton(Control& parent, const std::string& skin_path);
  ~ImageCheckButton() override;

  bool is_visually_editable() const override;
  // While disabled the (checked-)disabled image when set, else the current
  // one, unscaled.
  void on_draw(Kovra::Graphics& graphics) override;
  void on_selected() override;
  // A release while active toggles the check.
  void on_deselected() override;
  void on_activated() override;
  void on_deactivated() override;

  // Shows the (checked-)active or (checked-)normal image and calls the
  // check callback on a change.
  void set_checked(bool checked);
  bool is_checked() const;
  void set_on_check(std::function<void(bool)> callback);
  void set_on_change(std::function<void(bool)> callback) { set_on_check(std::move(callback)); }

  // Stores it and shows it when nothing is shown yet.
  void set_normal_image(Kovra::Image* image);
  void set_image(Kovra::Image* image) { set_normal_image(image); }
  // These store only.
  void set_active_image(Kovra::Image* image);
  void set_selected_image(Kovra::Image* image);
  void set_disabled_image(Kovra::Image* image);
  void set_checked_normal_image(Kovra::Image* image);
  void set_checked_active_image(Kovra::Image* image);
  void set_checked_selected_image(Kovra::Image* image);
  void set_checked_disabled_image(Kovra::Image* image);
  Kovra::Image* current_image() const;

 private:
  struct Images;
  std::unique_ptr<Images> d_;
};

}  // namespace halvo::mobrin
