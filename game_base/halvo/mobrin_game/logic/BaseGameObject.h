#pragma once
// A member of a game: the game owns it through a shared pointer and keeps
// the plain back pointer to itself in it. The object is active exactly while
// it is in a game attached to a session; the game calls the hooks.
#include "halvo/mobrin_game/logic/BaseObject.h"

namespace halvo::mobrin_game {
class ActionDispatcher;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {

class BaseGame;

class BaseGameObject : public BaseObject {
 public:
  BaseGameObject() = default;
  // A copy would claim the owner's back pointer.
  BaseGameObject(const BaseGameObject&) = delete;
  BaseGameObject& operator=(const BaseGameObject&) = delete;
  ~BaseGameObject() override = default;

  virtual void update(float seconds);
  virtual void on_added();
  virtual void on_removed();
  virtual void on_activate();
  virtual void on_deactivate();

  // What the owner calls each tick.
  void run_update(float seconds) { update(seconds); }

  // The owning game, null when in none.
  BaseGame* game() const { return game_; }
  // The dispatcher of the session the game is attached to; null while the
  // object is in no game or its game is detached.
  ActionDispatcher* actions() const;

 private:
  friend class BaseGame;
  BaseGame* game_ = nullptr;
};

}  // namespace halvo::mobrin_game::logic
