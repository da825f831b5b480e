#include "halvo/mobrin_game/controllers/ControllerManager.h"

#include <iterator>
#include <utility>

#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {

ControllerManager::~ControllerManager() {
  if (Walk* outermost = end_walks(true)) {
    outermost->dropped.push_back(std::move(active_));
    outermost->dropped.push_back(std::move(pending_));
  }
}

void ControllerManager::add(std::shared_ptr<BaseController> controller) {
  if (controller) pending_.push_back(std::move(controller));
}

void ControllerManager::update(float seconds) {
  if (!pending_.empty()) {
    active_.insert(active_.end(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  Walk walk;
  walk.outer = walk_;
  walk_ = &walk;
  // Additions go to pending, so the active list neither grows nor moves
  // during the walk; only finish_all and the destructor take it, and they
  // end the walk.
  const std::size_t count = active_.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    BaseController* controller = active_[i].get();
    if (controller->is_finished()) {
      active_[i].reset();
      continue;
    }
    if (kept != i) active_[kept] = std::move(active_[i]);
    ++kept;
    controller->update(seconds);
    if (walk.ended) {
      if (!walk.destroyed) walk_ = walk.outer;
      return;
    }
  }
  active_.resize(kept);
  walk_ = walk.outer;
}

void ControllerManager::finish_all() {
  if (!pending_.empty()) {
    active_.insert(active_.end(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  // finish() calls nothing back, so the list stays as it is meanwhile. A
  // walk cut short has left empty slots behind it.
  for (const auto& controller : active_) {
    if (controller) controller->finish();
  }
  List finished = std::move(active_);
  active_.clear();
  if (Walk* outermost = end_walks(false)) outermost->dropped.push_back(std::move(finished));
}

ControllerManager::Walk* ControllerManager::end_walks(bool destroyed) {
  Walk* outermost = nullptr;
  for (Walk* walk = walk_; walk != nullptr; walk = walk->outer) {
    walk->ended = true;
    walk->destroyed = walk->destroyed || destroyed;
    outermost = walk;
  }
  return outermost;
}

}  // namespace halvo::mobrin_game
