#pragma once
// What the game application and game screen tests share: a private folder
// as the current one, a headless game application (1024 x 768, its screen
// system made as initialisation makes it) with skins over empty values
// files, and a renderable that fills a box and moves right as it updates.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/app/app_test_support.h"
#include "framework/graphics/Graphics.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "platform/fs.h"

namespace game_app_test {

namespace gui = halvo::mobrin_game::gui;

// A box of one colour; each update moves it right by `speed` pixels a second.
class Box : public halvo::mobrin_game::BaseRenderable {
 public:
  Box(int x, int y, int size, uint32_t rgb, float speed = 0.0f)
      : x_(static_cast<float>(x)), y_(y), size_(size), rgb_(rgb), speed_(speed) {}
  void update(float seconds) override {
    x_ += speed_ * seconds;
    ++updates;
  }
  void draw(Kovra::Graphics& g) override {
    g.SetColor(Kovra::Color(rgb_ >> 16 & 0xFF, rgb_ >> 8 & 0xFF, rgb_ & 0xFF));
    g.FillRect(static_cast<int>(x_), y_, size_, size_);
  }
  int x() const { return static_cast<int>(x_); }
  int updates = 0;

 private:
  float x_;
  int y_;
  int size_;
  uint32_t rgb_;
  float speed_;
};

// A session that counts its own update hook.
class CountingSession : public halvo::mobrin_game::logic::BaseGameSession {
 public:
  int updates = 0;
  // Run by the next update only.
  std::function<void()> on_update_once;

 protected:
  void on_update(float) override {
    ++updates;
    if (on_update_once) std::exchange(on_update_once, nullptr)();
  }
};

// The game's screen system and application as a game makes them.
class TestSystem : public gui::GameScreenSystem {
 public:
  using GameScreenSystem::GameScreenSystem;
  std::shared_ptr<halvo::mobrin_game::logic::BaseGameSession> create_session() override;
};
class TestApp : public gui::App {
 public:
  // The next screen system made gets no session.
  bool without_session = false;
  std::unique_ptr<gui::GameScreenSystem> create_screen_system() override {
    return std::make_unique<TestSystem>(*this);
  }
};

inline std::shared_ptr<halvo::mobrin_game::logic::BaseGameSession> TestSystem::create_session() {
  if (static_cast<TestApp&>(app()).without_session) return nullptr;
  return std::make_shared<CountingSession>();
}

// An application of the given class over a private working folder, with both
// skins made over its resource manager, as the game's screens need them.
template <class AppT>
class SkinnedAppFixture : public ::testing::Test {
 protected:
  SkinnedAppFixture() {
    platform::fs::set_current_directory(env.root());
    halvo::mobrin::detail::reset_paths_for_tests();
    halvo::mobrin::set_skin_language("en");
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);
    app = std::make_unique<AppT>();
    app->width = 1024;
    app->height = 768;
    Write("values.xml", "<root/>");
    Write("common.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(app->resource_manager());
    halvo::mobrin::create_common_skin(app->resource_manager());
  }
  ~SkinnedAppFixture() override {
    app.reset();
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    halvo::mobrin::set_resource_delay_load(false);
    halvo::mobrin::set_screen_dimensions(0, 0);
    halvo::mobrin::set_data_folder("data/");
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  // Writes a file below the folder, making its folders.
  void Write(const std::string& name, const std::string& bytes) const {
    const std::string path = env.root() + "/" + name;
    halvo::create_directories(path.c_str());
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_or_replace);
    ASSERT_NE(file, platform::fs::invalid_handle) << name;
    platform::fs::write(file, bytes.data(), bytes.size());
    platform::fs::close(file);
  }

  app_test::AppEnvironment env;
  std::unique_ptr<AppT> app;
};

class GameAppFixture : public SkinnedAppFixture<TestApp> {
 protected:
  // The screen system as initialisation makes it.
  gui::GameScreenSystem& System() {
    if (app->screen_system() == nullptr) app->init_screen_system();
    return *app->screen_system();
  }
  CountingSession& Session() { return static_cast<CountingSession&>(*System().session()); }
  void Dispatch(const halvo::mobrin_game::logic::BaseAction& action) {
    Session().actions().dispatch(action);
  }
};

}  // namespace game_app_test
