#pragma once
// A scene object that receives the pointer: the game screen learns about it
// through "attach_input_handler" when it becomes active and
// "detach_input_handler" when it stops being active, and passes it the
// cursor and the select button. A subclass overriding on_activate or
// on_deactivate calls the base version.
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {

class BaseInputHandler : public BaseSceneObject {
 public:
  // Dispatched only while the session is reachable (scene, game and session
  // all linked).
  void on_activate() override;
  void on_deactivate() override;

  virtual void on_cursor_move() = 0;
  virtual void on_select_press() = 0;
  virtual void on_select_release() = 0;

  // Stores the position, then on_cursor_move.
  void set_cursor_position(const halvo::math::Point2<int>& position);
  void select_press() { on_select_press(); }
  void select_release() { on_select_release(); }
  const halvo::math::Point2<int>& cursor_position() const { return cursor_position_; }

 private:
  halvo::math::Point2<int> cursor_position_;
};

}  // namespace halvo::mobrin_game::logic
