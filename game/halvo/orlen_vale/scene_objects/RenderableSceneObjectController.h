#pragma once
// A controller of one scene object: RenderableSceneObject::add_controller
// makes the object its target, starts it and runs it with the object's
// update. The object owns its controllers, so the target outlives them.
#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::orlen_vale {

class RenderableSceneObject;

class RenderableSceneObjectController : public halvo::mobrin_game::BaseController {
 public:
  RenderableSceneObject* target() const { return target_; }

 protected:
  // Run once, when the controller is added to its target; nothing by default.
  virtual void start();

 private:
  friend class RenderableSceneObject;
  RenderableSceneObject* target_ = nullptr;
};

}  // namespace halvo::orlen_vale
