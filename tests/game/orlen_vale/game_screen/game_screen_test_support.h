#pragma once
// What the game screen tests share: the player screens' headless game
// application (private per-user folders, skins, layout managers, the game's
// screen system and session), a game attached to the session with its game
// screen pushed, a recorder of the actions dispatched on the session, and
// scenes whose objects folder holds generated pictures for the background
// loading.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../player_screens/player_screens_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace game_screen_test {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;

// Notes the names of the actions dispatched on a session, in order; the
// subscriptions end with the recorder.
class ActionRecorder {
 public:
  ActionRecorder(halvo::mobrin_game::ActionDispatcher& dispatcher,
                 std::initializer_list<const char*> names)
      : registrations_(&dispatcher) {
    for (const char* name : names)
      registrations_.subscribe(
          halvo::mobrin_game::ActionName(name),
          [this, name](const logic::BaseAction&) { notes.emplace_back(name); });
  }

  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& note : notes) n += note == name ? 1 : 0;
    return n;
  }

  std::vector<std::string> notes;

 private:
  logic::PacketActionRegistrator registrations_;
};

class GameScreenFixture : public player_screens_test::PlayerScreensFixture {
 protected:
  // The actions of the game screen's interface and loading.
  static constexpr std::initializer_list<const char*> kScreenActions = {
      "add_renderable", "hide_interface", "start_resources_loading", "show_interface",
      "resources_loaded"};

  GameScreenFixture() { AttachGame(); }
  ~GameScreenFixture() override {
    recorder.reset();
    if (Session().game() != nullptr) Session().remove_game();
    Step();
  }

  // A new game attached to the session; its screen is pushed at the next
  // step, which this runs.
  void AttachGame() {
    game = std::make_shared<ov::OrlenValeGame>();
    Session().set_game(game);
    Step();
  }

  // The game screen the screen system holds (null without one).
  ov::OrlenValeGameScreen* Screen() const {
    return dynamic_cast<ov::OrlenValeGameScreen*>(system->game_screen().get());
  }

  halvo::mobrin_game::ActionDispatcher& Actions() const { return Session().actions(); }
  void Dispatch(const char* name) const {
    Actions().dispatch(logic::BaseAction(halvo::mobrin_game::ActionName(name)));
  }
  void DispatchScene(const halvo::mobrin_game::ActionName& name,
                     const std::shared_ptr<ov::OrlenValeScene>& scene) const {
    Actions().dispatch(logic::BaseAction::make(name, std::shared_ptr<logic::BaseScene>(scene)));
  }
  void AttachScene(const std::shared_ptr<ov::OrlenValeScene>& scene) const {
    DispatchScene(halvo::mobrin_game::action_names::attach_scene, scene);
  }
  void DetachScene(const std::shared_ptr<ov::OrlenValeScene>& scene) const {
    DispatchScene(halvo::mobrin_game::action_names::detach_scene, scene);
  }

  void Record(std::initializer_list<const char*> names = kScreenActions) {
    recorder = std::make_unique<ActionRecorder>(Actions(), names);
  }

  // `count` opaque pictures of size x size in the objects folder of the
  // scene `name`.
  void WriteScenePictures(const std::string& name, int count, int size) const {
    const std::string folder = ov::scene_objects_folder(name);
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0xFF336699u);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), size, size);
    for (int i = 0; i < count; ++i) {
      const std::string relative = folder + "/picture_" + std::to_string(i) + ".png";
      Write(relative, "");
      ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
    }
  }

  // The scene with its resource table built over its objects folder;
  // nothing of it is loaded yet.
  static std::shared_ptr<ov::OrlenValeScene> SceneWithResources(const std::string& name) {
    auto scene = std::make_shared<ov::OrlenValeScene>(name);
    scene->add_object(std::make_shared<ov::SceneResourcesObject>());
    return scene;
  }

  std::shared_ptr<ov::OrlenValeGame> game;
  std::unique_ptr<ActionRecorder> recorder;
};

}  // namespace game_screen_test
