#pragma once
// A delay: once its seconds have run out it calls its callback, once, and
// finishes.
#include <functional>

#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {

class WaiterController : public BaseController {
 public:
  explicit WaiterController(float seconds, std::function<void()> callback = {});
  ~WaiterController() override;

  void update(float seconds) override;
  void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }

 private:
  float remaining_;
  std::function<void()> callback_;
};

}  // namespace halvo::mobrin_game
