#pragma once
// A screen that shows logos one after another on a plain background, each
// fading in, holding and fading out, then reports that it has finished; a
// click or a key press can cut the sequence short.
//
// Time advances by a fixed step once per update that follows a drawn frame,
// so a sequence that is never drawn never moves on. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "halvo/mobrin/gui/BasicScreen.h"

namespace Kovra {
class Color;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {

// One logo of the sequence; draws itself over the whole application area
// with the visible fraction (0..1) of its fade.
class LogoFaderObject {
 public:
  LogoFaderObject() = default;
  LogoFaderObject(const LogoFaderObject&) = delete;
  LogoFaderObject& operator=(const LogoFaderObject&) = delete;
  virtual ~LogoFaderObject() = default;
  virtual void draw(Kovra::Graphics& graphics, float fraction) = 0;
};

// An image stretched to the application area, tinted white with the
// fraction as alpha.
class ImageLogoFaderObject : public LogoFaderObject {
 public:
  explicit ImageLogoFaderObject(std::shared_ptr<Kovra::Image> image);
  ~ImageLogoFaderObject() override;
  void draw(Kovra::Graphics& graphics, float fraction) override;

 private:
  std::shared_ptr<Kovra::Image> image_;
  // The image at the area's size, made at the first draw when it differs.
  std::unique_ptr<Kovra::MemoryImage> stretched_;
};

// A movie played by the framework's movie widget, under an overlay of the
// movie widget's colour that vanishes as the fraction grows. Neither widget
// is in the widget tree: the logo screen draws them itself.
class FlashLogoFaderObject : public LogoFaderObject {
 public:
  explicit FlashLogoFaderObject(const std::string& movie_path);
  ~FlashLogoFaderObject() override;
  void draw(Kovra::Graphics& graphics, float fraction) override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class LogoFaderScreen : public BasicScreen {
 public:
  using FinishedCallback = std::function<void()>;

  explicit LogoFaderScreen(ScreenSystem* system);
  ~LogoFaderScreen() override;

  void add_image_logo(std::shared_ptr<Kovra::Image> image);
  void add_logo(std::shared_ptr<LogoFaderObject> logo);
  void set_finished_callback(FinishedCallback callback);
  // Whether a click or a key press ends the sequence (true at first).
  void set_cancellable(bool cancellable);
  void disable_cancel() { set_cancellable(false); }
  // Seconds: a logo's time fully shown, each fade's time, and the time taken
  // off per drawn update (2, 2 and 0.032 at first).
  void set_hold_time(float seconds);
  void set_fade_time(float seconds);
  void set_step(float seconds);
  // A new application-sized background filled with the colour.
  void set_background_colour(const Kovra::Color& colour);

  // Plays no transition effects: advances the sequence instead.
  void update() override;
  void on_draw(Kovra::Graphics& graphics) override;

  // 0 idle, 1 fading in, 2 holding, 3 fading out.
  int phase() const;
  float timer() const;
  size_t logo_count() const;

  class Impl;

 private:
  // Ends the sequence at once when it may be cancelled.
  void cancel_();

  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
