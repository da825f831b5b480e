/*
 * Keeps the list of game objects and runs their hooks as they join, leave, update, or follow the
 * game into and out of a session. Hooks may change the list, so the walks go over a copy, which
 * also keeps the objects alive, and skip those that no longer have a game.
 */
#include "halvo/mobrin_game/logic/BaseGame.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"
#include "halvo/mobrin_game/logic/ReadChildren.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace halvo::mobrin_game::logic {

BaseGame::~BaseGame() {
  while (!objects_.empty()) remove_object(objects_.front().get());
}

void BaseGame::write(halvo::io::OStream& stream) const { stream << int32_t{0} << objects_; }

void BaseGame::read(halvo::io::IStream& stream) {
  while (!objects_.empty()) remove_object(objects_.front().get());
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  std::vector<std::shared_ptr<BaseGameObject>> objects;
  stream >> objects;
  if (!stream.good()) return;
  if (!detail::check_read_children(
          stream, objects, [](const BaseGameObject& object) { return object.game_; },
          "Game object read that is already in a game.")) {
    return;
  }
  // Taken over only after every check has passed. The earlier objects were removed before reading,
  // so they do not come back when a read fails.
  objects_ = std::move(objects);
  for (const auto& object : objects_) object->game_ = this;
  if (!session_) return;
  // An object added by a hook during this walk is not in the copy; add_object activates it.
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (object->game_) object->on_activate();
  }
}

void BaseGame::on_update(float) {}
void BaseGame::on_object_added(const std::shared_ptr<BaseGameObject>&) {}
void BaseGame::on_object_removed(const std::shared_ptr<BaseGameObject>&) {}

void BaseGame::on_attached() {
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (object->game_) object->on_activate();
  }
}

void BaseGame::on_detached() {
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (object->game_) object->on_deactivate();
  }
}

void BaseGame::add_object(std::shared_ptr<BaseGameObject> object) {
  if (!object) return;
  // This holds for an object already in this game too: it is removed with its hooks and then
  // appended at the end.
  if (BaseGame* previous = object->game_) previous->remove_object(object.get());
  object->game_ = this;
  objects_.push_back(object);
  object->on_added();
  // Activation follows on_added, and removal mirrors it: on_deactivate comes before on_removed.
  if (session_) object->on_activate();
  on_object_added(object);
}

std::shared_ptr<BaseGameObject> BaseGame::remove_object(BaseGameObject* object) {
  const auto found = std::find_if(objects_.begin(), objects_.end(),
                                  [object](const auto& held) { return held.get() == object; });
  if (!object || found == objects_.end()) return {};
  // Kept alive through every hook below.
  std::shared_ptr<BaseGameObject> kept = *found;
  // During the hooks the object is still listed and still has its game.
  on_object_removed(kept);
  if (session_) kept->on_deactivate();
  kept->on_removed();
  // A hook may have moved the object on already.
  if (kept->game_ == this) kept->game_ = nullptr;
  // Searched again, because the hooks may have changed the list and made the earlier iterator
  // invalid.
  const auto at = std::find(objects_.begin(), objects_.end(), kept);
  if (at != objects_.end() && !kept->game_) objects_.erase(at);
  return kept;
}

void BaseGame::update(float seconds) {
  // Objects added during this pass get their first update in the next one.
  const auto snapshot = objects_;
  for (const auto& object : snapshot) {
    if (object->game_) object->run_update(seconds);
  }
  on_update(seconds);
}

ActionDispatcher* BaseGame::actions() const { return session_ ? &session_->actions() : nullptr; }

}  // namespace halvo::mobrin_game::logic
