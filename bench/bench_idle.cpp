// The built program left alone under SDL's dummy drivers, in two places a
// player leaves it: the main menu as a new player first meets it (the
// new-player screen up), and the first scene (a player who logged in last
// time and the designers' fast start, which goes straight into a new game).
// Each place is run twice, left idle for the given time and for twice that,
// each run recorded as a demo; the report gives the share of one core the
// process took while idle, the steps per second while idle (the demos'
// lengths are the update counts at their ends: the longer run's extra steps
// over its extra time) and whether each recording plays back by itself to
// the update it ended at. Both places are measured in 3D and with 3D off.
// Goal: under 10 % of one core idle, 100 steps per second kept.
//
// Then the same on a real X server without a GPU, when Xvfb is installed
// (tools/install-deps): one of its own on a display number it finds free,
// ended with the runs. There SDL's window system and, in 3D, OpenGL on a
// software rasteriser do their real work. Goal: the main menu under 25 %
// and a scene under 10 % of one core.
//
// Usage: bench_idle [program [content folder [seconds]]]; by default the
// program beside this one and the generated content (`make content`) in
// ../content, 10 seconds each. Everything the runs write goes below a
// temporary folder.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/demo/DemoFile.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kProductPath = "Halvo77/Mistlock Manor/Quillfern Games";
constexpr const wchar_t* kPlayer = L"Idle";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time (user and system) the process has taken, in seconds.
double ProcessorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces: the fields count from its end.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The update count at the end of a recorded demo, -1 when it does not read.
int DemoLength(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  Kovra::demo::FileHeader header;
  Kovra::Buffer stream;
  // The product the content names, as the file says it.
  if (Kovra::demo::ParseFile(data, bytes.size(), "", &header, &stream) !=
      Kovra::demo::ReadStatus::WrongProduct)
    return -1;
  const std::string product = header.productName;
  if (Kovra::demo::ParseFile(data, bytes.size(), product, &header, &stream) !=
      Kovra::demo::ReadStatus::Ok)
    return -1;
  return header.length;
}

// The player the program finds logged in, made as the program makes them;
// returns where the first scene saves the game.
std::string MakePlayer(const test_support::TempDir& dir, const std::string& game) {
  // The folders the program is given (test_support::HeadlessEnvironment).
  const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_RUNTIME_DIR", "run"},
                                                         {"XDG_CACHE_HOME", "home"},
                                                         {"HOME", "home"}};
  for (const auto& [name, sub] : folders) setenv(name, dir.file(sub).c_str(), 1);
  const fs::path previous = fs::current_path();
  fs::current_path(game);
  halvo::mobrin::detail::reset_paths_for_tests();
  halvo::mobrin::set_path_postfix(kProductPath);
  halvo::orlen_vale::reset_path_caches_for_tests();
  std::string save;
  {
    halvo::orlen_vale::OrlenValeGameSession session;
    const auto user = session.user_manager().create_user(kPlayer);
    if (user != nullptr) {
      session.user_manager().set_last_logged_user(kPlayer);
      save = halvo::orlen_vale::OrlenValeGameSession::saved_game_path(user);
    }
  }
  halvo::mobrin::detail::reset_paths_for_tests();
  halvo::orlen_vale::reset_path_caches_for_tests();
  fs::current_path(previous);
  return save;
}

test_support::ChildProcess::Outcome Finish(test_support::ChildProcess& child) {
  return child.WaitAtMost(std::chrono::seconds(120));
}

struct Run {
  bool ok = false;
  double cpu = 0;    // the share of one core while idle
  int steps = 0;     // the demo's length
  double loop = 0;   // seconds from "ready" to the end
};

// The main menu is idle once the logos and the compass have played.
constexpr int kIntroSeconds = 15;

// An X server of the benchmark's own: Xvfb picks a free display number
// and writes it on its standard output; its log goes to a file.
class XServer {
 public:
  explicit XServer(const test_support::TempDir& dir) {
    const char* path = std::getenv("PATH");
    const std::string shell =
        "command -v Xvfb >/dev/null || exit 3; exec Xvfb -displayfd 1 -screen 0 1280x1024x24 "
        "-nolisten tcp 2>\"$0\"";
    server_ = std::make_unique<test_support::ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", shell, dir.file("xvfb.log")},
        std::vector<std::string>{std::string("PATH=") + (path ? path : "/usr/bin:/bin")});
    if (!server_->WaitForOutput("\n")) return;
    const std::string number = server_->Output();
    if (number.empty() || number.find_first_not_of("0123456789\n") != std::string::npos) return;
    display_ = ":" + number.substr(0, number.find('\n'));
  }
  // Ended as a server wants to be, so that it takes its lock file and
  // socket with it.
  ~XServer() {
    server_->Signal(SIGTERM);
    server_->WaitAtMost(std::chrono::seconds(20));
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", empty when no server could be started.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<test_support::ChildProcess> server_;
  std::string display_;
};

// `display`: the X display the program shows its window on; empty for SDL's
// dummy drivers.
Run RunPlace(const char* place, bool inScene, bool threeD, const std::string& display,
             const std::string& program, const std::string& content, int seconds) {
  Run out;
  test_support::TempDir dir;
  std::vector<std::string> env = test_support::HeadlessEnvironment(dir);
  env.push_back(threeD ? "HALVO_3D=1" : "HALVO_3D=0");
  if (!display.empty()) {
    std::erase(env, std::string("SDL_VIDEODRIVER=dummy"));
    env.push_back("DISPLAY=" + display);
  }
  const std::string game = dir.file("game");
  fs::copy(content, game, fs::copy_options::recursive);
  const std::string copy = test_support::CopyProgram(dir, program, "program");
  fs::create_directories(dir.file("program/config"));
  std::ofstream(dir.file("program/config/config.cfg.xml"))
      << "<root><app dt_fixed=\"true\"/><debug fast_start=\"true\" "
         "pause_on_lost_focus=\"false\"/></root>";
  const std::string save = inScene ? MakePlayer(dir, game) : std::string();
  if (inScene && save.empty()) {
    std::printf("%-10s no player could be made\n", place);
    return out;
  }

  const std::string demo = dir.file("idle.dmo");
  const std::string shell = "cd \"$0\" && exec \"$1\" \"$2\" \"$3\" 2>&1";
  test_support::ChildProcess run("/bin/sh", {"-c", shell, game, copy, "-record", "-demofile=" + demo},
                                 env);
  if (!run.started() || !run.WaitForOutput("ready\n")) {
    std::printf("%-10s the program did not start:\n%s\n", place, run.Output().c_str());
    return out;
  }
  const Clock::time_point looping = Clock::now();
  // In the scene once it saved the game on entering; then everything that
  // plays once on arrival has its time.
  const Clock::time_point limit = looping + std::chrono::seconds(90);
  while (inScene && !fs::exists(save) && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (inScene && !fs::exists(save)) {
    std::printf("%-10s the scene never came\n", place);
    return out;
  }
  std::this_thread::sleep_for(std::chrono::seconds(inScene ? 3 : kIntroSeconds));

  const double cpuBefore = ProcessorSeconds(run.pid());
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = ProcessorSeconds(run.pid()) - cpuBefore;
  const double idle = Seconds(Clock::now() - from);
  run.Signal(SIGTERM);
  const auto ended = Finish(run);
  const double loopSeconds = Seconds(Clock::now() - looping);
  const int steps = DemoLength(demo);

  test_support::ChildProcess replay("/bin/sh", {"-c", shell, game, copy, "-play", "-demofile=" + demo},
                                    env);
  const auto replayed = Finish(replay);
  const bool replayOk = replayed.exited && !replayed.timedOut && replayed.exitCode == 0;

  if (!(ended.exited && ended.exitCode == 0)) std::printf("%-10s ended badly\n", place);
  if (!replayOk) std::printf("%-10s its demo did not replay to its end\n", place);
  out.ok = ended.exited && ended.exitCode == 0 && steps > 0 && replayOk;
  out.cpu = 100.0 * cpu / idle;
  out.steps = steps;
  out.loop = loopSeconds;
  return out;
}

bool Measure(const char* place, bool inScene, bool threeD, const std::string& display,
             const std::string& program, const std::string& content, int seconds) {
  const Run shorter = RunPlace(place, inScene, threeD, display, program, content, seconds);
  const Run longer = RunPlace(place, inScene, threeD, display, program, content, 2 * seconds);
  if (!shorter.ok || !longer.ok) return false;
  const double rate = (longer.steps - shorter.steps) / (longer.loop - shorter.loop);
  std::printf("%-10s %s: %5.1f %% and %5.1f %% of one core idle, %6.1f steps/s idle (%d and %d "
              "steps in %.1f and %.1f s), ended cleanly, replays to their ends\n",
              place, threeD ? "3D" : "2D", shorter.cpu, longer.cpu, rate, shorter.steps, longer.steps, shorter.loop,
              longer.loop);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string program = argc > 1 ? argv[1] : (here / "orlen_vale").string();
  const std::string content = argc > 2 ? argv[2] : (here.parent_path() / "content").string();
  const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  if (!fs::exists(program) || !fs::exists(fs::path(content) / "packages")) {
    std::printf("bench_idle: needs the program (%s) and the generated content (%s; make content)\n",
                program.c_str(), content.c_str());
    return 0;
  }
  std::printf("Idle processor use under SDL's dummy drivers, %d s each\n", seconds);
  bool ok = true;
  const auto measureAll = [&](const std::string& display) {
    for (bool threeD : {true, false}) {
      ok = Measure("main menu", false, threeD, display, program, content, seconds) && ok;
      ok = Measure("scene", true, threeD, display, program, content, seconds) && ok;
    }
  };
  measureAll("");
  test_support::TempDir dir;
  const XServer x(dir);
  if (x.display().empty()) {
    std::printf("No X server could be started (Xvfb: tools/install-deps); not measured there\n");
  } else {
    std::printf("Idle processor use on an X server without a GPU (Xvfb %s), %d s each\n",
                x.display().c_str(), seconds);
    measureAll(x.display());
  }
  return ok ? 0 : 1;
}
