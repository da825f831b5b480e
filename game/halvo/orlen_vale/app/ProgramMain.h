#pragma once
// The life of the process: mount the packages, build the application, fill
// in its identity, paths and options, start the engine, the skins, the
// layout property managers and the game resources, queue the main menu, run
// the loop, then bring the full-screen option in line with the window and
// tear everything down. The steps are separate functions so that tests can
// look at what each left behind; program_main runs them in order.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PakInterface;

namespace halvo::mobrin_game {
class GameResources;
}

namespace halvo::orlen_vale {

class MainMenuScreen;
class OrlenValeApp;

// The company part of the registry key and of the product folder.
inline constexpr const char* company_name = "Halvo77";

// What start-up builds for the run. The main menu goes before the game
// resources, and both before the application.
struct StartedGame {
  std::shared_ptr<mobrin_game::GameResources> game_resources;
  std::unique_ptr<MainMenuScreen> main_menu;
};

// Every log limit lowered to the smallest int: nothing is logged unless the
// log configuration file raises the limits.
void silence_logging();
// The packages of the working folder, the language's among them, added to
// `paks` (the process's interface by default); a missing package is no
// error.
void mount_packages(PakInterface* paks = nullptr);
// Identity, product folder, window size, layout property files, the step
// default, the configuration files and the window mode.
void configure_app(OrlenValeApp& app);
// The engine and the framework, volumes, engine paths, skins, the window
// made anew with its icon and title, the layout property managers, the game
// resources and the main menu queued for the first tick.
StartedGame start_game(OrlenValeApp& app);
// After the loop: the game detached, the full-screen option made to match
// the window, and in design mode the skin saved.
void shut_down_game(OrlenValeApp& app, StartedGame& game);

// The line the program prints once its window is up, for whoever started
// it and waits to end it by a signal: which of the signals `taken` (as
// platform::end_request_signals gives them) now end it as closing its
// window does, ending in the word such a starter waits for, "ready".
std::string window_up_line(const std::vector<int>& taken);

// The whole run; `before_loop` is called once start-up is done and the
// window is up, just before the loop. Returns the application's exit status
// (0 after a normal end). Start-up exceptions are not caught here.
int program_main(const std::function<void()>& before_loop = {});

// program_main for the process's main function: an exception that escapes
// it is shown in a message box and written to the log, and the result is 1.
int run_program(const std::function<void()>& before_loop = {});

}  // namespace halvo::orlen_vale
