#pragma once
// The game: owns game objects (scenes among them) in insertion order. It is
// active while a session holds it; the session attaches and detaches it. As
// the objects it holds (BaseObject.h), it is never owned by what it holds.
#include <cstddef>
#include <memory>
#include <vector>

#include "halvo/stream.h"

namespace halvo::mobrin_game {
class ActionDispatcher;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {

class BaseGameObject;
class BaseGameSession;

class BaseGame : public halvo::io::Object, public halvo::io::AcyclicObject {
 public:
  BaseGame() = default;
  BaseGame(const BaseGame&) = delete;
  BaseGame& operator=(const BaseGame&) = delete;
  // Removes the objects one at a time from the front (their hooks run; this
  // class's overrides of the game's hooks no longer do).
  ~BaseGame() override;

  // int32 0, then the objects as shared references.
  void write(halvo::io::OStream& stream) const override;
  // Removes the objects held (with their hooks), then reads the form above.
  // Null entries are dropped; an object that already has an owner (or is
  // listed twice) fails the stream and the game takes none of the objects.
  // Owners are set and, when attached, each object is activated; no on_added
  // or on_object_added runs.
  void read(halvo::io::IStream& stream) override;

  virtual void on_update(float seconds);
  virtual void on_object_added(const std::shared_ptr<BaseGameObject>& object);
  virtual void on_object_removed(const std::shared_ptr<BaseGameObject>& object);
  // Activate, then deactivate, each object still in a game, over the list
  // as it was when the walk began. Overrides call these.
  virtual void on_attached();
  virtual void on_detached();

  // Takes the object out of the game it is in first. A null object is
  // ignored.
  void add_object(std::shared_ptr<BaseGameObject> object);
  // The removed object, or empty when this game does not hold it.
  std::shared_ptr<BaseGameObject> remove_object(BaseGameObject* object);
  size_t object_count() const { return objects_.size(); }
  // index < object_count().
  const std::shared_ptr<BaseGameObject>& object_at(size_t index) const { return objects_[index]; }

  // Each object still in a game (over the list as it was when the update
  // began), then on_update.
  void update(float seconds);

  BaseGameSession* session() const { return session_; }
  // The session's dispatcher; null while detached.
  ActionDispatcher* actions() const;

 private:
  friend class BaseGameSession;
  BaseGameSession* session_ = nullptr;
  std::vector<std::shared_ptr<BaseGameObject>> objects_;
};

}  // namespace halvo::mobrin_game::logic
