#pragma once
// Decorations of a BasicScreen: transition effects, played while the screen
// is pushed (or before it pops itself) by a control that lies over
// everything, draws the effect and swallows all input; and the inactive-screen
// drawer, which shows a covered screen as a grey picture fading in instead of
// its live content, switched on per screen by the common skin.
//
// Main thread only.
#include <memory>
#include <string>

#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {

class BasicScreen;
class ScreenEffectControl;

// A transition effect. The screen that made it owns it; the screen starts
// it once (effect control above the screen, root control hidden), updates it
// once per engine step until update answers false, then stops it once.
class ScreenEffect {
 public:
  explicit ScreenEffect(BasicScreen* screen) : screen_(screen) {}
  ScreenEffect(const ScreenEffect&) = delete;
  ScreenEffect& operator=(const ScreenEffect&) = delete;

  virtual ~ScreenEffect() = default;
  virtual void stop() {}
  virtual void start() {}
  // False: the effect is over.
  virtual bool update() { return false; }
  virtual void draw(Kovra::Graphics& /*graphics*/) {}

  BasicScreen* screen() const { return screen_; }
  ScreenEffectControl* control() const { return control_; }
  void set_control(ScreenEffectControl* control) { control_ = control; }
  void set_running(bool running) { running_ = running; }
  bool is_running() const { return running_; }

 private:
  BasicScreen* screen_;
  ScreenEffectControl* control_ = nullptr;
  bool running_ = false;
};

// Marks an effect meant for pushes; concrete push effects derive from it.
class PushScreenEffect : public ScreenEffect {
 public:
  explicit PushScreenEffect(BasicScreen* screen) : ScreenEffect(screen) {}
};

// Lies over everything while an effect runs: takes every event and draws the
// effect (not owned; may be null).
class ScreenEffectControl : public Control {
 public:
  explicit ScreenEffectControl(ScreenEffect* effect) : effect_(effect) {}
  void set_effect(ScreenEffect* effect) { effect_ = effect; }
  ScreenEffect* effect() const { return effect_; }

  EventInterest accepts_event(const events::Event& event) override;
  EventHandled handle_event(events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

 private:
  ScreenEffect* effect_;
};

// A drawer of a covered screen: a child of the screen's root control.
class InactiveScreenDrawer : public Control {
 public:
  explicit InactiveScreenDrawer(BasicScreen& screen);
  BasicScreen& screen() const { return screen_; }

 private:
  BasicScreen& screen_;
};

// Draws the covered screen as a grey picture of it that fades in from alpha
// 0 to 255 over "alpha_inc_time" seconds. The picture is made once per
// covering and released when the screen is on top again.
class InactiveScreenDrawer_BlackAndWhite : public InactiveScreenDrawer {
 public:
  // Reads "alpha_inc_time" (seconds, default 1) under the skin key.
  InactiveScreenDrawer_BlackAndWhite(BasicScreen& screen, const std::string& key);
  ~InactiveScreenDrawer_BlackAndWhite() override;

  void update(float seconds) override;
  void on_draw(Kovra::Graphics& graphics) override;
  virtual void update_image(float seconds);
  virtual void draw_image(Kovra::Graphics& graphics);

  // The grey picture (null while the screen is on top) and its alpha.
  Kovra::MemoryImage* grey_image() const { return grey_image_.get(); }
  float alpha() const { return alpha_; }
  float alpha_inc_time() const { return alpha_inc_time_; }

 private:
  std::shared_ptr<Kovra::MemoryImage> grey_image_;
  float alpha_ = 0.0f;
  float alpha_inc_time_ = 1.0f;
};

// The drawer the common skin asks for under the screen's skin path +
// "/InactiveScreenDrawer/BlackAndWhite" ("enabled" true), covering the
// screen's root control; empty when none is asked for.
std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen& screen);

// Every pixel's red, green and blue become their integer mean; alpha stays.
void convert_to_grey(Kovra::MemoryImage& image);

// The image at the point, tinted white with the alpha (0..255); the
// context's colour and colourise flag are left as they were.
void draw_image_with_alpha(Kovra::Graphics& graphics, Kovra::Image& image, int x, int y, int alpha);

}  // namespace halvo::mobrin
