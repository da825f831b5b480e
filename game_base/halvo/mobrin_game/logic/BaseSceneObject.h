#pragma once
// A member of a scene: the scene owns it through a shared pointer and keeps
// the plain back pointer to itself in it. The object is active exactly while
// it is in an active scene; the scene calls the hooks.
#include "halvo/mobrin_game/logic/BaseObject.h"

namespace halvo::mobrin_game {
class ActionDispatcher;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {

class BaseScene;

class BaseSceneObject : public BaseObject {
 public:
  BaseSceneObject() = default;
  // A copy would claim the owner's back pointer.
  BaseSceneObject(const BaseSceneObject&) = delete;
  BaseSceneObject& operator=(const BaseSceneObject&) = delete;
  ~BaseSceneObject() override = default;

  virtual void update(float seconds);
  virtual void on_added();
  virtual void on_removed();
  virtual void on_activate();
  virtual void on_deactivate();

  // What the owner calls each tick.
  void run_update(float seconds) { update(seconds); }

  // The owning scene, null when in none.
  BaseScene* scene() const { return scene_; }
  // The session's dispatcher through scene, game and session; null while any
  // of the three links is missing.
  ActionDispatcher* actions() const;

 private:
  friend class BaseScene;
  BaseScene* scene_ = nullptr;
};

}  // namespace halvo::mobrin_game::logic
