#pragma once
// A whole run of the engine's application under SDL's dummy drivers: a
// program folder with the configuration of fixed 10 ms steps, the engine's
// paths and a 1024 x 768 screen, the skin read from values files the test
// writes, and the program run as a main function would run it. Everything
// is undone at tear-down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "framework/app/app_test_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "platform/event_script.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace engine_run {

// A scripted left click: a move there, the button down and up.
inline void click(platform::Window& window, int x, int y) {
  EXPECT_TRUE(platform::push_mouse_move(&window, x, y));
  EXPECT_TRUE(platform::push_mouse_button(&window, x, y, 1, true));
  EXPECT_TRUE(platform::push_mouse_button(&window, x, y, 1, false));
}

class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment picks the headless back-end; this run goes through
    // SDL's own queue under the dummy driver the test runner asks for.
    platform::set_backend(platform::Backend::Sdl);
    if (const char* old = std::getenv("HALVO_3D")) saved_three_d_ = old;
    setenv("HALVO_3D", "0", 1);
    platform::fs::set_current_directory(env_.root());
    halvo::mobrin::detail::reset_paths_for_tests();
    halvo::mobrin::set_skin_language("en");
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);

    const std::string config = env_.programFolder() + "/config";
    platform::fs::create_directory(config);
    std::ofstream(config + "/config.cfg.xml")
        << "<root><app dt=\"0.01\" dt_fixed=\"true\"/></root>";
    Write("common.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
  }

  void TearDown() override {
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    halvo::mobrin::set_resource_delay_load(false);
    halvo::mobrin::set_screen_dimensions(0, 0);
    halvo::mobrin::set_data_folder("data/");
    halvo::mobrin::detail::reset_paths_for_tests();
    if (saved_three_d_)
      setenv("HALVO_3D", saved_three_d_->c_str(), 1);
    else
      unsetenv("HALVO_3D");
  }

  // A file below the run's root (the skin's values are "values.xml").
  void Write(const std::string& name, const std::string& bytes) const {
    const std::string path = env_.root() + "/" + name;
    halvo::create_directories(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Runs the program as a main function would, the skins made over the
  // application's resource manager: true when it ended cleanly.
  template <class App, class... Args>
  bool RunProgram(const std::string& product, Args&&... args) {
    auto app = std::make_unique<App>(std::forward<Args>(args)...);
    app->companyName = "Halvo77";
    app->productName = product;
    app->registryKey = "Halvo77\\" + product;
    app->width = 1024;
    app->height = 768;
    app->autoStartLoadingThread = false;
    halvo::mobrin::create_skin(app->resource_manager());
    halvo::mobrin::create_common_skin(app->resource_manager());
    app->Init();
    app->Start();
    const bool ended_cleanly = app->isShutDown && app->is_finished();
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    app.reset();
    return ended_cleanly;
  }

  app_test::AppEnvironment env_;
  std::optional<std::string> saved_three_d_;
};

}  // namespace engine_run
