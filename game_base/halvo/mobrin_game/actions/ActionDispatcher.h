#pragma once
// Publish and subscribe by action name. Dispatch is immediate: every handler
// of the name runs inside the call, on the caller's thread, in subscription
// order, over the live list, so a handler subscribed to the same name during
// the walk is called in it too. A subscription removed during a dispatch is
// only marked (it is skipped from then on) and erased once the outermost
// dispatch has ended, so the walk never stands on an erased entry.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

#include "halvo/mobrin_game/actions/ActionName.h"

namespace halvo::mobrin_game {

namespace logic {
class BaseAction;
}  // namespace logic

class ActionDispatcher {
 public:
  using Handler = std::function<void(const logic::BaseAction&)>;

  ActionDispatcher() = default;
  ActionDispatcher(const ActionDispatcher&) = delete;
  ActionDispatcher& operator=(const ActionDispatcher&) = delete;

  // Appends the handler to the name's list; the returned id (from 0, never
  // reused) is unique in this dispatcher.
  int32_t subscribe(ActionName name, Handler handler);
  // Removes a live subscription; an id that is not live is ignored.
  void unsubscribe(int32_t id);
  // Calls the name's handlers; nothing when nobody subscribed.
  void dispatch(const logic::BaseAction& action);

  // Whether the name has a live subscription.
  bool has_handlers(ActionName name) const;
  // The number of live subscriptions of the name.
  size_t handler_count(ActionName name) const;
  bool is_subscribed(int32_t id) const { return subscriptions_.count(id) != 0; }

 private:
  struct Entry {
    int32_t id = 0;
    bool removed = false;
    Handler handler;
  };
  using HandlerList = std::list<Entry>;
  struct Subscription {
    ActionName name;
    HandlerList* list = nullptr;
    HandlerList::iterator position;
  };

  void erase_marked();

  int32_t next_id_ = 0;
  std::map<ActionName, HandlerList> handlers_;
  std::map<int32_t, Subscription> subscriptions_;
  // Dispatches running (nested ones counted), and the entries removed
  // meanwhile, erased when the count is back at 0.
  int32_t depth_ = 0;
  struct Marked {
    ActionName name;
    HandlerList::iterator position;
  };
  std::vector<Marked> marked_;
};

}  // namespace halvo::mobrin_game
