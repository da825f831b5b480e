// What a person sees of the generated game, in 3D and with 3D off: the
// program's own start-up from a cold start on SDL's dummy drivers, played by
// real input events, each check made on the frame the program presented.
// The intro's compass shows while it turns; the start button's plate lies
// upright over the rectangle that takes its clicks and breathes past it and
// back, uncut; the arrow's tip is
// drawn on the pixel the mouse points at; every dialog of the sample game
// shows its balloon with its text, and the page-turning cursor points where
// the mouse is; in the hall the task panel's names show the same with the
// sitting cat as without it, a hint's ring is made of stars the eye can
// pick out, the inventory's top slot hangs below the bar with the board
// showing above it, the portrait's caption stands inside its plate, and the
// pipes board, once tiles turned by left and by right clicks have come to
// rest, shows each tile's own upright picture at its cell, as the same
// board built afresh shows it; in the cellar the note's code stands whole on
// its paper, and the chest's and the code pad's darkening lie over the apples
// and the battery too; in the garden the gate shows whole beside the
// boards, the second cursor shows only mirrored from the painting the mouse
// is on (not before the mouse has moved), and the easel's entry on the task
// panel reads the count of differences found after each find. In the first frame of each scene every
// picture stands where its level or its layer file puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "platform/event_script.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
namespace gui = halvo::mobrin_game::gui;
using halvo::math::Point2;

using content_support::Box;
using content_support::FindBalloon;
using content_support::Generate;
using content_support::Middle;
using content_support::Where;

// Updates after which a run that has not ended is told to close.
constexpr int kMaxUpdates = 30000;
// Updates between inputs where the game needs time to answer (0.4 s).
constexpr int kPause = 40;
// Real time after a mouse move by which the display has drawn the cursor
// there (its thread looks every 10 ms).
constexpr std::chrono::milliseconds kCursorSettles{250};
// Two places of the mouse below the garden's paintings, beside everything
// drawn there.
constexpr Point2<int> kBelowPaintings{760, 600};
constexpr Point2<int> kAlsoBelowPaintings{740, 600};
// How far right of the first painting the second one lies.
constexpr int kPaintingsApart = 512;

// The generated layouts and pictures the checks look for.
constexpr int kStartLeft = 392, kStartTop = 300, kStartWidth = 240, kStartHeight = 80;
// The start plate's label, normal and lit.
bool IsLabel(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r > 200 && g > 200 && b > 170;
}
// The plate's rim, normal and lit: warm and bright, unlike the night sky
// about it.
bool IsRim(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
  return r > 110 && r > b + 50;
}
// How far the breathing plate reaches past its rectangle at its largest:
// 4 % of its width on each side.
constexpr int kStartSpill = 4;
// The plate's brown inside, normal and lit.
bool IsPlate(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r >= 70 && r <= 120 && g >= 38 && g <= 68 && b >= 18 && b <= 38 && r > g + 20;
}
// The compass's face (214, 186, 128), at any brightness the intro's fade
// gives it.
bool IsCompassFace(uint32_t pixel) {
  const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r > 80 && std::abs(g / r - 186.0 / 214) < 0.04 && std::abs(b / r - 128.0 / 214) < 0.04;
}

// Within `tolerance` of the colour in each channel.
bool Near(uint32_t pixel, std::array<int, 3> colour, int tolerance) {
  return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - colour[0]) <= tolerance &&
         std::abs(static_cast<int>((pixel >> 8) & 0xFF) - colour[1]) <= tolerance &&
         std::abs(static_cast<int>(pixel & 0xFF) - colour[2]) <= tolerance;
}
// The interface bar's height and the dark rim of the inventory's slot wells
// (a little see-through over the scene).
constexpr int kBarBottom = 36;
bool IsWellRim(uint32_t pixel) { return Near(pixel, {52, 36, 22}, 14); }
// The portrait's close-up: an entry of the hall's own, apart from the
// portrait clicked, and the name its zoom is kept by.
constexpr const char* kPortraitCloseUp = "portrait_close_up";
// The light face of the portrait's brass plate and the caption's dark ink
// and outline on it.
bool IsPlateFace(uint32_t pixel) { return Near(pixel, {214, 182, 104}, 10); }
bool IsCaptionInk(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r < 130 && g < 100 && b < 70;
}

// The cellar's note: its paper and the code's ink on it, and the least
// paper the code keeps about it on every side.
bool IsPaper(uint32_t pixel) { return Near(pixel, {240, 236, 200}, 16); }
bool IsCodeInk(uint32_t pixel) { return Near(pixel, {40, 40, 120}, 16); }
constexpr int kCodeMargin = 2;

// The code's ink on the note (its rectangle on the frame): how many pixels,
// and how many of them stand closer than the margin to the paper's edge
// (some pixel that near, beside, above or below, is neither ink nor paper).
std::pair<size_t, size_t> CodeOnPaper(const platform::PresentedFrame& frame,
                                      const ov::RenderableSceneObject& note) {
  size_t ink = 0, off = 0;
  const Point2<int> at = note.position();
  for (int y = at.y; y < at.y + note.dimensions().height; ++y)
    for (int x = at.x; x < at.x + note.dimensions().width; ++x) {
      if (!IsCodeInk(frame.pixel(x, y))) continue;
      ++ink;
      bool clear = true;
      for (int d = -kCodeMargin; d <= kCodeMargin && clear; ++d)
        for (const uint32_t near : {frame.pixel(x + d, y), frame.pixel(x, y + d)})
          clear = clear && (IsCodeInk(near) || IsPaper(near));
      if (!clear) ++off;
    }
  return {ink, off};
}

// How bright an object's picture is drawn: the mean of the brightest fifth
// of the pixels of its rectangle (its own colours, not the ground about it).
double Brightness(const platform::PresentedFrame& frame, int left, int top, int width,
                  int height) {
  std::vector<int> values;
  for (int y = std::max(0, top); y < std::min(frame.height, top + height); ++y)
    for (int x = std::max(0, left); x < std::min(frame.width, left + width); ++x) {
      const uint32_t p = frame.pixel(x, y);
      values.push_back(static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
    }
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end(), std::greater<int>());
  const size_t fifth = std::max<size_t>(1, values.size() / 5);
  double sum = 0;
  for (size_t i = 0; i < fifth; ++i) sum += values[i];
  return sum / static_cast<double>(fifth) / 3;
}

// The least side of a hint ring's star that an eye picks out at once
// against the hall: a smaller one reads as a faint dot. Nearly all of the
// ring's stars show so: one may lie over a picture of its own colours.
constexpr int kStarSide = 10;
constexpr size_t kLeastStars = ov::HintRenderable::default_count * 4 / 5;

// The marks a hint's ring left on a frame, against the frame without it: the
// boxes of the groups of touching pixels within the ring's band that the
// ring changed plainly.
std::vector<Box> RingMarks(const platform::PresentedFrame& with,
                           const platform::PresentedFrame& without, Point2<int> centre,
                           int radius) {
  const int band = 24, side = 2 * (radius + band);
  const int left = centre.x - radius - band, top = centre.y - radius - band;
  std::vector<uint8_t> changed(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x + left - centre.x, y + top - centre.y);
      if (std::abs(d - radius) > band) continue;
      const uint32_t a = with.pixel(left + x, top + y), b = without.pixel(left + x, top + y);
      int difference = 0;
      for (int shift : {16, 8, 0})
        difference += std::abs(static_cast<int>((a >> shift) & 0xFF) -
                               static_cast<int>((b >> shift) & 0xFF));
      changed[static_cast<size_t>(y) * side + x] = difference > 120;
    }
  std::vector<Box> marks;
  std::vector<int> stack;
  for (int start = 0; start < side * side; ++start) {
    if (!changed[static_cast<size_t>(start)]) continue;
    changed[static_cast<size_t>(start)] = 0;
    stack.assign(1, start);
    Box group;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % side, y = at / side;
      group.add(left + x, top + y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
          const size_t next = static_cast<size_t>(ny) * side + nx;
          if (!changed[next]) continue;
          changed[next] = 0;
          stack.push_back(static_cast<int>(next));
        }
    }
    marks.push_back(group);
  }
  return marks;
}

// The ring's marks that span at least kStarSide pixels each way.
size_t PlainStars(const std::vector<Box>& marks) {
  return static_cast<size_t>(std::count_if(marks.begin(), marks.end(), [](const Box& mark) {
    return mark.right - mark.left + 1 >= kStarSide && mark.bottom - mark.top + 1 >= kStarSide;
  }));
}

// The marks' sizes, for a failure's message.
std::string MarkSizes(const std::vector<Box>& marks) {
  std::string out;
  for (const Box& mark : marks)
    out += " " + std::to_string(mark.right - mark.left + 1) + "x" +
           std::to_string(mark.bottom - mark.top + 1);
  return out.empty() ? " none" : out;
}

// How many of the opaque picture's pixels the frame does not show with its
// top-left corner at `corner`, each channel within the tolerance.
size_t PictureMismatches(const platform::PresentedFrame& frame, Point2<int> corner,
                         Kovra::MemoryImage& picture, int tolerance) {
  const uint32_t* bits = picture.GetBits();
  size_t wrong = 0;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) {
      const uint32_t p = bits[static_cast<size_t>(y) * picture.GetWidth() + x];
      const std::array<int, 3> colour = {static_cast<int>((p >> 16) & 0xFF),
                                         static_cast<int>((p >> 8) & 0xFF),
                                         static_cast<int>(p & 0xFF)};
      if (!Near(frame.pixel(corner.x + x, corner.y + y), colour, tolerance)) ++wrong;
    }
  return wrong;
}

// The garden easel's entry on the task panel with that many differences
// found, as the generated names give it.
std::wstring PaintingsTitle(int found) {
  return L"Paintings: " + std::to_wstring(found) + L" of 3";
}

// A name's cell on the task panel, standing at its place.
struct Entry {
  const m::Control* panel = nullptr;
  std::shared_ptr<ov::NecessaryObjectsByNameControl::NameData> cell;
};

// How many pixels of the entry on the frame disagree with the text as the
// panel draws a name, in the cell's font and ink: the ink where the text is
// opaque, none where it is clear (its soft edges left out). The cell's area
// and the text's, whichever is wider, are compared.
size_t TextMismatches(const platform::PresentedFrame& frame, const Entry& entry,
                      const std::wstring& text) {
  Kovra::Font& font = *entry.cell->font;
  const int width = font.StringWidth(text), height = font.GetHeight();
  Kovra::MemoryImage image;
  image.Create(width, height);
  image.ClearPixels();
  {
    Kovra::Graphics graphics(&image);
    font.DrawString(&graphics, 0, font.GetAscent(), text, entry.cell->color,
                    Kovra::Rect(0, 0, width, height));
  }
  const uint32_t* bits = image.GetBits();
  const Point2<int> corner = entry.panel->absolute_position();
  const int left = corner.x + entry.cell->position.x;
  const int top = corner.y + entry.cell->position.y + (entry.cell->size.height - height) / 2;
  const Kovra::Color& ink = entry.cell->color;
  const auto inked = [&ink](uint32_t pixel) {
    return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - ink.red) < 40 &&
           std::abs(static_cast<int>((pixel >> 8) & 0xFF) - ink.green) < 40 &&
           std::abs(static_cast<int>(pixel & 0xFF) - ink.blue) < 40;
  };
  size_t wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < std::max(width, entry.cell->size.width); ++x) {
      const uint32_t alpha = x < width ? bits[static_cast<size_t>(y) * width + x] >> 24 : 0;
      if (alpha > 40 && alpha < 215) continue;
      if (inked(frame.pixel(left + x, top + y)) != (alpha >= 215)) ++wrong;
    }
  return wrong;
}

// Every picture of the scene, in the first frame the scene shows, stands
// where its level's own entry puts it, else where its layer file does. An
// entry with a close-up's settings ("content_type") is the close-up's, and
// its place is the frame's, not the picture's.
void ExpectPicturesWhereTheirFilesPutThem(const ov::OrlenValeScene& scene) {
  SCOPED_TRACE(scene.name());
  m::PropertyManagerRegistry* registry = m::property_manager_registry();
  ASSERT_NE(registry, nullptr);
  const auto level = registry->find_manager(scene.name());
  ASSERT_NE(level, nullptr);
  std::map<std::string, halvo::mobrin_game::LayerPositions> layers;
  size_t placed = 0;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i));
    if (!object) continue;
    const auto [layer, fresh] = layers.try_emplace(object->sub_scene());
    if (fresh) layer->second.load(ov::scene_objects_folder(scene.name(), object->sub_scene()));
    // A multi item stands for its copies and has no picture of its own.
    halvo::mobrin_game::NamedProperties record;
    if (!layer->second.find(object->name(), record)) continue;
    Point2<int> expected;
    record.get_point("position", expected);
    const halvo::properties::Properties* own = level->find_properties(
        ov::scene_object_key(scene.name(), object->sub_scene(), object->name()));
    const halvo::properties::Property* moved = own ? own->find_own("position") : nullptr;
    if (moved && !own->find_own("content_type")) {
      EXPECT_TRUE(halvo::properties::conversion::parse(moved->value(), expected))
          << object->name();
    }
    EXPECT_EQ(object->position(), expected) << object->sub_scene() << "/" << object->name();
    ++placed;
  }
  EXPECT_GT(placed, 0u);
}

using content_support::Script;

// The mode the run asks for: 3D on or off.
class ContentScreen : public content_support::ProgramTestIn3D {
 protected:
  // The program's start-up, loop and shutdown as program_main runs them;
  // `build` adds the script's steps once the main menu is made.
  void Run(Script& script, const std::function<void(ov::MainMenuScreen&)>& build) {
    auto app = std::make_unique<content_support::ScriptApp>(script, kMaxUpdates, true);
    RunProgram(
        *app,
        [&](ov::MainMenuScreen& menu) {
          // The loop runs only in the mode asked for.
          if (three_d_ != GetParam()) return false;
          build(menu);
          return true;
        },
        [&] { EXPECT_FALSE(app->timed_out) << "stalled before \"" << script.pending() << "\""; });
  }

  // The cursor's picture as drawn for a point: the frame with the mouse
  // there compared with the frame with the mouse far away, within the
  // display's cursor area about the point. The display follows the mouse
  // from its cursor thread, in real time: each frame is taken a while after
  // the move, whatever the pace of the updates.
  void AddCursorSteps(Script& script, const std::string& name, Point2<int> at, Point2<int> away,
                      const std::function<bool()>& still,
                      const std::function<void(const Box&)>& check) {
    const auto settled = [this, &script] {
      return script.wait > 10 && std::chrono::steady_clock::now() - moved_ > kCursorSettles;
    };
    // The cursor's thread may not have run since the move on a loaded
    // machine: each frame is taken once one shows the area about the point
    // changed since the frame before the move.
    script.Add(
        name + ": mouse on the point", [] { return true; },
        [this, at] {
          before_move_ = Frame();
          Move(at);
        });
    script.Add(name + ": drawn there",
               FrameShows(settled, 0, 15 * kPause,
                          [this, at] { return CursorArea(before_move_, Frame(), at).count > 40; }),
               [this, away] {
                 with_cursor_ = Frame();
                 Move(away);
               });
    script.Add(name + ": drawn elsewhere",
               FrameShows(settled, 0, 15 * kPause,
                          [this, at] { return CursorArea(with_cursor_, Frame(), at).count > 40; }),
               [this, at, still, check] {
                 const platform::PresentedFrame without = Frame();
                 ASSERT_EQ(without.width, with_cursor_.width);
                 EXPECT_TRUE(still());
                 check(CursorArea(with_cursor_, without, at));
               });
  }
  // The pixels that differ between two frames in the display's cursor area
  // about the point.
  static Box CursorArea(const platform::PresentedFrame& a, const platform::PresentedFrame& b,
                        Point2<int> at) {
    Box drawn;
    for (int y = at.y - 64; y < at.y + 64; ++y)
      for (int x = at.x - 64; x < at.x + 64; ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) drawn.add(x, y);
    return drawn;
  }
  void Move(Point2<int> to) {
    EXPECT_TRUE(platform::push_mouse_move(&Window(), to.x, to.y));
    moved_ = std::chrono::steady_clock::now();
  }
  // The arrow's tip: the first drawn pixel of its top row is the point.
  static void ExpectTipAt(const Box& drawn, Point2<int> at) {
    ASSERT_GT(drawn.count, 40u) << "no cursor drawn";
    EXPECT_EQ(drawn.left, at.x);
    EXPECT_EQ(drawn.top, at.y);
  }

  // The garden's differences game, faded in; null before and after.
  std::shared_ptr<ov::FindDifferenciesMiniGameSceneObject> Paintings() const {
    const auto scene = Scene();
    if (!GameOnTop() || !scene || scene->name() != "garden" || !scene->resources_loaded())
      return nullptr;
    const auto boards = SceneObject<ov::FindDifferenciesMiniGameSceneObject>();
    return boards && boards->control() && !boards->fade_in() ? boards : nullptr;
  }
  // The hall's pipes board, faded in and shown; null before and after.
  std::shared_ptr<ov::PipesMiniGameSceneObject> PipesBoard() const {
    const auto board = SceneObject<ov::PipesMiniGameSceneObject>();
    return board && board->control() && !board->fade_in() && board->control()->is_visible()
               ? board
               : nullptr;
  }
  std::shared_ptr<ov::FindDifferenciesSceneObject> Easel() const {
    return std::dynamic_pointer_cast<ov::FindDifferenciesSceneObject>(Named("easel"));
  }
  // The easel's cell on the task panel once it has slid to its place; no
  // cell before.
  Entry EaselEntry() const {
    const auto scene = Scene();
    const auto easel = Easel();
    if (!scene || !easel) return {};
    for (size_t i = 0; i < scene->object_count(); ++i) {
      const auto list =
          std::dynamic_pointer_cast<ov::NecessaryObjectsByNameSceneObject>(scene->object_at(i));
      if (!list || !list->task_panel()) continue;
      const auto& panel = *list->task_panel();
      const int index = panel.cell_index_of(easel.get());
      const auto cell = panel.cell_at(index);
      if (cell && cell->font != nullptr && cell->position == panel.cell_target(index))
        return {&panel, cell};
    }
    return {};
  }
  // The cells of the current scene's by-name task panel once every one has
  // slid to its place; none before.
  std::vector<Entry> NameEntries() const {
    const auto scene = Scene();
    std::vector<Entry> entries;
    for (size_t i = 0; scene && i < scene->object_count(); ++i) {
      const auto list =
          std::dynamic_pointer_cast<ov::NecessaryObjectsByNameSceneObject>(scene->object_at(i));
      if (!list || !list->task_panel()) continue;
      const auto& panel = *list->task_panel();
      for (int index = 0; index < panel.cell_count(); ++index) {
        const auto cell = panel.cell_at(index);
        if (!cell || cell->font == nullptr || cell->position != panel.cell_target(index)) return {};
        entries.push_back({&panel, cell});
      }
    }
    return entries;
  }
  // The pixels that differ between two frames inside the names' cells.
  static size_t NamesChanged(const platform::PresentedFrame& a, const platform::PresentedFrame& b,
                             const std::vector<Entry>& entries) {
    size_t changed = 0;
    for (const Entry& entry : entries) {
      const Point2<int> corner = entry.panel->absolute_position();
      const int left = corner.x + entry.cell->position.x, top = corner.y + entry.cell->position.y;
      for (int y = top; y < top + entry.cell->size.height; ++y)
        for (int x = left; x < left + entry.cell->size.width; ++x)
          if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    }
    return changed;
  }
  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> CloseUp(const std::string& name) const {
    const auto scene = Scene();
    if (!scene) return nullptr;
    const auto& open = scene->zoom_objects_manager().zoomed_objects();
    const auto found = open.find(ov::scene_object_key(scene->name(), "", name));
    return found == open.end() ? nullptr : found->second;
  }
  // The box of the portrait's plate face on the frame, and of the caption's
  // ink inside it.
  std::pair<Box, Box> PlateAndCaption(const platform::PresentedFrame& frame) const {
    const auto close_up = CloseUp(kPortraitCloseUp);
    if (!close_up || !close_up->frame || !close_up->frame->content()) return {};
    const m::Control& content = *close_up->frame->content();
    const Point2<int> at = content.absolute_position();
    const Box plate = Where(frame, at.x, at.y, content.dimensions().width,
                            content.dimensions().height, IsPlateFace);
    if (plate.count == 0) return {plate, Box{}};
    return {plate, Where(frame, plate.left, plate.top, plate.right - plate.left + 1,
                         plate.bottom - plate.top + 1, IsCaptionInk)};
  }
  // The tutorial's dialogs read to their end, so that they give the scene's
  // clicks back: a click on bare wall every few updates while one shows.
  void ClearDialogs() {
    const auto scene = Scene();
    if (scene && scene->dialog_manager().current_dialog() && ++dialog_clicks_ % 20 == 0)
      engine_run::click(Window(), 700, 200);
  }
  int dialog_clicks_ = 0;
  std::shared_ptr<ov::InventoryShowController> InventorySlide() const {
    const auto game = Game();
    const auto inventory = game ? ov::find_inventory_game_object(*game) : nullptr;
    return inventory ? inventory->show_controller() : nullptr;
  }

  // A point on the screen where a difference still to be found is drawn on
  // the first painting.
  static std::optional<Point2<int>> DrawnDifference(
      const ov::FindDifferenciesMiniGameSceneObject& boards) {
    const Point2<int> corner = boards.control()->absolute_position();
    for (size_t i = 0; i < boards.spot_count(); ++i) {
      const auto spot = boards.spot_at(i);
      const auto& picture = spot->renderable();
      if (!spot->is_difference() || !picture || !picture->image()) continue;
      auto& image = *picture->image();
      for (int y = image.GetHeight() / 2; y < image.GetHeight(); ++y)
        for (int x = image.GetWidth() / 2; x < image.GetWidth(); ++x)
          if (halvo::mobrin_game::image_opaque_at(image, {x, y}))
            return Point2<int>{corner.x + picture->position().x + x,
                               corner.y + picture->position().y + y};
    }
    return std::nullopt;
  }

  // Where the garden's second cursor can show on the screen: both boards
  // and, about them, as far as its picture reaches past their edges.
  static Box SecondCursorReach(const ov::FindDifferenciesMiniGameControl& control) {
    const Point2<int> corner = control.absolute_position();
    const int reach = std::max(control.second_cursor()->image()->GetWidth(),
                               control.second_cursor()->image()->GetHeight());
    Box area;
    for (const m::BasicSpot* board : {&control.first_board(), &control.second_board()}) {
      const auto at = board->position();
      const auto size = board->dimensions();
      area.add(corner.x + at.x - reach, corner.y + at.y - reach);
      area.add(corner.x + at.x + size.width + reach, corner.y + at.y + size.height + reach);
    }
    return area;
  }
  // The pixels within the second cursor's reach that differ plainly
  // between two frames, apart from the mouse's own arrow about each
  // frame's pointer.
  static Box ChangedBesideArrows(const platform::PresentedFrame& a,
                                 const platform::PresentedFrame& b, const Box& area,
                                 const std::vector<Point2<int>>& pointers) {
    Box changed;
    for (int y = area.top; y <= area.bottom; ++y)
      for (int x = area.left; x <= area.right; ++x) {
        if (std::any_of(pointers.begin(), pointers.end(), [x, y](Point2<int> p) {
              return std::abs(x - p.x) < kArrowReach && std::abs(y - p.y) < kArrowReach;
            }))
          continue;
        const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
        int difference = 0;
        for (int shift : {16, 8, 0})
          difference += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                 static_cast<int>((q >> shift) & 0xFF));
        if (difference > 48) changed.add(x, y);
      }
    return changed;
  }
  // The mouse's arrow lies within this many pixels of its point.
  static constexpr int kArrowReach = 64;

  platform::PresentedFrame before_move_, with_cursor_;
  std::chrono::steady_clock::time_point moved_;
};

TEST_P(ContentScreen, EveryScreenShowsWhatTakesItsClicks) {
  Script script;
  // Kept from the cellar's first frame for the steps that follow.
  platform::PresentedFrame lit;
  // The pipes board as it started, its frame once the tiles' turns have
  // ended, and the serial of the frame shown when the last tile was clicked.
  halvo::mobrin_game::pipes::Board pipes_start;
  platform::PresentedFrame pipes_turned;
  uint64_t pipes_clicked = 0;
  // The hall's frame with the cat sitting and the names' cells on it; the
  // frame before the hint's ring and the ring's middle.
  platform::PresentedFrame with_cat, without_ring;
  std::vector<Entry> names;
  Point2<int> ring_centre{0, 0};
  const std::vector<std::string> covered = {"apple_1", "apple_2", "apple_3", "battery"};
  // The garden's frames before the mouse moved onto the paintings and with
  // it moved off them; the last frame shown before what a step waits for.
  platform::PresentedFrame unmoved, off_paintings;
  uint64_t shown_before = 0;
  // The covered objects not under `above`, each with how bright the frame
  // shows it and how bright the cellar's first frame did.
  const auto darkening = [&](const platform::PresentedFrame& frame, const m::Control* above) {
    std::vector<std::tuple<std::string, double, double>> seen;
    for (const std::string& name : covered) {
      const auto object = Named(name);
      if (object == nullptr) {
        seen.emplace_back(name, -1.0, -1.0);
        continue;
      }
      const auto at = object->position();
      const auto size = object->dimensions();
      if (above != nullptr) {
        const auto place = above->absolute_position();
        const auto extent = above->dimensions();
        if (at.x < place.x + extent.width && place.x < at.x + size.width &&
            at.y < place.y + extent.height && place.y < at.y + size.height)
          continue;
      }
      seen.emplace_back(name, Brightness(frame, at.x, at.y, size.width, size.height),
                        Brightness(lit, at.x, at.y, size.width, size.height));
    }
    return seen;
  };
  const auto darkened = [&](const platform::PresentedFrame& frame, const m::Control* above) {
    for (const auto& [name, now, before] : darkening(frame, above))
      if (now < 0 || now >= 0.7 * before) return false;
    return true;
  };
  const auto expect_darkened = [&](const platform::PresentedFrame& frame, const m::Control* above) {
    for (const auto& [name, now, before] : darkening(frame, above)) {
      SCOPED_TRACE(name);
      ASSERT_GE(now, 0) << "not in the scene";
      EXPECT_LT(now, 0.7 * before);
    }
  };
  Run(script, [&](ov::MainMenuScreen& menu) {
    // ---- The intro: the compass turning in the middle of the screen. ------------
    script.Add(
        "intro half played",
        [&] {
          const auto& intro = menu.background_control().intro();
          return intro != nullptr && intro->time() > 1.5f;
        },
        [&] {
          const platform::PresentedFrame frame = Frame();
          const Box face = Where(frame, 512 - 200, 384 - 200, 400, 400, IsCompassFace);
          EXPECT_GT(face.count, 4000u);
          // Round the middle of the screen.
          EXPECT_NEAR((face.left + face.right) / 2, 512, 24);
          EXPECT_NEAR((face.top + face.bottom) / 2, 384, 24);
        });
    // ---- A new player named, the menu. ------------------------------------------
    script.Add(
        "new player asked",
        [&] { return TopAs<ov::NewPlayerScreen>() != nullptr && script.wait > kPause; },
        [&] { EXPECT_TRUE(platform::push_text(&Window(), "Ada")); });
    script.Add(
        "name typed",
        [&] {
          const auto* screen = TopAs<ov::NewPlayerScreen>();
          if (screen && screen->edit_box().text().empty() && script.wait > kPause) {
            EXPECT_TRUE(platform::push_text(&Window(), "Ada"));
            script.wait = 0;
          }
          return screen && screen->edit_box().text() == L"Ada" && script.wait > 5;
        },
        [&] {
          EXPECT_TRUE(platform::push_key(&Window(), platform::win::VK_RETURN, true));
          EXPECT_TRUE(platform::push_key(&Window(), platform::win::VK_RETURN, false));
        });
    // The mouse off every button, so that the plate shows its normal state.
    script.Add(
        "menu shown",
        [&] {
          // An Enter that a loaded machine's new player screen did not take
          // is pressed again.
          if (TopAs<ov::NewPlayerScreen>() != nullptr && script.wait % (10 * kPause) == 0) {
            EXPECT_TRUE(platform::push_key(&Window(), platform::win::VK_RETURN, true));
            EXPECT_TRUE(platform::push_key(&Window(), platform::win::VK_RETURN, false));
          }
          return Top() == &menu && menu.start_button() != nullptr &&
                 menu.background_control().is_final() && script.wait > 3 * kPause;
        },
        [&] { EXPECT_TRUE(platform::push_mouse_move(&Window(), 150, 200)); });
    script.Add(
        "start plate drawn",
        FrameShows([] { return true; }, kPause, 15 * kPause,
                   [&] {
                     return Where(Frame(), kStartLeft, kStartTop, kStartWidth, kStartHeight,
                                  IsPlate)
                                .count > static_cast<size_t>(kStartWidth * kStartHeight / 2);
                   }),
        [&] {
          const m::Control& button = *menu.start_button();
          EXPECT_EQ(button.absolute_position(), Point2<int>(kStartLeft, kStartTop));
          const platform::PresentedFrame frame = Frame();
          // The plate fills its click area and nothing of it lies above.
          const Box plate = Where(frame, kStartLeft, kStartTop, kStartWidth, kStartHeight, IsPlate);
          EXPECT_GT(plate.count, static_cast<size_t>(kStartWidth * kStartHeight / 2));
          EXPECT_LT(Where(frame, kStartLeft, kStartTop - 100, kStartWidth, 100, IsPlate).count,
                    20u);
          // Upright: the label's lower-case letters sit on its line, so
          // its pixels weigh more below the middle of its rows.
          const Box label = Where(frame, kStartLeft, kStartTop, kStartWidth, kStartHeight, IsLabel);
          ASSERT_GT(label.count, 300u);
          double sum = 0;
          for (int y = label.top; y <= label.bottom; ++y)
            sum += static_cast<double>(y) *
                   Where(frame, kStartLeft, y, kStartWidth, 1, IsLabel).count;
          EXPECT_GT(sum / label.count, (label.top + label.bottom) / 2.0 + 0.5);
        });
    // ---- The plate breathing: past its rectangle at its largest, back inside at
    // its smallest. Over a whole breath, each new frame's rim beside the
    // rectangle (in the rows about its middle) is measured.
    struct Breath {
      int widest_left = 0, widest_right = 0, frames = 0, inside = 0;
      uint64_t last = 0;
      float from = -1;
    };
    auto breath = std::make_shared<Breath>();
    script.Add(
        "start plate breathing",
        [&, breath] {
          const m::Animation3dButton& button = *menu.start_button();
          if (breath->from < 0) breath->from = button.time();
          const uint64_t shown = platform::present_count(&Window());
          if (shown != breath->last) {
            breath->last = shown;
            const platform::PresentedFrame frame = Frame();
            const int top = kStartTop + kStartHeight / 2 - 8;
            // Columns beside the rectangle that show the rim.
            const auto reach = [&](int first, int step) {
              int columns = 0;
              for (int x = first; columns < 2 * kStartSpill; x += step, ++columns)
                if (Where(frame, x, top, 1, 16, IsRim).count == 0) break;
              return columns;
            };
            const int left = reach(kStartLeft - 1, -1), right = reach(kStartLeft + kStartWidth, 1);
            breath->widest_left = std::max(breath->widest_left, left);
            breath->widest_right = std::max(breath->widest_right, right);
            if (left == 0 && right == 0) ++breath->inside;
            ++breath->frames;
          }
          // A whole breath (2 s) and a little more, over enough frames.
          return button.time() - breath->from > 2.5f && breath->frames >= 20;
        },
        [&, breath] {
          SCOPED_TRACE(std::to_string(breath->frames) + " frames");
          EXPECT_GE(breath->widest_left, kStartSpill - 1);
          EXPECT_GE(breath->widest_right, kStartSpill - 1);
          EXPECT_LE(std::max(breath->widest_left, breath->widest_right), kStartSpill + 2);
          // Shrunk back, it leaves nothing of its larger self behind.
          EXPECT_GT(breath->inside, 0);
        });
    // ---- The arrow's tip on the mouse's point. ----------------------------------
    AddCursorSteps(
        script, "menu arrow", {200, 200}, {800, 600}, [&] { return Top() == &menu; },
        [](const Box& drawn) { ExpectTipAt(drawn, {200, 200}); });
    // ---- Start, clicked on the plate's middle. ----------------------------------
    script.Add(
        "start clicked", [] { return true; },
        [&] { engine_run::click(Window(), kStartLeft + kStartWidth / 2, kStartTop + 60); });
    script.Add(
        "in the hall", [&] {
          const auto scene = Scene();
          return GameOnTop() && scene && scene->name() == "hall" && scene->resources_loaded() &&
                 script.wait > 2 * kPause;
        },
        [&] { ExpectPicturesWhereTheirFilesPutThem(*Scene()); });
    // ---- Every dialog of the sample game, each with its balloon. -----------------
    const std::vector<std::pair<std::string, std::string>> dialogs = {
        {"show_dialog", "clock_keeper"},
        {"show_dialog", "tutorial_task_panel"},
        {"show_dialog", "tutorial_inventory"},
        {"show_dialog", "tutorial_battery"},
        {"show_dialog", "tutorial_container_hint"},
        {"set_hint", "root/hints/@item_in_other_scene"}};
    for (const auto& [action, name] : dialogs) {
      // The dialog asked for again while another (the tutorial's own) shows.
      const auto ask = [this, action = action, name = name] {
        const auto scene = Scene();
        ASSERT_NE(scene, nullptr);
        scene->dialog_manager().clear();
        halvo::mobrin_game::NamedProperties record(action);
        record.set("name", name);
        ov::run_actions(std::vector<halvo::mobrin_game::NamedProperties>{record}, scene.get());
      };
      const std::string path = action == "set_hint" ? "text_hint_dialog" : name;
      script.Add(name + " asked for", [] { return true; }, ask);
      // Past its fade-in, on a frame the display has shown since: a loaded
      // machine presents seldom in 3D. The check tells what a frame that
      // never shows the balloon lacks.
      script.Add(name + " shown",
                 FrameShows(
                     [this, &script, ask, path] {
                       const auto scene = Scene();
                       const auto& dialog =
                           scene ? scene->dialog_manager().current_dialog() : nullptr;
                       if (!dialog) return false;
                       if (dialog->path().size() < path.size() ||
                           dialog->path().compare(dialog->path().size() - path.size(), path.size(),
                                                  path) != 0) {
                         ask();
                         script.wait = 0;
                         return false;
                       }
                       return true;
                     },
                     3 * kPause, 15 * kPause, [this] { return FindBalloon(Frame()).count > 4000; }),
                 [this, name = name] {
                   SCOPED_TRACE(name);
                   content_support::ExpectBalloonWithText(Frame());
                 });
    }
    // The page-turning cursor of the last one: the arrow on the point too.
    AddCursorSteps(
        script, "dialog cursor", {300, 260}, {800, 150},
        [&] { return Scene() && Scene()->dialog_manager().current_dialog(); },
        [](const Box& drawn) { ExpectTipAt(drawn, {300, 260}); });
    // ---- The hall as the player finds it, the camera found. ---------------------
    script.Add(
        "camera found",
        [&] {
          ClearDialogs();
          if (script.wait % kPause == 1) ClickObject("camera");
          const auto cat = Named("cat_sitting");
          return cat && cat->is_visible() && cat->alpha() >= 1.0f && !NameEntries().empty() &&
                 script.wait > 3 * kPause;
        },
        [&] { Move({800, 150}); });
    // The cat sits clear of the names: taken out of the picture, it leaves
    // them as they were.
    // On a frame drawn since: a loaded machine may still show one from before
    // the last dialog was clicked away.
    script.Add("names with the cat",
               FrameShows(
                   [&] {
                     ClearDialogs();
                     return Ready("hall") && !NameEntries().empty();
                   },
                   3 * kPause, 15 * kPause),
               [&] {
                 names = NameEntries();
                 with_cat = Frame();
                 Named("cat_sitting")->hide();
               });
    script.Add(
        "names without the cat",
        [&] {
          ClearDialogs();
          const auto cat = Named("cat_sitting");
          return (!cat || !cat->is_visible()) && script.wait > 3 * kPause &&
                 Frame().serial > with_cat.serial + 2;
        },
        [&] {
          ASSERT_FALSE(names.empty());
          EXPECT_EQ(NamesChanged(with_cat, Frame(), names), 0u)
              << "the cat lies over the task panel's names";
        });
    // A hint's ring about the clock: its stars, each a shape the eye can pick
    // out against the hall, not a faint dot.
    script.Add(
        "hint ring asked for", [&] { return script.wait > kPause; },
        [&] {
          const auto clock = Named("clock");
          ASSERT_NE(clock, nullptr);
          ring_centre = {
              clock->position().x + clock->dimensions().width / 2 + clock->hint_offset().x,
              clock->position().y + clock->dimensions().height / 2 + clock->hint_offset().y};
          without_ring = Frame();
          const auto hints = ov::find_hint_game_object(*Game());
          ASSERT_NE(hints, nullptr);
          hints->hint_object("clock", true);
        });
    // Past the ring's two-second fade-in, on a frame the display has shown
    // since: a loaded machine presents seldom in 3D. The check tells what a
    // frame that never shows the stars lacks.
    script.Add(
        "hint ring shown",
        FrameShows([] { return true; }, 6 * kPause, 15 * kPause,
                   [&] {
                     return PlainStars(RingMarks(Frame(), without_ring, ring_centre,
                                                 ov::HintRenderable::default_radius)) >=
                            kLeastStars;
                   }),
        [&] {
          const auto marks =
              RingMarks(Frame(), without_ring, ring_centre, ov::HintRenderable::default_radius);
          EXPECT_GE(PlainStars(marks), kLeastStars)
              << "the ring's stars are too small to make out; its marks:" << MarkSizes(marks);
          ov::find_hint_game_object(*Game())->fast_remove_hints();
        });
    // The inventory out for four slots: the top one's well hangs below the
    // bar, the board showing between them.
    script.Add(
        "inventory asked out", [&] { return script.wait > 2 * kPause && InventorySlide(); },
        [&] { InventorySlide()->show_locked(4); });
    // The top slot's well: the first row of its rim below the bar on the
    // frame, -1 when none shows.
    const auto well_rim = [this](const platform::PresentedFrame& frame) {
      const auto inventory = ov::find_inventory_game_object(*Game());
      if (!inventory || !inventory->control() || inventory->control()->slot_place_count() < 4)
        return -1;
      const ov::InventoryControl& panel = *inventory->control();
      const int x = panel.absolute_position().x + panel.slot_place_position(3).x + 1;
      for (int y = kBarBottom; y < kBarBottom + 100; ++y)
        if (IsWellRim(frame.pixel(x, y))) return y;
      return -1;
    };
    // On a frame drawn once the slide has ended: a loaded machine may still
    // show the panel on its way, the well cut by the bar.
    script.Add("inventory out",
               FrameShows(
                   [&] {
                     ClearDialogs();
                     const auto slide = InventorySlide();
                     return slide && slide->state() == ov::inventory_shown;
                   },
                   kPause, 15 * kPause, [this, well_rim] { return well_rim(Frame()) >= 0; }),
               [this, well_rim] {
                 const auto inventory = ov::find_inventory_game_object(*Game());
                 ASSERT_NE(inventory->control(), nullptr);
                 ASSERT_GE(inventory->control()->slot_place_count(), 4);
                 const int rim = well_rim(Frame());
                 ASSERT_GE(rim, 0) << "no slot well below the bar";
                 EXPECT_GE(rim - kBarBottom, 4) << "the top slot's well is cut by the bar";
                 InventorySlide()->unlock();
               });
    // The portrait's close-up: its caption stands inside the plate's face.
    script.Add(
        "portrait clicked",
        [&] {
          ClearDialogs();
          return script.wait > 2 * kPause && ClickObject("portrait");
        },
        [] {});
    script.Add("portrait close-up shown",
               FrameShows([&] { return CloseUp(kPortraitCloseUp) != nullptr; }, 4 * kPause,
                          15 * kPause, [&] { return PlateAndCaption(Frame()).second.count > 200; }),
               [&] {
                 const auto [plate, caption] = PlateAndCaption(Frame());
                 ASSERT_GT(plate.count, 10000u) << "no plate";
                 ASSERT_GT(caption.count, 200u) << "no caption";
                 EXPECT_GE(caption.left - plate.left, 8);
                 EXPECT_GE(plate.right - caption.right, 8);
                 EXPECT_GE(caption.top - plate.top, 6);
                 EXPECT_GE(plate.bottom - caption.bottom, 6);
                 Click(*CloseUp(kPortraitCloseUp)->close_button);
               });
    script.Add(
        "portrait close-up closed",
        [&] { return !CloseUp(kPortraitCloseUp) && script.wait > kPause; }, [] {});
    // ---- The pipes board: each tile shown as the board holds it. -----------------
    script.Add(
        "pipes board shown",
        [&] {
          ClearDialogs();
          if (!SceneObject<ov::PipesMiniGameSceneObject>() && script.wait % kPause == 1)
            ClickObject("pipe_panel");
          return PipesBoard() != nullptr && script.wait > 2 * kPause;
        },
        [&] { pipes_start = PipesBoard()->board(); });
    // Left clicks, then right clicks on other tiles. Once their turns have
    // ended, each turned tile is its own upright picture at its cell, and
    // the board is drawn as the same board built afresh (as a continued
    // game shows it) is drawn.
    struct Turn {
      int x, y;
      int button;  // 1 left (clockwise), 3 right (counter-clockwise)
    };
    // Whether the board holds each tile of the round turned once from how it
    // started (each tile is turned in one round only).
    const auto turned = [this, &pipes_start](const std::vector<Turn>& turns) {
      const auto board = PipesBoard();
      return board && std::all_of(turns.begin(), turns.end(), [&](const Turn& turn) {
               halvo::mobrin_game::pipes::Node expected = pipes_start.node(turn.x, turn.y);
               halvo::mobrin_game::pipes::rotate_node(expected, turn.button == 1 ? 1 : -1);
               return board->board().node(turn.x, turn.y) == expected;
             });
    };
    // Whether the frame shows each turned tile as its own upright picture at
    // its cell.
    const auto turned_tiles_shown = [this](const platform::PresentedFrame& frame,
                                           const std::vector<Turn>& turns) {
      const auto board = PipesBoard();
      return board && std::all_of(turns.begin(), turns.end(), [&](const Turn& turn) {
               const auto picture = board->picture(board->board().node(turn.x, turn.y));
               return picture != nullptr &&
                      PictureMismatches(
                          frame, content_support::TileCorner(*board->control(), turn.x, turn.y),
                          *picture, 2) == 0;
             });
    };
    const std::vector<std::pair<std::string, std::vector<Turn>>> rounds = {
        {"left clicks", {{1, 0, 1}, {2, 0, 1}}}, {"right clicks", {{2, 1, 3}, {0, 1, 3}}}};
    for (const auto& round : rounds) {
      const std::string what = round.first;
      const std::vector<Turn> turns = round.second;
      for (const Turn& turn : turns)
        script.Add(
            "pipes: " + what + " on " + std::to_string(turn.x) + ", " + std::to_string(turn.y),
            [this, &script] { return PipesBoard() != nullptr && script.wait > kPause / 2; },
            [this, turn, &pipes_clicked] {
              const auto at = content_support::TileMiddle(*PipesBoard()->control(), turn.x, turn.y);
              EXPECT_TRUE(platform::push_mouse_move(&Window(), at.x, at.y));
              EXPECT_TRUE(platform::push_mouse_button(&Window(), at.x, at.y, turn.button, true));
              EXPECT_TRUE(platform::push_mouse_button(&Window(), at.x, at.y, turn.button, false));
              // The arrow off the board.
              Move({800, 150});
              pipes_clicked = Frame().serial;
            });
      // On a frame drawn once the turns have ended: a loaded machine may
      // still show a tile on its way round.
      script.Add(
          "pipes: " + what + " ended",
          FrameShows(
              [this, &script, &pipes_clicked, turns, turned] {
                const auto board = PipesBoard();
                // The arrow drawn off the board too: the display follows the
                // mouse in real time.
                if (!board || script.wait <= kPause ||
                    std::chrono::steady_clock::now() - moved_ <= kCursorSettles ||
                    platform::present_count(&Window()) <= pipes_clicked + 2)
                  return false;
                if (!turned(turns) && script.wait <= 15 * kPause) return false;
                return std::none_of(turns.begin(), turns.end(), [&](const Turn& turn) {
                  return board->control()->is_busy(turn.x, turn.y);
                });
              },
              0, 15 * kPause,
              [this, turns, turned_tiles_shown] { return turned_tiles_shown(Frame(), turns); }),
          [this, &pipes_turned, turns, turned, what] {
            ASSERT_TRUE(turned(turns)) << "the clicks did not turn the tiles";
            pipes_turned = Frame();
            const auto board = PipesBoard();
            const ov::PipesMiniGameControl& control = *board->control();
            for (const Turn& turn : turns) {
              SCOPED_TRACE(what + " on " + std::to_string(turn.x) + ", " + std::to_string(turn.y));
              const auto picture = board->picture(board->board().node(turn.x, turn.y));
              ASSERT_NE(picture, nullptr);
              EXPECT_EQ(
                  PictureMismatches(pipes_turned,
                                    content_support::TileCorner(control, turn.x, turn.y), *picture,
                                    2),
                  0u)
                  << "the turned tile is not its upright picture at its cell";
            }
            board->control()->rebuild_board();
          });
      script.Add(
          "pipes: " + what + " built afresh",
          [this, &script, &pipes_turned] {
            return PipesBoard() != nullptr && script.wait > kPause &&
                   Frame().serial > pipes_turned.serial + 2;
          },
          [this, &pipes_turned, what] {
            SCOPED_TRACE(what);
            const platform::PresentedFrame fresh = Frame();
            const ov::PipesMiniGameControl& control = *PipesBoard()->control();
            const auto& board = PipesBoard()->board();
            const Point2<int> corner = content_support::TileCorner(control, 0, 0);
            const int width = control.cell_size().width * board.width();
            const int height = control.cell_size().height * board.height();
            ASSERT_GT(width * height, 0);
            Box changed;
            for (int y = corner.y; y < corner.y + height; ++y)
              for (int x = corner.x; x < corner.x + width; ++x)
                if (fresh.pixel(x, y) != pipes_turned.pixel(x, y)) changed.add(x, y);
            EXPECT_EQ(changed.count, 0u)
                << "the board after the turns differs from the board built afresh in ("
                << changed.left << ", " << changed.top << ") - (" << changed.right << ", "
                << changed.bottom << ")";
          });
    }
    // ---- The cellar's darkenings over everything below them. ---------------------
    script.Add(
        "hall left", [] { return true; },
        [&] {
          Scene()->dialog_manager().clear();
          System().session()->actions().dispatch(
              halvo::mobrin_game::logic::BaseAction(ov::game_action_names::scene_complete));
        });
    // A balloon or a fade still passing over the note on a loaded machine is
    // not the note's own fault: a frame that shows the code whole is waited
    // for, or long enough that it never will.
    script.Add("in the cellar",
               FrameShows([&] { return Ready("cellar"); }, 5 * kPause, 30 * kPause,
                          [&] {
                            const auto note = Named("note");
                            if (!note) return false;
                            const auto [ink, off] = CodeOnPaper(Frame(), *note);
                            return ink > 100 && off == 0;
                          }),
               [&] {
                 lit = Frame();
                 ExpectPicturesWhereTheirFilesPutThem(*Scene());
                 // The note's code stands whole on its paper.
                 const auto note = Named("note");
                 ASSERT_NE(note, nullptr);
                 const auto [ink, off] = CodeOnPaper(lit, *note);
                 EXPECT_GT(ink, 100u) << "no code on the note";
                 EXPECT_EQ(off, 0u) << "the note's code runs off its paper";
                 EXPECT_TRUE(ClickObject("chest"));
               });
    // The darkening fades in over frames a loaded machine shows seldom.
    script.Add("chest open",
               FrameShows(
                   [&] {
                     const auto chest =
                         std::dynamic_pointer_cast<ov::ContainerSceneObject>(Named("chest"));
                     return chest && chest->is_open();
                   },
                   2 * kPause, 15 * kPause, [&] { return darkened(Frame(), nullptr); }),
               [&] {
                 expect_darkened(Frame(), nullptr);
                 // A click on the darkening beside everything shuts the chest.
                 engine_run::click(Window(), 60, 700);
               });
    script.Add(
        "chest shut",
        [&] {
          const auto chest = std::dynamic_pointer_cast<ov::ContainerSceneObject>(Named("chest"));
          // The computer takes the click once nothing of the chest's
          // close-up covers it any more.
          return chest && !chest->is_open() && script.wait > 2 * kPause &&
                 ClickObject("computer");
        },
        [] {});
    script.Add(
        "code pad open",
        FrameShows(
            [&] {
              const auto scene = Scene();
              return scene && !scene->zoom_objects_manager().zoomed_objects().empty();
            },
            2 * kPause, 15 * kPause,
            [&] {
              const auto& open = Scene()->zoom_objects_manager().zoomed_objects();
              return darkened(Frame(), open.begin()->second->frame.get());
            }),
        [&] {
          const auto& open = Scene()->zoom_objects_manager().zoomed_objects();
          expect_darkened(Frame(), open.begin()->second->frame.get());
          Session().actions().dispatch(
              halvo::mobrin_game::logic::BaseAction(ov::game_action_names::scene_complete));
        });
    // ---- The observatory, passed on the way to the garden. -----------------------
    script.Add(
        "in the observatory",
        [&] {
          const auto scene = Scene();
          return GameOnTop() && scene && scene->name() == "observatory" &&
                 scene->resources_loaded();
        },
        [&] {
          ExpectPicturesWhereTheirFilesPutThem(*Scene());
          // The mouse rests below where the garden's paintings will show,
          // and stays there until they have faded in.
          Move(kBelowPaintings);
          Session().actions().dispatch(
              halvo::mobrin_game::logic::BaseAction(ov::game_action_names::scene_complete));
        });
    // ---- The garden: the easel's entry counts the differences found. -------------
    script.Add(
        "in the garden",
        [&] {
          const auto scene = Scene();
          return GameOnTop() && scene && scene->name() == "garden" && scene->resources_loaded();
        },
        [&] { ExpectPicturesWhereTheirFilesPutThem(*Scene()); });
    // The gate shows whole beside the boards: each of its pixels as its
    // picture has it. The opaque pixels of the gate's picture, and how many
    // of them the frame shows at their place.
    const auto gate_shown = [this](const platform::PresentedFrame& frame) {
      std::pair<size_t, size_t> seen{0, 0};
      const auto gate = Named("door");
      const auto picture = gate ? Scene()->scene_resources()->resource("door") : nullptr;
      if (!picture || !picture->GetBits()) return seen;
      const uint32_t* bits = picture->GetBits();
      for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x) {
          const uint32_t p = bits[static_cast<size_t>(y) * picture->GetWidth() + x];
          if ((p >> 24) < 250) continue;
          ++seen.first;
          const std::array<int, 3> colour = {static_cast<int>((p >> 16) & 0xFF),
                                             static_cast<int>((p >> 8) & 0xFF),
                                             static_cast<int>(p & 0xFF)};
          if (Near(frame.pixel(gate->position().x + x, gate->position().y + y), colour, 24))
            ++seen.second;
        }
      return seen;
    };
    // On a frame drawn once the paintings have faded in: a loaded machine
    // may still show their fade over the garden.
    script.Add("garden gate in sight",
               FrameShows([this] { return Paintings() != nullptr; }, kPause, 15 * kPause,
                          [this, gate_shown] {
                            const auto [opaque, shown] = gate_shown(Frame());
                            return opaque > 1000 && shown > opaque * 9 / 10;
                          }),
               [this, gate_shown] {
                 ASSERT_NE(Named("door"), nullptr);
                 ASSERT_NE(Scene()->scene_resources()->resource("door"), nullptr);
                 const auto [opaque, shown] = gate_shown(Frame());
                 ASSERT_GT(opaque, 1000u);
                 EXPECT_GT(shown, opaque * 9 / 10) << "the gate is hidden";
               });
    // The second cursor shows only mirrored from the painting the mouse is
    // on: not while it has not moved since the paintings came, nor above or
    // below them. Each frame against one with the mouse moved below the
    // paintings, which shows the second painting as its picture has it.
    script.Add(
        "paintings shown, the mouse not moved onto them",
        [&] {
          // On a frame drawn since they faded in: a loaded machine presents
          // seldom.
          if (shown_before == 0) shown_before = Frame().serial;
          return Frame().serial > shown_before + 2;
        },
        [&] {
          unmoved = Frame();
          Move(kAlsoBelowPaintings);
          shown_before = unmoved.serial;
        });
    const auto settled = [&] {
      return script.wait > 10 && std::chrono::steady_clock::now() - moved_ > kCursorSettles &&
             Frame().serial > shown_before + 2;
    };
    script.Add("mouse moved below the paintings", settled, [&] {
      off_paintings = Frame();
      const auto& control = *Paintings()->control();
      const auto& painting = Paintings()->spot_at(1)->renderable();
      ASSERT_EQ(Paintings()->spot_at(1)->name(), "painting_2");
      ASSERT_NE(painting->image(), nullptr);
      const Point2<int> at{control.absolute_position().x + painting->position().x,
                           control.absolute_position().y + painting->position().y};
      EXPECT_EQ(PictureMismatches(off_paintings, at, *painting->image(), 24), 0u)
          << "the second painting is not shown as its picture has it";
      const Box unmoved_drawn =
          ChangedBesideArrows(unmoved, off_paintings, SecondCursorReach(control),
                              {kBelowPaintings, kAlsoBelowPaintings});
      EXPECT_EQ(unmoved_drawn.count, 0u) << "before the mouse moved, the second cursor shows at "
                                         << unmoved_drawn.left << ", " << unmoved_drawn.top;
    });
    // Where the mouse goes, and where the middle of the second cursor then
    // is (none: not drawn).
    const std::vector<std::tuple<std::string, Point2<int>, std::optional<Point2<int>>>> pointers = {
        {"above the paintings", {300, 80}, std::nullopt},
        {"on the second painting", {700, 250}, Point2<int>{700 - kPaintingsApart, 250}},
        {"on the first painting", {200, 250}, Point2<int>{200 + kPaintingsApart, 250}},
        {"below the paintings again", kBelowPaintings, std::nullopt}};
    for (const auto& [where, to, middle] : pointers) {
      script.Add(
          "mouse " + where, [] { return true; },
          [&, to = to] {
            shown_before = Frame().serial;
            Move(to);
          });
      script.Add("second cursor with the mouse " + where, settled,
                 [&, where = where, to = to, middle = middle] {
                   SCOPED_TRACE(where);
                   const auto& control = *Paintings()->control();
                   const Box drawn =
                       ChangedBesideArrows(Frame(), off_paintings, SecondCursorReach(control),
                                           {to, kAlsoBelowPaintings});
                   if (!middle) {
                     EXPECT_EQ(drawn.count, 0u)
                         << "the second cursor shows at " << drawn.left << ", " << drawn.top;
                     return;
                   }
                   // Its ring about the mirrored point, and nothing of it elsewhere.
                   const auto& ring = *control.second_cursor()->image();
                   EXPECT_GT(drawn.count, 100u) << "no second cursor drawn";
                   EXPECT_GE(drawn.left, middle->x - ring.GetWidth() / 2 - 1);
                   EXPECT_GE(drawn.top, middle->y - ring.GetHeight() / 2 - 1);
                   EXPECT_LE(drawn.right, middle->x + ring.GetWidth() / 2 + 1);
                   EXPECT_LE(drawn.bottom, middle->y + ring.GetHeight() / 2 + 1);
                 });
    }
    for (int found = 0; found < 3; ++found) {
      // On a frame the display has shown since: a loaded machine presents
      // seldom in 3D. The check tells what a frame that never shows the
      // count lacks.
      script.Add(std::to_string(found) + " of the paintings' differences counted",
                 FrameShows(
                     [this, found] {
                       const auto boards = Paintings();
                       return boards && boards->found_count() == static_cast<uint32_t>(found) &&
                              EaselEntry().cell != nullptr;
                     },
                     0, 15 * kPause,
                     [this, found] {
                       return TextMismatches(Frame(), EaselEntry(), PaintingsTitle(found)) == 0;
                     }),
                 [this, found] {
                   SCOPED_TRACE(found);
                   const auto shown = EaselEntry();
                   ASSERT_NE(shown.cell, nullptr);
                   EXPECT_EQ(Easel()->task_title(), PaintingsTitle(found));
                   // The entry shows the count found, and no other.
                   const platform::PresentedFrame frame = Frame();
                   const size_t right = TextMismatches(frame, shown, PaintingsTitle(found));
                   EXPECT_LE(right, 4u) << "the entry does not read " << found << " of 3";
                   for (int other = 0; other <= 3; ++other) {
                     if (other == found) continue;
                     EXPECT_GT(TextMismatches(frame, shown, PaintingsTitle(other)), right + 10)
                         << "the entry reads as well as " << other << " of 3";
                   }
                   // The next difference clicked where it is drawn.
                   if (found < 2) {
                     const auto at = DrawnDifference(*Paintings());
                     ASSERT_TRUE(at.has_value());
                     engine_run::click(Window(), at->x, at->y);
                   }
                 });
    }
  });
  if (three_d_ != GetParam()) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  EXPECT_TRUE(script.finished()) << "stopped before \"" << script.pending() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Modes, ContentScreen, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ThreeD") : std::string("TwoD");
                         });

}  // namespace
