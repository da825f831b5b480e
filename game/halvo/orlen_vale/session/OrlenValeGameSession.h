#pragma once
// The game's session: the one kept by the screen system for the whole run.
// To the base session it adds the players of the installation, the
// best-times table (read when the session is made), the players' tutorial
// progress and the player's saved game, "game.sav" in the player's folder.
//
// A save is written to memory first and then replaces the file whole, so
// the file is always the old or the new game. A saved game that cannot be
// read is set aside as "game.sav.bad" (never deleted, never in the way of the
// next save) and the reason is given back for the caller to show.
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
class User;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class OrlenValeGameSession : public mobrin_game::logic::BaseGameSession {
 public:
  using GamePtr = std::shared_ptr<mobrin_game::logic::BaseGame>;
  using UserPtr = std::shared_ptr<mobrin_game::logic::User>;

  // What a load gave: the game, or none with the reason (naming the file and
  // the cause). No game and no reason: there is no saved game.
  struct LoadResult {
    GamePtr game;
    std::string error;
  };

  // The players of the profiles folder; the high-score table loaded; the
  // actions "save_game" and "load_game" subscribed.
  OrlenValeGameSession();
  // Writes the current player, then detaches its profile objects; the table
  // is saved as it goes.
  ~OrlenValeGameSession() override;

  mobrin_game::UserManager& user_manager() { return user_manager_; }
  HighScores& high_scores() { return high_scores_; }

  // Writes the game as the user's saved game. False, with the failure
  // logged, when it could not be written; the file is then the old one. No
  // game or no user writes nothing (a good save is never replaced by an
  // empty one).
  bool save_game(const GamePtr& game, const UserPtr& user);
  // The user's saved game. A file that cannot be read gives no game and the
  // reason, is logged and is moved aside to "game.sav.bad" (a free name
  // "game.sav.bad<n>" when that one is taken), byte for byte.
  LoadResult load_game(const UserPtr& user);
  // Whether anything is at the user's saved-game path.
  bool has_saved_game(const UserPtr& user) const;
  // Deletes what is at that path; a failure is logged.
  void delete_saved_game(const UserPtr& user);

  // Reads a saved game's bytes as load_game reads the file; path names it in
  // the reason.
  static LoadResult read_saved_game(const std::string& bytes, const std::string& path);

  // The user's saved-game path; empty without a user or with a folder name
  // that is not a player folder.
  static std::string saved_game_path(const UserPtr& user);

  // The registered names of the classes a saved game may hold. Naming them
  // here keeps their factories in every program that loads saved games.
  static const std::vector<std::string>& saved_classes();

 protected:
  // A new player gets a tutorial object; a stored one is kept.
  void on_user_changed() override;
  // A requested save, then a requested load (attached when one was read).
  void on_update(float seconds) override;

 private:
  void on_action(const mobrin_game::logic::BaseAction& action);

  mobrin_game::UserManager user_manager_;
  HighScores high_scores_;
  bool save_requested_ = false;
  bool load_requested_ = false;
  std::unique_ptr<mobrin_game::logic::PacketActionRegistrator> registrator_;
};

}  // namespace halvo::orlen_vale
