// The pictures of the entry in the hand drawn into a memory canvas at the
// scene input handler's cursor (the "_in_hand" picture first, the red square
// without one, the pulse), the target hint's shrinking and fading, and the
// handler's choice of picture and hints for the entry it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/inventory/pictures_test_support.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryItemInHandRenderable.h"
#include "halvo/orlen_vale/inventory/ItemInHandTargetHintRenderable.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace in_hand_pictures_test {

namespace {

using namespace pictures_test;
using logic::BaseAction;

// The cursor every picture is drawn at.
constexpr int kCx = 50;
constexpr int kCy = 40;

class InHandPictures : public PicturesFixture {
 protected:
  void Start() {
    MakeGame();
    handler = ov::find_scene_input_handler(*scene);
    ASSERT_NE(handler, nullptr);
    handler->set_cursor_position({kCx, kCy});
    handler->set_sound_player([this](const std::string& name) { sounds.push_back(name); });
  }
  static Canvas Drawn(halvo::mobrin_game::BaseRenderable& picture) {
    Canvas canvas(100, 80, kBackground);
    picture.draw_if_visible(canvas.g());
    return canvas;
  }
  // As the inventory hands an entry over ("take_from_inventory").
  void TakeIntoHand(const std::shared_ptr<ov::InventoryItemGameObject>& entry) {
    session.actions().dispatch(
        BaseAction::make(ov::game_action_names::take_item_from_inventory, entry));
  }

  std::shared_ptr<ov::OrlenValeSceneInputHandler> handler;
  std::vector<std::string> sounds;
};

TEST_F(InHandPictures, PrefersTheInHandPictureThenTheSlotPictureThenRed) {
  WritePicture("inventory/key_in_hand", Picture(8, 6, kBlue));
  WritePicture("inventory/key", Picture(20, 20, kGreen));
  WritePicture("inventory/cup", Picture(10, 10, kGreen));
  WriteGameImage("inventory/coin_in_hand", 6, 4, kYellow);
  WriteGameImage("inventory/ring", 4, 4, kBlue);
  Start();
  const struct {
    const char* name;
    bool global;
    uint32_t colour;
    Kovra::Rect box;  // of the whole drawing
  } cases[] = {
      // Centred on the cursor at full size (integer halves).
      {"key", false, kBlue, Kovra::Rect(kCx - 4, kCy - 3, 8, 6)},
      {"cup", false, kGreen, Kovra::Rect(kCx - 5, kCy - 5, 10, 10)},
      // A red 50 x 50 square with its corner at C - (25, 25).
      {"vase", false, kRed, Kovra::Rect(kCx - 25, kCy - 25, 50, 50)},
      // A global entry's pictures come from the game's images.
      {"coin", true, kYellow, Kovra::Rect(kCx - 3, kCy - 2, 6, 4)},
      {"ring", true, kBlue, Kovra::Rect(kCx - 2, kCy - 2, 4, 4)},
      // The scene's pictures are not the game's.
      {"cup", true, kRed, Kovra::Rect(kCx - 25, kCy - 25, 50, 50)},
  };
  for (const auto& c : cases) {
    std::shared_ptr<ov::InventoryItemGameObject> entry =
        c.global ? Take<ov::GlobalInventoryItemGameObject>(c.name) : Take(c.name);
    std::unique_ptr<ov::InventoryItemInHandRenderable> picture =
        c.global ? std::make_unique<ov::GlobalInventoryItemInHandRenderable>(entry, handler.get())
                 : std::make_unique<ov::InventoryItemInHandRenderable>(entry, handler.get());
    Canvas canvas = Drawn(*picture);
    EXPECT_EQ(canvas.changed(), c.box) << c.name << " global " << c.global;
    EXPECT_EQ(box_of(canvas, c.colour), c.box) << c.name << " global " << c.global;
  }
}

TEST_F(InHandPictures, FollowsTheCursorAndPulsesTowardHalfSizeAndBack) {
  WritePicture("inventory/key_in_hand", Picture(8, 6, kBlue));
  Start();
  ov::InventoryItemInHandRenderable picture(Take("key"), handler.get());
  handler->set_cursor_position({30, 20});
  EXPECT_EQ(Drawn(picture).changed(), Kovra::Rect(26, 17, 8, 6));
  handler->set_cursor_position({kCx, kCy});

  picture.start_pulse();
  const struct {
    float step;
    Kovra::Rect box;
  } steps[] = {
      // Half way: scale 0.75, 8 x 6 drawn 6 x 5 (4.5 rounded away from 0).
      {0.1f, Kovra::Rect(kCx - 3, kCy - 2, 6, 5)},
      // 0.15 s in: 0.625, 5 x 4.
      {0.05f, Kovra::Rect(kCx - 2, kCy - 2, 5, 4)},
      // Over: full size again.
      {0.05f, Kovra::Rect(kCx - 4, kCy - 3, 8, 6)},
      {0.1f, Kovra::Rect(kCx - 4, kCy - 3, 8, 6)},
  };
  for (const auto& s : steps) {
    picture.update(s.step);
    EXPECT_EQ(Drawn(picture).changed(), s.box) << picture.scale();
  }
}

TEST_F(InHandPictures, TargetHintShrinksAboutItsCentreAsItFadesToHalf) {
  WriteGameImage("game/item_in_hand_target_hint", 8, 8, 0xFFFFFFFFu);
  Start();
  ov::ItemInHandTargetHintRenderable hint(0.35f, {kCx, kCy}, game_resources);
  ASSERT_FALSE(hint.is_removed());
  const struct {
    float step;
    Kovra::Rect box;
    float alpha;
    bool removed;
  } steps[] = {
      // A quarter: scale 0.75, alpha 0.125.
      {0.0875f, Kovra::Rect(kCx - 3, kCy - 3, 6, 6), 0.125f, false},
      // Half: scale 0.5, alpha 0.25.
      {0.0875f, Kovra::Rect(kCx - 2, kCy - 2, 4, 4), 0.25f, false},
      {0.175f, Kovra::Rect(0, 0, 0, 0), 0.5f, true},
  };
  for (const auto& s : steps) {
    hint.update(s.step);
    EXPECT_EQ(hint.is_removed(), s.removed);
    // The opacity is the renderable's: a scaled draw of a memory image
    // stretches smoothly and leaves the tint out, so the pixels show only the
    // size and place.
    EXPECT_NEAR(hint.alpha(), s.alpha, 1e-5f);
    if (s.removed) continue;
    EXPECT_EQ(Drawn(hint).changed(), s.box) << hint.scale();
  }
}

TEST_F(InHandPictures, HandlerShowsTheEntrysPictureAndHintsOverItsTargets) {
  Start();
  auto lock = std::make_shared<ov::MaterialSceneObject>("lock", 5);
  lock->set_renderable(std::make_shared<scene_test::FakeRenderable>());
  lock->set_position({kCx - 5, kCy - 5});
  lock->set_dimensions({10, 10});
  scene->add_object(lock);
  session.actions().dispatch(BaseAction(halvo::mobrin_game::ActionName("resources_loaded")));
  scene->update(scene_objects_test::kDt);

  // A global entry gets the global picture, a scene item the plain one.
  auto coin = Take<ov::GlobalInventoryItemGameObject>("coin");
  TakeIntoHand(coin);
  ASSERT_NE(handler->item_in_hand_renderable(), nullptr);
  const ov::InventoryItemInHandRenderable& global_picture = *handler->item_in_hand_renderable();
  EXPECT_EQ(typeid(global_picture), typeid(ov::GlobalInventoryItemInHandRenderable));
  auto key = Take("key");
  key->object_actions()["default"] = {scene_test::record("default_use")};
  key->object_actions()["any_click"] = {scene_test::record("any_use")};
  TakeIntoHand(key);
  ASSERT_NE(handler->item_in_hand_renderable(), nullptr);
  const ov::InventoryItemInHandRenderable& plain_picture = *handler->item_in_hand_renderable();
  EXPECT_EQ(typeid(plain_picture), typeid(ov::InventoryItemInHandRenderable));

  // "default" and "any_click" never start a hint.
  handler->set_cursor_position({kCx + 1, kCy});
  EXPECT_EQ(handler->target_hint_renderable(), nullptr);
  EXPECT_TRUE(sounds.empty());

  // A list under the target's own name: the hint, without its picture here,
  // ends at once; the pulse and the sound still happen.
  key->object_actions()["lock"] = {scene_test::record("unlock")};
  handler->set_cursor_position({kCx, kCy + 1});
  EXPECT_EQ(sounds, std::vector<std::string>{"item_in_hand_target_hint"});
  ASSERT_NE(handler->target_hint_renderable(), nullptr);
  EXPECT_TRUE(handler->target_hint_renderable()->is_removed());
  EXPECT_FLOAT_EQ(handler->item_in_hand_renderable()->pulse_left(), 0.2f);
  // Forgotten at the handler's update: the next move over the target starts
  // another.
  handler->update(scene_objects_test::kDt);
  EXPECT_EQ(handler->target_hint_renderable(), nullptr);
  handler->set_cursor_position({kCx + 1, kCy + 1});
  EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(InHandPictures, RestingOnATargetStartsNoSecondHint) {
  WriteGameImage("game/item_in_hand_target_hint", 8, 8, 0xFFFFFFFFu);
  Start();
  auto lock = std::make_shared<ov::MaterialSceneObject>("lock", 5);
  lock->set_renderable(std::make_shared<scene_test::FakeRenderable>());
  lock->set_position({kCx - 5, kCy - 5});
  lock->set_dimensions({10, 10});
  scene->add_object(lock);
  session.actions().dispatch(BaseAction(halvo::mobrin_game::ActionName("resources_loaded")));
  scene->update(scene_objects_test::kDt);
  auto key = Take("key");
  key->object_actions()["lock"] = {scene_test::record("unlock")};
  TakeIntoHand(key);

  handler->set_cursor_position({kCx, kCy});
  ASSERT_NE(handler->target_hint_renderable(), nullptr);
  EXPECT_FALSE(handler->target_hint_renderable()->is_removed());
  handler->set_cursor_position({kCx + 1, kCy});
  handler->update(scene_objects_test::kDt);
  handler->set_cursor_position({kCx + 2, kCy});
  EXPECT_EQ(sounds.size(), 1u);
}

}  // namespace

}  // namespace in_hand_pictures_test
