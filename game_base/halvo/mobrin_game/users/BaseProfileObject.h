#pragma once
// A persistent per-player record (tutorial progress and the like), kept in
// the player's file and attached to the session while the player is logged
// in.
#include <string>

#include "halvo/mobrin_game/logic/BaseObject.h"

namespace halvo::mobrin_game::logic {

class BaseGameSession;

class BaseProfileObject : public BaseObject {
 public:
  explicit BaseProfileObject(std::string name = {}) : name_(std::move(name)) {}
  ~BaseProfileObject() override = default;

  virtual void update(float seconds);
  virtual void on_attached();
  virtual void on_detached();

  // Detaches from the current session (on_detached) when attached, stores
  // the new one and, when it is not null, attaches (on_attached). The same
  // session again detaches and attaches again.
  void set_session(BaseGameSession* session);
  BaseGameSession* session() const { return session_; }
  const std::string& name() const { return name_; }

 private:
  // A session being destroyed clears the pointers to it without the hooks.
  friend class BaseGameSession;

  std::string name_;
  BaseGameSession* session_ = nullptr;
};

}  // namespace halvo::mobrin_game::logic
