// The hall's pipes board fades in and out where it stands, in 3D and with
// 3D off. The program's own start-up runs on SDL's dummy drivers from a cold
// start and is played by real input to the hall; the pipe panel's click
// opens the board, whose tiles are then turned to the solution and the board
// submitted.
//
// Five screens are captured: the settled hall before the board opens, the
// board half faded in, the board settled, the solved board settled and the
// board half faded out. A fade runs in real time, so for each capture the
// game's updates are held while the loop goes on drawing, and the first
// presented frame the next one repeats is kept. The mouse rests on the
// screen's last pixel, its arrow off the screen.
//
// Half way through a fade, where the settled board differs from the hall,
// the frame lies between the two, apart from both, by about the fade's
// alpha; everywhere else it is the settled hall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "platform/event_script.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;

using content_support::Box;
using content_support::ChannelDifference;
using content_support::Script;
using platform::PresentedFrame;

// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 30000;
// Updates a screen is given to come in before a step looks at it.
constexpr int kPause = 40;
// Where the mouse rests: the arrow's tip on the last pixel, the rest of it
// off the screen.
constexpr int kRestX = 1023, kRestY = 767;
// The alpha of the fade at which a hold catches it half way.
constexpr float kHalfWay = 0.5f;
// The settled board's pixels that differ from the hall's by at least this
// much in one channel are the ones a half faded picture must show apart
// from both.
constexpr int kPlain = 32;
// Blend rounding: a level or two, each renderer in its own way.
constexpr int kRounding = 2;

// The tiles' turns that solve the sample game's board (column, row, button:
// 1 left, clockwise; 3 right, counter-clockwise).
struct Turn {
  int x, y, button;
};
const std::vector<Turn> kSolution = {{1, 0, 1}, {1, 1, 1}, {2, 1, 3}, {2, 2, 1}, {2, 2, 1}};

// What a frame taken during a fade shows, against the settled hall and the
// settled board.
struct FadeSeen {
  size_t place = 0;    // pixels where the board plainly differs from the hall
  size_t apart = 0;    // of those, the frame's apart from both
  size_t outside = 0;  // of those, the frame's outside the two in a channel
  double alpha = 0;    // the median alpha the frame's pixels there show
  Box rest;            // pixels where hall and board agree but the frame does not
};

FadeSeen Look(const PresentedFrame& hall, const PresentedFrame& board,
              const PresentedFrame& frame) {
  FadeSeen seen;
  std::vector<double> alphas;
  for (int y = 0; y < hall.height; ++y)
    for (int x = 0; x < hall.width; ++x) {
      const uint32_t h = hall.pixel(x, y), b = board.pixel(x, y), f = frame.pixel(x, y);
      const int apart = ChannelDifference(h, b);
      if (apart <= kRounding) {
        if (ChannelDifference(f, h) > kRounding) seen.rest.add(x, y);
        continue;
      }
      if (apart < kPlain) continue;
      ++seen.place;
      if (ChannelDifference(f, h) > kRounding && ChannelDifference(f, b) > kRounding) ++seen.apart;
      int widest = 0;
      double alpha = 0;
      bool outside = false;
      for (const int shift : {16, 8, 0}) {
        const int hc = static_cast<int>((h >> shift) & 0xFF);
        const int bc = static_cast<int>((b >> shift) & 0xFF);
        const int fc = static_cast<int>((f >> shift) & 0xFF);
        if (fc < std::min(hc, bc) - kRounding || fc > std::max(hc, bc) + kRounding) outside = true;
        // The alpha read from the channel the two differ in most.
        if (std::abs(bc - hc) > widest) {
          widest = std::abs(bc - hc);
          alpha = static_cast<double>(fc - hc) / (bc - hc);
        }
      }
      alphas.push_back(alpha);
      if (outside) ++seen.outside;
    }
  if (!alphas.empty()) {
    std::nth_element(alphas.begin(), alphas.begin() + alphas.size() / 2, alphas.end());
    seen.alpha = alphas[alphas.size() / 2];
  }
  return seen;
}

class ContentFade : public content_support::ProgramTestIn3D {
 protected:
  // The screens captured, and the fades' alphas when they were.
  struct Captures {
    PresentedFrame hall, fading_in, board, solved, fading_out;
    float in_alpha = -1, out_alpha = -1;
  };

  void Play(Captures& captures) {
    Script script;
    auto app = std::make_unique<content_support::HoldingScriptApp>(script, kMaxUpdates, true);
    app_ = app.get();
    RunProgram(
        *app,
        [&](ov::MainMenuScreen& menu) {
          // The loop runs only in the mode asked for.
          if (three_d_ != GetParam()) return false;
          AddSteps(script, menu, captures);
          script.describe = [this] { return Describe(); };
          return true;
        },
        [&] {
          EXPECT_FALSE(app->timed_out)
              << "stalled before \"" << script.pending() << "\": " << script.stalled_at;
          EXPECT_TRUE(script.finished()) << "stopped before \"" << script.pending() << "\"";
        });
    app_ = nullptr;
  }

  // Holds the game and keeps, in `frame`, the first presented frame that
  // the next one repeats.
  void Hold(PresentedFrame& frame) {
    app_->held = content_support::SteadyFrameHold(Window(), frame);
  }

  // What a stalled run looked like.
  std::string Describe() const {
    const auto scene = Scene();
    const auto pipes = Pipes();
    std::string out = scene ? "in " + scene->name() : "in no scene";
    if (scene && scene->dialog_manager().current_dialog())
      out += ", the dialog " + scene->dialog_manager().current_dialog()->path() + " showing";
    if (!pipes) return out + ", no board";
    out += pipes->control() ? ", the board built" : ", the board not built";
    if (pipes->control() && pipes->control()->is_visible()) out += " and shown";
    if (pipes->fade_in()) out += ", fading in at " + std::to_string(pipes->fade_in()->alpha());
    if (pipes->fade_out()) out += ", fading out at " + std::to_string(pipes->fade_out()->alpha());
    return out;
  }

  void Rest() { EXPECT_TRUE(platform::push_mouse_move(&Window(), kRestX, kRestY)); }

  std::shared_ptr<ov::PipesMiniGameSceneObject> Pipes() const {
    return SceneObject<ov::PipesMiniGameSceneObject>();
  }
  // The task row's names all slid to their places.
  bool TaskRowSettled() const {
    const auto list = SceneObject<ov::NecessaryObjectsByNameSceneObject>();
    if (!list || !list->task_panel()) return false;
    const auto& panel = *list->task_panel();
    for (int index = 0; index < panel.cell_count(); ++index) {
      const auto cell = panel.cell_at(index);
      if (!cell || cell->position != panel.cell_target(index)) return false;
    }
    return panel.cell_count() > 0;
  }
  // The board shown, no fade running and no tile turning.
  bool BoardAtRest() const {
    const auto pipes = Pipes();
    if (!pipes || !pipes->control() || pipes->fade_in() || pipes->fade_out() ||
        !pipes->control()->is_visible())
      return false;
    for (const Turn& turn : kSolution)
      if (pipes->control()->is_busy(turn.x, turn.y)) return false;
    return true;
  }

  void AddSteps(Script& script, ov::MainMenuScreen& menu, Captures& captures) {
    // ---- A new player, the main menu, the hall with the camera found and the
    // tutorial's balloons read.
    script.Add(
        "new player asked",
        [&] { return TopAs<ov::NewPlayerScreen>() != nullptr && script.wait > kPause; },
        [&] {
          Rest();
          EXPECT_TRUE(platform::push_text(&Window(), "Ada"));
        });
    script.Add(
        "name typed",
        [&] {
          const auto* screen = TopAs<ov::NewPlayerScreen>();
          return screen && screen->edit_box().text() == L"Ada" && script.wait > 5;
        },
        [&] { Key(platform::win::VK_RETURN); });
    script.Add(
        "main menu",
        [&] {
          // An Enter that a loaded machine's new player screen did not take
          // (its fade-in still holding the keys) is pressed again.
          if (TopAs<ov::NewPlayerScreen>() != nullptr && script.wait > kPause) {
            Key(platform::win::VK_RETURN);
            script.wait = 0;
          }
          return Top() == &menu && menu.start_button() && menu.background_control().is_final() &&
                 script.wait > 3 * kPause;
        },
        [&] {
          // A player past the tutorial, as a finished tutorial leaves one:
          // none of its balloons or hints comes over the hall while the
          // fades are caught.
          auto& objects = Session().user()->profile_objects();
          const auto tutorial = objects.find(ov::TutorialProfileObject::profile_key);
          ASSERT_NE(tutorial, objects.end());
          tutorial->second->set_session(nullptr);
          objects.erase(tutorial);
          Click(*menu.start_button());
          Rest();
        });
    script.Add(
        "camera clicked",
        [&] {
          const auto camera = SceneObject<ov::CameraSceneObject>();
          return GameOnTop() && camera && camera->entered() && script.wait > 3 * kPause &&
                 ClickObject("camera");
        },
        [&] { Rest(); });
    script.Add(
        "hall settled",
        [&] {
          const auto scene = Scene();
          if (scene && scene->dialog_manager().current_dialog()) {
            if (script.wait % kPause == 0) {
              engine_run::click(Window(), 512, 300);
              Rest();
            }
            return false;
          }
          return Ready("hall") && TaskRowSettled() && script.wait > 4 * kPause;
        },
        [&] { Hold(captures.hall); });
    // ---- The board opened by the pipe panel, caught half faded in, then
    // settled.
    script.Add(
        "pipe panel clicked",
        [&] { return script.wait % kPause == 1 && ClickObject("pipe_panel"); }, [&] { Rest(); });
    script.Add(
        "board fading in",
        [&] {
          const auto pipes = Pipes();
          return pipes && pipes->fade_in() && pipes->fade_in()->alpha() >= kHalfWay;
        },
        [&] {
          captures.in_alpha = Pipes()->fade_in()->alpha();
          Hold(captures.fading_in);
        });
    script.Add(
        "board settled", [&] { return BoardAtRest() && script.wait > 3 * kPause; },
        [&] { Hold(captures.board); });
    // ---- The board solved by clicks, submitted, and caught half faded out.
    for (const Turn& turn : kSolution)
      script.Add(
          "tile " + std::to_string(turn.x) + ", " + std::to_string(turn.y) + " turned",
          [&] { return BoardAtRest() && script.wait > kPause / 2; },
          [this, turn] {
            const auto at = content_support::TileMiddle(*Pipes()->control(), turn.x, turn.y);
            EXPECT_TRUE(platform::push_mouse_move(&Window(), at.x, at.y));
            EXPECT_TRUE(platform::push_mouse_button(&Window(), at.x, at.y, turn.button, true));
            EXPECT_TRUE(platform::push_mouse_button(&Window(), at.x, at.y, turn.button, false));
            Rest();
          });
    script.Add(
        "board solved",
        [&] {
          return BoardAtRest() && Pipes()->board().all_chains_connected() &&
                 script.wait > 3 * kPause;
        },
        [&] { Hold(captures.solved); });
    // Submitted as its button's click does: the picture the fade is made of
    // is the solved board as it stands.
    script.Add(
        "board submitted", [] { return true; }, [&] { Pipes()->submit(); });
    script.Add(
        "board fading out",
        [&] {
          const auto pipes = Pipes();
          return pipes && pipes->fade_out() && pipes->fade_out()->alpha() <= kHalfWay;
        },
        [&] {
          captures.out_alpha = Pipes()->fade_out()->alpha();
          Hold(captures.fading_out);
        });
    // The last hold ends before the run is told to close.
    script.Add(
        "board gone", [&] { return Pipes() == nullptr; }, [] {});
  }

  content_support::HoldingScriptApp* app_ = nullptr;
};

TEST_P(ContentFade, ThePipesBoardFadesInAndOutWhereItStands) {
  Captures captures;
  Play(captures);
  if (HasFailure()) return;
  const struct {
    const char* what;
    const PresentedFrame& board;
    const PresentedFrame& fading;
    float alpha;
  } fades[] = {{"fading in", captures.board, captures.fading_in, captures.in_alpha},
               {"fading out", captures.solved, captures.fading_out, captures.out_alpha}};
  for (const auto& fade : fades) {
    SCOPED_TRACE(fade.what);
    for (const PresentedFrame* frame : {&fade.board, &fade.fading}) {
      ASSERT_EQ(frame->width, captures.hall.width);
      ASSERT_EQ(frame->height, captures.hall.height);
    }
    ASSERT_GT(captures.hall.width * captures.hall.height, 0);
    const FadeSeen seen = Look(captures.hall, fade.board, fade.fading);
    // The board's panel covers some 100,000 pixels, most of them plainly
    // unlike the hall.
    ASSERT_GT(seen.place, 50000u) << "the board does not show";
    EXPECT_GE(seen.apart, seen.place * 99 / 100)
        << "the board's place shows the hall or the board, not the board partly faded";
    EXPECT_EQ(seen.outside, 0u) << "the board's place shows what lies between neither";
    EXPECT_NEAR(seen.alpha, fade.alpha, 0.1) << "the fade's picture is not at its alpha";
    EXPECT_EQ(seen.rest.count, 0u)
        << "beside the board the screen differs from the settled hall in (" << seen.rest.left
        << ", " << seen.rest.top << ") - (" << seen.rest.right << ", " << seen.rest.bottom << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ContentFade, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ThreeD") : std::string("TwoD");
                         });

}  // namespace
