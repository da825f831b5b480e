#pragma once
// The first screen of a game: while the game resources load it shows the
// makers' logos, then the intro animation when there is one, or else a
// loading bar; then the final background and the menu the game builds.
//
// Threads: the resources load on a resource thread (the catalogue's counts
// and tables are safe to read meanwhile) which is stopped and joined when
// loading ends; the intro file loads on an intro thread that is collected
// once done. The intro thread shares its job with the screen, so a screen
// destroyed while the intro still loads leaves the thread a live job: the
// thread is joined then when the application is shutting down (one file
// load bounds the wait), and otherwise left to finish and joined later by
// wait_for_intro_threads (run by the game application before it goes, and
// at program exit). No thread is ever killed.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::mobrin_game {
class BaseProgressRenderable;
class BaseRenderable;
class GameResources;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::gui {

class GameScreenSystem;
class LogoFader;
class MenuIntroBackgoundControl;

class BaseMainMenuScreen : public mobrin::BasicScreen {
 public:
  // The resource thread's job: the catalogue and the request to stop, read
  // before each resource.
  struct ResourceJob {
    GameResources* resources = nullptr;
    std::atomic<bool> stop_requested{false};
  };
  // The intro thread's job, shared with the thread: it writes `result`, then
  // sets `done`; the screen reads `result` only after seeing `done`.
  struct IntroJob {
    std::shared_ptr<mobrin::a3d::Animation> result;
    std::string path;
    std::atomic<bool> done{false};
  };

  // The root control and the menu control take the application's size; the
  // background control lies under the menu control.
  explicit BaseMainMenuScreen(GameScreenSystem& system);
  // stop_loading first.
  ~BaseMainMenuScreen() override;

  // ---- Screen operations. -----------------------------------------------------
  // The first time: loading starts, the logos show, the intro starts loading.
  void on_become_top() override;
  // One engine step: collects the intro, moves the stages on.
  void update() override;

  // ---- Appended virtual operations, in order. --------------------------------
  // The game builds its buttons into the menu control.
  virtual void create_menu(mobrin::Control& menu) = 0;
  virtual void on_intro_started();
  // Once, when loading is over and only the final background is left.
  virtual void on_loading_complete();
  // A new DefaultLoadProgressRenderable.
  virtual std::shared_ptr<BaseProgressRenderable> create_progress_renderable();
  // The root control's size in (32, 117, 182).
  virtual std::shared_ptr<BaseRenderable> create_background_renderable();

  // Replaces the logos by those of the folder.
  void set_logo_folder(const std::string& folder);
  // The .a3d file of the intro, loaded from the first showing on.
  void set_intro_animation(const std::string& path);

  // Starts the resource thread unless the session's catalogue is complete
  // (no catalogue, or all loaded: no thread and no bar).
  void start_loading();
  // Once loading is over: the final background and the menu.
  void finish_loading();
  // Stops and joins the resource thread; at application shutdown also joins
  // the intro thread. Shows the menu control.
  void stop_loading();

  GameScreenSystem& game_screen_system() const { return *system_; }
  mobrin::Control& menu_control() { return menu_control_; }
  MenuIntroBackgoundControl& background_control() const { return *background_control_; }
  LogoFader* logo_fader() const { return logo_fader_.get(); }
  bool is_loading() const { return game_resources_ != nullptr; }
  bool intro_thread_running() const { return intro_thread_.joinable(); }

  // Joins the intro threads of screens destroyed while their intro was still
  // loading (each is bounded by one file load).
  static void wait_for_intro_threads();

 private:
  void start_intro_thread();
  void collect_intro();

  GameScreenSystem* system_;
  mobrin::Control menu_control_;
  std::unique_ptr<LogoFader> logo_fader_;
  bool finished_ = false;
  bool started_ = false;
  bool complete_notified_ = false;
  std::shared_ptr<GameResources> game_resources_;
  std::shared_ptr<MenuIntroBackgoundControl> background_control_;
  std::thread resource_thread_;
  ResourceJob resource_job_;
  std::thread intro_thread_;
  std::shared_ptr<IntroJob> intro_job_;
  std::shared_ptr<mobrin::a3d::Animation> intro_animation_;
};

}  // namespace halvo::mobrin_game::gui
