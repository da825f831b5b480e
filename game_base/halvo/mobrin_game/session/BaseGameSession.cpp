#include "halvo/mobrin_game/session/BaseGameSession.h"

#include <utility>
#include <vector>

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/users/User.h"

namespace halvo::mobrin_game::logic {

namespace {

// The user's profile objects in key order, taken once: objects added to or
// removed from the map by the hooks of a walk do not change that walk.
std::vector<std::shared_ptr<BaseProfileObject>> profile_objects_of(const User& user) {
  std::vector<std::shared_ptr<BaseProfileObject>> objects;
  objects.reserve(user.profile_objects().size());
  for (const auto& [key, object] : user.profile_objects()) {
    if (object) objects.push_back(object);
  }
  return objects;
}

}  // namespace

BaseGameSession::BaseGameSession() = default;

BaseGameSession::~BaseGameSession() {
  // A game or profile object that outlives the session must not point at it;
  // no detach sequence runs here, the owner removes the game first.
  if (game_) game_->session_ = nullptr;
  if (user_) {
    for (const auto& [key, object] : user_->profile_objects()) {
      if (object && object->session_ == this) object->session_ = nullptr;
    }
  }
}

void BaseGameSession::set_game_resources(std::shared_ptr<GameResources> resources) {
  game_resources_ = std::move(resources);
}

void BaseGameSession::set_user(std::shared_ptr<User> user) {
  if (user_) {
    for (const auto& object : profile_objects_of(*user_)) object->set_session(nullptr);
  }
  user_ = std::move(user);
  on_user_changed();
  if (user_) {
    for (const auto& object : profile_objects_of(*user_)) object->set_session(this);
  }
}

void BaseGameSession::set_game(std::shared_ptr<BaseGame> game) {
  remove_game();
  if (!game) return;
  game_ = game;
  game->session_ = this;
  actions_.dispatch(BaseAction::make(action_names::attach_game, game));
  game->on_attached();
  on_game_attached();
}

void BaseGameSession::remove_game() {
  if (!game_) return;
  // Kept alive, and the one detached, whatever the hooks do.
  const std::shared_ptr<BaseGame> game = game_;
  on_game_detached();
  game->on_detached();
  actions_.dispatch(BaseAction::make(action_names::detach_game, game));
  if (game->session_ == this) game->session_ = nullptr;
  if (game_ == game) game_.reset();
}

void BaseGameSession::update(float seconds) {
  if (game_) {
    const std::shared_ptr<BaseGame> game = game_;
    game->update(seconds);
  }
  if (user_) {
    for (const auto& object : profile_objects_of(*user_)) object->update(seconds);
  }
  on_update(seconds);
}

void BaseGameSession::on_user_changed() {}
void BaseGameSession::on_update(float) {}
void BaseGameSession::on_game_attached() {}
void BaseGameSession::on_game_detached() {}

}  // namespace halvo::mobrin_game::logic
