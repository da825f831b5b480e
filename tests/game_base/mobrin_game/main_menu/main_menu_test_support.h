#pragma once
// What the main menu tests share: renderables that record their updates and
// draws, a one-second intro animation, and a game application whose image
// loads of "gate_..." files wait at a gate the test opens, so that the
// resource and intro threads run over real files one load at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/display/DDImage.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/main_menu/BaseMainMenuScreen.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/a3d/animation_test_support.h"
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace main_menu_test {

class RecordingRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  void update(float seconds) override { updates.push_back(seconds); }
  std::vector<float> updates;
  int draws = 0;

 protected:
  void draw(Kovra::Graphics& /*g*/) override { ++draws; }
};

class RecordingProgress : public halvo::mobrin_game::BaseProgressRenderable {
 public:
  void update(float seconds) override { updates.push_back(seconds); }
  std::vector<float> updates;
  int draws = 0;

 protected:
  void draw(Kovra::Graphics& /*g*/) override { ++draws; }
};

// A red 10 x 8 rectangle at the origin that slides 20 pixels right in one
// second.
inline std::shared_ptr<animation_test::a3d::Animation> one_second_intro() {
  using namespace animation_test;
  namespace g = halvo::g;
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  make_rectangle(object, 0, 0, 10, 8);
  object.transform.set_position_keys(
      a3d_test::keys_of<g::LinearInterpolator<g::LinearKey<Vector3f>>>(
          {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(20, 0, 0), 1.0f}}));
  settle_ranges(*animation);
  object.transform.set_mode(g::Controller::clamp);
  give_texture(object.material, make_image(4, 4, 0xFFE01010u));
  return animation;
}

// Lets loads through one permit at a time.
class Gate {
 public:
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
    --waiting_;
    ++passed_;
    changed_.notify_all();
  }
  void allow(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    permits_ += count;
    changed_.notify_all();
  }
  void open() { allow(1 << 20); }
  // Waits until a load is held at the gate.
  bool wait_for_waiter() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
  }
  int passed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int permits_ = 0;
  int waiting_ = 0;
  int passed_ = 0;
};

// Loads of files named "gate_res..." and "gate_intro..." wait at their gate
// and give a 2 x 2 picture; every other file loads as usual.
class GatedApp : public halvo::mobrin_game::gui::App {
 public:
  std::unique_ptr<Kovra::DDImage> LoadImageFile(const std::string& path, bool commit) override {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    Gate* gate = name.rfind("gate_res", 0) == 0     ? &resource_gate
                 : name.rfind("gate_intro", 0) == 0 ? &intro_gate
                                                    : nullptr;
    if (gate == nullptr) return App::LoadImageFile(path, commit);
    gate->pass();
    auto image = std::make_unique<Kovra::DDImage>();
    image->Create(2, 2);
    return image;
  }
  Gate resource_gate;
  Gate intro_gate;
};

// Records its hooks; the progress renderable it makes is kept for the test.
class TestMenuScreen : public halvo::mobrin_game::gui::BaseMainMenuScreen {
 public:
  using BaseMainMenuScreen::BaseMainMenuScreen;
  void create_menu(halvo::mobrin::Control& /*menu*/) override { ++menus; }
  void on_intro_started() override { ++intros; }
  void on_loading_complete() override { ++completes; }
  std::shared_ptr<halvo::mobrin_game::BaseProgressRenderable> create_progress_renderable()
      override {
    progress = BaseMainMenuScreen::create_progress_renderable();
    return progress;
  }
  int menus = 0;
  int intros = 0;
  int completes = 0;
  std::shared_ptr<halvo::mobrin_game::BaseProgressRenderable> progress;
};

// A 1024 x 768 game application with its screen system, in a private folder.
class MenuFixture : public ::testing::Test, public skin_test::SkinEnvironment<GatedApp> {
 protected:
  MenuFixture() {
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);
    Write("values.xml", "<root/>");
    Write("common.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
    app->width = 1024;
    app->height = 768;
    system = std::make_unique<halvo::mobrin_game::gui::GameScreenSystem>(*app);
    system->init();
  }
  ~MenuFixture() override {
    app->resource_gate.open();
    app->intro_gate.open();
    screen.reset();
    halvo::mobrin_game::gui::BaseMainMenuScreen::wait_for_intro_threads();
    system.reset();
    halvo::mobrin::set_screen_dimensions(0, 0);
  }

  // A catalogue of `count` gated pictures given to the session.
  std::shared_ptr<halvo::mobrin_game::GameResources> Catalogue(int count) {
    for (int i = 0; i < count; ++i) Write("data/gui/gate_res" + std::to_string(i) + ".png", "x");
    auto resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    resources->scan();
    system->session()->set_game_resources(resources);
    return resources;
  }
  // A one-second intro whose texture load waits at the intro gate.
  std::string Intro() {
    auto animation = one_second_intro();
    animation->mesh_objects[0].material.textures.clear();
    animation->mesh_objects[0].material.current_texture.reset();
    animation->mesh_objects[0].material.texture_name = "gate_intro.png";
    Write("intro/intro.a3d", a3d_test::write_animation(*animation));
    return "intro/intro.a3d";
  }
  TestMenuScreen& Make() {
    screen = std::make_unique<TestMenuScreen>(*system);
    return *screen;
  }
  void Step(int count = 1) {
    for (int i = 0; i < count; ++i) system->calculate();
  }
  // Steps until the condition holds (the threads run meanwhile).
  bool StepUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }
  // Waits (without steps) until the catalogue has loaded `count`.
  static bool WaitLoaded(const halvo::mobrin_game::GameResources& resources, unsigned count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (resources.loaded_count() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Click(int x, int y) {
    const intptr_t at = static_cast<intptr_t>((y << 16) | (x & 0xFFFF));
    system->handle_message(0x200, 0, at);  // move
    system->handle_message(0x201, 1, at);  // left down
    system->handle_message(0x202, 0, at);  // left up
  }

  std::unique_ptr<halvo::mobrin_game::gui::GameScreenSystem> system;
  std::unique_ptr<TestMenuScreen> screen;
};

}  // namespace main_menu_test
