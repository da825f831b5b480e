/*
 * Runs the process from mounting the packages to the exit status. Configuration fills the
 * application's fields before the engine starts, because start-up then reads those fields, the
 * options and the package files. The skin comes next, since the title is taken from it, then the
 * layout property managers, the game resources and the main menu. What must outlive start-up
 * travels in a StartedGame, which is released before the application. Exceptions pass through all
 * of these steps and are turned into a message and a status of 1 only at the outermost call.
 */
#include "halvo/orlen_vale/app/ProgramMain.h"

#include <signal.h>

#include <climits>
#include <exception>
#include <ostream>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakInterface.h"
#include "framework/swtri/SWTri.h"
#include "halvo/Log.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/FontsPropertyValueSelecter.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr int cursor_area_size = 128;
constexpr float default_step_seconds = 0.01f;
constexpr const char* icon_file = "icon.png";
constexpr const char* levels_folder = "xml/levels";

// Every level file of the levels folder, in the packages and on disk, as a
// layout property manager named after the file.
void register_property_levels() {
  mobrin::PropertyManagerRegistry* registry = mobrin::property_manager_registry();
  if (registry == nullptr) return;
  FindFileData found;
  PakFindData* search = PakFindFirstFile(std::string(levels_folder) + "/*.xml", &found);
  if (search == nullptr) return;
  do {
    // Only the last dot counts and a name without one is kept whole: "CELLAR.XML" gives the id
    // "cellar", while the path below keeps the name as it was reported.
    const std::string::size_type dot = found.name.rfind('.');
    // Package entries are reported in upper case; levels are looked up by
    // their scene names, which are lower case.
    std::string id = dot == std::string::npos ? found.name : found.name.substr(0, dot);
    for (char& c : id) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    registry->add_manager(id, std::string(levels_folder) + "/" + found.name);
  } while (PakFindNextFile(search, &found));
  PakFindClose(search);
}

}  // namespace

void silence_logging() {
  halvo::set_log_limit(log_kind::error | log_kind::warning | log_kind::info, INT_MIN + 1);
}

void mount_packages(PakInterface* paks) {
  if (paks == nullptr) paks = gPakInterface;
  // With neither a given interface nor a global one, each add does nothing and mounting ends
  // quietly.
  const auto add = [paks](const std::string& path) {
    if (paks != nullptr) paks->AddPakFile(path);
  };
  add("packages/xml.pak");
  // The language file may itself come from the first package.
  const std::string& language = language_code();
  add("packages/xml_" + language + ".pak");
  add("packages/data.pak");
  add("packages/data_" + language + ".pak");
  add("packages/data_logo.pak");
}

void configure_app(OrlenValeApp& app) {
  app.companyName = company_name;
  app.productName = app_product();
  app.productVersion = app_version();
  // A first title made from the product name; start_game replaces it once the skin's texts are
  // loaded.
  app.title = platform::cp1251_to_utf16(app.productName);
  app.registryKey = app.companyName + "\\" + app.productName;

  // The whole run stays in the caller's working folder, where the packages
  // were mounted and the language and app.xml values read: Init changes
  // folders only when the command line names one (-changedir).
  app.programFolder.clear();

  app.syncToRefresh = true;
  app.threeDWanted = true;

  mobrin::set_path_postfix(app.companyName + "/" + app.productName + "/" + app_publisher());

  app.width = screen_width;
  app.height = screen_height;
  app.cursorAreaWidth = cursor_area_size;
  app.cursorAreaHeight = cursor_area_size;

  app.set_language_properties_path(lang_properties_file());
  app.set_common_properties_path(properties_file());

  // Before any configuration is read, so that a file without the key gets
  // this default written into it.
  mobrin::set_default_dt(default_step_seconds);
  app.load_configs();

  app.wantWindowed = !is_full_screen();
}

StartedGame start_game(OrlenValeApp& app) {
  app.Init();

  // Can only be asked after Init; the option is switched off when 3D is missing and is never
  // switched on here.
  if (!app.Is3DSupported()) set_acceleration_3d(false);

  mobrin::set_sound_volume(static_cast<int>(sfx_volume()));
  mobrin::set_music_volume(static_cast<int>(music_volume()));

  mobrin::set_resource_delay_load(resource_delay_load_value.value());

  mobrin::set_lang_properties_path(lang_properties_file());
  mobrin::set_language(language_code());
  mobrin::set_lang_strings_path(lang_strings_file());
  mobrin::set_skin_resources_path(resources_file());
  mobrin::set_screen_dimensions(screen_width, screen_height);

  // Must come before the first use of mobrin::skin(), which throws std::logic_error while no skin
  // is live; the title below is read from it too.
  mobrin::create_skin(app.resource_manager());
  mobrin::skin().load_resources("Common");

  mobrin::set_properties_path(properties_file());
  mobrin::create_second_skin(app.resource_manager());

  Kovra::InitTriangleVariantTable();

  // The window is made anew, now with its icon.
  app.iconPath = icon_file;
  app.CreateMainWindow();

  app.title = mobrin::skin().text("root/app/@title");
  if (platform::Window* window = app.mainWindow.load()) {
    window->set_title(platform::utf16_to_utf8(app.title));
  }

  if (load_all_property_levels_value.value()) register_property_levels();

  mobrin::PropertyManagerRegistry* registry = mobrin::property_manager_registry();
  // Design mode does not load every manager here; it makes the value selecter registry instead,
  // which the scene builder looks for before it sets an object type picker.
  if (!is_design_mode()) {
    if (registry != nullptr) registry->load_all();
  } else {
    mobrin::create_value_selecter_registry();
    install_script_pickers();
  }

  if (registry != nullptr) {
    // Added after load_all, so that call does not cover the common scene's manager.
    registry->add_manager(common_scene_name(),
                          std::string(levels_folder) + "/" + common_scene_name() + ".xml");
  }

  StartedGame game;
  game.game_resources = std::make_shared<mobrin_game::GameResources>(
      data_folder(), lang_data_folder(), "fonts", "gui", "sounds");
  game.game_resources->scan();
  mobrin_game::gui::GameScreenSystem* system = app.screen_system();
  if (system != nullptr && system->session() != nullptr) {
    system->session()->set_game_resources(game.game_resources);
  }

  if (is_design_mode()) mobrin_game::register_fonts_value_selecter(game.game_resources);

  if (system != nullptr) {
    game.main_menu = std::make_unique<MainMenuScreen>(*system);
    // The screen system gets a plain pointer; the menu stays owned by the StartedGame and must
    // live as long as the system may use it.
    system->push_screen(game.main_menu.get());
    if (is_show_logo())
      game.main_menu->set_intro(lang_data_folder() + "/animations/intro/intro.a3d");
  }
  return game;
}

void shut_down_game(OrlenValeApp& app, StartedGame& /*game*/) {
  mobrin_game::gui::GameScreenSystem* system = app.screen_system();
  if (system != nullptr && system->session() != nullptr) system->session()->remove_game();

  // The options screen may have switched the mode: the option follows the
  // window only when it no longer describes it.
  if (app.isWindowed == is_full_screen()) set_full_screen(!app.isWindowed);

  if (is_design_mode()) mobrin::skin().save();
}

std::string window_up_line(const std::vector<int>& taken) {
  std::vector<const char*> names;
  for (int sig : taken) {
    if (sig == SIGTERM) names.push_back("SIGTERM");
    if (sig == SIGINT) names.push_back("SIGINT");
    if (sig == SIGHUP) names.push_back("SIGHUP");
  }
  constexpr const char* what = " as closing its window does, saving the game in play: ready";
  if (names.empty()) return std::string("The window is up; no signal ends the program") + what;
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names read "SIGTERM, SIGINT or SIGHUP" and two read "SIGTERM or SIGINT", in the order
    // of `taken`; other signals were dropped above.
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return "The window is up; from now on " + list + (names.size() == 1 ? " ends" : " end") +
         " the program" + what;
}

int program_main(const std::function<void()>& before_loop) {
  silence_logging();
  mount_packages();
  // Declared before the started game, so it is destroyed after the menu and the resources even
  // when an exception unwinds this function.
  OrlenValeApp app;
  configure_app(app);
  StartedGame game = start_game(app);
  if (before_loop) before_loop();
  app.Start();
  shut_down_game(app, game);
  // Read before the teardown, so nothing released below can alter the result.
  const int status = app.exitStatus;
  game.main_menu.reset();
  game.game_resources.reset();
  return status;
}

int run_program(const std::function<void()>& before_loop) {
  std::string text;
  try {
    return program_main(before_loop);
  } catch (const std::exception& e) {
    // Copied, because the exception object is gone after its handler; by then program_main has
    // unwound and its application is destroyed, so the message box gets no parent window.
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  halvo::log_channels::exception().line() << "Start-up failed: " << text << std::endl;
  platform::message_box(nullptr, text, "Error", platform::win::MB_OK | platform::win::MB_ICONERROR);
  return 1;
}

}  // namespace halvo::orlen_vale
