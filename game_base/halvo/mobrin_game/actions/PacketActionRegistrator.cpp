/*
 * Collects the ids of subscriptions made through it, so that destruction or an explicit call
 * withdraws exactly those.
 */
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"

#include <utility>

namespace halvo::mobrin_game::logic {

PacketActionRegistrator::~PacketActionRegistrator() { unsubscribe_all(); }

void PacketActionRegistrator::subscribe(ActionName name, ActionDispatcher::Handler handler) {
  ids_.push_back(dispatcher_->subscribe(name, std::move(handler)));
}

void PacketActionRegistrator::unsubscribe_all() {
  while (!ids_.empty()) {
    const int32_t id = ids_.back();
    // Dropped before the dispatcher is called, so no id is withdrawn twice.
    ids_.pop_back();
    dispatcher_->unsubscribe(id);
  }
}

}  // namespace halvo::mobrin_game::logic
