// The generated game saved and exited in each of its scenes, then continued
// by a fresh process: this test program runs itself as two children in turn
// over the same folders. The first goes from a cold start through the menu's
// Start into a new game on the scene (the designers' start level), notes
// every object of the scene (class, name, place, visibility, depth, state)
// and the frame the program presented, then leaves through the game menu's
// "Save and exit" and the menu's exit. The second, a new process that has
// built, registered and loaded nothing of the first run, starts again,
// continues the saved game and must show the same scene object by object,
// presented where each object stood, then plays on to the board of best
// times. With 3D off in every scene; in 3D in the hall.
// Also a game in play ended by the end of the session (SIGTERM) after a
// find that came after the game's last save of its own: the save it leaves
// holds the find.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/app/app_test_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/event_script.h"
#include "platform/fs.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"

namespace {

namespace ov = halvo::orlen_vale;

// What the children are told by the test that runs them.
constexpr const char* kRootVariable = "HALVO_RESTART_ROOT";
constexpr const char* kSceneVariable = "HALVO_RESTART_SCENE";
// The folders of the profiles, as the program names them.
constexpr const char* kPostfix = "Halvo77/Mistlock Manor/Quillfern Games";
const wchar_t* const kPlayer = L"Rook";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 30000;
// Updates between two tries of an input the screen has not answered yet
// (a fade-in holds the input).
constexpr int kPause = 40;
// Engine steps a scene is left to settle (its fade-in, its start lists)
// before it is looked at: counted in game time, since a loaded machine runs
// fewer steps than loop updates and the fades run on steps.
constexpr uint64_t kSettle = 300;
// Where the pointer rests while a frame is read, in both runs: in the
// corner, where its picture (drawn down and right of its tip) hides no
// picture of a scene and no part of the interface answers it.
constexpr int kRestX = kWidth - 4, kRestY = kHeight - 4;
// Frames presented after the pointer came to rest before one is read: the
// cursor's own and the scene's drawn after it.
constexpr uint64_t kRestFrames = 4;
// The file a run leaves when its display is not in the mode asked for.
constexpr const char* kOtherMode = "other_mode";
// The line a run ended by its parent writes once it may be ended.
constexpr const char* kFoundLine = "the camera found after the last save\n";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line per object of the scene, sorted: its class, and for a drawn
// object its name, place, visibility, depth and state.
std::vector<std::string> SceneLines(const ov::OrlenValeScene& scene) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const auto& object = scene.object_at(i);
    if (!object) continue;
    std::ostringstream line;
    const auto& held = *object;
    line << typeid(held).name();
    if (const auto* drawn = dynamic_cast<const ov::RenderableSceneObject*>(object.get())) {
      line << " " << drawn->sub_scene() << "/" << drawn->name() << " at " << drawn->position().x
           << "," << drawn->position().y << (drawn->is_visible() ? " shown" : " hidden")
           << " depth " << drawn->deep_level() << " " << drawn->state() << " alpha "
           << std::lround(drawn->alpha() * 100.0f);
    }
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What differs between the two sorted lists of lines: "" when nothing.
std::string Difference(const std::vector<std::string>& now,
                       const std::vector<std::string>& saved) {
  std::vector<std::string> gone, come;
  std::set_difference(saved.begin(), saved.end(), now.begin(), now.end(),
                      std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), saved.begin(), saved.end(),
                      std::back_inserter(come));
  std::string text;
  for (const auto& line : gone) text += "\n  saved: " + line;
  for (const auto& line : come) text += "\n  now:   " + line;
  return text;
}

// The rectangles where the scene's shown pictures are drawn: "x y w h name".
std::vector<std::string> PictureRects(const ov::OrlenValeScene& scene) {
  std::vector<std::string> rects;
  const auto resources = scene.scene_resources();
  for (size_t i = 0; resources && i < scene.object_count(); ++i) {
    const auto* drawn = dynamic_cast<const ov::RenderableSceneObject*>(scene.object_at(i).get());
    if (!drawn || !drawn->is_visible() || !drawn->sub_scene().empty()) continue;
    const auto image = resources->resource(drawn->resource_id());
    if (!image) continue;
    std::ostringstream rect;
    rect << drawn->position().x << " " << drawn->position().y << " " << image->GetWidth() << " "
         << image->GetHeight() << " " << drawn->name();
    rects.push_back(rect.str());
  }
  return rects;
}

// The pixels of a presented frame of the application's size; none when
// the frame has another size.
std::vector<uint32_t> PixelsOf(const platform::PresentedFrame& frame) {
  if (frame.width != kWidth || frame.height != kHeight) return {};
  return frame.pixels;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > 12) return false;
  }
  return true;
}

// The share of the rectangle's pixels (clipped to the screen) that are
// alike in both frames; 1 for a rectangle off the screen.
double AlikeIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int w,
               int h) {
  size_t alike = 0, total = 0;
  for (int row = std::max(y, 0); row < std::min(y + h, kHeight); ++row)
    for (int column = std::max(x, 0); column < std::min(x + w, kWidth); ++column) {
      const size_t at = static_cast<size_t>(row) * kWidth + static_cast<size_t>(column);
      ++total;
      if (Near(a[at], b[at])) ++alike;
    }
  return total == 0 ? 1.0 : static_cast<double>(alike) / static_cast<double>(total);
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const auto& line : lines) out << line << "\n";
}
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
void WritePixels(const std::string& path, const std::vector<uint32_t>& pixels) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size() * sizeof(uint32_t)));
}
std::vector<uint32_t> ReadPixels(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  in.read(reinterpret_cast<char*>(pixels.data()),
          static_cast<std::streamsize>(pixels.size() * sizeof(uint32_t)));
  if (in.gcount() != static_cast<std::streamsize>(pixels.size() * sizeof(uint32_t))) return {};
  return pixels;
}

// The steps of one run, in order: each is called after every update until
// it answers true (it sends its input again itself while the screen has not
// answered); `since` counts the updates since the last step ended or an
// input was sent. The last step, which ends the run, is called until it
// has.
class Plan {
 public:
  using Step = std::function<bool(int& since)>;
  void Then(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }
  void Finally(Step step) { last_ = std::move(step); }
  void Tick() {
    if (++since_ < 2) return;
    if (next_ >= steps_.size()) {
      if (last_) last_(since_);
      return;
    }
    if (!steps_[next_].second(since_)) return;
    ++next_;
    since_ = 0;
  }
  bool finished() const { return next_ >= steps_.size(); }
  // The run's own limit of updates stops a run that stays on a step.
  bool stalled() const { return false; }
  std::string waiting_for() const { return finished() ? "" : steps_[next_].first; }

 private:
  std::vector<std::pair<std::string, Step>> steps_;
  Step last_;
  size_t next_ = 0;
  int since_ = 0;
};

using PlanApp = content_support::StepsApp<Plan>;

// One run of the program's start-up, loop and shutdown in this (child)
// process, over the folders its parent made.
class ContentRestartRun : public ::testing::Test, protected content_support::ProgramDriver {
 protected:
  void SetUp() override {
    root_ = Variable(kRootVariable);
    scene_ = Variable(kSceneVariable);
    ASSERT_FALSE(root_.empty() || scene_.empty())
        << "run as a child by ContentRestart or ContentSessionEnd only";
    platform::set_backend(platform::Backend::Sdl);
    platform::fs::set_module_path_for_tests(root_ + "/bin/program");
    platform::fs::set_current_directory(root_ + "/game");
  }

  // How a run ends: by the menu's exit, which closes every screen first, or
  // by the end of the session, which leaves them up.
  enum class Leaving { ByTheMenu, ByTheSessionEnd };
  // The run with the plan `build` makes once the main menu exists; it must
  // end cleanly, as `leaving` says, with every step done. False when the
  // display was not made in the mode HALVO_3D asks for (no renderer for 3D
  // here): the loop did not run, and the parent finds the file that says so.
  bool Run(const std::function<void(ov::MainMenuScreen&)>& build,
           Leaving leaving = Leaving::ByTheMenu) {
    const bool three_d = Variable("HALVO_3D") == "1";
    auto app = std::make_unique<PlanApp>(plan_, kMaxUpdates, false);
    bool ran = false;
    RunProgram(
        *app,
        [&](ov::MainMenuScreen& menu) {
          if (three_d_ != three_d) {
            std::ofstream(File(kOtherMode)) << "3D " << three_d_ << "\n";
            return false;
          }
          build(menu);
          ran = true;
          return true;
        },
        [&] {
          if (!ran) return;
          EXPECT_FALSE(app->timed_out) << "stalled at: " << plan_.waiting_for();
          EXPECT_TRUE(plan_.finished()) << "stalled at: " << plan_.waiting_for();
          EXPECT_TRUE(app->isShutDown && app->exitStatus == 0);
          if (leaving == Leaving::ByTheMenu) {
            EXPECT_TRUE(app->is_finished());
          }
        });
    return ran;
  }

  std::string File(const std::string& name) const { return root_ + "/" + scene_ + "." + name; }
  // The game screen shows the named scene loaded, and has for a while.
  bool Settled(const std::string& name) {
    const auto scene = Scene();
    if (!GameOnTop() || !scene || scene->name() != name || !scene->resources_loaded()) {
      settling_from_.reset();
      return false;
    }
    const uint64_t now = program_->steps_run();
    if (!settling_from_) settling_from_ = now;
    return now - *settling_from_ > kSettle;
  }
  // The scene settled on top with the game's own save of it written.
  void InTheScene() {
    plan_.Then("in the scene", [this](int&) {
      return Settled(scene_) &&
             std::filesystem::exists(Session().saved_game_path(Session().user()));
    });
  }
  // The pointer moved to its resting place, then `look` once frames drawn
  // after the move have been presented: the frame it reads shows the scene
  // with the pointer where the other run has it too.
  void AtRest(std::string name, std::function<void()> look) {
    plan_.Then("the pointer at rest", [this](int&) {
      EXPECT_TRUE(platform::push_mouse_move(&Window(), kRestX, kRestY));
      rest_serial_ = Frame().serial;
      return true;
    });
    plan_.Then(std::move(name), [this, look = std::move(look)](int& since) {
      if (since < kPause || Frame().serial < rest_serial_ + kRestFrames) return false;
      look();
      return true;
    });
  }
  // `send` now, and again every pause while `answered` is false.
  static bool Retry(int& since, bool answered, const std::function<void()>& send) {
    if (answered) return true;
    if (since > kPause) {
      send();
      since = 0;
    }
    return false;
  }
  // Start from the menu, clicked again while the menu stays on top.
  void StartFrom(ov::MainMenuScreen& menu, const std::function<bool()>& answered) {
    plan_.Then("start", [this, &menu, answered](int& since) {
      return Retry(since, answered(), [&] {
        if (Top() == &menu && menu.start_button() != nullptr) Click(*menu.start_button());
      });
    });
  }
  // The menu's exit, clicked again while the menu stays on top.
  void ExitFrom(ov::MainMenuScreen& menu) {
    plan_.Finally([this, &menu](int& since) {
      return Retry(since, false, [&] {
        if (Top() == &menu && menu.exit_button() != nullptr) Click(*menu.exit_button());
      });
    });
  }

  std::string root_;
  std::string scene_;
  Plan plan_;
  // The step at which the scene was first seen loaded on top.
  std::optional<uint64_t> settling_from_;
  // The serial of the frame presented when the pointer was sent to rest.
  uint64_t rest_serial_ = 0;
};

// The first run: a new game on the scene, noted, saved and exited.
TEST_F(ContentRestartRun, DISABLED_SaveAndExit) {
  std::vector<std::string> frame_lines;
  bool noted = false;
  const bool ran = Run([&](ov::MainMenuScreen& menu) {
    StartFrom(menu, [this] { return Game() != nullptr; });
    InTheScene();
    AtRest("the scene noted", [&] {
      const auto scene = Scene();
      frame_lines = SceneLines(*scene);
      const platform::PresentedFrame frame = Frame();
      EXPECT_EQ(frame.width, kWidth);
      EXPECT_EQ(frame.height, kHeight);
      WritePixels(File("frame"), PixelsOf(frame));
      WriteLines(File("pictures"), PictureRects(*scene));
      Key(platform::win::VK_ESCAPE);
    });
    plan_.Then("game menu", [&](int& since) {
      return Retry(since, TopAs<ov::GameMenuScreen>() != nullptr && since > 30,
                   [&] { Key(platform::win::VK_ESCAPE); });
    });
    plan_.Then("save and exit", [&](int& since) {
      // What the save must hold: the scene stands still under the menu.
      if (!noted) {
        noted = true;
        const auto lines = SceneLines(*Scene());
        EXPECT_EQ(lines, frame_lines) << "the scene moved under the game menu";
        WriteLines(File("objects"), lines);
      }
      return Retry(since, Top() == &menu && Game() == nullptr, [&] {
        if (auto* game_menu = TopAs<ov::GameMenuScreen>())
          Click(game_menu->save_and_exit_button().button());
      });
    });
    ExitFrom(menu);
  });
  if (!ran) GTEST_SKIP() << "the display is not in the mode asked for";
}

// The second run: continue, the same scene as it stood, then on to the end.
TEST_F(ContentRestartRun, DISABLED_ContinueAndFinish) {
  // The last scene told that it is complete.
  std::string completed;
  const std::vector<std::string> saved_lines = ReadLines(File("objects"));
  const std::vector<std::string> pictures = ReadLines(File("pictures"));
  const std::vector<uint32_t> saved_frame = ReadPixels(File("frame"));
  ASSERT_FALSE(saved_lines.empty());
  ASSERT_FALSE(pictures.empty());
  ASSERT_FALSE(saved_frame.empty());
  const bool ran = Run([&](ov::MainMenuScreen& menu) {
    StartFrom(menu, [this] { return TopAs<ov::NewOrContinueGameScreen>() != nullptr; });
    plan_.Then("continue", [&](int& since) {
      if (Game() == nullptr) {
        if (auto* screen = TopAs<ov::NewOrContinueGameScreen>(); screen && since > kPause) {
          Click(screen->continue_button().button());
          since = 0;
        }
        return false;
      }
      return Settled(scene_);
    });
    AtRest("the scene as it stood", [&] {
      EXPECT_EQ(Difference(SceneLines(*Scene()), saved_lines), "");
      // Each shown picture is presented where it stood.
      const std::vector<uint32_t> frame = PixelsOf(Frame());
      EXPECT_EQ(frame.size(), saved_frame.size());
      if (frame.size() != saved_frame.size()) return;
      for (const std::string& rect : pictures) {
        std::istringstream in(rect);
        int x = 0, y = 0, w = 0, h = 0;
        std::string name;
        in >> x >> y >> w >> h >> name;
        EXPECT_GT(AlikeIn(frame, saved_frame, x, y, w, h), 0.9) << name << " at " << rect;
      }
      EXPECT_GT(AlikeIn(frame, saved_frame, 0, 0, kWidth, kHeight), 0.9);
    });
    // The hall's first task: the camera, clicked where it is drawn.
    if (scene_ == "hall")
      plan_.Then("the camera found", [&](int& since) {
        return Retry(since, Game()->has_global_mark("camera_found"),
                     [&] { EXPECT_TRUE(ClickObject("camera")); });
      });
    // Each scene left complete, its dialogs clicked away, until the board.
    plan_.Then("every scene completed", [&](int& since) {
      if (TopAs<ov::HighScoresScreen>() != nullptr) return true;
      const auto scene = Scene();
      if (since <= kPause || !GameOnTop() || !scene || !scene->resources_loaded()) return false;
      if (scene->dialog_manager().current_dialog())
        engine_run::click(Window(), 512, 300);
      else if (scene->name() != completed)
        Session().actions().dispatch(
            halvo::mobrin_game::logic::BaseAction(ov::game_action_names::scene_complete));
      completed = scene->name();
      since = 0;
      return false;
    });
    plan_.Then("the board", [&](int& since) {
      return Retry(since, Top() == &menu, [&] { Key(platform::win::VK_RETURN); });
    });
    ExitFrom(menu);
  });
  if (!ran) GTEST_SKIP() << "the display is not in the mode asked for";
}

// A game in play until the session ends: a new game on the scene, entered
// (which saves it), then in the hall the camera found, which no save of
// the game's own follows; the parent, told, ends the run by SIGTERM.
TEST_F(ContentRestartRun, DISABLED_PlayUntilTheSessionEnds) {
  const bool ran = Run(
      [&](ov::MainMenuScreen& menu) {
        StartFrom(menu, [this] { return Game() != nullptr; });
        InTheScene();
        plan_.Then("the camera found", [&](int& since) {
          return Retry(since, Game()->has_global_mark("camera_found"), [&] {
            // The new player's tutorial, when it speaks, is clicked on first.
            if (Scene()->dialog_manager().current_dialog()) {
              engine_run::click(Window(), 512, 300);
            } else {
              EXPECT_TRUE(ClickObject("camera"));
            }
          });
        });
        plan_.Then("the parent told", [](int&) {
          std::fputs(kFoundLine, stdout);
          std::fflush(stdout);
          return true;
        });
        // Nothing more: the run goes on until the session ends.
      },
      Leaving::ByTheSessionEnd);
  if (!ran) GTEST_SKIP() << "the display is not in the mode asked for";
}

// The parents: the generated game and a player, then the runs as children
// of their own.
class ContentRestartParent : public ::testing::Test {
 protected:
  // The game generated, the player made and logged in last time, the
  // program's settings with `scene` as the start level, and the children's
  // environment.
  void Prepare(const std::string& scene, bool three_d) {
    scene_ = scene;
    ASSERT_EQ(content_support::Generate(root() + "/game"), 0);
    save_ = content_support::MakeLastLoggedPlayer(root() + "/game", kPostfix, kPlayer);
    ASSERT_NE(save_, "");
    std::filesystem::create_directories(env_.programFolder() + "/config");
    std::ofstream(env_.programFolder() + "/config/config.cfg.xml")
        << "<root><app dt_fixed=\"true\"/><debug start_level=\"" << scene
        << "\" pause_on_lost_focus=\"false\"/></root>";
    std::filesystem::create_directories(root() + "/home");
    environment_ = {"SDL_VIDEODRIVER=dummy",
                    "SDL_AUDIODRIVER=dummy",
                    std::string("HALVO_3D=") + (three_d ? "1" : "0"),
                    "XDG_CONFIG_HOME=" + root() + "/config",
                    "XDG_DATA_HOME=" + root() + "/data",
                    "XDG_RUNTIME_DIR=" + root() + "/run",
                    "XDG_CACHE_HOME=" + root() + "/home",
                    "HOME=" + root() + "/home",
                    std::string(kRootVariable) + "=" + root(),
                    std::string(kSceneVariable) + "=" + scene};
    if (const char* path = std::getenv("PATH")) environment_.push_back(std::string("PATH=") + path);
  }

  // This test program run as a child with only the run of the name.
  std::unique_ptr<test_support::ChildProcess> Child(const std::string& run) const {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return std::make_unique<test_support::ChildProcess>(
        self,
        std::vector<std::string>{"--gtest_also_run_disabled_tests",
                                 "--gtest_filter=ContentRestartRun." + run},
        environment_);
  }
  // The run did not make the display in the mode asked for.
  bool OtherMode() const {
    return std::filesystem::exists(root() + "/" + scene_ + "." + kOtherMode);
  }

  content_support::SavedGame ReadSave() const {
    return content_support::ReadSavedGame(root() + "/game", kPostfix, save_);
  }

  const std::string& root() const { return env_.root(); }

  app_test::AppEnvironment env_;
  std::string scene_;
  std::string save_;
  std::vector<std::string> environment_;
};

// A scene, and whether the program draws it in 3D.
struct Case {
  const char* scene;
  bool three_d;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.scene << (c.three_d ? " in 3D" : " with 3D off");
}
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.scene) + (info.param.three_d ? "_3D" : "_2D");
}

class ContentRestart : public ContentRestartParent, public ::testing::WithParamInterface<Case> {};

TEST_P(ContentRestart, ASceneSavedAndExitedContinuesAsItStoodInAFreshProcess) {
  ASSERT_NO_FATAL_FAILURE(Prepare(GetParam().scene, GetParam().three_d));
  for (const char* run : {"DISABLED_SaveAndExit", "DISABLED_ContinueAndFinish"}) {
    SCOPED_TRACE(run);
    const auto child = Child(run);
    ASSERT_TRUE(child->started());
    const test_support::ChildProcess::Outcome outcome = child->Wait();
    const std::string output = child->Output();
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal << "\n" << output;
    ASSERT_EQ(outcome.exitCode, 0) << output;
    if (OtherMode()) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySceneWith3DOff, ContentRestart,
                         ::testing::Values(Case{"hall", false}, Case{"cellar", false},
                                           Case{"observatory", false}, Case{"garden", false}),
                         CaseName);
// The 3D device draws every scene the same way; one of them (the hall,
// with its task played on) keeps the runs under the sanitizers short.
INSTANTIATE_TEST_SUITE_P(TheHallIn3D, ContentRestart, ::testing::Values(Case{"hall", true}),
                         CaseName);

// SIGTERM (the end of the session) ends a game in play as closing the
// window does: what was done after the game's last save of its own is in
// the save it leaves.
using ContentSessionEnd = ContentRestartParent;

TEST_F(ContentSessionEnd, SigtermSavesTheGameInPlayAsItStands) {
  ASSERT_NO_FATAL_FAILURE(Prepare("hall", false));
  const auto child = Child("DISABLED_PlayUntilTheSessionEnds");
  ASSERT_TRUE(child->started());
  ASSERT_TRUE(child->WaitForOutput(kFoundLine)) << child->Output();
  // The game saved itself on entering the hall, before the find.
  const content_support::SavedGame before = ReadSave();
  ASSERT_EQ(before.error, "");
  ASSERT_EQ(before.marks.count("camera_found"), 0u)
      << "the game saved the find itself: the end of the session adds nothing to show";
  ASSERT_TRUE(child->Signal(SIGTERM));
  const test_support::ChildProcess::Outcome outcome = child->Wait();
  const std::string output = child->Output();
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal << "\n" << output;
  ASSERT_EQ(outcome.exitCode, 0) << output;
  const content_support::SavedGame after = ReadSave();
  ASSERT_EQ(after.error, "");
  EXPECT_EQ(after.scene, "hall");
  EXPECT_EQ(after.marks.count("camera_found"), 1u) << "the find is not in the save";
}

}  // namespace
