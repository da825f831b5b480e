#pragma once
// The subscriptions one subscriber made, withdrawn (most recent first) when
// it goes. Subscribers hold it through a shared pointer so it dies with
// them; the dispatcher must outlive it.
#include <cstdint>
#include <vector>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"

namespace halvo::mobrin_game::logic {

class PacketActionRegistrator {
 public:
  explicit PacketActionRegistrator(ActionDispatcher* dispatcher) : dispatcher_(dispatcher) {}
  ~PacketActionRegistrator();
  PacketActionRegistrator(const PacketActionRegistrator&) = delete;
  PacketActionRegistrator& operator=(const PacketActionRegistrator&) = delete;

  void subscribe(ActionName name, ActionDispatcher::Handler handler);
  // Unsubscribes every id, the last one first.
  void unsubscribe_all();

  ActionDispatcher* dispatcher() const { return dispatcher_; }
  const std::vector<int32_t>& ids() const { return ids_; }

 private:
  ActionDispatcher* dispatcher_;
  std::vector<int32_t> ids_;
};

}  // namespace halvo::mobrin_game::logic
