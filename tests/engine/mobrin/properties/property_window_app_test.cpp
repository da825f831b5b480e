// F9 in the engine's window procedure: it shows and hides the designers'
// property window, hiding saves the two layout managers, and outside design
// mode (or without the library) nothing is loaded and nothing happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_property_wnd.h"
#include "framework/app/app_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/app/App.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/dynamic_library.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using halvo::mobrin::PropertyWindow;

class TestApp : public halvo::mobrin::App {
 public:
  bool should_shutdown() override { return false; }
  halvo::mobrin::ScreenSystem* init_screen_system() override {
    system = std::make_unique<halvo::mobrin::ScreenSystem>(widgetManager, resource_manager());
    return system.get();
  }
  std::unique_ptr<halvo::mobrin::ScreenSystem> system;
};

class PropertyWindowKey : public ::testing::Test {
 protected:
  // One world for the program: the configuration's paths are fixed on
  // first use.
  // The configuration's files are fixed here, beside the first program
  // folder, before any test moves the program elsewhere.
  static void SetUpTestSuite() {
    shared_env = new app_test::AppEnvironment;
    halvo::mobrin::config_file_paths("config");
  }
  static void TearDownTestSuite() {
    delete shared_env;
    shared_env = nullptr;
  }

  void TearDown() override {
    app.reset();
    module.unload();
    platform::fs::set_module_path_for_tests(env().programPath());
  }

  static app_test::AppEnvironment& env() { return *shared_env; }

  // The application configuration beside the program, then an application
  // whose program folder holds the test window when asked.
  void Start(bool design_mode, bool with_library) {
    const std::string config = env().programFolder() + "/config";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/config.cfg.xml")
        << "<root><debug design_mode=\"" << (design_mode ? "true" : "false") << "\"/></root>";

    // A program folder of its own for every test, so each load is fresh.
    const std::string folder = env().root() + "/bin" + std::to_string(++installs);
    std::filesystem::create_directories(folder);
    platform::fs::set_module_path_for_tests(folder + "/program");
    if (with_library) {
      std::filesystem::copy_file(FAKE_PROPERTY_WND_MODULE, folder + "/libproperty_wnd.so");
      module = platform::DynamicLibrary::load_beside_program("property_wnd");
      ASSERT_TRUE(module.is_loaded()) << module.error();
      state = module.function<fake_property_wnd::StateEntry>(fake_property_wnd::state_entry_name)();
      state->reset();
    }

    app = std::make_unique<TestApp>();
    app->productName = "PropertyWindowProduct";
    app->companyName = "TestCompany";
    app->autoStartLoadingThread = false;
    app->set_common_properties_path(folder + "/properties.xml");
    app->set_language_properties_path(folder + "/properties_en.xml");
    app->Init();
    ASSERT_NE(app->mainWindow.load(), nullptr);
  }

  void PressF9() {
    platform::Window* window = app->mainWindow.load();
    window->procedure()(window, platform::win::WM_KEYDOWN, platform::win::VK_F9, 0);
  }

  static inline app_test::AppEnvironment* shared_env = nullptr;
  static inline int installs = 0;
  std::unique_ptr<TestApp> app;
  platform::DynamicLibrary module;
  fake_property_wnd::State* state = nullptr;
};

TEST_F(PropertyWindowKey, F9ShowsTheWindowOnlyInDesignModeWithTheLibrary) {
  struct Case {
    const char* name;
    bool design_mode;
    bool with_library;
    bool shown;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"design mode", true, true, true, {"set_callback", "show"}},
      {"no design mode", false, true, false, {}},
      {"no library", true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.design_mode, c.with_library);
    PressF9();
    EXPECT_EQ(PropertyWindow::instance().is_shown(), c.shown);
    if (state != nullptr) {
      EXPECT_EQ(state->calls, c.calls);
    }
    // Without a window nothing is ever selected.
    std::vector<halvo::properties::Properties*> selected;
    if (!c.shown) {
      EXPECT_FALSE(PropertyWindow::instance().selected_sets(selected));
    }
    TearDown();
    state = nullptr;
  }
}

TEST_F(PropertyWindowKey, HidingWithF9SavesBothManagersAndTheAppLetsTheWindowGo) {
  Start(true, true);
  PressF9();
  ASSERT_TRUE(PropertyWindow::instance().is_shown());
  halvo::mobrin::common_property_manager()->add_properties("root/a")->add_property(
      std::make_shared<halvo::properties::Property>("x", "1"));
  halvo::mobrin::lang_property_manager()->add_properties("root/b")->add_property(
      std::make_shared<halvo::properties::Property>("y", "2"));

  PressF9();
  EXPECT_FALSE(PropertyWindow::instance().is_shown());
  EXPECT_EQ(state->calls.back(), "hide");
  EXPECT_FALSE(halvo::mobrin::common_property_manager()->is_modified());
  EXPECT_FALSE(halvo::mobrin::lang_property_manager()->is_modified());
  const std::string folder = env().root() + "/bin" + std::to_string(installs);
  EXPECT_TRUE(std::filesystem::exists(folder + "/properties.xml"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/properties_en.xml"));

  app.reset();
  EXPECT_EQ(PropertyWindow::existing(), nullptr);
  EXPECT_EQ(state->calls.back(), "set_callback(null)");
}

}  // namespace
