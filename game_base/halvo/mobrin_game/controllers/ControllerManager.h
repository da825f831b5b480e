#pragma once
// The controllers of one owner (a scene, a screen, a mini-game), updated
// once per tick. Controllers added at any time, also from inside an update,
// wait until the next update; a finished controller is dropped at the update
// after it finished, before anything else happens to it.
#include <memory>
#include <vector>

namespace halvo::mobrin_game {

class BaseController;

class ControllerManager {
 public:
  ControllerManager() = default;
  ControllerManager(const ControllerManager&) = delete;
  ControllerManager& operator=(const ControllerManager&) = delete;
  // Drops both lists without finishing anything. Inside an update, the walk
  // stops once the controller running returns (it lives until then).
  ~ControllerManager();

  // Queued for the next update (a null controller is ignored).
  void add(std::shared_ptr<BaseController> controller);
  // Makes the pending controllers active, then walks the active ones in
  // order: a finished one is dropped, any other updated.
  void update(float seconds);
  // Finishes every controller, pending ones included, and drops them all;
  // nothing is updated and no callback runs. Inside an update, the walk stops
  // once the controller running returns (it lives until then).
  void finish_all();

 private:
  using List = std::vector<std::shared_ptr<BaseController>>;

  // An update's walk in progress. finish_all and the destructor end every
  // walk and leave what they drop in the outermost one.
  struct Walk {
    Walk* outer = nullptr;
    bool ended = false;
    bool destroyed = false;
    std::vector<List> dropped;
  };

  // Ends every walk; returns the outermost one (null when none runs).
  Walk* end_walks(bool destroyed);

  List active_;
  List pending_;
  Walk* walk_ = nullptr;
};

}  // namespace halvo::mobrin_game
