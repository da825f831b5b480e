#pragma once
// The screen stack of a game. It owns the session, updates it once per
// engine step unless paused, and listens on the session's dispatcher:
// "attach_game" pushes a new game screen, "detach_game" pops it, "pause" and
// "resume" count, "set_cursor" changes the mouse cursor.
//
// The stack holds plain screen pointers, so a game screen is kept here until
// the stack no longer holds it and no request is left to run: a detached
// screen lives until its pop has run, also when the next game is attached in
// the same step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/gui/ScreenSystem.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class BaseGameSession;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::mobrin_game::gui {

class App;
class BaseGameScreen;

class GameScreenSystem : public halvo::mobrin::ScreenSystem {
 public:
  // Over the application's widget manager and resource manager; the step
  // length is the application's update step.
  explicit GameScreenSystem(App& app);
  // The subscriptions go first, then the screens, then the session.
  ~GameScreenSystem() override;

  // Once, right after construction: the session and the subscriptions.
  void init();

  // ---- Overrides. -------------------------------------------------------------
  // Updates the session unless paused, then lets go of the game screens the
  // stack no longer holds.
  void on_calculate() override;

  // ---- Appended virtual operations, in order. --------------------------------
  virtual std::shared_ptr<logic::BaseGameSession> create_session();
  virtual std::shared_ptr<BaseGameScreen> create_game_screen();

  void on_action(const logic::BaseAction& action);

  App& app() const { return *app_; }
  const std::shared_ptr<logic::BaseGameSession>& session() const { return session_; }
  float tick_seconds() const { return tick_seconds_; }
  bool is_paused() const { return pause_count_ > 0; }
  int32_t pause_count() const { return pause_count_; }
  // The current game screen (empty while none is shown, or once released).
  const std::shared_ptr<BaseGameScreen>& game_screen() const { return game_screen_; }
  bool game_attached() const { return game_attached_; }

 private:
  void set_cursor(const std::string& name);
  void attach_game();
  void detach_game();
  void retire_game_screen();
  void release_retired_screens();

  App* app_;
  float tick_seconds_;
  std::shared_ptr<logic::BaseGameSession> session_;
  std::shared_ptr<BaseGameScreen> game_screen_;
  // Game screens given up but perhaps still stacked or with a request queued.
  std::vector<std::shared_ptr<BaseGameScreen>> retired_screens_;
  bool game_attached_ = false;
  std::unique_ptr<logic::PacketActionRegistrator> subscriptions_;
  int32_t pause_count_ = 0;
};

}  // namespace halvo::mobrin_game::gui
