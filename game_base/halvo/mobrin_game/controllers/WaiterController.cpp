#include "halvo/mobrin_game/controllers/WaiterController.h"

#include <utility>

namespace halvo::mobrin_game {

WaiterController::WaiterController(float seconds, std::function<void()> callback)
    : remaining_(seconds), callback_(std::move(callback)) {}

WaiterController::~WaiterController() = default;

void WaiterController::update(float seconds) {
  remaining_ -= seconds;
  if (remaining_ > 0.0f) return;
  // Taken out first: the callback may replace it, and runs only once.
  const std::function<void()> callback = std::move(callback_);
  callback_ = nullptr;
  if (callback) callback();
  finish();
}

}  // namespace halvo::mobrin_game
