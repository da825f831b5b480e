// The inventory panel in a game whose current scene is "room": its slot
// places from the layout, what it draws (pixels), the slot clicks with and
// without an item in the hand, the cursor leaving it, and the flight of a
// taken item into a slot place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/inventory/inventory_test_support.h"
#include "game/orlen_vale/inventory/panel_pixels_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryButton.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace panel_test {

namespace {

using namespace inventory_test;
namespace mobrin = halvo::mobrin;
namespace names = ov::game_action_names;
using panel_pixels::Coarse;
using panel_pixels::Pixel;
using Point = halvo::math::Point2<int>;
using Dimensions = halvo::math::Dimensions2<int>;

constexpr const char* kPanel = "root/gui/interface/inventory";
// The panel's place on the screen and size.
constexpr int kPanelX = 100, kPanelY = 200, kPanelW = 200, kPanelH = 50;
// Slot place n (from 0) is a 16 x 16 square at (10 + 20 n, 10).
constexpr int kPlace = 16;
Point PlaceAt(int n) { return {10 + 20 * n, 10}; }
// The background is this colour, with the strip x < kClearWidth (slot 0's
// place) transparent.
constexpr uint32_t kBackground = 0xFF808080u;
constexpr int kClearWidth = 30;
// One colour per item, all different from the background.
uint32_t ItemColour(int n) { return 0xFF000000u | static_cast<uint32_t>(0x102030 * (n + 1)); }

class PanelTest : public InventoryFixture, protected inventory_test::InventoryScene {
 protected:
  ~PanelTest() override {
    if (game) session.remove_game();
  }

  // The panel's layout with `places` slot places; "slots_count" last, as a
  // designer adds places to a panel already laid out.
  static void SetLayout(int places) {
    SetProperty(true, kPanel, "position", std::to_string(kPanelX) + "; " + std::to_string(kPanelY));
    SetProperty(true, kPanel, "dimensions",
                std::to_string(kPanelW) + "; " + std::to_string(kPanelH));
    for (int n = 0; n < 8; ++n) {
      const std::string slot = std::string(kPanel) + "/slots/slot_" + std::to_string(n + 1);
      SetProperty(true, slot, "position",
                  std::to_string(PlaceAt(n).x) + "; " + std::to_string(PlaceAt(n).y));
      SetProperty(true, slot, "dimensions", "16; 16");
    }
    SetProperty(true, kPanel, "slots_count", std::to_string(places));
  }

  void WriteBackground() const {
    std::vector<uint32_t> pixels(static_cast<size_t>(kPanelW) * kPanelH, kBackground);
    for (int y = 0; y < kPanelH; ++y)
      for (int x = 0; x < kClearWidth; ++x) pixels[static_cast<size_t>(y) * kPanelW + x] = 0;
    Write("data/gui/interface/inventory.png", "");
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), kPanelW, kPanelH);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/data/gui/interface/inventory.png", *image));
  }

  // An OrlenValeGame with "room" current, its scene items `items` (pictures
  // 6 x 4 of ItemColour), the inventory added last so that it makes its panel
  // over the layout. `level` goes inside root/scenes/room/objects.
  void StartGame(const std::vector<std::string>& items, const std::string& level = "",
                 int places = 6) {
    WriteScene("<objects>" + level + "</objects>");
    WriteBackground();
    for (size_t n = 0; n < items.size(); ++n)
      WritePicture("inventory/" + items[n], Picture(6, 4, ItemColour(static_cast<int>(n))));
    SetLayout(places);
    // The by-type pictures read their counter text from the skin.
    Write("panel_texts.xml", "<root/>");
    Write("panel_values.xml", "<root/>");
    mobrin::set_skin_texts_file("panel_texts.xml");
    mobrin::set_skin_values_file("panel_values.xml");
    mobrin::create_skin(manager.get());
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session.set_game_resources(game_resources);
    StartInventoryScene(kScene, items);
    hand = ov::find_scene_input_handler(*scene);
    ASSERT_NE(hand, nullptr);

    auto& actions = session.actions();
    actions.subscribe(halvo::mobrin_game::action_names::custom_action,
                      [this](const logic::BaseAction& action) {
                        if (const auto* record = action.find_parameter<NamedProperties>())
                          posted.push_back("run " + record->name());
                      });
    actions.subscribe(names::deactivate_inventory,
                      [this](const logic::BaseAction&) { posted.push_back("deactivate"); });
    actions.subscribe(names::click_with_inventory_item, [this](const logic::BaseAction& action) {
      const auto& used = action.parameter<ov::ClickWithInventoryItemParameter>();
      posted.push_back("use " + (used.second ? used.second->name() : "-") + " on " +
                       (used.first ? used.first->name() : "-"));
    });
  }

  // The panel drawn at its origin into an image of its size over black.
  std::shared_ptr<Kovra::MemoryImage> Draw() {
    return panel_pixels::Draw(*panel, {kPanelW, kPanelH});
  }

  // Screen point of a panel-relative point.
  static Point Screen(Point local) { return {kPanelX + local.x, kPanelY + local.y}; }
  // The centre of slot place n on the screen.
  static Point SlotCentre(int n) {
    return Screen({PlaceAt(n).x + kPlace / 2, PlaceAt(n).y + kPlace / 2});
  }

  bool Move(Point at, mobrin::Control* handled_by = nullptr) {
    mobrin::Input input;
    input.set_position(at);
    mobrin::PositionEvent event(input, {0, 0});
    if (handled_by != nullptr) event.set_handler(handled_by);
    return static_cast<bool>(panel->handle_event(event));
  }
  bool Press(Point at) {
    mobrin::Input input;
    input.set_position(at);
    mobrin::SelectPressEvent event(input);
    const bool handled = static_cast<bool>(panel->handle_event(event));
    // Script actions are carried out by the scene's update.
    scene->update(kDt);
    return handled;
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> hand;
  std::vector<std::string> posted;
};

// ---- Layout and drawing ------------------------------------------------------------

TEST_F(PanelTest, SlotPlacesComeFromTheLayoutAndTheirCountIsHeldToTheRange) {
  StartGame({});
  EXPECT_EQ(panel->position(), (Point{kPanelX, kPanelY}));
  EXPECT_EQ(panel->dimensions(), (Dimensions{kPanelW, kPanelH}));
  ASSERT_EQ(panel->slot_place_count(), 6);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(panel->slot_place_position(n), PlaceAt(n)) << n;
    EXPECT_EQ(panel->slot_position(n), PlaceAt(n)) << n;
    EXPECT_EQ(panel->slot_place_dimensions(n), (Dimensions{kPlace, kPlace})) << n;
  }
  // Outside the places: nothing is read past the places.
  EXPECT_EQ(panel->slot_place_position(6), (Point{0, 0}));
  EXPECT_EQ(panel->slot_place_dimensions(-1), (Dimensions{0, 0}));
  // slot_at: panel-relative, first place holding the point, right and
  // bottom edges outside.
  EXPECT_EQ(panel->slot_at(PlaceAt(2)), 2);
  EXPECT_EQ(panel->slot_at({PlaceAt(2).x + kPlace, 12}), -1);
  EXPECT_EQ(panel->slot_at({0, 0}), -1);

  const struct {
    const char* value;
    int places;
  } cases[] = {{"8", 8}, {"0", 0}, {"-3", 0}, {"64", 64}, {"65", 64}, {"2000000000", 64}};
  for (const auto& c : cases) {
    SetProperty(true, kPanel, "slots_count", c.value);
    EXPECT_EQ(panel->slot_place_count(), c.places) << c.value;
  }
  // A place the layout does not name gets the spot holder's default.
  SetProperty(true, kPanel, "slots_count", "9");
  EXPECT_EQ(panel->slot_place_position(7), PlaceAt(7));
  EXPECT_EQ(panel->slot_place_dimensions(8), (Dimensions{50, 50}));
}

TEST_F(PanelTest, ShowsTheTopEntriesOfTheFirstPlacesOnlyOverTheBackground) {
  StartGame({"a", "b", "c", "d", "e", "f", "g", "h"});
  std::vector<std::shared_ptr<ov::InventoryItemGameObject>> entries;
  for (size_t n = 0; n < 8; ++n) entries.push_back(Take(n));
  ASSERT_EQ(inventory->slot_count(), 8u);
  ASSERT_EQ(panel->inventory_slot_count(), 8);

  auto image = Draw();
  EXPECT_EQ(panel->slot_pictures().size(), 6u);
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(panel->slot_pictures().count(entries[static_cast<size_t>(n)].get()), n < 6 ? 1u : 0u)
        << n;
  // Each shown place holds its item's picture fitted in (6 x 4 into 16 x 16:
  // 16 x 11 centred); places 6 and 7 show the background.
  for (int n = 1; n < 8; ++n) {
    const Point centre{PlaceAt(n).x + kPlace / 2, PlaceAt(n).y + kPlace / 2};
    EXPECT_EQ(Pixel(*image, centre.x, centre.y), Coarse(n < 6 ? ItemColour(n) : kBackground)) << n;
    // The picture is fitted, not stretched: the place's top row is background.
    EXPECT_EQ(Pixel(*image, centre.x, PlaceAt(n).y), Coarse(kBackground)) << n;
  }
  // Slot 0 lies on the transparent strip: its picture, nothing around it.
  EXPECT_EQ(Pixel(*image, PlaceAt(0).x + 8, PlaceAt(0).y + 8), Coarse(ItemColour(0)));
  EXPECT_EQ(Pixel(*image, 2, 2), 0u);
  EXPECT_EQ(Pixel(*image, kPanelW - 1, kPanelH - 1), Coarse(kBackground));

  // The next draw keeps the pictures of the entries still shown; a slot that
  // went away drops its picture.
  const auto kept = panel->slot_pictures().at(entries[1].get());
  inventory->remove_item("a");
  Draw();
  EXPECT_EQ(panel->slot_pictures().at(entries[1].get()), kept);
  EXPECT_EQ(panel->slot_pictures().count(entries[0].get()), 0u);
  EXPECT_EQ(panel->slot_pictures().count(entries[6].get()), 1u);
}

// ---- The cursor ----------------------------------------------------------------------

TEST_F(PanelTest, LeavingPostsDeactivateOnceAndComingFromTheButtonKeepsItOpen) {
  StartGame({});
  ov::InventoryButton button;
  const Point opaque = Screen({100, 25});
  const Point clear = Screen({5, 25});
  const Point outside{kPanelX - 10, kPanelY - 10};

  // Before the first draw there is no background: the whole rectangle
  // counts.
  Move(clear);
  EXPECT_TRUE(panel->is_over_panel());
  // The panel's own answer to where the cursor is, once the background is
  // loaded.
  Draw();
  Move(opaque);
  EXPECT_TRUE(panel->is_over_panel());
  EXPECT_TRUE(panel->cursor_over());
  EXPECT_TRUE(panel->hovered());
  Move(clear);
  EXPECT_FALSE(panel->is_over_panel());
  EXPECT_EQ(posted, std::vector<std::string>{"deactivate"});
  Move(outside);
  Move(Point{0, 0});
  EXPECT_EQ(posted, std::vector<std::string>{"deactivate"});

  // Over the button (which handled the move), on the panel's transparent
  // part, then onto the panel and round it: nothing is posted until it
  // leaves, once.
  posted.clear();
  Move(clear, &button);
  EXPECT_TRUE(panel->hovered());
  Move(opaque);
  Move(Screen({150, 40}));
  EXPECT_TRUE(posted.empty());
  Move(outside);
  Move(outside);
  EXPECT_EQ(posted, std::vector<std::string>{"deactivate"});

  // A move another control handled is not the panel's.
  posted.clear();
  ov::InventoryControl other;
  Move(opaque, &other);
  EXPECT_FALSE(panel->hovered());
  EXPECT_TRUE(posted.empty());
}

// ---- Slot clicks ----------------------------------------------------------------------

TEST_F(PanelTest, SlotClicksRunTheStateActionsOrUseTheItemInTheHand) {
  StartGame({"key", "box", "coin"},
            "<key><states><normal click_actions='set_mark'/><open "
            "click_actions='reset_mark'/></states></key>"
            "<box><states><normal click_actions='box_click'/></states></box>"
            "<coin><states><normal click_actions='coin_click'/></states></coin>");
  const auto key = Take(0);
  const auto box = Take(1);
  inventory->add_item(std::make_shared<ov::InventoryItemsByTypeGameObject>(
      std::make_shared<ov::ItemsByType>("coin", 5, 0), kScene));
  ASSERT_EQ(inventory->slot_count(), 3u);
  game->update(kDt);
  Draw();  // loads the background the hit test looks at

  // Empty hand, the key's slot (over an opaque part): its state's actions,
  // the press handled.
  EXPECT_TRUE(Press(SlotCentre(1)));
  EXPECT_EQ(posted, std::vector<std::string>{"run box_click"});

  // Slot 0 lies on the transparent strip: the actions run, the press is
  // left to what lies below.
  posted.clear();
  EXPECT_FALSE(Press(SlotCentre(0)));
  EXPECT_EQ(posted, std::vector<std::string>{"run set_mark"});

  // A changed state gives that state's actions from the entry's next update.
  posted.clear();
  key->set_state("open");
  game->update(kDt);
  Press(SlotCentre(0));
  EXPECT_EQ(posted, std::vector<std::string>{"run reset_mark"});

  // A place without an entry and a point between places: nothing.
  posted.clear();
  EXPECT_TRUE(Press(SlotCentre(4)));
  EXPECT_TRUE(Press(Screen({PlaceAt(1).x + kPlace + 1, 12})));
  EXPECT_TRUE(posted.empty());

  // The key in the hand on the box: used on the box's scene object, the hand
  // empties, the box's own actions do not run.
  hand->take_item_in_hand(key);
  ASSERT_EQ(hand->item_in_hand(), key);
  EXPECT_TRUE(Press(SlotCentre(1)));
  EXPECT_EQ(posted, std::vector<std::string>{"use key on box"});
  EXPECT_EQ(hand->item_in_hand(), nullptr);

  // On a by-type slot: nothing posted, nothing run, the hand still empties.
  posted.clear();
  hand->take_item_in_hand(box);
  Press(SlotCentre(2));
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(hand->item_in_hand(), nullptr);
}

TEST_F(PanelTest, WithoutACurrentSceneASlotClickDoesNothing) {
  StartGame({"key"}, "<key><states><normal click_actions='set_mark'/></states></key>");
  Take(0);
  game->update(kDt);
  game->set_current_scene(nullptr);
  mobrin::Input input;
  input.set_position(SlotCentre(0));
  mobrin::SelectPressEvent event(input);
  panel->handle_event(event);
  EXPECT_TRUE(posted.empty());
}

// ---- The flight into a slot -----------------------------------------------------------

TEST_F(PanelTest, AFlightTakesItsTimeAndEndsFittedInItsPlaceFollowingThePanel) {
  StartGame({});
  // A 20 x 10 picture fits a 16 x 16 place as 16 x 8, 4 pixels down.
  auto picture = std::make_shared<Kovra::MemoryImage>();
  picture->Create(20, 10);
  const struct {
    int slot;
    int place;  // the place it ends in
    bool move_panel;
  } cases[] = {{2, 2, false}, {2, 2, true}, {5, 5, false}, {9, 5, false}, {40, 5, true}};
  for (const auto& c : cases) {
    panel->set_position({kPanelX, kPanelY});
    ov::FlyToInventorySlotRenderable flight(picture, {0, 0}, panel, c.slot);
    int finished = 0;
    flight.set_on_finished([&finished] { ++finished; });
    EXPECT_FLOAT_EQ(flight.duration(), 0.4f);
    flight.update(0.2f);
    EXPECT_EQ(finished, 0) << c.slot;
    EXPECT_FALSE(flight.is_removed());
    if (c.move_panel) panel->set_position({kPanelX + 30, kPanelY - 40});
    flight.update(0.19f);
    EXPECT_EQ(finished, 0) << c.slot;
    flight.update(0.02f);
    EXPECT_EQ(finished, 1) << c.slot;
    const Point origin = panel->absolute_position();
    EXPECT_EQ(flight.position(),
              (Point{origin.x + PlaceAt(c.place).x, origin.y + PlaceAt(c.place).y + 4}))
        << c.slot;
    EXPECT_FLOAT_EQ(flight.scale() * 20.0f, 16.0f) << c.slot;
    EXPECT_EQ(flight.target_size(), (Dimensions{16, 8}));
    flight.update(0.1f);
    EXPECT_EQ(finished, 1);
  }
}

TEST_F(PanelTest, AnArrivedFlightReleasesItsHoldOneSecondLater) {
  StartGame({"key"});
  std::vector<std::shared_ptr<halvo::mobrin_game::BaseRenderable>> added;
  session.actions().subscribe(
      halvo::mobrin_game::action_names::add_renderable, [&added](const logic::BaseAction& action) {
        added.push_back(action.parameter<logic::AddRenderableParameter>().renderable);
      });
  session.actions().dispatch(logic::BaseAction::make(
      names::click_inventory_item, std::shared_ptr<logic::BaseSceneObject>(scene_items.at(0))));
  std::shared_ptr<ov::FlyToInventorySlotRenderable> flight;
  for (const auto& renderable : added)
    if (auto f = std::dynamic_pointer_cast<ov::FlyToInventorySlotRenderable>(renderable))
      flight = f;
  ASSERT_NE(flight, nullptr);
  EXPECT_EQ(inventory->holds(), 1);
  flight->update(0.4f);
  game->update(0.5f);
  EXPECT_EQ(inventory->holds(), 1);
  game->update(0.49f);
  EXPECT_EQ(inventory->holds(), 1);
  game->update(0.02f);
  EXPECT_EQ(inventory->holds(), 0);
  EXPECT_EQ(inventory->slot_count(), 1u);
}

}  // namespace

}  // namespace panel_test
