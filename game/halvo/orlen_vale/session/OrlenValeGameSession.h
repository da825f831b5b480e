#pragma once
// The game's session: the one kept by the screen system for the whole run.
// To the base session it adds the players of the installation and the
// best-times table, read when the session is made.
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"

namespace halvo::orlen_vale {

class OrlenValeGameSession : public mobrin_game::logic::BaseGameSession {
 public:
  // The players of the profiles folder; the high-score table loaded.
  OrlenValeGameSession();
  // The table is saved as it goes.
  ~OrlenValeGameSession() override;

  mobrin_game::UserManager& user_manager() { return user_manager_; }
  HighScores& high_scores() { return high_scores_; }

 private:
  mobrin_game::UserManager user_manager_;
  HighScores high_scores_;
};

}  // namespace halvo::orlen_vale
