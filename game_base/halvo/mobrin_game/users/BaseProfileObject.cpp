#include "halvo/mobrin_game/users/BaseProfileObject.h"

namespace halvo::mobrin_game::logic {

void BaseProfileObject::update(float) {}
void BaseProfileObject::on_attached() {}
void BaseProfileObject::on_detached() {}

void BaseProfileObject::set_session(BaseGameSession* session) {
  // on_detached still sees the session it leaves; on_attached sees the new one.
  if (session_ != nullptr) on_detached();
  session_ = session;
  if (session_ != nullptr) on_attached();
}

}  // namespace halvo::mobrin_game::logic
