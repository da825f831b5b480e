// Hint markers: the life cycle of the ring's opacity (fade in, hold, fade
// out, infinite, fast removal), the pixels of the ring, markers on scene
// objects that vanish, the glide onto a revealed object, and markers on
// inventory slots that follow the sliding panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/inventory/inventory_test_support.h"
#include "game/orlen_vale/inventory/panel_pixels_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/controllers/BaseController.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace {

using namespace inventory_test;
using Point = halvo::math::Point2<int>;

// Steps a marker by `dt` until `seconds` have passed (counted in steps, so
// that the time is exact for steps that are powers of two).
void Advance(halvo::mobrin_game::BaseRenderable& marker, float seconds, float dt) {
  const int steps = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) marker.update(dt);
}

// The updates of dt until the marker removes itself (-1 after `limit`).
int StepsUntilRemoved(halvo::mobrin_game::BaseRenderable& marker, float dt, int limit = 100000) {
  for (int i = 1; i <= limit; ++i) {
    marker.update(dt);
    if (marker.is_removed()) return i;
  }
  return -1;
}

// ---- Life cycle --------------------------------------------------------------------------

TEST(HintMarkerCycle, FadesInHoldsFadesOutAndIsRemovedAtTheEndOfTwentySeconds) {
  const struct {
    float at, alpha;
  } table[] = {{0.5f, 0.25f}, {1.0f, 0.5f},  {2.0f, 1.0f},  {10.0f, 1.0f},
               {15.0f, 1.0f}, {17.5f, 0.5f}, {19.0f, 0.2f}, {19.875f, 0.025f}};
  ov::HintRenderable marker;
  EXPECT_FLOAT_EQ(marker.alpha(), 0.0f);
  float now = 0.0f;
  for (const auto& row : table) {
    Advance(marker, row.at - now, 0.125f);
    now = row.at;
    EXPECT_NEAR(marker.alpha(), row.alpha, 1e-4f) << "at " << row.at << " s";
    EXPECT_FALSE(marker.is_removed()) << "at " << row.at << " s";
  }
  // 20 s is the 160th step of 1/8 s: that update removes it, not a later one.
  marker.update(0.125f);
  EXPECT_TRUE(marker.is_removed());
  EXPECT_NEAR(marker.spin(), 10.0f, 1e-4f) << "half a radian per second";

  // With the game's step the removal comes at the first update at or after
  // 20 s, within one step of rounding.
  for (const float dt : {0.01f, 1.0f / 60.0f, 0.3f}) {
    ov::HintRenderable stepped;
    const int steps = StepsUntilRemoved(stepped, dt);
    EXPECT_GE(static_cast<float>(steps) * dt, 20.0f - 1e-3f) << dt;
    EXPECT_LE(static_cast<float>(steps) * dt, 20.0f + dt + 1e-3f) << dt;
  }
}

TEST(HintMarkerCycle, AnInfiniteMarkerHoldsAtFullOpacityUntilFastRemoved) {
  ov::HintRenderable marker;
  marker.set_infinite(true);
  Advance(marker, 1.0f, 0.125f);
  EXPECT_NEAR(marker.alpha(), 0.5f, 1e-4f);
  Advance(marker, 1.0f, 0.125f);
  EXPECT_NEAR(marker.alpha(), 1.0f, 1e-4f);
  for (int minute = 0; minute < 5; ++minute) {
    Advance(marker, 60.0f, 0.01f);
    EXPECT_FLOAT_EQ(marker.alpha(), 1.0f) << minute;
    EXPECT_FALSE(marker.is_removed()) << minute;
  }
  // One stalled frame longer than the whole cycle must not carry it into
  // the fade-out, where it would stay invisible for good.
  marker.update(30.0f);
  EXPECT_FLOAT_EQ(marker.alpha(), 1.0f);
  marker.update(0.125f);
  EXPECT_FLOAT_EQ(marker.alpha(), 1.0f);
  marker.fast_remove();
  EXPECT_TRUE(marker.is_fast_removing());
  Advance(marker, 0.875f, 0.125f);
  EXPECT_NEAR(marker.alpha(), 0.125f, 1e-4f);
  EXPECT_FALSE(marker.is_removed());
  marker.update(0.125f);
  EXPECT_TRUE(marker.is_removed()) << "from full opacity the fade takes 1 s";
  EXPECT_FLOAT_EQ(marker.alpha(), 0.0f);
}

TEST(HintMarkerCycle, FastRemovalFadesFromTheCurrentAlphaAtOnePerSecond) {
  const struct {
    const char* when;
    float run;    // seconds before fast_remove
    float alpha;  // alpha then
  } table[] = {{"fading in", 0.6f, 0.3f}, {"holding", 8.0f, 1.0f}, {"fading out", 17.5f, 0.5f}};
  for (const auto& row : table) {
    ov::HintRenderable marker;
    Advance(marker, row.run, 0.05f);
    ASSERT_NEAR(marker.alpha(), row.alpha, 1e-3f) << row.when;
    marker.fast_remove();
    const float dt = 0.01f;
    Advance(marker, row.alpha / 2.0f, dt);
    EXPECT_NEAR(marker.alpha(), row.alpha / 2.0f, 1e-3f) << row.when;
    const int steps = StepsUntilRemoved(marker, dt);
    const float total = row.alpha / 2.0f + static_cast<float>(steps) * dt;
    EXPECT_NEAR(total, row.alpha, dt + 1e-3f) << row.when;
  }
}

// A controller that notes the alpha its marker had when it ran.
class NoteAlpha : public halvo::mobrin_game::BaseController {
 public:
  NoteAlpha(const ov::HintRenderable& marker, std::vector<float>& notes)
      : marker_(marker), notes_(notes) {}
  void update(float) override { notes_.push_back(marker_.alpha()); }

 private:
  const ov::HintRenderable& marker_;
  std::vector<float>& notes_;
};

TEST(HintMarkerCycle, OwnControllersRunFirstInEachUpdate) {
  ov::HintRenderable marker;
  std::vector<float> notes;
  marker.add_controller(std::make_shared<NoteAlpha>(marker, notes));
  marker.update(0.5f);
  marker.update(0.5f);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FLOAT_EQ(notes[0], 0.0f);
  EXPECT_NEAR(notes[1], 0.25f, 1e-5f) << "it saw the alpha of the previous update";
}

// Every pixel opaque black, so that a blend shows the alpha in the colour.
void OpaqueBlack(Kovra::MemoryImage& image) {
  uint32_t* bits = image.GetBits();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) bits[i] = 0xFF000000u;
}

// ---- The game's resources and a scene ----------------------------------------------------

// The colour of the generated "game/hint" picture.
constexpr uint32_t kHintColour = 0xFFC08040u;
constexpr int kHintSize = 16;

class MarkerSceneTest : public InventoryFixture {
 protected:
  // "game/hint" among the game's interface pictures.
  void WriteHintPicture() const {
    const std::string relative = "data/gui/game/hint.png";
    Write(relative, "");
    std::vector<uint32_t> pixels(kHintSize * kHintSize, kHintColour);
    const auto image = ImageLib::Image::Borrow(pixels.data(), kHintSize, kHintSize);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }
  void LoadGameResources() {
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
  }

  // The scene "room" with `level` (inside its objects) and the pictures.
  void StartScene(const std::string& level) {
    WriteHintPicture();
    WritePicture("chest", {41, 21});
    WritePicture("key", {40, 20});
    WriteScene("<objects>" + level + "</objects>");
    MakeWorld();
    LoadGameResources();
    world->session.set_game_resources(game_resources);
    LoadResources();
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
};

TEST_F(MarkerSceneTest, TheRingDrawsCountScaledPicturesAroundThePositionWithTheAlpha) {
  WriteHintPicture();
  LoadGameResources();
  ov::HintRenderable marker;
  {
    // Without an image nothing is drawn.
    Kovra::MemoryImage canvas;
    canvas.Create(64, 64);
    canvas.ClearPixels();
    Kovra::Graphics g(&canvas);
    marker.set_position({32, 32});
    marker.update(1.0f);
    marker.draw_if_visible(g);
    for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(canvas.GetBits()[i], 0u);
  }
  const auto image = game_resources->image("game/hint");
  ASSERT_NE(image, nullptr);
  marker.set_image(image);
  EXPECT_EQ(marker.radius(), 125);
  EXPECT_EQ(marker.count(), 20);
  EXPECT_FLOAT_EQ(marker.scale(), 0.25f);
  marker.set_position({200, 190});
  ASSERT_NEAR(marker.alpha(), 0.5f, 1e-5f);

  Kovra::MemoryImage canvas;
  canvas.Create(400, 400);
  OpaqueBlack(canvas);
  Kovra::Graphics g(&canvas);
  marker.draw_if_visible(g);

  // Each picture is 4 x 4 at the rounded corner the ring gives it, in the
  // picture's colour at half opacity over black.
  const uint32_t half = panel_pixels::Coarse(0xFF604020u) & 0x00FFFFFFu;
  std::vector<bool> expected(400 * 400, false);
  const double corner_x = 200 - kHintSize * 0.25 / 2, corner_y = 190 - kHintSize * 0.25 / 2;
  for (int i = 0; i < 20; ++i) {
    const double angle = i * 18.0 * std::numbers::pi / 180.0 + 0.5;
    const int x = static_cast<int>(corner_x + 125 * std::cos(angle) + 0.5);
    const int y = static_cast<int>(corner_y + 125 * std::sin(angle) + 0.5);
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) {
        expected[(y + dy) * 400 + x + dx] = true;
        EXPECT_EQ(panel_pixels::Pixel(canvas, x + dx, y + dy) & 0x00FFFFFFu, half)
            << "picture " << i << " at " << x + dx << ", " << y + dy;
      }
  }
  int stray = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      if (!expected[y * 400 + x] && (canvas.GetBits()[y * 400 + x] & 0x00FFFFFFu) != 0) ++stray;
  EXPECT_EQ(stray, 0) << "pixels drawn off the ring's pictures";

  // A smaller ring of fewer, larger pictures: the first picture sits on the
  // positive x axis turned by the spin.
  ov::HintRenderable small;
  small.set_image(image);
  small.set_radius(50);
  small.set_count(4);
  small.set_scale(0.5f);
  small.set_position({100, 100});
  Advance(small, 2.0f, 0.125f);  // full opacity, spin 1 rad
  OpaqueBlack(canvas);
  small.draw_if_visible(g);
  const int x0 = static_cast<int>(96 + 50 * std::cos(1.0) + 0.5);
  const int y0 = static_cast<int>(96 + 50 * std::sin(1.0) + 0.5);
  EXPECT_EQ(panel_pixels::Pixel(canvas, x0, y0) & 0x00FFFFFFu,
            panel_pixels::Coarse(kHintColour) & 0x00FFFFFFu);
  EXPECT_EQ(panel_pixels::Pixel(canvas, x0 + 7, y0 + 7) & 0x00FFFFFFu,
            panel_pixels::Coarse(kHintColour) & 0x00FFFFFFu);
  EXPECT_EQ(panel_pixels::Pixel(canvas, x0 + 8, y0 + 8) & 0x00FFFFFFu, 0u) << "8 x 8 pictures";
}

TEST_F(MarkerSceneTest, AMarkerOnAnObjectCentresOnItWithTheHintOffsetAndTheHintPicture) {
  StartScene(R"(<chest position='300; 200' dimensions='41; 21' hint_offset='5; -7'/>)");
  auto chest = Add(std::make_shared<ov::RenderableSceneObject>("chest", 1));
  Step();
  ASSERT_EQ(chest->dimensions(), (halvo::math::Dimensions2<int>{41, 21}));
  ASSERT_EQ(chest->hint_offset(), (halvo::math::Vector2<int>{5, -7}));
  ov::RenderableSceneObjectHintRenderable marker(chest);
  // 41 / 2 and 21 / 2 truncate.
  EXPECT_EQ(marker.position(), (Point{300 + 20 + 5, 200 + 10 - 7}));
  EXPECT_EQ(marker.image(), game_resources->image("game/hint"));
  EXPECT_NE(marker.image(), nullptr);
  EXPECT_EQ(marker.radius(), 125);
  EXPECT_EQ(marker.target(), chest);
  Advance(marker, 5.0f, 0.125f);
  EXPECT_FALSE(marker.is_fast_removing());
  // The marker does not follow a moving target.
  chest->set_position({10, 10});
  marker.update(0.125f);
  EXPECT_EQ(marker.position(), (Point{325, 203}));
}

TEST_F(MarkerSceneTest, AMarkerFadesOutAtOnceWhenItsObjectDisappears) {
  const char* ways[] = {"hidden", "out of its scene", "gone", "target replaced by a hidden one"};
  for (const char* way : ways) {
    StartScene(R"(<chest position='300; 200'/><key position='10; 10'/>)");
    auto chest = Add(std::make_shared<ov::RenderableSceneObject>("chest", 1));
    auto key = Add(std::make_shared<ov::RenderableSceneObject>("key", 1));
    Step();
    auto marker = std::make_shared<ov::RenderableSceneObjectHintRenderable>(chest);
    Advance(*marker, 1.0f, 0.125f);
    ASSERT_NEAR(marker->alpha(), 0.5f, 1e-4f) << way;
    const std::string w = way;
    if (w == "hidden") {
      chest->hide();
    } else if (w == "out of its scene") {
      world->scene->remove_object(chest.get());
    } else if (w == "gone") {
      world->scene->remove_object(chest.get());
      chest.reset();
    } else {
      key->hide();
      marker->set_target(key);
      EXPECT_EQ(marker->target(), key);
    }
    // The update that finds it gone still fades in (to 0.5625), then the
    // fade-out runs from there at 1 per second.
    marker->update(0.125f);
    EXPECT_TRUE(marker->is_fast_removing()) << way;
    EXPECT_NEAR(marker->alpha(), 0.5625f, 1e-4f) << way;
    Advance(*marker, 0.25f, 0.125f);
    EXPECT_NEAR(marker->alpha(), 0.3125f, 1e-4f) << way << ": fading from where it was";
    EXPECT_EQ(StepsUntilRemoved(*marker, 0.125f), 3) << way;
    world.reset();
  }
}

TEST_F(MarkerSceneTest, TheMoveGlidesTheMarkerOntoTheObjectsCentreInHalfASecond) {
  StartScene(R"(<chest position='100; 100' dimensions='41; 21'/>)"
             R"(<key position='300; 200' dimensions='40; 20' hint_offset='9; 9'/>)");
  auto chest = Add(std::make_shared<ov::RenderableSceneObject>("chest", 1));
  auto key = Add(std::make_shared<ov::RenderableSceneObject>("key", 1));
  Step();
  auto marker = std::make_shared<ov::RenderableSceneObjectHintRenderable>(chest);
  marker->set_position({100, 100});
  auto move = std::make_shared<ov::MoveHintRenderableToObject>(marker, key);
  marker->add_controller(move);
  const struct {
    float at;
    Point position;
    bool finished;
  } table[] = {{0.125f, {155, 128}, false},
               {0.25f, {210, 155}, false},
               {0.375f, {265, 183}, false},
               {0.5f, {320, 210}, true}};
  float now = 0.0f;
  for (const auto& row : table) {
    Advance(*marker, row.at - now, 0.125f);
    now = row.at;
    EXPECT_EQ(marker->position(), row.position) << row.at;
    EXPECT_EQ(move->is_finished(), row.finished) << row.at;
  }
  Advance(*marker, 1.0f, 0.125f);
  EXPECT_EQ(marker->position(), (Point{320, 210})) << "no further move";

  // The target hidden midway: the move ends where the marker stands.
  auto second = std::make_shared<ov::RenderableSceneObjectHintRenderable>(key);
  second->set_position({100, 100});
  auto cut = std::make_shared<ov::MoveHintRenderableToObject>(second, chest);
  cut->update(0.25f);
  EXPECT_EQ(second->position(), (Point{110, 105}));
  chest->hide();
  cut->update(0.125f);
  EXPECT_TRUE(cut->is_finished());
  EXPECT_EQ(second->position(), (Point{110, 105}));

  // A removed marker ends the move and is not moved.
  auto third = std::make_shared<ov::RenderableSceneObjectHintRenderable>(key);
  third->set_position({0, 0});
  auto orphan = std::make_shared<ov::MoveHintRenderableToObject>(third, key);
  third->remove();
  orphan->update(0.125f);
  EXPECT_TRUE(orphan->is_finished());
  EXPECT_EQ(third->position(), (Point{0, 0}));
  auto lost = std::make_shared<ov::MoveHintRenderableToObject>(second, key);
  second.reset();
  lost->update(0.125f);
  EXPECT_TRUE(lost->is_finished());
}

// ---- Inventory slots ---------------------------------------------------------------------

constexpr const char* kPanel = "root/gui/interface/inventory";
constexpr int kPanelX = 100, kPanelY = 600;
// Slot place n (from 0) is a 16 x 17 box at (10 + 20 n, 12).
Point PlaceAt(int n) { return {10 + 20 * n, 12}; }

class SlotMarkerTest : public MarkerSceneTest, protected inventory_test::InventoryScene {
 protected:
  ~SlotMarkerTest() override {
    if (game) session.remove_game();
  }

  // An OrlenValeGame in a session with "room" current, scene items `items`
  // and the inventory (added last so that it makes its panel over the
  // layout of `places` slot places).
  void StartGame(const std::vector<std::string>& items, int places) {
    WriteHintPicture();
    WriteScene("<objects/>");
    for (const std::string& name : items) WritePicture("inventory/" + name, {6, 4});
    SetProperty(true, kPanel, "position", std::to_string(kPanelX) + "; " + std::to_string(kPanelY));
    SetProperty(true, kPanel, "dimensions", "200; 50");
    for (int n = 0; n < 8; ++n) {
      const std::string slot = std::string(kPanel) + "/slots/slot_" + std::to_string(n + 1);
      SetProperty(true, slot, "position",
                  std::to_string(PlaceAt(n).x) + "; " + std::to_string(PlaceAt(n).y));
      SetProperty(true, slot, "dimensions", "16; 17");
    }
    SetProperty(true, kPanel, "slots_count", std::to_string(places));
    Write("panel_texts.xml", "<root/>");
    Write("panel_values.xml", "<root/>");
    halvo::mobrin::set_skin_texts_file("panel_texts.xml");
    halvo::mobrin::set_skin_values_file("panel_values.xml");
    halvo::mobrin::create_skin(manager.get());
    LoadGameResources();
    session.set_game_resources(game_resources);
    StartInventoryScene(kScene, items);
    ASSERT_EQ(panel->slot_place_count(), places);
  }

  // The centre of slot place n on the screen with the panel at `origin`.
  static Point SlotCentre(Point origin, int n) {
    return {origin.x + PlaceAt(n).x + 8, origin.y + PlaceAt(n).y + 8};
  }
};

TEST_F(SlotMarkerTest, ASlotMarkerFollowsThePanelAsItSlides) {
  StartGame({"apple", "pear", "plum"}, 6);
  Take(0);
  Take(1);
  auto plum = Take(2);
  ov::InventoryItemSceneObjectHintRenderable marker(plum);
  EXPECT_EQ(marker.radius(), 50);
  EXPECT_EQ(marker.image(), game_resources->image("game/hint"));
  ASSERT_NE(marker.image(), nullptr);
  EXPECT_EQ(marker.item(), plum);
  EXPECT_EQ(marker.position(), SlotCentre(panel->absolute_position(), 2)) << "placed when made";
  // The panel slides out under its show controller, run by the inventory's
  // update: the marker goes with it at every step.
  inventory->show_controller()->show();
  std::vector<int> heights;
  for (int step = 0; step < 100; ++step) {
    inventory->update(kDt);
    marker.update(kDt);
    ASSERT_EQ(marker.position(), SlotCentre(panel->absolute_position(), 2)) << step;
    if (heights.empty() || heights.back() != panel->absolute_position().y)
      heights.push_back(panel->absolute_position().y);
  }
  EXPECT_GE(heights.size(), 5u) << "the panel slid";
  // Its slot moves when an earlier slot goes.
  inventory->remove_item("apple");
  marker.update(kDt);
  EXPECT_EQ(marker.position(), SlotCentre(panel->absolute_position(), 1));
  EXPECT_FALSE(marker.is_fast_removing());
}

TEST_F(SlotMarkerTest, ASlotMarkerStaysPutWhileNoPlaceShowsItsEntryAndFadesWhenTheEntryGoes) {
  StartGame({"apple", "pear", "plum", "fig"}, 2);
  Take(0);
  auto pear = Take(1);
  auto plum = Take(2);  // slot 2: the panel has places 0 and 1 only
  ov::InventoryItemSceneObjectHintRenderable beyond(plum);
  EXPECT_EQ(beyond.position(), (Point{0, 0})) << "no place: not placed";
  panel->set_position({kPanelX, kPanelY - 30});
  beyond.update(kDt);
  EXPECT_EQ(beyond.position(), (Point{0, 0}));
  EXPECT_FALSE(beyond.is_fast_removing());

  ov::InventoryItemSceneObjectHintRenderable marker(pear);
  const Point placed = SlotCentre(panel->absolute_position(), 1);
  EXPECT_EQ(marker.position(), placed);
  // An entry in the game but in no slot: the marker stays where it was.
  auto fig = std::make_shared<ov::InventoryItemGameObject>(scene_items.at(3));
  game->add_object(fig);
  ov::InventoryItemSceneObjectHintRenderable unslotted(fig);
  unslotted.set_position({5, 6});
  unslotted.update(kDt);
  EXPECT_FALSE(unslotted.is_fast_removing());
  EXPECT_EQ(unslotted.position(), (Point{5, 6}));

  // The pear leaves the slots (still in the game until the removal is
  // flushed): the marker stays put while the panel moves on.
  inventory->remove_item("pear");
  panel->set_position({kPanelX, kPanelY - 50});
  marker.update(kDt);
  if (pear->game() != nullptr) {
    EXPECT_EQ(marker.position(), placed);
    EXPECT_FALSE(marker.is_fast_removing());
    inventory->flush_removals();
  }
  ASSERT_EQ(pear->game(), nullptr);
  marker.update(kDt);
  EXPECT_TRUE(marker.is_fast_removing()) << "an entry in no game";
  EXPECT_EQ(marker.position(), placed);

  // An entry that is gone.
  auto apple_marker = std::make_shared<ov::InventoryItemSceneObjectHintRenderable>(
      std::make_shared<ov::InventoryItemGameObject>(scene_items.at(0)));
  EXPECT_TRUE(apple_marker->is_fast_removing()) << "made for an entry in no game";
  ov::InventoryItemSceneObjectHintRenderable none(nullptr);
  EXPECT_TRUE(none.is_fast_removing());
  EXPECT_EQ(none.image(), nullptr);
  EXPECT_EQ(StepsUntilRemoved(none, 0.125f), 1) << "alpha 0 ends it at once";
}

}  // namespace
