#pragma once
// What the content tests that run the program's own start-up share: the
// generated game in a temp folder with SDL's back-end and the 3D choice set,
// the start-up, loop and shutdown as program_main runs them with the test's
// application, a script of steps that application plays, and what the
// steps look at and click. The including program defines what
// content_support.h asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "game/orlen_vale/app/program_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/event_script.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace content_support {

// The balloon frame's light inside (252, 246, 226, a little see-through).
inline bool IsBalloon(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r > 200 && g > 190 && b > 165 && r >= g && g >= b;
}
// The balloons' black text.
inline bool IsInk(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r < 60 && g < 60 && b < 60;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom inclusive
  size_t count = 0;
  void add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
    ++count;
  }
};

// The pixels of the frame inside the rectangle that pass the test.
inline Box Where(const platform::PresentedFrame& frame, int left, int top, int width, int height,
          const std::function<bool(uint32_t)>& wanted) {
  Box box;
  for (int y = std::max(0, top); y < std::min(frame.height, top + height); ++y)
    for (int x = std::max(0, left); x < std::min(frame.width, left + width); ++x)
      if (wanted(frame.pixel(x, y))) box.add(x, y);
  return box;
}

// The balloon: the box of the rows and columns that are light over a
// balloon's least width and height (its text breaks them up a little; the
// scene's light things are smaller).
inline Box FindBalloon(const platform::PresentedFrame& frame) {
  std::vector<int> rows(static_cast<size_t>(frame.height)), columns(static_cast<size_t>(frame.width));
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (IsBalloon(frame.pixel(x, y))) {
        ++rows[static_cast<size_t>(y)];
        ++columns[static_cast<size_t>(x)];
      }
  Box box;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (rows[static_cast<size_t>(y)] > 150 && columns[static_cast<size_t>(x)] > 30 &&
          IsBalloon(frame.pixel(x, y)))
        box.add(x, y);
  return box;
}

// A dialog's balloon on the frame: whole on the screen, its text inside.
inline void ExpectBalloonWithText(const platform::PresentedFrame& frame) {
  const Box balloon = FindBalloon(frame);
  ASSERT_GT(balloon.count, 4000u) << "no balloon";
  EXPECT_GT(balloon.left, 0);
  EXPECT_GT(balloon.top, 0);
  EXPECT_LT(balloon.right, frame.width - 1);
  EXPECT_LT(balloon.bottom, frame.height - 1);
  EXPECT_GT(Where(frame, balloon.left, balloon.top, balloon.right - balloon.left,
                  balloon.bottom - balloon.top, IsInk)
                .count,
            150u);
}

// A click on the first point (on a 2-pixel grid) where the scene picks its
// object of the name (not one of a sub-scene); false while none does.
inline bool ClickObject(platform::Window& window, const halvo::orlen_vale::OrlenValeScene& scene,
                        const std::string& name) {
  namespace ov = halvo::orlen_vale;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    auto object = std::dynamic_pointer_cast<ov::MaterialSceneObject>(scene.object_at(i));
    if (!object || object->name() != name || !object->sub_scene().empty()) continue;
    const auto origin = object->position();
    const auto size = object->dimensions();
    for (int y = 0; y < size.height; y += 2)
      for (int x = 0; x < size.width; x += 2)
        if (ov::pick_material_object(scene, {origin.x + x, origin.y + y}) == object) {
          engine_run::click(window, origin.x + x, origin.y + y);
          return true;
        }
  }
  return false;
}

// One scripted run: a list of steps, each with the condition it waits for
// and what it does (and checks) once that holds. The application calls
// Tick after each update.
class Script {
 public:
  // Updates a step may wait for its condition (60 s of game time) before
  // the run is told to close, if as many shown frames as a minute draws
  // went by too: on a loaded machine screens that move a step per drawn
  // frame (the logos, the menu's intro) take many more updates.
  static constexpr int kStall = 6000;
  static constexpr int kStallFrames = 3600;
  struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Add(std::string name, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(name), std::move(ready), std::move(act)});
  }
  void Tick() {
    ++wait;
    if (next_ >= steps_.size() && linger && wait >= 2) linger();
    if (next_ >= steps_.size() || wait < 2) return;
    Step& step = steps_[next_];
    if (!step.ready()) return;
    done.push_back(step.name);
    ++next_;
    wait = 0;
    frames_waited = 0;
    step.act();
  }
  // A new frame was shown since the last update.
  void frame_shown() { ++frames_waited; }
  bool finished() const { return next_ >= steps_.size(); }
  bool stalled() const { return !finished() && wait > kStall && frames_waited > kStallFrames; }
  // The step waited for, or "" when all are done.
  std::string pending() const { return finished() ? "" : steps_[next_].name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Step& step : steps_) out.push_back(step.name);
    return out;
  }
  // What the run looked like when it stalled.
  std::function<std::string()> describe;
  std::string stalled_at;
  std::vector<std::string> done;
  int wait = 0;
  int frames_waited = 0;
  // Run after the last step on every update: sends the last input again
  // while its screen has not gone.
  std::function<void()> linger;

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
};

// The program's application playing a run of steps (`Steps` has Tick,
// stalled and finished; a `describe` and `stalled_at` when it says what a
// stalled run looked like). A run that stalls or reaches `max_updates` is
// told to close (so that a fault fails the test instead of hanging it), and
// so is a finished one when `close_when_finished`. The limit counts the
// updates a shown frame followed: the logos fade a step per drawn frame, and
// a loaded machine draws once in many updates (a run that shows nothing at
// all still ends, at ten times the limit).
template <class Steps>
class StepsApp : public halvo::orlen_vale::OrlenValeApp {
 public:
  StepsApp(Steps& steps, int max_updates, bool close_when_finished)
      : steps_(steps), max_updates_(max_updates), close_when_finished_(close_when_finished) {}
  bool UpdateApp() override {
    const bool result = halvo::orlen_vale::OrlenValeApp::UpdateApp();
    ++updates;
    if (platform::Window* window = mainWindow.load()) {
      const uint64_t shown = platform::shown_count(window);
      if (shown != shown_seen_) {
        shown_seen_ = shown;
        ++paced_updates_;
        if constexpr (requires { steps_.frame_shown(); }) steps_.frame_shown();
      }
    }
    if (screen_system() != nullptr && mainWindow.load() != nullptr) steps_.Tick();
    const bool over = paced_updates_ == max_updates_ || updates == 10 * max_updates_;
    const bool stuck = over || (steps_.stalled() && !stuck_);
    if (stuck || (close_when_finished_ && steps_.finished() && !closing_)) {
      if (stuck) {
        stuck_ = true;
        timed_out = true;
        if constexpr (requires { steps_.describe; })
          if (steps_.describe && steps_.stalled_at.empty()) steps_.stalled_at = steps_.describe();
      }
      closing_ = true;
      if (platform::Window* window = mainWindow.load())
        window->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }
  int updates = 0;
  bool timed_out = false;

 private:
  Steps& steps_;
  int max_updates_;
  bool close_when_finished_;
  bool closing_ = false;
  bool stuck_ = false;
  uint64_t shown_seen_ = 0;
  int paced_updates_ = 0;
};
using ScriptApp = StepsApp<Script>;

// The running program as the steps see it: its screens, session, game and
// window, and input sent through SDL's queue.
class ProgramDriver {
 protected:
  // The program's start-up, loop and shutdown as program_main runs them,
  // with the test's application. `started` is called once start-up has
  // made the main menu and answers whether the loop runs; `ended` right
  // after shutdown. False when start-up made no main menu.
  bool RunProgram(halvo::orlen_vale::OrlenValeApp& app,
                  const std::function<bool(halvo::orlen_vale::MainMenuScreen&)>& started,
                  const std::function<void()>& ended = nullptr) {
    namespace ov = halvo::orlen_vale;
    halvo::mobrin::detail::reset_paths_for_tests();
    ov::reset_path_caches_for_tests();
    ov::silence_logging();
    PakInterface paks;
    pak_test::Published published{&paks};
    ov::mount_packages(&paks);
    // The loading thread runs as in the program: until it has ended the loop
    // draws only when no update is due, so a loaded machine, whose updates
    // are always due, would never present another frame.
    ov::configure_app(app);
    ov::StartedGame game = ov::start_game(app);
    if (game.main_menu == nullptr) {
      ADD_FAILURE() << "no main menu";
      return false;
    }
    program_ = &app;
    three_d_ = app.Is3DActive();
    if (started(*game.main_menu)) {
      app.Start();
      EXPECT_EQ(app.GetLoadingProgress(), 1.0) << "the loop ran with its loading unfinished";
    }
    ov::shut_down_game(app, game);
    if (ended) ended();
    game.main_menu.reset();
    game.game_resources.reset();
    program_ = nullptr;
    return true;
  }

  platform::Window& Window() const { return *program_->mainWindow.load(); }
  platform::PresentedFrame Frame() const { return platform::presented_frame(&Window()); }
  halvo::mobrin_game::gui::GameScreenSystem& System() const { return *program_->screen_system(); }
  const void* Top() const {
    return System().is_empty() ? nullptr : static_cast<const void*>(System().top_screen());
  }
  template <class T>
  T* TopAs() const {
    return System().is_empty() ? nullptr : dynamic_cast<T*>(System().top_screen());
  }
  halvo::orlen_vale::OrlenValeGameSession& Session() const {
    return *dynamic_cast<halvo::orlen_vale::OrlenValeGameSession*>(System().session().get());
  }
  std::shared_ptr<halvo::orlen_vale::OrlenValeGame> Game() const {
    auto* session = dynamic_cast<halvo::orlen_vale::OrlenValeGameSession*>(System().session().get());
    return session ? std::dynamic_pointer_cast<halvo::orlen_vale::OrlenValeGame>(session->game())
                   : nullptr;
  }
  std::shared_ptr<halvo::orlen_vale::OrlenValeScene> Scene() const {
    const auto game = Game();
    return game ? game->current_scene() : nullptr;
  }
  bool GameOnTop() const {
    return System().game_screen() != nullptr && Top() == System().game_screen().get();
  }
  // The scene loaded and taking the player's clicks.
  bool Ready(const std::string& name) const {
    const auto scene = Scene();
    if (!GameOnTop() || !scene || scene->name() != name || !scene->resources_loaded()) return false;
    const auto handler = halvo::orlen_vale::find_scene_input_handler(*scene);
    return handler && handler->block_count() == 0 && !scene->dialog_manager().current_dialog();
  }
  // The current scene's object of the name (not of a sub-scene), or null.
  std::shared_ptr<halvo::orlen_vale::RenderableSceneObject> Named(const std::string& name) const {
    const auto scene = Scene();
    for (size_t i = 0; scene && i < scene->object_count(); ++i)
      if (auto object =
              std::dynamic_pointer_cast<halvo::orlen_vale::RenderableSceneObject>(scene->object_at(i)))
        if (object->name() == name && object->sub_scene().empty()) return object;
    return nullptr;
  }
  // The current scene's first object of the type, or null.
  template <class T>
  std::shared_ptr<T> SceneObject() const {
    const auto scene = Scene();
    for (size_t i = 0; scene && i < scene->object_count(); ++i)
      if (auto found = std::dynamic_pointer_cast<T>(scene->object_at(i))) return found;
    return nullptr;
  }
  // A click where the current scene picks the named object; false while
  // no point does.
  bool ClickObject(const std::string& name) {
    const auto scene = Scene();
    return scene && content_support::ClickObject(Window(), *scene, name);
  }
  void Click(const halvo::mobrin::Control& control) {
    const auto at = Middle(control);
    engine_run::click(Window(), at.x, at.y);
  }
  void Key(uint32_t vk) {
    EXPECT_TRUE(platform::push_key(&Window(), vk, true));
    EXPECT_TRUE(platform::push_key(&Window(), vk, false));
  }

  // The condition of a step whose check reads the screen (the presented
  // frame, or the screen as drawn now): a loaded machine loads, draws and
  // presents seldom, so the frame a fixed count of updates after a change
  // may still be an earlier one (under a fade, a balloon or the loading
  // bar, or without pictures that come with the loading).
  //
  // `there` is the game's state the check is about (it may send input again
  // while it waits, as other conditions do). From the update it first holds,
  // the step lets `settle` updates go by and waits for frames presented
  // after it, then for one that `shows` what the check looks for (any when
  // `shows` is null). At most `bound` updates after `there` first held, the
  // step is ready whatever the screen shows: its check then runs on the
  // frame there is, and fails when what it looks for never showed.
  std::function<bool()> FrameShows(std::function<bool()> there, int settle, int bound,
                                   std::function<bool()> shows = nullptr) {
    struct Wait {
      int held = -1;           // updates since `there` first held
      uint64_t presented = 0;  // the presents the window had then
    };
    auto wait = std::make_shared<Wait>();
    return [this, there = std::move(there), shows = std::move(shows), settle, bound, wait] {
      if (wait->held >= 0) ++wait->held;
      if (!there()) return false;
      if (wait->held < 0) {
        wait->held = 0;
        wait->presented = platform::present_count(&Window());
      }
      if (wait->held <= settle) return false;
      if (wait->held > bound) return true;
      // The frame after the update `there` first held in is drawn after it;
      // a present of the cursor's between frames counts as well.
      return platform::present_count(&Window()) > wait->presented + 2 && (!shows || shows());
    };
  }

  halvo::orlen_vale::OrlenValeApp* program_ = nullptr;
  // Whether the program made its display with 3D.
  bool three_d_ = false;
};

// A test of the program over the generated game, made in its own temp
// folder (the current one) on SDL's back-end, HALVO_3D set as ThreeD()
// asks and restored after.
template <class Base = ::testing::Test>
class ProgramTest : public Base, protected ProgramDriver {
 protected:
  // The 3D choice the run asks for.
  virtual bool ThreeD() const { return false; }

  void SetUp() override {
    platform::set_backend(platform::Backend::Sdl);
    saved_three_d_ = program_test::ChooseThreeD(ThreeD());
    folder_ = env_.root() + "/game";
    ASSERT_EQ(Generate(folder_), 0);
    platform::fs::set_current_directory(folder_);
  }
  void TearDown() override {
    program_test::RestoreProgramGlobals(saved_three_d_);
  }

  app_test::AppEnvironment env_;
  std::string folder_;
  std::optional<std::string> saved_three_d_;
};

// The same with the 3D choice the test's parameter makes.
class ProgramTestIn3D : public ProgramTest<::testing::TestWithParam<bool>> {
 protected:
  bool ThreeD() const override { return GetParam(); }
};

// ---- The game held still while its frames are captured ----------------------

// The application with the script, whose game can be held still: while
// `held` is set, it is called in place of each update until it answers
// true, so every animation stands at the game time the hold began while the
// loop goes on drawing and presenting.
class HoldingScriptApp : public ScriptApp {
 public:
  using ScriptApp::StepsApp;
  bool UpdateApp() override {
    if (held && !held()) return true;
    held = nullptr;
    return ScriptApp::UpdateApp();
  }
  std::function<bool()> held;
};

// A hold for HoldingScriptApp::held that keeps, in `frame`, the first frame
// the window presents that the next one repeats. It looks only after
// `before_looking` held updates: a loaded machine draws once in many, and a
// present of the cursor's in between still shows the frame before the hold.
// After `bound` held updates without two frames in a row alike it fails the
// test, naming the screen `what`, and lets the game go.
inline std::function<bool()> SteadyFrameHold(platform::Window& window,
                                             platform::PresentedFrame& frame,
                                             std::string what = "the screen",
                                             int before_looking = 12, int bound = 3000) {
  auto held = std::make_shared<int>(0);
  auto looked_from = std::make_shared<uint64_t>(0);
  return [&window, &frame, what, held, looked_from, before_looking, bound] {
    if (++*held == before_looking) *looked_from = platform::present_count(&window);
    if (*held < before_looking) return false;
    const uint64_t serial = platform::present_count(&window);
    if (serial > *looked_from && serial != frame.serial) {
      platform::PresentedFrame next = platform::presented_frame(&window);
      const bool repeated = frame.serial > *looked_from && next.pixels == frame.pixels;
      frame = std::move(next);
      if (repeated) return true;
    }
    if (*held < bound) return false;
    ADD_FAILURE() << what << ": no two frames in a row agree while the game is held";
    return true;
  };
}

// The largest difference of two pixels (0x00RRGGBB) in one channel.
inline int ChannelDifference(uint32_t a, uint32_t b) {
  int most = 0;
  for (const int shift : {16, 8, 0})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

}  // namespace content_support
