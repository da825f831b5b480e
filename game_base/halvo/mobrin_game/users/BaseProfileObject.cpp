/*
 * Moves a profile object between sessions: session_ still holds the old session during on_detached
 * and already the new one during on_attached.
 */
#include "halvo/mobrin_game/users/BaseProfileObject.h"

namespace halvo::mobrin_game::logic {

void BaseProfileObject::update(float) {}
void BaseProfileObject::on_attached() {}
void BaseProfileObject::on_detached() {}

void BaseProfileObject::set_session(BaseGameSession* session) {
  if (session_) on_detached();
  session_ = session;
  if (session_) on_attached();
}

}  // namespace halvo::mobrin_game::logic
