#pragma once
// The root of a running game's logic: the dispatcher every game object,
// scene and screen of the session posts to and listens on, the game
// resources, the current player and the current game. While a game is held
// its session is this; the current player's profile objects are attached to
// this session, no other player's are.
#include <memory>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"

namespace halvo::mobrin_game {
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {

class BaseGame;
class User;

class BaseGameSession {
 public:
  BaseGameSession();
  BaseGameSession(const BaseGameSession&) = delete;
  BaseGameSession& operator=(const BaseGameSession&) = delete;
  // Releases the game, the user, the resources, then the dispatcher. No
  // detach sequence runs (the owner calls remove_game first); the game only
  // forgets this session.
  virtual ~BaseGameSession();

  void set_game_resources(std::shared_ptr<GameResources> resources);
  const std::shared_ptr<GameResources>& game_resources() const { return game_resources_; }
  const std::shared_ptr<User>& user() const { return user_; }
  const std::shared_ptr<BaseGame>& game() const { return game_; }
  ActionDispatcher& actions() { return actions_; }

  // Detaches the old user's profile objects, stores the new user (may be
  // empty), on_user_changed, attaches the new user's profile objects.
  void set_user(std::shared_ptr<User> user);
  // Removes the game held, attaches this one: "attach_game" is dispatched
  // before its objects are activated. An empty game is remove_game.
  void set_game(std::shared_ptr<BaseGame> game);
  // Nothing without a game. Otherwise the game's objects are deactivated,
  // then "detach_game" is dispatched, then the game is let go.
  void remove_game();
  // The game (its objects, then its own hook), the user's profile objects by
  // key, then on_update.
  void update(float seconds);

 protected:
  virtual void on_user_changed();
  virtual void on_update(float seconds);
  virtual void on_game_attached();
  virtual void on_game_detached();

 private:
  ActionDispatcher actions_;
  std::shared_ptr<GameResources> game_resources_;
  std::shared_ptr<User> user_;
  std::shared_ptr<BaseGame> game_;
};

}  // namespace halvo::mobrin_game::logic
