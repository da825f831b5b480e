// The program's start-up and shutdown run in this process, step by step,
// under SDL's dummy drivers over a working folder the test writes: the
// packages of the language, the configuration written back, the window
// mode, the layout property managers of the levels, design mode, the logos,
// the main menu at the first tick, and the full-screen option at exit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/app_test_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "game/orlen_vale/app/program_test_support.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 500;

// The game's application that notes the screen on top before and after its
// first update, then closes its window.
class RunApp : public ov::OrlenValeApp {
 public:
  bool UpdateApp() override {
    const bool first = updates == 0;
    if (first) top_before_first = screen_system()->top_screen();
    const bool result = ov::OrlenValeApp::UpdateApp();
    if (first) top_after_first = screen_system()->top_screen();
    if (++updates == 3 || updates == kMaxUpdates) {
      if (platform::Window* window = mainWindow.load())
        window->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }
  int updates = 0;
  const void* top_before_first = nullptr;
  const void* top_after_first = nullptr;
};

class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(platform::Backend::Sdl);
    for (int kind = 0; kind < 3; ++kind) {
      saved_limits_[0][kind] = halvo::log_limit(halvo::master_log_filter(), kind);
      saved_limits_[1][kind] = halvo::log_limit(halvo::default_log_filter(), kind);
    }
    saved_three_d_ = program_test::ChooseThreeD(false);
    platform::fs::create_directory(Work(""));
    platform::fs::set_current_directory(Work(""));
    m::detail::reset_paths_for_tests();
    ov::reset_path_caches_for_tests();
    // The smallest content a start needs: an empty "Common" group, the
    // layout property files and the language's texts.
    WriteFile("xml/resources.xml",
              "<ResourceManifest>\n<Resources id=\"Common\">\n</Resources>\n</ResourceManifest>\n");
    WriteFile("xml/properties.xml", "<root/>");
    WriteFile("xml_en/properties_en.xml", "<root/>");
    WriteFile("xml_en/en.xml", "<root><app title=\"Orlen Vale\"/></root>");
    WriteFile("xml_de/properties_de.xml", "<root/>");
  }

  void TearDown() override {
    Stop();
    // Logging as it was before start-up silenced it.
    for (int kind = 0; kind < 3; ++kind) {
      halvo::log_limit(halvo::master_log_filter(), kind) = saved_limits_[0][kind];
      halvo::log_limit(halvo::default_log_filter(), kind) = saved_limits_[1][kind];
    }
    program_test::RestoreProgramGlobals(saved_three_d_);
  }

  std::string Work(const std::string& name) const { return env.root() + "/game/" + name; }

  // A file below the working folder, its folders made.
  void WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = Work(name);
    halvo::create_directories(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void WritePackage(const std::string& name, const std::vector<pak_test::Entry>& entries) const {
    const std::string path = Work(name);
    halvo::create_directories(path.c_str());
    pak_test::WritePackage(path, entries);
  }
  // The application configuration beside the program.
  std::string AppConfigPath() const { return env.programFolder() + "/config/config.cfg.xml"; }
  void WriteAppConfig(const std::string& debug) const {
    platform::fs::create_directory(env.programFolder() + "/config");
    std::ofstream(AppConfigPath())
        << "<root><app dt_fixed=\"true\"/><debug " << debug << "/></root>";
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Start-up as program_main runs it, over a package interface of its own.
  void Start() {
    ov::silence_logging();
    published.reset();
    paks = std::make_unique<PakInterface>();
    published.emplace(paks.get());
    ov::mount_packages(paks.get());
    app = std::make_unique<RunApp>();
    ov::configure_app(*app);
    game = ov::start_game(*app);
  }
  // What start-up made goes, in program_main's order, and every cached path
  // with it, ready for the next start.
  void Stop() {
    game = {};
    app.reset();
    m::destroy_skin();
    m::destroy_common_skin();
    m::detail::reset_paths_for_tests();
    ov::reset_path_caches_for_tests();
  }
  // The loop and shutdown as program_main runs them.
  void RunAndShutDown() {
    app->Start();
    ov::shut_down_game(*app, game);
  }

  app_test::AppEnvironment env;
  std::unique_ptr<PakInterface> paks;
  std::optional<pak_test::Published> published;
  std::unique_ptr<RunApp> app;
  ov::StartedGame game;

 private:
  std::optional<std::string> saved_three_d_;
  int32_t saved_limits_[2][3] = {};
};

TEST_F(ProgramStartTest, AFirstStartWritesItsDefaultsAndShowsTheMainMenuAtTheFirstTick) {
  Start();
  // Logging is silenced before anything else.
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(halvo::log_limit(halvo::master_log_filter(), kind), INT_MIN) << kind;
    EXPECT_EQ(halvo::log_limit(halvo::default_log_filter(), kind), INT_MIN) << kind;
  }
  // No language file: "en", and the file now says so.
  EXPECT_EQ(ov::language_code(), "en");
  EXPECT_NE(Read(Work("language_id.xml")).find("lang=\"en\""), std::string::npos);
  // No app.xml: the default product, written back.
  EXPECT_EQ(app->productName, "UnnamedProduct");
  EXPECT_EQ(app->registryKey, "Halvo77\\UnnamedProduct");
  EXPECT_EQ(m::path_postfix(), "Halvo77/UnnamedProduct/pellbrook");
  EXPECT_NE(Read(Work("xml/app.xml")).find("product=\"UnnamedProduct\""), std::string::npos);
  EXPECT_EQ(app->width, 1024);
  EXPECT_EQ(app->height, 768);
  EXPECT_EQ(app->cursorAreaWidth, 128);
  EXPECT_EQ(app->cursorAreaHeight, 128);
  // No app/@dt: 10 ms steps, and 0.01 written into the configuration.
  EXPECT_EQ(app->step_ms(), 10u);
  EXPECT_NE(Read(AppConfigPath()).find("dt=\"0.0099"), std::string::npos) << Read(AppConfigPath());
  // The full-screen option defaults to true: the window is not windowed.
  EXPECT_TRUE(ov::is_full_screen());
  EXPECT_FALSE(app->wantWindowed);
  EXPECT_FALSE(app->isWindowed);
  // The title comes from the language's texts.
  EXPECT_EQ(app->title, L"Orlen Vale");
  // The two layout property files of the language and the common one.
  ASSERT_NE(m::lang_property_manager(), nullptr);
  EXPECT_EQ(m::lang_property_manager()->file_name(), "xml_en/properties_en.xml");
  EXPECT_EQ(m::common_property_manager()->file_name(), "xml/properties.xml");
  // The game's own session holds the game resources.
  auto* session = dynamic_cast<ov::OrlenValeGameSession*>(app->screen_system()->session().get());
  ASSERT_NE(session, nullptr);
  ASSERT_NE(game.game_resources, nullptr);
  ASSERT_NE(game.main_menu, nullptr);
  // Logos are shown unless switched off.
  EXPECT_NE(game.main_menu->logo_fader(), nullptr);

  RunAndShutDown();
  EXPECT_EQ(app->top_before_first, nullptr);
  EXPECT_EQ(app->top_after_first, game.main_menu.get());
  EXPECT_LT(app->updates, kMaxUpdates);
  EXPECT_EQ(app->exitStatus, 0);
  // Full screen from start to end: the option stays.
  EXPECT_TRUE(ov::is_full_screen());
}

TEST_F(ProgramStartTest, TheLanguageOfTheLanguageFileNamesThePackagesAndFiles) {
  struct Case {
    const char* lang;  // "" : no language file
    std::vector<std::string> mounted;
    std::vector<std::string> not_mounted;
    const wchar_t* title;
  };
  const Case cases[] = {
      {"de",
       {"from_xml", "from_xml_de", "from_data", "from_data_de", "from_logo"},
       {"from_xml_en", "from_data_en"},
       L"Orlen Tal"},
      {"",
       {"from_xml", "from_xml_en", "from_data", "from_data_en", "from_logo"},
       {"from_xml_de", "from_data_de"},
       L"Orlen Vale"},
  };
  for (const char* name : {"xml", "xml_en", "xml_de", "data", "data_en", "data_de"}) {
    std::vector<pak_test::Entry> entries = {{std::string("from_") + name, "x"}};
    // The German texts come from their package only.
    if (std::string(name) == "xml_de")
      entries.push_back({"xml_de\\de.xml", "<root><app title=\"Orlen Tal\"/></root>"});
    WritePackage(std::string("packages/") + name + ".pak", entries);
  }
  WritePackage("packages/data_logo.pak", {{"from_logo", "x"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    std::filesystem::remove(Work("language_id.xml"));
    if (*c.lang)
      WriteFile("language_id.xml", std::string("<root><language lang=\"") + c.lang + "\"/></root>");
    Stop();
    Start();
    for (const std::string& entry : c.mounted) EXPECT_TRUE(paks->ExistsInPak(entry)) << entry;
    for (const std::string& entry : c.not_mounted) EXPECT_FALSE(paks->ExistsInPak(entry)) << entry;
    EXPECT_EQ(app->title, c.title);
    const std::string lang = *c.lang ? c.lang : "en";
    EXPECT_EQ(m::lang_property_manager()->file_name(),
              "xml_" + lang + "/properties_" + lang + ".xml");
  }
}

TEST_F(ProgramStartTest, LevelFilesOfPackagesAndDiskBecomePropertyManagers) {
  struct Case {
    const char* what;
    const char* debug;
    bool levels;  // a, b and c registered
    bool design;  // saving kept on, the selecter registry made
  };
  const Case cases[] = {
      {"levels off", "load_all_property_levels=\"false\"", false, false},
      {"levels on", "load_all_property_levels=\"true\"", true, false},
      {"design mode", "load_all_property_levels=\"true\" design_mode=\"true\"", true, true},
  };
  WritePackage("packages/xml.pak", {{"xml\\levels\\a.xml", "<root/>"},
                                    {"xml\\levels\\b.xml", "<root/>"},
                                    {"xml\\levels\\notes.txt", "x"}});
  WriteFile("xml/levels/c.xml", "<root/>");
  WriteFile("xml/levels/common_scene.xml", "<root/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stop();
    WriteAppConfig(c.debug);
    Start();
    m::PropertyManagerRegistry* registry = m::property_manager_registry();
    ASSERT_NE(registry, nullptr);
    for (const char* id : {"a", "b", "c"}) {
      const auto manager = registry->find_manager(id);
      EXPECT_EQ(manager != nullptr, c.levels) << id;
      // Package entries are named in upper case; the file opens either way.
      if (manager) {
        EXPECT_TRUE(manager->file_name() == std::string("xml/levels/") + id + ".xml" ||
                    manager->file_name() == std::string("xml/levels/") + char(*id - 32) + ".XML")
            << manager->file_name();
      }
    }
    EXPECT_EQ(registry->find_manager("notes"), nullptr);
    const auto common_scene = registry->find_manager("common_scene");
    ASSERT_NE(common_scene, nullptr);
    EXPECT_EQ(common_scene->file_name(), "xml/levels/common_scene.xml");
    EXPECT_EQ(registry->saving_disabled(), !c.design);
    EXPECT_EQ(common_scene->saving_disabled(), !c.design);
    if (c.design) {
      EXPECT_NE(m::value_selecter_registry(), nullptr);
    }
  }
}

TEST_F(ProgramStartTest, WithoutLogosTheMainMenuGetsNeitherLogosNorIntro) {
  WriteAppConfig("show_logo=\"false\"");
  Start();
  ASSERT_NE(game.main_menu, nullptr);
  EXPECT_EQ(game.main_menu->logo_fader(), nullptr);
}

// The option is rewritten at exit only when it no longer describes the
// window's mode.
TEST_F(ProgramStartTest, TheFullScreenOptionFollowsTheWindowAtExit) {
  struct Case {
    bool option;            // options/@full_screen at the start
    bool windowed_at_exit;  // the window's mode when the loop ended
    bool option_after;
  };
  const Case cases[] = {
      {true, true, false},
      {true, false, true},
      {false, true, false},
      {false, false, true},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.windowed_at_exit));
    ov::set_full_screen(c.option);
    app->isWindowed = c.windowed_at_exit;
    ov::shut_down_game(*app, game);
    EXPECT_EQ(ov::is_full_screen(), c.option_after);
  }
}

}  // namespace
