#include "halvo/mobrin_game/app/App.h"

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/main_menu/BaseMainMenuScreen.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace halvo::mobrin_game::gui {

App::App() = default;

App::~App() {
  screen_system_.reset();
  // An intro still loading for a menu screen that is gone reads through this
  // application's image loader: it must end before the engine part does.
  BaseMainMenuScreen::wait_for_intro_threads();
}

// Intros still loading for menu screens that are gone read through the
// application's image loader: on the way out, while the whole application
// is still there, they are awaited (the destructor waits again for an
// application destroyed without a shutdown, but only once the game's own
// part of it is gone).
void App::OnShutdown() {
  halvo::mobrin::App::OnShutdown();
  BaseMainMenuScreen::wait_for_intro_threads();
}

void App::OnGotFocus() {
  halvo::mobrin::App::OnGotFocus();
  dispatch_focus_action(true);
}

void App::OnLostFocus() {
  halvo::mobrin::App::OnLostFocus();
  dispatch_focus_action(false);
}

void App::dispatch_focus_action(bool got_focus) {
  if (screen_system_ == nullptr || screen_system_->session() == nullptr) return;
  const logic::BaseAction action(got_focus ? action_names::app_got_focus
                                           : action_names::app_lost_focus);
  screen_system_->session()->actions().dispatch(action);
}

bool App::should_shutdown() { return screen_system_ == nullptr || screen_system_->is_empty(); }

halvo::mobrin::ScreenSystem* App::init_screen_system() {
  // The old system (with its screens) goes before the new one is made, so
  // two never hang widgets into the tree at once.
  screen_system_.reset();
  screen_system_ = create_screen_system();
  if (screen_system_ != nullptr) screen_system_->init();
  return screen_system_.get();
}

std::unique_ptr<GameScreenSystem> App::create_screen_system() {
  return std::make_unique<GameScreenSystem>(*this);
}

}  // namespace halvo::mobrin_game::gui
