#pragma once
// The main menu's background: the loading bar while resources load, then
// the intro animation when there is one, then the final background. A click
// that no other control took skips the rest of the intro once the final
// background exists.
//
// Its per-step update is update_background, driven by the menu screen once
// per engine step; Control::update (per frame) is left alone.
#include <memory>

#include "halvo/mobrin/gui/Control.h"

namespace halvo::mobrin_game {
class Animation3DRenderable;
class BaseProgressRenderable;
class BaseRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::gui {

class MenuIntroBackgoundControl : public mobrin::Control {
 public:
  MenuIntroBackgoundControl();
  ~MenuIntroBackgoundControl() override;

  void set_progress(std::shared_ptr<BaseProgressRenderable> progress);
  // Passed to the progress renderable (which holds it within 0..1); nothing
  // without one.
  void set_progress_value(float fraction);
  // Also drops the progress renderable.
  void set_intro(std::shared_ptr<Animation3DRenderable> intro);
  // The final background; also drops the progress renderable.
  void set_final(std::shared_ptr<BaseRenderable> background);
  const std::shared_ptr<Animation3DRenderable>& intro() const { return intro_; }
  // Neither a progress renderable nor an intro, but a final background.
  bool is_final() const;

  // One engine step: only the progress renderable while there is one; else
  // the intro, which is dropped once it has played to its end (the final
  // background then gets the time past the end); else the final background.
  void update_background(float seconds);

  // Interested in select presses only.
  mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
  mobrin::EventHandled handle_event(mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

 private:
  std::shared_ptr<BaseProgressRenderable> progress_;
  std::shared_ptr<Animation3DRenderable> intro_;
  std::shared_ptr<BaseRenderable> background_;
  bool first_frame_ = true;
};

}  // namespace halvo::mobrin_game::gui
