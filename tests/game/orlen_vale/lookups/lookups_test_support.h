#pragma once
// What the tests of the game lookups and the editor's selecters share: a
// private folder as the current one, a headless game application
// (1024 x 768) whose screen system holds a plain session, an OrlenValeGame
// in that session with a current scene, and scene objects with renderables
// that fill their box in one colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/app/app_test_support.h"
#include "framework/graphics/Graphics.h"
#include "game_base/mobrin_game/app/game_app_test_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "platform/fs.h"

namespace lookups_test {

namespace ov = halvo::orlen_vale;
namespace gui = halvo::mobrin_game::gui;
namespace logic = halvo::mobrin_game::logic;

// A box of one colour at its position; keeps the scale it is given.
class BoxRenderable : public ov::SceneObjectRenderableInterface {
 public:
  explicit BoxRenderable(halvo::math::Dimensions2<int> size = {10, 10}, uint32_t rgb = 0x0000FF)
      : size_(size), rgb_(rgb) {}
  halvo::math::Point2<int> position() const override { return position_; }
  void set_position(const halvo::math::Point2<int>& position) override { position_ = position; }
  halvo::math::Dimensions2<int> dimensions() const override { return size_; }
  void set_scale(float scale) override { scale_ = scale; }
  float alpha() const override { return 1.0f; }
  void set_alpha(float) override {}
  float scale() const override { return scale_; }
  void set_draw_mode(int32_t) override {}
  bool is_ready() const override { return true; }
  bool hit_test(const halvo::math::Point2<int>&) const override { return false; }

 protected:
  void draw(Kovra::Graphics& g) override {
    g.SetColor(Kovra::Color(rgb_ >> 16 & 0xFF, rgb_ >> 8 & 0xFF, rgb_ & 0xFF));
    g.FillRect(position_.x, position_.y, size_.width, size_.height);
  }

 private:
  halvo::math::Dimensions2<int> size_;
  uint32_t rgb_;
  halvo::math::Point2<int> position_;
  float scale_ = 1.0f;
};

// An object of the type with a box renderable of the size at the position.
template <class T>
std::shared_ptr<T> make_object(const std::string& name, int32_t deep_level,
                               halvo::math::Point2<int> at = {0, 0},
                               halvo::math::Dimensions2<int> size = {10, 10}) {
  auto object = std::make_shared<T>(name, deep_level);
  object->set_renderable(std::make_shared<BoxRenderable>(size));
  object->set_dimensions(size);
  object->set_position(at);
  return object;
}

// The game's screen system with a plain session, and the game's application
// making it.
class PlainSessionSystem : public gui::GameScreenSystem {
 public:
  using GameScreenSystem::GameScreenSystem;
  std::shared_ptr<logic::BaseGameSession> create_session() override {
    return std::make_shared<logic::BaseGameSession>();
  }
};
class TestApp : public ov::OrlenValeApp {
 public:
  std::unique_ptr<gui::GameScreenSystem> create_screen_system() override {
    return std::make_unique<PlainSessionSystem>(*this);
  }
};

class GameFixture : public game_app_test::SkinnedAppFixture<TestApp> {
 protected:
  GameFixture() { ov::reset_path_caches_for_tests(); }
  ~GameFixture() override {
    if (app->screen_system() && app->screen_system()->session())
      app->screen_system()->session()->remove_game();
    ov::reset_path_caches_for_tests();
  }

  // The application's session, made with its screen system on first use.
  logic::BaseGameSession& Session() {
    if (app->screen_system() == nullptr) app->init_screen_system();
    return *app->screen_system()->session();
  }

  // The game in the session with the scene in it and current.
  void MakeCurrent(const std::shared_ptr<ov::OrlenValeScene>& scene) {
    Session().set_game(game);
    game->add_object(scene);
    game->set_current_scene(scene);
  }

  std::shared_ptr<ov::OrlenValeGame> game = std::make_shared<ov::OrlenValeGame>();
};

}  // namespace lookups_test
