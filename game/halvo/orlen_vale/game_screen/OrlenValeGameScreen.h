#pragma once
// The screen the game is played on. Game logic reaches it only through the
// session's actions: it builds the interface panel when a game is attached,
// counts "show_interface" / "hide_interface" to show the game's controls,
// loads a newly attached scene's resources on a worker thread behind a
// progress bar, flies the panel's picture out of a taken camera, titles the
// window with the scene in design mode and opens the game menu.
#include <atomic>
#include <memory>
#include <thread>

#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"

namespace halvo::mobrin {
class Control;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class ActionDispatcher;
class ActionName;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {
class BaseGame;
class BaseScene;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class GameMenuScreen;
class LoadSceneResourcesProgressRenderable;
class OptionsScreen;
class OrlenValeGameSession;
class PacketRenderables;
class RenderableSceneObject;
class SceneResourcesObject;

class OrlenValeGameScreen : public mobrin_game::gui::BaseGameScreen {
 public:
  // The keyboard control: Escape, the debug mail key and the designers'
  // keys (game_screen/GameScreenInputHandler.h). It keeps a plain pointer
  // back to this screen.
  class InputHandler;

  explicit OrlenValeGameScreen(mobrin_game::gui::GameScreenSystem& system);
  // "detach_game" stops a load before the pop; a load still running here
  // is only waited for, silently.
  ~OrlenValeGameScreen() override;

  // ---- Overrides. -------------------------------------------------------------
  // The base's sizing, then the options screen is let go and the result of
  // a held game menu is acted on.
  void on_become_top() override;
  // The base update, the loading progress (or its end) and the renderables
  // that finished.
  void update() override;

  // ---- Appended virtual operations. ------------------------------------------
  // A new OVInterfaceControl given the game.
  virtual std::shared_ptr<mobrin::Control> create_interface_control(
      const std::shared_ptr<mobrin_game::logic::BaseGame>& game);

  // Empty while no game is attached.
  const std::shared_ptr<mobrin::Control>& interface_control() const { return interface_control_; }
  // Null until the keyboard control is made.
  const std::shared_ptr<InputHandler>& key_control() const { return key_control_; }
  // The game's controls are visible while it is above 0.
  int interface_counter() const { return interface_counter_; }
  // True while a scene's resources load on the worker thread.
  bool is_loading() const { return loading_resources_ != nullptr; }
  const std::shared_ptr<SceneResourcesObject>& loading_resources() const {
    return loading_resources_;
  }
  const std::shared_ptr<LoadSceneResourcesProgressRenderable>& progress_renderable() const {
    return progress_renderable_;
  }
  const std::shared_ptr<GameMenuScreen>& game_menu() const { return game_menu_; }
  const std::shared_ptr<OptionsScreen>& options_screen() const { return options_screen_; }

  // The session of the screen system (null when it has none or another kind).
  OrlenValeGameSession* session() const;
  mobrin_game::ActionDispatcher* dispatcher() const;

 private:
  // The loading thread's share: the table it loads and its stop flag.
  struct LoadingParameter {
    SceneResourcesObject* resources = nullptr;
    std::atomic<bool> stop{false};
  };

  void on_action(const mobrin_game::logic::BaseAction& action);
  void attach_game(const std::shared_ptr<mobrin_game::logic::BaseGame>& game);
  void detach_game();
  void attach_scene(const std::shared_ptr<mobrin_game::logic::BaseScene>& scene);
  void detach_scene();
  void change_interface_counter(int delta);
  void take_camera(RenderableSceneObject* camera);
  void start_scene_loading(const std::shared_ptr<mobrin_game::logic::BaseScene>& scene);
  void stop_scene_loading();
  void dispatch(const mobrin_game::ActionName& name);

  // The game menu's side (game_screen/OrlenValeGameScreenMenu.cpp): on
  // "want_game_menu" or a lost focus, open the game menu; when this screen
  // is on top again, act on the held menu's result and let it go.
  void open_game_menu();
  void act_on_game_menu_result();

  std::shared_ptr<mobrin::Control> interface_control_;
  std::shared_ptr<InputHandler> key_control_;
  std::shared_ptr<SceneResourcesObject> loading_resources_;
  std::shared_ptr<LoadSceneResourcesProgressRenderable> progress_renderable_;
  int interface_counter_ = 1;
  std::shared_ptr<GameMenuScreen> game_menu_;
  std::shared_ptr<OptionsScreen> options_screen_;
  std::thread loading_thread_;
  LoadingParameter loading_parameter_;
  std::shared_ptr<mobrin_game::logic::PacketActionRegistrator> registrations_;
  std::shared_ptr<PacketRenderables> renderables_;
};

}  // namespace halvo::orlen_vale
