/*
 * Turns a scene object's activation and deactivation into attach and detach actions that carry its
 * own pointer, and sends nothing when no dispatcher can be reached.
 */
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"

namespace halvo::mobrin_game::logic {

void BaseInputHandler::on_activate() {
  if (ActionDispatcher* dispatcher = actions()) {
    BaseInputHandler* self = this;
    dispatcher->dispatch(BaseAction::make(action_names::attach_input_handler, self));
  }
}

void BaseInputHandler::on_deactivate() {
  if (ActionDispatcher* dispatcher = actions()) {
    BaseInputHandler* self = this;
    dispatcher->dispatch(BaseAction::make(action_names::detach_input_handler, self));
  }
}

void BaseInputHandler::set_cursor_position(const halvo::math::Point2<int>& position) {
  // Stored before the hook runs, so on_cursor_move already sees the new position through
  // cursor_position().
  cursor_position_ = position;
  on_cursor_move();
}

}  // namespace halvo::mobrin_game::logic
