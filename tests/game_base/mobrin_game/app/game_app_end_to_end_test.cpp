// The game application run end to end under SDL's dummy drivers: its
// initialisation attaches a game whose scene holds a recording input
// handler and posts a renderable; the renderable shows in the presented
// frame, a scripted click (real SDL events through the window procedure,
// the input queue and the engine steps) reaches the handler, and removing
// the game pops the last screen, which ends the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/app/engine_run_support.h"
#include "game_base/mobrin_game/app/game_app_test_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::logic::BaseAction;

// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 1500;
constexpr uint32_t kGreen = 0x00FF00;

// Green within the rounding of a 16-bit display format.
bool IsGreen(uint32_t xrgb) {
  return (xrgb >> 16 & 0xFF) < 0x10 && (xrgb >> 8 & 0xFF) > 0xF0 && (xrgb & 0xFF) < 0x10;
}

struct Record {
  std::vector<std::string> steps;
  int updates = 0;
  bool timed_out = false;
};

class GameRunApp : public gui::App {
 public:
  explicit GameRunApp(Record& record) : record_(record) {}

  halvo::mobrin::ScreenSystem* init_screen_system() override {
    halvo::mobrin::ScreenSystem* system = gui::App::init_screen_system();
    auto& session = *screen_system()->session();
    session.set_game(game_);  // "attach_game": the game screen is made and pushed
    game_->add_object(room_);
    room_->add_object(handler_);  // active: "attach_input_handler"
    session.actions().dispatch(BaseAction::make_add_renderable(box_, 2, 0));
    return system;
  }

  bool UpdateApp() override {
    const bool result = gui::App::UpdateApp();
    ++record_.updates;
    platform::Window* window = mainWindow.load();
    gui::GameScreenSystem* system = screen_system();
    if (window == nullptr || system == nullptr) return result;
    const bool game_on_top =
        system->game_screen() != nullptr && system->top_screen() == system->game_screen().get();
    if (stage_ == 0 && game_on_top && IsGreen(platform::presented_frame(window).pixel(620, 420))) {
      record_.steps.push_back("box shown");
      engine_run::click(*window, 300, 200);
      stage_ = 1;
    } else if (stage_ == 1 && std::count(game_test::journal->begin(), game_test::journal->end(),
                                         "h.on_select_press") == 1) {
      record_.steps.push_back("handler pressed");
      system->session()->remove_game();  // "detach_game": the last screen goes
      stage_ = 2;
    }
    if (record_.updates == kMaxUpdates) {
      record_.timed_out = true;
      window->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }

 private:
  Record& record_;
  std::shared_ptr<game_test::RecordingGame> game_ = std::make_shared<game_test::RecordingGame>();
  std::shared_ptr<game_test::Room> room_ = std::make_shared<game_test::Room>("A");
  std::shared_ptr<game_test::Handler> handler_ = std::make_shared<game_test::Handler>("h");
  std::shared_ptr<game_app_test::Box> box_ =
      std::make_shared<game_app_test::Box>(600, 400, 40, kGreen);
  int stage_ = 0;
};

using GameAppEndToEndTest = engine_run::EngineRunTest;

TEST_F(GameAppEndToEndTest, AClickReachesTheSceneHandlerAndTheRenderableIsDrawn) {
  Write("values.xml", "<root/>");
  std::vector<std::string> journal;
  game_test::Recording recording(journal);
  Record record;
  const bool clean = RunProgram<GameRunApp>("GameEndToEnd", record);
  EXPECT_FALSE(record.timed_out) << record.updates << " updates";
  EXPECT_TRUE(clean);
  EXPECT_EQ(record.steps, (std::vector<std::string>{"box shown", "handler pressed"}));
  // The handler learnt the cursor before the press, and the release followed.
  const auto move = std::find(journal.begin(), journal.end(), "h.on_cursor_move 300,200");
  const auto press = std::find(journal.begin(), journal.end(), "h.on_select_press");
  const auto release = std::find(journal.begin(), journal.end(), "h.on_select_release");
  EXPECT_TRUE(move < press && press < release && release != journal.end());
}

}  // namespace
