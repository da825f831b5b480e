#pragma once
// The screen a game is played on. Game logic reaches it only through the
// session's actions: "add_renderable" places a renderable in one of three
// render sets, "attach_control" stacks a control, and the input handlers
// attach and detach themselves to receive the mouse. Bottom to top the root
// control holds: the input control, render set 0, the attached controls,
// render set 1, render set 2.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/game_screen/RenderLayerControl.h"

namespace halvo::mobrin_game {
class BaseRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {
class BaseAction;
class BaseInputHandler;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::mobrin_game::gui {

class GameScreenSystem;

class BaseGameScreen : public halvo::mobrin::BasicScreen {
 public:
  // Passes the mouse events of the screen to the attached input handlers.
  // It never takes an event, so the controls after it still see it.
  class InputHandler : public halvo::mobrin::Control {
   public:
    explicit InputHandler(BaseGameScreen& screen);

    // Appends the handler and tells it the cursor position at once.
    void attach(logic::BaseInputHandler* handler);
    // Removes the first entry equal to it; nothing when absent.
    void detach(logic::BaseInputHandler* handler);

    // Every mouse event, nothing else.
    halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
    halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;

    const math::Point2<int>& cursor_position() const { return cursor_position_; }
    const std::vector<logic::BaseInputHandler*>& handlers() const { return handlers_; }

   private:
    // Stores the position and passes it to every handler.
    void move_cursor(const math::Point2<int>& position);

    BaseGameScreen* screen_;
    math::Point2<int> cursor_position_{0, 0};
    std::vector<logic::BaseInputHandler*> handlers_;
  };

  explicit BaseGameScreen(GameScreenSystem& system);
  ~BaseGameScreen() override;

  // ---- Overrides. -------------------------------------------------------------
  // Sizes the drawing controls to the root control.
  void on_become_top() override;
  // The screen's effects, then one step of the render sets unless paused.
  void update() override;

  GameScreenSystem& game_screen_system() const { return *game_system_; }
  void on_action(const logic::BaseAction& action);

  // Render set 0, 1 or 2; any other is ignored.
  void add_renderable(std::shared_ptr<BaseRenderable> renderable, int render_set, int layer);
  // Place 1: the controls container; 2: render set 1; anything else: render
  // set 0. The recorded children of the place stand in ascending order value
  // above the others (equal values keep their order).
  void attach_control(halvo::mobrin::Control* control, int place, int order);
  void set_controls_visible(bool visible);
  void hide_controls() { set_controls_visible(false); }

  InputHandler& input_control() const { return *input_control_; }
  RenderLayerControl& render_set(int index);
  halvo::mobrin::Control& controls() { return controls_; }

 private:
  using OrderMap = std::map<const Kovra::Widget*, int32_t>;

  GameScreenSystem* game_system_;
  std::shared_ptr<InputHandler> input_control_;
  RenderLayerControl render_set_0_;
  halvo::mobrin::Control controls_;
  RenderLayerControl render_set_1_;
  RenderLayerControl render_set_2_;
  std::map<const halvo::mobrin::Control*, OrderMap> control_orders_;
  std::unique_ptr<logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::mobrin_game::gui
