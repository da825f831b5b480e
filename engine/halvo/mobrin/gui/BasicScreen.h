#pragma once
// The engine's screen: a stacked screen that owns a root control described
// by a skin path, a full-screen dimmer shown behind it while it is modal and
// active, and optional push and pop effects. Its root control, ScreenControl,
// draws the background (an image or a 3D animation from the skin), hands
// Enter, Escape and clicks no other control took to the screen, and makes
// the top screen (and every modal one) swallow input.
//
// Main thread only.
#include <memory>
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/screens/Screen.h"

namespace Kovra {
class Graphics;
class Image;
}  // namespace Kovra

namespace halvo::mobrin {

class BasicScreen_Impl_;
class ScreenEffect;
class ScreenSystem;

class BasicScreen : public screens::Screen {
 public:
  // The root control is a new ScreenControl of the skin path.
  BasicScreen(ScreenSystem* system, const std::string& skin_path);
  // The given control is the root control (none when null).
  BasicScreen(ScreenSystem* system, const std::string& skin_path, std::unique_ptr<Control> control);
  ~BasicScreen() override;

  // ---- Screen operations. -----------------------------------------------------
  void on_activated() override;
  void on_deactivated() override;
  void on_become_top() override;
  // Finishes effects: a finished pop effect pops the screen.
  void update() override;

  // ---- Hooks, in slot order. --------------------------------------------------
  // Around putting the root widget into the tree and taking it out.
  virtual void on_before_show();
  virtual void on_after_show();
  virtual void on_before_hide();
  virtual void on_after_hide();
  virtual void on_escape();
  virtual void on_enter();
  virtual void on_click();
  // Drawn after the background.
  virtual void on_draw(Kovra::Graphics& graphics);
  virtual void on_mouse_move(int x, int y);
  // The effects belong to the derived screen that makes them; null: none.
  virtual ScreenEffect* create_push_effect();
  virtual void on_push_effect_finished();
  virtual ScreenEffect* create_pop_effect();
  virtual void on_pop_effect_finished();

  // Throws std::logic_error "There is no control installed." without one.
  Control& control() const;
  math::Dimensions2<int> dimensions() const;
  const std::string& skin_path() const;
  // The engine's screen system (null once it is gone).
  ScreenSystem* screen_system() const;

  // fraction x 255 + 0.5, truncated.
  void set_dim_alpha(float fraction);
  // The name the game's screens use for set_dim_alpha.
  void set_shade_alpha(float fraction) { set_dim_alpha(fraction); }
  void set_dim_alpha_byte(int alpha);
  float dim_alpha() const;
  // The dimmer's control (black, the dim alpha); hidden unless modal and
  // active.
  Control& dimmer() const;

  void set_screen_visible(bool visible);
  void hide_screen() { set_screen_visible(false); }
  void set_mouse_transparent(bool transparent);
  void start_pop_effect();

 private:
  void load_skin_resources_();
  // The dimmer and the effect control.
  void build_parts_();

  std::unique_ptr<BasicScreen_Impl_> impl_;
};

class ScreenControl_Impl_;

// The root control of a BasicScreen.
class ScreenControl : public Control {
 public:
  ScreenControl(const std::string& skin_path, BasicScreen* screen);
  // Also leaves the widget tree.
  ~ScreenControl() override;

  // Always interested.
  EventInterest accepts_event(const events::Event& event) override;
  // Handled when the screen is modal or on top; on top, an event no other
  // control took becomes the screen's click, Enter or Escape.
  EventHandled handle_event(events::Event& event) override;
  void update(float seconds) override;
  void on_draw(Kovra::Graphics& graphics) override;
  void on_mouse_move(int x, int y) override;

  // m true centres the control on the screen area.
  void set_modal(bool modal);
  bool is_modal() const;
  BasicScreen* screen() const;
  void set_screen(BasicScreen* screen);
  // The screen's skin path (the control's own until set_skin_path).
  const std::string& skin_path() const;
  void set_skin_path(const std::string& path);
  void enable_inactive_drawer();
  void disable_inactive_drawer();
  // The background image (null when none) and whether an animation plays.
  Kovra::Image* background_image() const;
  bool has_background_animation() const;
  // Whether the screen it belongs to is the top of its screen system.
  bool is_screen_on_top() const;

 private:
  void draw_background_(Kovra::Graphics& graphics);
  std::unique_ptr<ScreenControl_Impl_> impl_;
};

}  // namespace halvo::mobrin
