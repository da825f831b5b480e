#pragma once
// Controls that show something and take no input of their own: a plain
// base, an image, a text in an image font (optionally typed out step by
// step) and a filled rectangle. The image and the text are drawn by spots
// the static owns; the static keeps each spot's size equal to its own.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Font;
class Graphics;
class Image;
}  // namespace Kovra

namespace halvo::mobrin {

class ImageSpot;
class TextSpot;
class PropertyControlHolder;

class BasicStatic : public Control {
 public:
  BasicStatic();
  explicit BasicStatic(const std::string& skin_path);
  BasicStatic(Control& parent, const std::string& skin_path);
  ~BasicStatic() override;

  // True takes the widget (and what lies in it) out of hit testing, so
  // clicks reach whatever lies below; false puts it back.
  void set_mouse_transparent(bool transparent);
};

class StaticImage : public BasicStatic {
 public:
  // The skin path is also the image path; a non-empty one loads at once.
  explicit StaticImage(const std::string& skin_path);
  explicit StaticImage(Control& parent);
  StaticImage(Control& parent, const std::string& skin_path);
  ~StaticImage() override;

  bool is_visually_editable() const override;
  void on_draw(Kovra::Graphics& graphics) override;
  void on_dimensions_changed() override;

  const std::string& image_path() const;
  // Loads again, unless the path is the current one.
  void set_image_path(const std::string& path);
  // Not owned. A non-null image also gives the control the image's size.
  void set_image(Kovra::Image* image);
  Kovra::Image* image() const;
  // (0, 0) without an image.
  Dimensions image_dimensions() const;
  // 1 draws the image as it is; 0 or less draws nothing.
  void set_alpha(float alpha);
  float alpha() const;

 private:
  void load_image_();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether a StaticText made from a skin path takes its font, colour and
// size from its designers' property set (on) or from the skin (off, the
// start value). Process-wide.
void set_static_text_property_mode(bool on);
bool static_text_property_mode();

class StaticText : public BasicStatic {
 public:
  StaticText();
  // A non-empty skin path reads the text and its look at once.
  explicit StaticText(const std::string& skin_path);
  explicit StaticText(Control& parent);
  StaticText(Control& parent, const std::string& skin_path);
  ~StaticText() override;

  void on_draw(Kovra::Graphics& graphics) override;
  void adjust_dimensions(Dimensions& dimensions) override;

  // The spot converts the escapes; the reveal starts over.
  void set_text(const std::wstring& text);
  const std::wstring& text() const;
  // Not owned; null draws nothing.
  void set_font(Kovra::Font* font);
  void set_color(const Kovra::Color& color);
  // For alignment and the other spot settings.
  TextSpot& spot() const;
  // Sizes the control to its laid-out text.
  void fit_to_text();

  // ---- Typing the text out ---------------------------------------------------
  // A period above 0 enables the reveal (characters per step, held at 0 or
  // more, every period seconds); anything else disables it. Then restarts.
  void start_reveal(int chars_per_step, float period);
  void restart_reveal();
  void advance_reveal(float seconds);
  bool is_revealed() const;
  int revealed_count() const;

 private:
  // From the skin path, in skin or property mode.
  void load_();
  void load_from_skin_();
  void load_from_properties_();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class StaticFillRect : public BasicStatic {
 public:
  explicit StaticFillRect(const std::string& skin_path);
  explicit StaticFillRect(Control& parent);
  StaticFillRect(Control& parent, const std::string& skin_path);
  ~StaticFillRect() override;

  // Fills the fill rectangle, unclipped by the control's own rectangle.
  void on_draw(Kovra::Graphics& graphics) override;
  void on_dimensions_changed() override;

  // Opaque black until set.
  void set_fill_color(const Kovra::Color& color);
  // Relative to the control, which takes its size.
  void set_fill_rect(const Kovra::Rect& rect);
  Dimensions fill_rect_dimensions() const;

 private:
  Kovra::Color fill_color_{0, 0, 0, 255};
  Kovra::Rect fill_rect_{0, 0, 0, 0};
};

}  // namespace halvo::mobrin
