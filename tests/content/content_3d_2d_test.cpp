// Whole screens of the generated game drawn in 3D and with 3D off, pixel by
// pixel. The program's own start-up runs twice in this process on SDL's
// dummy drivers, each time from a cold start (per-user folders of its own),
// once with the 3D device (SDL's software renderer) and once with the 2D
// display, and plays the same script of real input in both: the new
// player's name panel, the main menu, the options screen, the board of best
// times, the hall's first tutorial balloon, the hall with the inventory slid
// out and the task row, and the hall's pipes board with its button.
//
// Each screen is captured at the same moment of the game in both runs. The
// game's steps follow real time, a few to an update, so a capture waits for
// a state that lasts (a fade or a slide ended, the caret within its shown
// half, a balloon's page a second old), or puts the one animation that
// never rests, the start plate's breath, at its start; then the game's
// updates are held while the loop goes on drawing, and the first presented
// frame the next one repeats is kept. The mouse rests on the screen's last
// pixel, its arrow off the screen.
//
// Both frames must agree within blend rounding everywhere but in the parts
// the table of allowances names. HALVO_KEEP_FRAMES=<folder> writes both
// frames and a difference image of each screen that fails into the folder.
//
// One more screen is held with the start plate a quarter into its breath,
// scaled: 3D filters it and 3D off does not, so its frames are not
// compared; in both, its edge must be a blend of the plate's rim and the
// sky behind it, with no dark rim between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/app/app_test_support.h"
#include "framework/base/MersenneTwister.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/widgets/EditWidget.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "platform/event_script.h"
#include "platform/fs.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

using content_support::Box;
using content_support::Script;

// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 30000;
// Updates a screen is given to come in (its fade or slide) before a step
// looks at it.
constexpr int kPause = 40;
// Where the mouse rests while screens are captured: the arrow's tip on the
// last pixel, the rest of it off the screen, over nothing that answers it.
constexpr int kRestX = 1023, kRestY = 767;
// What every draw of the game's shared generator gives from the start of the
// game on. The hall's ambient sounds draw their next pause when one ends,
// which the sound device decides in real time, so the number of draws before
// the task list is filled differs from run to run: with one number for every
// draw, both runs fill it alike.
constexpr int kDraw = 12345;

// The largest difference per channel of a pixel outside the allowances.
// Each blend rounds in its own way on each path (the 2D blitters in integer
// steps, SDL's renderer in its own), a level at most; a see-through picture
// drawn at an alpha over a see-through panel (the task panel's silhouettes)
// adds the rounding of its alpha's product over a ground already a level
// apart: three.
constexpr int kRounding = 3;

// A part of a screen where the two renderers may differ by more than blend
// rounding, and by how much.
struct Allowance {
  const char* screen;
  int left, top, width, height;
  const char* what;
  const char* why;
  int limit;
  bool contains(int x, int y) const {
    return x >= left && y >= top && x < left + width && y < top + height;
  }
};

// None so far: each screen is held where nothing on it is turned, scaled or
// moving (the start plate at the start of a breath, where its scale is 1),
// and the arrow is off the screen.
const std::vector<Allowance> kAllowances = {};

// A screen as one run presented it, and what of the game's state it shows
// that both runs must share.
struct Shot {
  std::string name;
  std::string moment;
  platform::PresentedFrame frame;
};

class ContentThreeDTwoD : public content_support::ProgramTest<> {
 protected:
  void TearDown() override {
    Kovra::RestoreSharedRandSource();
    ProgramTest::TearDown();
  }

  // One run from a cold start in the mode: the screens it captured, in
  // order. False when the program could not make the display asked for.
  bool Play(bool three_d, std::vector<Shot>& shots) {
    // Per-user folders of the run's own: no player, no settings.
    app_test::AppEnvironment fresh;
    platform::set_backend(platform::Backend::Sdl);
    setenv("HALVO_3D", three_d ? "1" : "0", 1);
    platform::fs::set_current_directory(folder_);
    Script script;
    auto app = std::make_unique<content_support::HoldingScriptApp>(script, kMaxUpdates, true);
    app_ = app.get();
    bool ran = false;
    RunProgram(
        *app,
        [&](ov::MainMenuScreen& menu) {
          if (three_d_ != three_d) return false;
          ran = true;
          AddSteps(script, menu, shots);
          return true;
        },
        [&] {
          Kovra::RestoreSharedRandSource();
          EXPECT_FALSE(app->timed_out) << "stalled before \"" << script.pending() << "\"";
          EXPECT_TRUE(script.finished()) << "stopped before \"" << script.pending() << "\"";
        });
    app_ = nullptr;
    return ran;
  }

  // Holds the game and keeps, as the screen's shot, the first presented
  // frame that the next one repeats.
  void Hold(const std::string& name, std::string moment, std::vector<Shot>& shots) {
    shots.push_back({name, std::move(moment), {}});
    // No step runs while the game is held, so the shot stays where it is.
    app_->held = content_support::SteadyFrameHold(Window(), shots.back().frame, name);
  }
  // A step that holds the game at the first update where `ready` holds.
  // `moment`, when given, tells what of the game's state the screen shows
  // that both runs must share.
  void AddShot(Script& script, std::vector<Shot>& shots, const std::string& name,
               std::function<bool()> ready, std::function<std::string()> moment = nullptr) {
    script.Add(name, std::move(ready),
               [this, name, moment, &shots] { Hold(name, moment ? moment() : "", shots); });
  }

  // The start plate's animation put at the start of its next breath, or
  // the part of a breath into it.
  static void BreathStart(m::Animation3dButton& start, float part = 0.0f) {
    ASSERT_FALSE(start.animations().empty());
    ASSERT_NE(start.animations()[0], nullptr);
    const float breath = start.animations()[0]->duration();
    ASSERT_GT(breath, 0.0f);
    start.add_time(std::ceil(start.time() / breath) * breath - start.time() + part * breath);
  }

  void Rest() { EXPECT_TRUE(platform::push_mouse_move(&Window(), kRestX, kRestY)); }

  // The names on the hall's task row, in order.
  std::string TaskNames() const {
    const auto list = SceneObject<ov::NecessaryObjectsByNameSceneObject>();
    std::string names;
    for (size_t i = 0; list && i < list->task_item_count(); ++i)
      names += list->task_item_at(i)->name() + ";";
    return names;
  }
  std::shared_ptr<ov::InventoryShowController> InventorySlide() const {
    const auto game = Game();
    const auto inventory = game ? ov::find_inventory_game_object(*game) : nullptr;
    return inventory ? inventory->show_controller() : nullptr;
  }

  void AddSteps(Script& script, ov::MainMenuScreen& menu, std::vector<Shot>& shots) {
    // ---- The name panel, the name typed, the caret well inside its shown
    // half: it blinks with the game's steps since the last key, and an
    // update may run more than one step.
    script.Add(
        "new player asked",
        [&] { return TopAs<ov::NewPlayerScreen>() != nullptr && script.wait > kPause; },
        [&] {
          Rest();
          EXPECT_TRUE(platform::push_text(&Window(), "Ada"));
        });
    AddShot(script, shots, "new player", [&] {
      const auto* screen = TopAs<ov::NewPlayerScreen>();
      if (!screen || screen->edit_box().text() != L"Ada" || script.wait <= kPause) return false;
      const Kovra::EditWidget& box = screen->edit_box();
      return box.showingCursor && box.blinkCounter >= box.blinkDelay / 4 &&
             box.blinkCounter <= box.blinkDelay * 3 / 4;
    });
    script.Add(
        "name entered", [] { return true; }, [&] { Key(platform::win::VK_RETURN); });
    // ---- The main menu. The start plate breathes without end, and the
    // game's steps follow real time, a few to an update: its breath is put
    // at its start, where the plate has its own size, as the game is held.
    script.Add(
        "main menu",
        [&] {
          return Top() == &menu && menu.start_button() && menu.background_control().is_final() &&
                 script.wait > 3 * kPause;
        },
        [&] {
          BreathStart(*menu.start_button());
          Hold("main menu", "", shots);
        });
    // A quarter into a breath the plate is at its largest, scaled about its
    // middle: drawn filtered in 3D.
    script.Add(
        "plate breathing", [] { return true; },
        [&] {
          BreathStart(*menu.start_button(), 0.25f);
          Hold("start plate breathing", "", shots);
          plate_ = {menu.start_button()->absolute_position(), menu.start_button()->dimensions()};
        });
    // ---- The options screen and the board of best times over the menu, each
    // opened by its button and left by its key.
    const struct {
      const char* name;
      m::ImagePushButton* (ov::MainMenuScreen::*button)() const;
      std::function<bool()> shown;
      uint32_t leave;
    } panels[] = {
        {"options", &ov::MainMenuScreen::options_button,
         [this] { return TopAs<ov::OptionsScreen>() != nullptr; }, platform::win::VK_ESCAPE},
        {"best times", &ov::MainMenuScreen::high_scores_button,
         [this] { return TopAs<ov::HighScoresScreen>() != nullptr; }, platform::win::VK_RETURN},
    };
    for (const auto& panel : panels) {
      const std::string name = panel.name;
      script.Add(
          name + " asked", [&] { return Top() == &menu && script.wait > kPause; },
          [this, &menu, button = panel.button] {
            Click(*(menu.*button)());
            Rest();
          });
      AddShot(script, shots, name,
              [&script, shown = panel.shown] { return shown() && script.wait > 3 * kPause; });
      script.Add(
          name + " left", [] { return true; }, [this, key = panel.leave] { Key(key); });
    }
    // ---- The hall: the camera found, the tutorial's first balloon a second
    // into its page, past its fade-in.
    script.Add(
        "start clicked", [&] { return Top() == &menu && script.wait > kPause; },
        [&] {
          Kovra::SetSharedRandSource([] { return kDraw; });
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
    const auto page = [this]() -> const halvo::mobrin_game::gui::DialogPage* {
      const auto scene = Scene();
      const auto* dialog =
          GameOnTop() && scene ? scene->dialog_manager().current_dialog().get() : nullptr;
      return dialog && !dialog->pages().empty() ? dialog->pages().front().get() : nullptr;
    };
    AddShot(
        script, shots, "dialog",
        [page] {
          const auto* shown = page();
          return shown && shown->elapsed() >= 1.0f;
        },
        [this, page] { return page()->path() + " " + TaskNames(); });
    // ---- The hall with the inventory out for four slots, and the task row.
    script.Add(
        "tutorial read",
        [&] {
          const auto scene = Scene();
          if (scene && scene->dialog_manager().current_dialog()) {
            if (script.wait % kPause == 0) {
              engine_run::click(Window(), 512, 300);
              Rest();
            }
            return false;
          }
          return Ready("hall") && InventorySlide() && script.wait > kPause;
        },
        [&] { InventorySlide()->show_locked(4); });
    AddShot(
        script, shots, "hall",
        [&] {
          return InventorySlide()->state() == ov::inventory_shown && script.wait > 3 * kPause;
        },
        [this] { return TaskNames(); });
    script.Add(
        "inventory let go", [] { return true; }, [&] { InventorySlide()->unlock(); });
    // ---- The pipes board, faded in, with its button.
    script.Add(
        "pipe panel clicked",
        [&] { return script.wait % kPause == 1 && ClickObject("pipe_panel"); }, [&] { Rest(); });
    AddShot(
        script, shots, "pipes",
        [&] {
          const auto board = SceneObject<ov::PipesMiniGameSceneObject>();
          return board && board->control() && !board->fade_in() && board->control()->is_visible() &&
                 script.wait > 3 * kPause;
        },
        [this] { return TaskNames(); });
    // The last hold ends before the run is told to close.
    script.Add(
        "captured", [] { return true; }, [] {});
  }

  content_support::HoldingScriptApp* app_ = nullptr;
  // Where the start plate stands unscaled (as the last run saw it).
  struct {
    m::Control::Point position;
    m::Control::Dimensions size;
  } plate_;
};

// ---- Comparing two frames -----------------------------------------------------------

using content_support::ChannelDifference;

// The pixels of one part of a screen that differ past its limit.
struct Part {
  std::string name;
  int limit = kRounding;
  Box over;
  int most = 0;
};

// The pixels gathered into groups: a pixel joins the groups whose boxes
// reach within `gap` pixels of it, and they become one. Largest first.
std::vector<Box> Groups(const std::vector<std::pair<int, int>>& pixels, int gap) {
  const auto near = [gap](const Box& a, const Box& b) {
    return a.left - gap <= b.right && b.left - gap <= a.right && a.top - gap <= b.bottom &&
           b.top - gap <= a.bottom;
  };
  std::vector<Box> groups;
  for (const auto& [x, y] : pixels) {
    Box joined;
    joined.add(x, y);
    // From the newest: in row order the pixel's group is most often the last.
    for (size_t i = groups.size(); i > 0;) {
      --i;
      if (!near(groups[i], joined)) continue;
      const Box& group = groups[i];
      joined.left = std::min(joined.left, group.left);
      joined.top = std::min(joined.top, group.top);
      joined.right = std::max(joined.right, group.right);
      joined.bottom = std::max(joined.bottom, group.bottom);
      joined.count += group.count;
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
      // Grown, it may reach groups it passed.
      i = groups.size();
    }
    groups.push_back(joined);
  }
  std::sort(groups.begin(), groups.end(),
            [](const Box& a, const Box& b) { return a.count > b.count; });
  return groups;
}

std::string Describe(const Box& box) {
  std::ostringstream out;
  out << box.count << " pixels in (" << box.left << ", " << box.top << ") - (" << box.right << ", "
      << box.bottom << ")";
  return out.str();
}

// A frame of 0x00RRGGBB pixels as a PNG file.
bool WritePng(const std::string& path, const std::vector<uint32_t>& xrgb, int width, int height) {
  std::vector<uint32_t> pixels(xrgb);
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  const auto image = ImageLib::Image::Borrow(pixels.data(), width, height);
  return ImageLib::WritePNGImage(path, *image);
}

// What differs between the screen's two frames past the limits: empty when
// nothing does. With `keep`, a failing screen's frames and a difference
// image (grey where within the limit, red past it, the allowances outlined
// in blue) are written into that folder.
std::string Compare(const std::string& screen, const platform::PresentedFrame& in_3d,
                    const platform::PresentedFrame& in_2d, const char* keep) {
  std::vector<const Allowance*> allowed;
  std::vector<Part> parts;
  for (const Allowance& allowance : kAllowances)
    if (allowance.screen == screen) {
      allowed.push_back(&allowance);
      parts.push_back(
          {std::string(allowance.what) + " (" + allowance.why + ")", allowance.limit, {}, 0});
    }
  parts.push_back({"the rest of the screen", kRounding, {}, 0});
  const int width = in_3d.width, height = in_3d.height;
  std::vector<std::pair<int, int>> over_elsewhere;
  std::vector<uint32_t> difference(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t index = allowed.size();
      for (size_t i = 0; i < allowed.size() && index == allowed.size(); ++i)
        if (allowed[i]->contains(x, y)) index = i;
      Part& part = parts[index];
      const int d = ChannelDifference(in_3d.pixel(x, y), in_2d.pixel(x, y));
      part.most = std::max(part.most, d);
      const size_t at = static_cast<size_t>(y) * width + x;
      if (d > part.limit) {
        part.over.add(x, y);
        if (index == allowed.size()) over_elsewhere.emplace_back(x, y);
        difference[at] = 0xFF0000u;
      } else {
        difference[at] = static_cast<uint32_t>(std::min(255, d * 40)) * 0x010101u;
      }
      if (index < allowed.size()) {
        const Allowance& a = *allowed[index];
        if (x == a.left || y == a.top || x == a.left + a.width - 1 || y == a.top + a.height - 1)
          difference[at] = 0x0000FFu;
      }
    }
  std::ostringstream out;
  for (const Part& part : parts) {
    if (part.over.count == 0) continue;
    out << "\n  " << part.name << ": " << Describe(part.over) << " differ by more than "
        << part.limit << " (at most " << part.most << ")";
  }
  if (parts.back().over.count > 0) {
    const auto groups = Groups(over_elsewhere, 4);
    for (size_t i = 0; i < groups.size() && i < 12; ++i) out << "\n    " << Describe(groups[i]);
  }
  if (!out.str().empty() && keep != nullptr) {
    std::string file = screen;
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string base = std::string(keep) + "/" + file;
    const bool written = WritePng(base + "-3d.png", in_3d.pixels, width, height) &&
                         WritePng(base + "-2d.png", in_2d.pixels, width, height) &&
                         WritePng(base + "-difference.png", difference, width, height);
    out << "\n  " << (written ? "written to " : "could not write ") << base << "-*.png";
  }
  return out.str();
}

// The start plate's rim (content/stages/menus.py) and how far a blend may
// round past the colours it mixes.
constexpr uint32_t kPlateRim = 0xAA8246u;
constexpr int kBlendSlack = 2;

// What the walks from the sky into the scaled start plate found that is no
// blend of the sky and the plate's rim (every channel of a blend lies
// between the two), and whether the plate was seen scaled; empty when
// every walk reached the rim through blends only. The walks go along the
// rows and columns through the plate's middle part, from outside the
// plate to its middle, and stop at the first pixel of the rim's colour.
std::string NotBlendsAtThePlatesEdge(const platform::PresentedFrame& frame, int left, int top,
                                     int width, int height) {
  const int middle_x = left + width / 2, middle_y = top + height / 2;
  constexpr int kOutside = 16;
  std::ostringstream out;
  int rim_left = middle_x;
  // Returns where the rim was reached; -1 when it was not.
  const auto walk = [&](int x, int y, int dx, int dy, int steps) {
    const uint32_t sky = frame.pixel(x, y);
    for (int i = 0; i < steps; ++i, x += dx, y += dy) {
      const uint32_t pixel = frame.pixel(x, y);
      if (ChannelDifference(pixel, kPlateRim) <= kRounding) return i;
      for (const int shift : {16, 8, 0}) {
        const int a = static_cast<int>((sky >> shift) & 0xFF);
        const int b = static_cast<int>((kPlateRim >> shift) & 0xFF);
        const int v = static_cast<int>((pixel >> shift) & 0xFF);
        if (v < std::min(a, b) - kBlendSlack || v > std::max(a, b) + kBlendSlack) {
          out << "\n  (" << x << ", " << y << ") #" << std::hex << std::setw(6) << std::setfill('0')
              << pixel << " is no blend of sky #" << std::setw(6) << sky << " and rim #"
              << std::setw(6) << kPlateRim << std::dec;
          break;
        }
      }
    }
    out << "\n  no rim from (" << x - dx * steps << ", " << y - dy * steps << ")";
    return -1;
  };
  for (int y = middle_y - height / 4; y <= middle_y + height / 4; ++y) {
    const int from_left = walk(left - kOutside, y, 1, 0, width / 2 + kOutside);
    if (y == middle_y && from_left >= 0) rim_left = left - kOutside + from_left;
    walk(left + width + kOutside, y, -1, 0, width / 2 + kOutside);
  }
  for (int x = middle_x - width / 4; x <= middle_x + width / 4; ++x) {
    walk(x, top - kOutside, 0, 1, height / 2 + kOutside);
    walk(x, top + height + kOutside, 0, -1, height / 2 + kOutside);
  }
  // Scaled up about its middle, the plate's rim starts left of its place.
  if (rim_left >= left - 1)
    out << "\n  the plate is not scaled: its rim starts at " << rim_left << ", its place at "
        << left;
  return out.str();
}

TEST_F(ContentThreeDTwoD, WholeScreensShowTheSamePixelsIn3DAndWith3DOff) {
  std::vector<Shot> in_3d, in_2d;
  if (!Play(true, in_3d)) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  ASSERT_TRUE(Play(false, in_2d));
  const std::vector<std::string> screens = {"new player", "main menu",  "start plate breathing",
                                            "options",    "best times", "dialog",
                                            "hall",       "pipes"};
  const auto names = [](const std::vector<Shot>& shots) {
    std::vector<std::string> out;
    for (const Shot& shot : shots) out.push_back(shot.name);
    return out;
  };
  ASSERT_EQ(names(in_3d), screens);
  ASSERT_EQ(names(in_2d), screens);
  const char* keep = std::getenv("HALVO_KEEP_FRAMES");
  for (size_t i = 0; i < in_3d.size(); ++i) {
    const Shot& a = in_3d[i];
    const Shot& b = in_2d[i];
    SCOPED_TRACE(a.name);
    // The same moment of the game in both runs, else a difference would be
    // the script's, not the renderers'.
    EXPECT_EQ(a.moment, b.moment);
    ASSERT_EQ(a.frame.width, 1024);
    ASSERT_EQ(a.frame.height, 768);
    ASSERT_EQ(b.frame.width, a.frame.width);
    ASSERT_EQ(b.frame.height, a.frame.height);
    // A screen, not a blank frame both runs might share.
    EXPECT_GT(std::unordered_set<uint32_t>(a.frame.pixels.begin(), a.frame.pixels.end()).size(),
              16u);
    // The scaled plate is filtered in 3D and not with 3D off: its pixels
    // differ, its edge is a blend of the plate and the sky in both.
    if (a.name == "start plate breathing") {
      for (const Shot* shot : {&a, &b})
        EXPECT_EQ(NotBlendsAtThePlatesEdge(shot->frame, plate_.position.x, plate_.position.y,
                                           plate_.size.width, plate_.size.height),
                  "")
            << (shot == &a ? "in 3D" : "with 3D off");
      continue;
    }
    const std::string differences = Compare(a.name, a.frame, b.frame, keep);
    EXPECT_TRUE(differences.empty()) << "frame " << a.frame.serial << " in 3D and frame "
                                     << b.frame.serial << " with 3D off differ:" << differences;
  }
}

}  // namespace
