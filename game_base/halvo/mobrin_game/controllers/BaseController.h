#pragma once
// A small unit of per-frame behaviour (a delay, a fade, a move) that runs
// in a ControllerManager until it declares itself finished.
namespace halvo::mobrin_game {

class BaseController {
 public:
  BaseController() = default;
  BaseController(const BaseController&) = delete;
  BaseController& operator=(const BaseController&) = delete;
  virtual ~BaseController();

  // One tick; the manager never calls it on a finished controller.
  virtual void update(float seconds) = 0;

  void finish() { finished_ = true; }
  bool is_finished() const { return finished_; }

 private:
  bool finished_ = false;
};

}  // namespace halvo::mobrin_game
