#include "halvo/mobrin_game/actions/ActionDispatcher.h"

#include <utility>

#include "halvo/mobrin_game/actions/BaseAction.h"

namespace halvo::mobrin_game {

int32_t ActionDispatcher::subscribe(ActionName name, Handler handler) {
  HandlerList& list = handlers_[name];
  const int32_t id = next_id_++;
  list.push_back(Entry{id, false, std::move(handler)});
  subscriptions_.emplace(id, Subscription{name, &list, std::prev(list.end())});
  return id;
}

void ActionDispatcher::unsubscribe(int32_t id) {
  const auto found = subscriptions_.find(id);
  if (found == subscriptions_.end()) return;
  const Subscription subscription = found->second;
  subscriptions_.erase(found);
  if (depth_ > 0) {
    // The entry may be the one running, or the one a walk stands on.
    subscription.position->removed = true;
    marked_.push_back(Marked{subscription.name, subscription.position});
    return;
  }
  // The handler dies after the table is consistent again: its destructor
  // may unsubscribe others.
  Handler doomed = std::move(subscription.position->handler);
  subscription.list->erase(subscription.position);
  if (subscription.list->empty()) handlers_.erase(subscription.name);
}

void ActionDispatcher::dispatch(const logic::BaseAction& action) {
  const auto found = handlers_.find(action.name);
  if (found == handlers_.end()) return;
  HandlerList& list = found->second;
  struct Depth {
    explicit Depth(ActionDispatcher& d) : dispatcher(d) { ++dispatcher.depth_; }
    ~Depth() {
      if (--dispatcher.depth_ == 0 && !dispatcher.marked_.empty()) dispatcher.erase_marked();
    }
    ActionDispatcher& dispatcher;
  } depth(*this);
  // Entries are erased only when no dispatch runs, so the iterator stays
  // valid; the end is tested after every call, so appended handlers run.
  for (auto entry = list.begin(); entry != list.end(); ++entry) {
    if (!entry->removed) entry->handler(action);
  }
}

void ActionDispatcher::erase_marked() {
  // Taken out first: a handler's destructor may unsubscribe again. A list
  // holding a marked entry is never empty, so its name is still there.
  // The handlers die after the table is consistent again.
  auto marked = std::move(marked_);
  marked_.clear();
  std::vector<Handler> doomed;
  doomed.reserve(marked.size());
  for (const Marked& entry : marked) {
    const auto found = handlers_.find(entry.name);
    doomed.push_back(std::move(entry.position->handler));
    found->second.erase(entry.position);
    if (found->second.empty()) handlers_.erase(found);
  }
}

bool ActionDispatcher::has_handlers(ActionName name) const { return handler_count(name) != 0; }

size_t ActionDispatcher::handler_count(ActionName name) const {
  const auto found = handlers_.find(name);
  if (found == handlers_.end()) return 0;
  size_t count = 0;
  for (const Entry& entry : found->second) count += entry.removed ? 0 : 1;
  return count;
}

}  // namespace halvo::mobrin_game
