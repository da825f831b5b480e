#pragma once
// The application every game derives its own from: it owns the game screen
// system, ends the program when the screen stack runs empty, and turns the
// framework's focus hooks into the session's "app_got_focus" and
// "app_lost_focus" actions.
#include <memory>

#include "halvo/mobrin/app/App.h"

namespace halvo::mobrin_game::gui {

class GameScreenSystem;

class App : public halvo::mobrin::App {
 public:
  // The screen system stays empty until init_screen_system.
  App();
  // The screen system (with its session and screens) goes before the
  // engine's application part.
  ~App() override;

  // ---- Overrides. -------------------------------------------------------------
  // Dispatch "app_got_focus" / "app_lost_focus" when a session exists.
  void OnGotFocus() override;
  void OnLostFocus() override;
  void OnShutdown() override;
  // True without a screen system or with an empty screen stack.
  bool should_shutdown() override;
  // Replaces the owned system by a new one from create_screen_system, runs
  // its init and returns it.
  halvo::mobrin::ScreenSystem* init_screen_system() override;

  // ---- Appended virtual operations. ------------------------------------------
  // A plain GameScreenSystem over this application; games return their own.
  virtual std::unique_ptr<GameScreenSystem> create_screen_system();

  // Null before init_screen_system.
  GameScreenSystem* screen_system() const { return screen_system_.get(); }

 private:
  void dispatch_focus_action(bool got_focus);

  std::unique_ptr<GameScreenSystem> screen_system_;
};

}  // namespace halvo::mobrin_game::gui
