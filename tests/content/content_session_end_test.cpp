// The built program on an X server of the test's own (Xvfb), played with
// real input as a person plays it: clicks through XTest where things are
// drawn, and the screen read back through XGetImage. The end of the session
// as a desktop's logout sends it: two end requests back to back are one
// request, so the game saves what was done last and the program exits with
// status 0. A player logged in last time and the designers' fast start take
// the first start straight into a new game in the hall, whose camera,
// clicked where it hangs, flies off the wall; then the two signals, and the
// save must hold the find. Some cases start the program again: the main
// menu's Start and the saved game's Continue show the hall as it was left,
// the camera gone. In 3D and with 3D off.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "framework/app/app_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "platform/fs.h"
#include "platform/present.h"
#include "platform/system.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/x11/XvfbScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The folders of the profiles, as the program names them.
constexpr const char* kPostfix = "Halvo77/Mistlock Manor/Quillfern Games";
const wchar_t* const kPlayer = L"Rook";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// A bound on any one wait for the program (its start, a screen, its end): a
// run under the sanitizers on two cores is several times slower than a
// normal one, which takes a few seconds.
constexpr auto kPatience = std::chrono::seconds(300);
// How long a click may go unanswered before it is sent again: a screen
// still fading in holds the input.
constexpr auto kRetry = std::chrono::seconds(8);
// The same for a balloon's page: a click that comes too soon after the page
// is shown is let through to nothing.
constexpr auto kPageRetry = std::chrono::seconds(1);
// How often the screen is read back while a wait lasts.
constexpr auto kPoll = std::chrono::milliseconds(50);
// Where the pointer rests while the screen is read: in the corner, where
// neither the game's own cursor (drawn down and right of its tip) hides a
// picture nor any part of the interface answers it.
constexpr int kRestX = kWidth - 4, kRestY = kHeight - 4;
// The balloon the new player's tutorial speaks in takes a click anywhere:
// away from the camera and from everything the hall answers.
constexpr int kDialogX = 512, kDialogY = 300;

// The generated layouts (content/stages/menus.py): the main menu's start
// button, and the saved game's prompt, a panel in the middle of the screen
// with New game, Continue and Cancel one under the other.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
constexpr Rect kStart{392, 300, 240, 80};
constexpr Rect kContinueOnPanel{120, 236, 200, 44};
// The hall below the interface bar and above the task panels
// (content/stages/inventory.py, tasks.py).
constexpr Rect kScene{0, 36, kWidth, 652};
// Start is clicked low on its plate, below the prompt's New game: a click
// sent again as the prompt comes up falls on the panel between its buttons.
constexpr int kStartClickX = 512, kStartClickY = 372;

// Pixels as the screen shows them, 0x00RRGGBB, or as a picture holds them,
// 0xAARRGGBB; rows top down.
using Pixels = std::vector<uint32_t>;

struct Picture {
  int width = 0, height = 0;
  Pixels pixels;
  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > 12) return false;
  }
  return true;
}

uint32_t ScreenAt(const Pixels& screen, int x, int y) {
  return screen[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
}

// The share of the picture's opaque pixels the screen shows, the picture
// drawn with its top left corner at (x, y).
double Shown(const Pixels& screen, const Picture& picture, int x, int y) {
  size_t opaque = 0, shown = 0;
  for (int row = 0; row < picture.height; ++row)
    for (int column = 0; column < picture.width; ++column) {
      const uint32_t pixel = picture.at(column, row);
      if ((pixel >> 24) != 0xFF || x + column >= kWidth || y + row >= kHeight) continue;
      ++opaque;
      if (Near(ScreenAt(screen, x + column, y + row), pixel)) ++shown;
    }
  return opaque == 0 ? 0.0 : static_cast<double>(shown) / static_cast<double>(opaque);
}

// The share of the pixels inside `inside` (and outside `left_out`) alike
// in both screens.
double Alike(const Pixels& a, const Pixels& b, Rect inside, Rect left_out = {}) {
  size_t total = 0, alike = 0;
  for (int y = inside.y; y < inside.y + inside.height; ++y)
    for (int x = inside.x; x < inside.x + inside.width; ++x) {
      if (x >= left_out.x && x < left_out.x + left_out.width && y >= left_out.y &&
          y < left_out.y + left_out.height)
        continue;
      ++total;
      if (Near(ScreenAt(a, x, y), ScreenAt(b, x, y))) ++alike;
    }
  return total == 0 ? 0.0 : static_cast<double>(alike) / static_cast<double>(total);
}

// A tutorial balloon is on the screen.
bool BalloonShown(const Pixels& screen) {
  platform::PresentedFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.pixels = screen;
  return content_support::FindBalloon(frame).count > 4000;
}

// The pictures the generated game draws, as its packages hold them, and
// where the hall's layout places the camera.
struct Pictures {
  Picture camera, hall, bar, menu, start, prompt;
  int camera_x = 0, camera_y = 0;
};

// Whether `sig`, sent to the process `pid`, has left its pending set (its
// handler has it) within the patience. A short pause between looks: a spin
// would take a core from the very program it waits for.
bool WaitUntilDelivered(pid_t pid, int sig) {
  const uint64_t bit = uint64_t{1} << (sig - 1);
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("ShdPnd:", 0) == 0) pending = (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    if (!pending) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Two end requests, sent back to back; whether the program draws in 3D;
// whether it is started again afterwards; and whether hang-ups keep coming
// until it has ended, interrupting whatever it does on its way out.
struct Case {
  const char* name;
  int first, second;
  bool three_d;
  bool started_again;
  bool hangups_until_the_end = false;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The generated game, made once for every case: the generator takes longer
// than a start of the program.
class ContentSessionEndOnX : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    generated_ = new test_support::TempDir;
    generated_status_ = content_support::Generate(generated_->file("game"));
  }
  static void TearDownTestSuite() {
    delete generated_;
    generated_ = nullptr;
  }

  void SetUp() override {
    const std::string xvfb = test_support::XvfbScreen::FindServer();
    if (xvfb.empty()) GTEST_SKIP() << "no Xvfb here (tools/install-deps installs it); skipped";
    ASSERT_EQ(generated_status_, 0);
    const std::string error = x_.Start(xvfb, kWidth, kHeight, root() + "/xvfb.log");
    ASSERT_EQ(error, "") << ReadFile(root() + "/xvfb.log");
    std::filesystem::copy(generated_->file("game"), root() + "/game",
                          std::filesystem::copy_options::recursive);
    save_ = content_support::MakeLastLoggedPlayer(root() + "/game", kPostfix, kPlayer);
    ASSERT_NE(save_, "");
    ASSERT_NO_FATAL_FAILURE(LoadPictures());
    program_ = env_.programFolder() + "/orlen_vale";
    std::filesystem::copy_file(ORLEN_VALE_PROGRAM, program_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(env_.programFolder() + "/config");
    std::filesystem::create_directories(root() + "/home");
  }

  void LoadPictures() {
    PakInterface paks;
    pak_test::Published published{&paks};
    for (const char* package : {"xml", "xml_en", "data", "data_en", "data_logo"})
      ASSERT_TRUE(paks.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    const auto load = [](const std::string& name, Picture& picture) {
      const auto image = ImageLib::GetImage(name);
      ASSERT_NE(image, nullptr) << name;
      picture.width = image->width;
      picture.height = image->height;
      picture.pixels.assign(image->bits,
                            image->bits + static_cast<size_t>(image->width) * image->height);
    };
    ASSERT_NO_FATAL_FAILURE(load("data/objects/hall/camera", pictures_.camera));
    ASSERT_NO_FATAL_FAILURE(load("data/objects/hall/image", pictures_.hall));
    ASSERT_NO_FATAL_FAILURE(load("data/gui/interface/background", pictures_.bar));
    ASSERT_NO_FATAL_FAILURE(load("data/gui/main_menu/background", pictures_.menu));
    ASSERT_NO_FATAL_FAILURE(load("data/gui/start_button/start_plate", pictures_.start));
    ASSERT_NO_FATAL_FAILURE(load("data/gui/new_or_continue_game/background", pictures_.prompt));
    ASSERT_EQ(pictures_.hall.width, kWidth);
    ASSERT_EQ(pictures_.hall.height, kHeight);
    ASSERT_EQ(pictures_.menu.width, kWidth);
    ASSERT_EQ(pictures_.menu.height, kHeight);
    halvo::mobrin_game::LayerPositions layout;
    ASSERT_TRUE(layout.load("data/objects/hall"));
    halvo::mobrin_game::NamedProperties camera;
    ASSERT_TRUE(layout.find("camera", camera));
    halvo::math::Point2<int> at;
    ASSERT_TRUE(camera.get_point("position", at));
    pictures_.camera_x = at.x;
    pictures_.camera_y = at.y;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The program's settings: a fixed step, no pause when the window loses
  // the focus (no window manager gives it the focus here), and with
  // `fast_start` straight into a new game.
  void Configure(bool fast_start) {
    std::ofstream(env_.programFolder() + "/config/config.cfg.xml")
        << "<root><app dt_fixed=\"true\"/><debug fast_start=\"" << (fast_start ? "true" : "false")
        << "\" show_logo=\"false\" pause_on_lost_focus=\"false\"/></root>";
  }

  // The program started in the game's folder on the test's X server, its
  // standard error folded into its output, once it says that its window is
  // up and the end requests end it.
  std::unique_ptr<test_support::ChildProcess> StartProgram() {
    std::vector<std::string> environment = {
        "DISPLAY=" + x_.display_name(),
        "SDL_VIDEODRIVER=x11",
        "SDL_AUDIODRIVER=dummy",
        std::string("HALVO_3D=") + (GetParam().three_d ? "1" : "0"),
        "XDG_CONFIG_HOME=" + root() + "/config",
        "XDG_DATA_HOME=" + root() + "/data",
        "XDG_RUNTIME_DIR=" + root() + "/run",
        "XDG_CACHE_HOME=" + root() + "/home",
        "HOME=" + root() + "/home"};
    // The renderer SDL picks, unless the run names one (software, opengl,
    // opengles2) to play the same on it.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "SDL_RENDER_DRIVER"})
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    // SDL's X11 driver leaves what D-Bus keeps for the life of the process:
    // only that is left out of the leak report.
    std::string leaks = "LSAN_OPTIONS=suppressions=" HALVO_LSAN_X11_SUPPRESSIONS ":print_suppressions=0";
    if (const char* value = std::getenv("LSAN_OPTIONS")) leaks += std::string(":") + value;
    environment.push_back(leaks);
    auto child = std::make_unique<test_support::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", "cd \"$0\" && exec \"$1\" 2>&1", root() + "/game", program_},
        environment);
    EXPECT_TRUE(child->started());
    EXPECT_TRUE(child->WaitForOutput("ready\n")) << child->Output();
    return child;
  }

  // Reads the screen until `done` says yes of what it shows; false when it
  // never did within the patience. `last` is the last screen read.
  bool Watch(const std::function<bool(const Pixels&)>& done, Pixels& last) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      last = x_.Grab();
      if (done(last)) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPoll);
    }
  }
  // A click, then the pointer back at rest.
  void ClickAndRest(int x, int y) {
    x_.Click(x, y);
    x_.MoveTo(kRestX, kRestY);
  }
  // A click sent now, and again while its screen has not answered once
  // `every` has passed since the last.
  class Clicker {
   public:
    Clicker(ContentSessionEndOnX& test, Clock::duration every) : test_(test), every_(every) {}
    void Click(int x, int y) {
      if (last_ && Clock::now() - *last_ < every_) return;
      test_.ClickAndRest(x, y);
      last_ = Clock::now();
    }

   private:
    ContentSessionEndOnX& test_;
    Clock::duration every_;
    std::optional<Clock::time_point> last_;
  };

  // The end of the program it was told to end: not killed at the
  // patience's end, ended by exit and not by a signal, with status 0.
  static void ExpectCleanEnd(test_support::ChildProcess& program) {
    const auto outcome = program.WaitAtMost(kPatience);
    const std::string output = program.Output();
    ASSERT_FALSE(outcome.timedOut) << output;
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal << "\n" << output;
    EXPECT_EQ(outcome.exitCode, 0) << output;
  }

  content_support::SavedGame ReadSave() const {
    return content_support::ReadSavedGame(root() + "/game", kPostfix, save_);
  }

  Rect CameraRect() const {
    return {pictures_.camera_x, pictures_.camera_y, pictures_.camera.width,
            pictures_.camera.height};
  }
  double CameraShown(const Pixels& screen) const {
    return Shown(screen, pictures_.camera, pictures_.camera_x, pictures_.camera_y);
  }
  // The share of the camera's place that shows the hall's own picture.
  double WallShown(const Pixels& screen) const {
    const Rect r = CameraRect();
    size_t alike = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        if (Near(ScreenAt(screen, x, y), pictures_.hall.at(x, y))) ++alike;
    return static_cast<double>(alike) / static_cast<double>(r.width * r.height);
  }
  // The interface bar along the top, which comes once the camera is found
  // (its buttons drawn over it).
  double BarShown(const Pixels& screen) const { return Shown(screen, pictures_.bar, 0, 0); }
  double MenuShown(const Pixels& screen) const { return Shown(screen, pictures_.menu, 0, 0); }
  double StartShown(const Pixels& screen) const {
    return Shown(screen, pictures_.start, kStart.x, kStart.y);
  }
  Rect Panel() const {
    return {(kWidth - pictures_.prompt.width) / 2, (kHeight - pictures_.prompt.height) / 2,
            pictures_.prompt.width, pictures_.prompt.height};
  }
  double PromptShown(const Pixels& screen) const {
    return Shown(screen, pictures_.prompt, Panel().x, Panel().y);
  }
  const std::string& root() const { return env_.root(); }

  static test_support::TempDir* generated_;
  static int generated_status_;
  app_test::AppEnvironment env_;
  test_support::XvfbScreen x_;
  Pictures pictures_;
  std::string save_;
  std::string program_;
};

test_support::TempDir* ContentSessionEndOnX::generated_ = nullptr;
int ContentSessionEndOnX::generated_status_ = -1;

TEST_P(ContentSessionEndOnX, TwoRequestsBackToBackSaveTheFindAndExitCleanly) {
  const Case& c = GetParam();
  Configure(true);
  auto game = StartProgram();
  ASSERT_FALSE(HasFailure());
  // The hall saves the game as it is entered.
  const auto saved_by = Clock::now() + kPatience;
  while (!std::filesystem::exists(save_) && Clock::now() < saved_by)
    std::this_thread::sleep_for(kPoll);
  ASSERT_TRUE(std::filesystem::exists(save_)) << game->Output();

  // The camera on the wall, clicked where it is drawn (the tutorial, when it
  // speaks, clicked away first), until it has left its place and the
  // interface has come in its stead.
  x_.MoveTo(kRestX, kRestY);
  const Rect camera = CameraRect();
  const int camera_click_x = camera.x + camera.width / 2;
  const int camera_click_y = camera.y + camera.height / 2;
  ASSERT_EQ(pictures_.camera.at(camera.width / 2, camera.height / 2) >> 24, 0xFFu)
      << "the camera's middle is not part of its picture";
  Pixels with_camera, screen;
  Clicker pages(*this, kPageRetry), clicks(*this, kRetry);
  const bool found = Watch(
      [&](const Pixels& shown) {
        if (BalloonShown(shown)) {
          pages.Click(kDialogX, kDialogY);
          return false;
        }
        const double camera_shown = CameraShown(shown);
        if (with_camera.empty() && camera_shown > 0.95) with_camera = shown;
        if (!with_camera.empty() && camera_shown < 0.2 && WallShown(shown) > 0.95 &&
            BarShown(shown) > 0.75)
          return true;
        if (camera_shown > 0.95) clicks.Click(camera_click_x, camera_click_y);
        return false;
      },
      screen);
  ASSERT_FALSE(with_camera.empty()) << "the camera never showed at " << camera.x << ","
                                    << camera.y << ": " << CameraShown(screen) << " of it";
  ASSERT_TRUE(found) << "the camera stayed: " << CameraShown(screen) << " of it shows, "
                     << WallShown(screen) << " of its place the wall, " << BarShown(screen)
                     << " of the bar";
  const Pixels without_camera = screen;
  // Only the camera's place changed in the hall.
  EXPECT_GT(Alike(with_camera, without_camera, kScene, camera), 0.98);

  // The game's own last save came before the find: what the end of the
  // session saves shows in the save.
  const content_support::SavedGame before = ReadSave();
  ASSERT_EQ(before.error, "");
  ASSERT_EQ(before.marks.count("camera_found"), 0u)
      << "the game saved the find itself: the end of the session adds nothing to show";

  // The desktop's logout: nothing between the two, but that the second of
  // two alike waits until the first has reached the program (the system
  // keeps one of a kind pending, and two would be one before the program
  // saw either).
  kill(game->pid(), c.first);
  if (c.second == c.first) {
    ASSERT_TRUE(WaitUntilDelivered(game->pid(), c.first));
  }
  kill(game->pid(), c.second);
  if (c.hangups_until_the_end) {
    // Not reaped until it has ended: the number cannot pass to another
    // process meanwhile.
    const auto deadline = Clock::now() + kPatience;
    for (char state = platform::process_state(game->pid()); state != 0 && state != 'Z';
         state = platform::process_state(game->pid())) {
      ASSERT_LT(Clock::now(), deadline) << "still running after the patience";
      kill(game->pid(), SIGHUP);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(*game));
  const content_support::SavedGame after = ReadSave();
  ASSERT_EQ(after.error, "");
  EXPECT_EQ(after.scene, "hall");
  EXPECT_EQ(after.marks.count("camera_found"), 1u) << "the find is not in the save";
  if (!c.started_again || HasFailure()) return;

  // Started again as a player starts it: past the logos and the intro, the
  // menu's Start, the prompt's Continue, and the hall as it was left.
  Configure(false);
  auto again = StartProgram();
  ASSERT_FALSE(HasFailure());
  x_.MoveTo(kRestX, kRestY);
  ASSERT_TRUE(Watch([&](const Pixels& shown) {
    return MenuShown(shown) > 0.85 && StartShown(shown) > 0.8;
  }, screen)) << "no main menu: " << MenuShown(screen) << " of it shows, "
              << StartShown(screen) << " of its start button";
  ASSERT_EQ(pictures_.start.at(kStartClickX - kStart.x, kStartClickY - kStart.y) >> 24, 0xFFu)
      << "Start is clicked off its plate";
  Clicker starts(*this, kRetry);
  ASSERT_TRUE(Watch([&](const Pixels& shown) {
    if (PromptShown(shown) > 0.85) return true;
    if (StartShown(shown) > 0.8) starts.Click(kStartClickX, kStartClickY);
    return false;
  }, screen)) << "no prompt: " << PromptShown(screen) << " of its panel shows";
  const Rect panel = Panel();
  const Rect button{panel.x + kContinueOnPanel.x, panel.y + kContinueOnPanel.y,
                    kContinueOnPanel.width, kContinueOnPanel.height};
  Clicker continues(*this, kRetry);
  ASSERT_TRUE(Watch([&](const Pixels& shown) {
    // The tutorial, still to speak of the task panel, may speak now.
    if (BalloonShown(shown)) {
      pages.Click(kDialogX, kDialogY);
      return false;
    }
    if (BarShown(shown) > 0.75 && Alike(shown, without_camera, kScene, camera) > 0.98) return true;
    if (PromptShown(shown) > 0.85)
      continues.Click(button.x + button.width / 2, button.y + button.height / 2);
    return false;
  }, screen)) << "the hall did not come as it was left: " << BarShown(screen) << " of the bar, "
              << Alike(screen, without_camera, kScene, camera) << " of the hall";
  EXPECT_GT(WallShown(screen), 0.95) << "the camera's place does not show the wall";
  EXPECT_LT(CameraShown(screen), 0.2) << "the camera is back";

  ASSERT_TRUE(again->Signal(SIGTERM));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(*again));
}

// In each mode the logout's pair is started again; the other pairs, whose
// point is the first start's end alone, end it only.
INSTANTIATE_TEST_SUITE_P(
    Requests, ContentSessionEndOnX,
    ::testing::Values(Case{"TermThenHup_3D_StartedAgain", SIGTERM, SIGHUP, true, true},
                      Case{"TermThenTerm_3D", SIGTERM, SIGTERM, true, false},
                      Case{"HupThenInt_3D", SIGHUP, SIGINT, true, false},
                      Case{"TermThenHup_2D_StartedAgain", SIGTERM, SIGHUP, false, true},
                      Case{"TermThenTerm_2D", SIGTERM, SIGTERM, false, false},
                      Case{"HupThenInt_2D", SIGHUP, SIGINT, false, false},
                      Case{"TermThenHupsUntilTheEnd_3D", SIGTERM, SIGHUP, true, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
