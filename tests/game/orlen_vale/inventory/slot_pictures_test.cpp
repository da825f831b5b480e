// The pictures of the inventory panel's slots drawn into a memory canvas: the
// item's picture fitted into the place, the stack counter at the bottom
// right, the red placeholder, the state's picture, global pictures in any
// scene and the by-type progress strip.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/orlen_vale/inventory/pictures_test_support.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/orlen_vale/inventory/InventorySlotRenderable.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace slot_pictures_test {

namespace {

using namespace pictures_test;

// The slot place every test draws into.
const Kovra::Rect kPlace(10, 10, 60, 40);
constexpr const char* kCounterLayout = "root/gui/inventory_multi_slot";
constexpr const char* kByTypeLayout = "root/gui/necessary_objects_by_type";

class SlotPictures : public PicturesFixture {
 protected:
  static void Place(ov::InventorySlotRenderable& picture) {
    picture.set_position({kPlace.x, kPlace.y});
    picture.set_dimensions({kPlace.width, kPlace.height});
  }
  // A fresh canvas with the picture drawn on it.
  static Canvas Drawn(ov::InventorySlotRenderable& picture) {
    Canvas canvas(100, 80, kBackground);
    picture.draw_now(canvas.g());
    return canvas;
  }
};

TEST_F(SlotPictures, OneEntryShowsNoNumberTwoShowTwoAtTheBottomRight) {
  WritePicture("inventory/key", Picture(20, 10, kGreen));
  // The counter's font: 20 high, 6 of it below the baseline.
  WriteFont("counter", 10, 20, 14);
  MakeGame();
  auto key = Take("key");
  auto picture = ov::make_inventory_slot_renderable(key);
  ASSERT_NE(picture, nullptr);
  Place(*picture);

  // 20 x 10 scaled by 3 into 60 x 40, centred: 5 rows free above and below.
  Canvas one = Drawn(*picture);
  EXPECT_EQ(box_of(one, kGreen), Kovra::Rect(10, 15, 60, 30));
  EXPECT_EQ(one.changed(), Kovra::Rect(10, 15, 60, 30));

  // Two stacked but no counter font: still no number.
  Take("key");
  ASSERT_EQ(inventory->slot_size(0), 2u);
  Canvas without_font = Drawn(*picture);
  EXPECT_EQ(without_font.changed(), Kovra::Rect(10, 15, 60, 30));

  SetProperty(false, kCounterLayout, "font", "counter");
  SetProperty(false, kCounterLayout, "color", "0; 0; 255");
  auto counted = ov::make_inventory_slot_renderable(key);
  Place(*counted);
  // "2": its 9-pixel bar ends one pixel before the right edge; the baseline
  // lies the descent (6) above the bottom edge, so the bar's foot rests on
  // that edge.
  Canvas two = Drawn(*counted);
  EXPECT_EQ(box_of(two, kBlue), Kovra::Rect(60, 30, 9, 20));
  EXPECT_EQ(two.changed(), Kovra::Rect(10, 15, 60, 35));

  // The colour follows a designer's edit.
  SetProperty(false, kCounterLayout, "color", "255; 255; 0");
  Canvas edited = Drawn(*counted);
  EXPECT_EQ(box_of(edited, kYellow), Kovra::Rect(60, 30, 9, 20));
  EXPECT_EQ(count_of(edited, kBlue), 0);

  // Back to one: the number goes.
  inventory->remove_item("key");
  ASSERT_EQ(inventory->slot_size(0), 1u);
  Canvas back = Drawn(*counted);
  EXPECT_EQ(count_of(back, kYellow), 0);
  EXPECT_EQ(back.changed(), Kovra::Rect(10, 15, 60, 30));
}

TEST_F(SlotPictures, MissingPictureShowsRedWithTheNameCentred) {
  MakeGame();
  auto vase = Take("vase");
  auto picture = ov::make_inventory_slot_renderable(vase);
  Place(*picture);
  Canvas canvas = Drawn(*picture);
  // Red over the whole place, nothing outside it.
  EXPECT_EQ(canvas.changed(), kPlace);
  for (const auto& [x, y] : {std::pair{10, 10}, {69, 10}, {10, 49}, {69, 49}})
    EXPECT_EQ(canvas.at(x, y), kRed) << x << "," << y;
  // The name in black, centred both ways (within the glyphs' bearings).
  const Kovra::Rect text = box_of(canvas, kBackground, kPlace);
  ASSERT_GT(text.width, 0);
  EXPECT_GE(text.x, kPlace.x);
  EXPECT_LE(text.x + text.width, kPlace.x + kPlace.width);
  EXPECT_LE(std::abs((text.x - kPlace.x) - (kPlace.x + kPlace.width - text.x - text.width)), 4);
  EXPECT_LE(std::abs((text.y - kPlace.y) - (kPlace.y + kPlace.height - text.y - text.height)), 8);
}

TEST_F(SlotPictures, ShowsTheNewStatesImageFromTheNextDraw) {
  WriteLevel("<key><states><open image=\"inventory/key_open\"/></states></key>");
  WritePicture("inventory/key", Picture(20, 10, kGreen));
  WritePicture("inventory/key_open", Picture(20, 10, kYellow));
  MakeGame();
  auto key = Take("key");
  auto picture = ov::make_inventory_slot_renderable(key);
  Place(*picture);
  Canvas normal = Drawn(*picture);
  EXPECT_EQ(box_of(normal, kGreen), Kovra::Rect(10, 15, 60, 30));

  key->set_state("open");
  Canvas open = Drawn(*picture);
  EXPECT_EQ(box_of(open, kYellow), Kovra::Rect(10, 15, 60, 30));
  EXPECT_EQ(count_of(open, kGreen), 0);
}

TEST_F(SlotPictures, GlobalItemShowsItsPictureInAnyScene) {
  WriteGameImage("inventory/coin", 10, 10, kBlue);
  MakeGame();
  auto global = Take<ov::GlobalInventoryItemGameObject>("coin");
  auto local = std::make_shared<ov::InventoryItemGameObject>(
      std::make_shared<ov::InventoryItemSceneObject>("coin", 0), kScene);
  game->add_object(local);

  const auto draw_both = [&](const char* where) {
    auto global_picture = ov::make_inventory_slot_renderable(global);
    auto local_picture = ov::make_inventory_slot_renderable(local);
    Place(*global_picture);
    Place(*local_picture);
    // 10 x 10 into 60 x 40: 40 x 40, centred.
    Canvas global_canvas = Drawn(*global_picture);
    EXPECT_EQ(global_canvas.changed(), Kovra::Rect(20, 10, 40, 40)) << where;
    EXPECT_EQ(box_of(global_canvas, kBlue), Kovra::Rect(20, 10, 40, 40)) << where;
    // The same name as a scene item: not among the scene's pictures.
    Canvas local_canvas = Drawn(*local_picture);
    EXPECT_EQ(local_canvas.at(10, 10), kRed) << where;
  };
  draw_both("room");

  auto hall = std::make_shared<ov::OrlenValeScene>("hall");
  hall->add_object(std::make_shared<ov::SceneResourcesObject>());
  game->add_object(hall);
  game->set_current_scene(hall);
  draw_both("hall");
  game->set_current_scene(nullptr);
  draw_both("no scene");
}

TEST_F(SlotPictures, ByTypeShowsFoundOfNeededRebuiltOnlyWhenTheRemainingCountChanges) {
  SetTexts("<tasks><by_type counter=\"%current%/%total%\"/></tasks>");
  SetProperty(false, kByTypeLayout, "font", "small");
  SetProperty(false, kByTypeLayout, "color", "0; 0; 255");
  SetProperty(false, kByTypeLayout, "back_color", "0; 255; 0");
  WritePicture("inventory/apple", Picture(10, 10, kYellow));
  MakeGame();
  auto record = std::make_shared<ov::ItemsByType>("apple", 5, 5);
  ASSERT_EQ(record->needed(), 5u);
  record->decrement().decrement();
  auto apples = TakeByType(record);
  auto made = ov::make_inventory_slot_renderable(apples);
  auto* picture = dynamic_cast<ov::InventorySlotItemsByTypeRenderable*>(made.get());
  ASSERT_NE(picture, nullptr);
  Place(*picture);

  Canvas canvas = Drawn(*picture);
  ASSERT_NE(picture->counter(), nullptr);
  EXPECT_EQ(picture->counter()->text(), L"2/5");
  EXPECT_EQ(picture->shown_remaining(), 3);
  // The picture fitted, then a 10-pixel strip along the bottom in the back
  // colour with "2/5" centred on it (three 3-pixel bars 4 apart).
  EXPECT_EQ(box_of(canvas, kYellow), Kovra::Rect(20, 10, 40, 30));
  EXPECT_EQ(box_of(canvas, kGreen), Kovra::Rect(10, 40, 60, 10));
  EXPECT_EQ(box_of(canvas, kBlue), Kovra::Rect(34, 40, 11, 10));
  EXPECT_EQ(count_of(canvas, kBlue), 90);

  // Same remaining count: the text is left as it is.
  picture->counter()->set_text(L"9/9");
  Drawn(*picture);
  EXPECT_EQ(picture->counter()->text(), L"9/9");
  // One more found: rebuilt.
  record->decrement();
  Drawn(*picture);
  EXPECT_EQ(picture->counter()->text(), L"3/5");
  EXPECT_EQ(picture->shown_remaining(), 2);
}

TEST_F(SlotPictures, ByTypeWithoutPictureShowsRedWithTheResourceName) {
  MakeGame();
  auto apples = TakeByType(std::make_shared<ov::ItemsByType>("pear", 3, 0));
  auto picture = ov::make_inventory_slot_renderable(apples);
  Place(*picture);
  Canvas canvas = Drawn(*picture);
  EXPECT_EQ(canvas.at(10, 10), kRed);
  EXPECT_EQ(canvas.at(69, 10), kRed);
  // "inventory/pear" is wider than "pear" would be: black text across most
  // of the place.
  EXPECT_GT(box_of(canvas, kBackground, kPlace).width, 30);
}

TEST_F(SlotPictures, FactoryPicksThePictureByTheEntrysClass) {
  MakeGame();
  const auto key = Take("key");
  const auto coin = Take<ov::GlobalInventoryItemGameObject>("coin");
  const auto apples = TakeByType(std::make_shared<ov::ItemsByType>("apple", 2, 0));
  EXPECT_EQ(ov::make_inventory_slot_renderable(nullptr), nullptr);
  const auto key_picture = ov::make_inventory_slot_renderable(key);
  const auto coin_picture = ov::make_inventory_slot_renderable(coin);
  const auto apple_picture = ov::make_inventory_slot_renderable(apples);
  const ov::InventorySlotRenderable& key_made = *key_picture;
  const ov::InventorySlotRenderable& coin_made = *coin_picture;
  const ov::InventorySlotRenderable& apple_made = *apple_picture;
  EXPECT_EQ(typeid(key_made), typeid(ov::InventorySlotItemRenderable));
  EXPECT_EQ(typeid(coin_made), typeid(ov::GlobalInventorySlotItemRenderable));
  EXPECT_EQ(typeid(apple_made), typeid(ov::InventorySlotItemsByTypeRenderable));
  EXPECT_EQ(key_picture->shown_entry(), key);
  EXPECT_EQ(apple_picture->shown_entry(), apples);

  // An item picture holds its entry weakly: gone, it draws nothing.
  auto lone = std::make_shared<ov::InventoryItemGameObject>("lone");
  auto lone_picture = ov::make_inventory_slot_renderable(lone);
  Place(*lone_picture);
  lone.reset();
  EXPECT_EQ(lone_picture->shown_entry(), nullptr);
  EXPECT_EQ(Drawn(*lone_picture).changed(), Kovra::Rect(0, 0, 0, 0));
}

}  // namespace

}  // namespace slot_pictures_test
