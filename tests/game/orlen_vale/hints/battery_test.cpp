// The hint battery in a running game: what a hint costs and points at
// (the object, its container, the level's hint actions), what refuses one,
// recharging, the script records, the inventory panel's holds, the saved
// record, and requests it must ignore.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/hints/hints_test_support.h"
#include "game/orlen_vale/zoom/zoom_test_support.h"
#include "halvo/orlen_vale/hints/HintGameObjectControl.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"
#include "support/RecordBytes.h"

namespace {

using namespace hints_test;
using scene_object_records::Read;
using scene_object_records::Written;

constexpr const char* kLowBattery = "root/hints/@cant_hint_low_battery";
constexpr const char* kOtherScene = "root/hints/@item_in_other_scene";

// Gives null for a marker that doesn't point at a scene object, such as one on an inventory item,
// so comparing the result with an object fails instead of crashing.
std::shared_ptr<ov::RenderableSceneObject> TargetOf(const std::shared_ptr<ov::HintRenderable>& m) {
  auto marker = std::dynamic_pointer_cast<ov::RenderableSceneObjectHintRenderable>(m);
  return marker ? marker->target() : nullptr;
}

class BatteryTest : public HintsFixture {
 protected:
  // "chest" holds `items`; the level's hint actions of "coin" are `coin_hint`.
  void Level(const std::string& items, const std::string& coin_hint = "") {
    // Must run before StartBattery, as the tests do. Items are separated by semicolons, and an
    // empty list leaves a chest that holds nothing.
    WriteScene("<objects><chest><container items='" + items + "'/></chest></objects>" +
               "<inventory_hint>" + coin_hint + "</inventory_hint>");
  }
  // An inventory item of the scene taken into the inventory: its entry in a
  // slot, the scene object gone.
  void Pocket(const std::string& name) {
    // The entry is made while the scene object still exists; once that is removed, a hint by this
    // name can only find the inventory slot.
    auto item = AddItem(name);
    inventory->add_item(ov::InventoryGameObject::make_item(item));
    world->scene->remove_object(item.get());
  }
  // A charge time long enough that the level stands still in a test.
  static void Slow() { SetLayout("charge_time", "1000000"); }
};

// No charge time is set here, so the battery refills in the first update after the hint. The level
// reads 0 only until that Tick.
TEST_F(BatteryTest, DirectHintFromFullEmptiesMarksAndRefillsAtOnceWithoutChargeTime) {
  Level("");
  StartBattery();
  auto coin = AddTakeable("coin", 5);
  EXPECT_NE(battery->indicator(), nullptr);
  EXPECT_FLOAT_EQ(battery->direct_hint_price(), 1.0f);
  EXPECT_FLOAT_EQ(battery->indirect_hint_price(), 0.33f);

  Want(coin);
  EXPECT_FLOAT_EQ(battery->level(), 0.0f);
  EXPECT_EQ(sounds, std::vector<std::string>{"hint"});
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(TargetOf(markers[0]), coin);
  EXPECT_TRUE(hint_texts.empty());

  Tick();
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_EQ(Sounds("recharged"), 1u);
  // Updates on a battery that is already full must not sound again; the sound belongs to the
  // moment it fills.
  Tick(kDt, 5);
  EXPECT_EQ(Sounds("recharged"), 1u);
}

// The direct price is paid in two parts: 0.33 when the container is marked, then the remaining
// 0.67 when it opens and the marker moves to the item.
TEST_F(BatteryTest, ContainerHintMovesOntoTheItemWhenTheContainerOpensForTheDirectPriceInAll) {
  Level("coin");
  StartBattery();
  Slow();
  auto coin = AddTakeable("coin", 5, false);
  auto chest = AddContainer("chest", 3);

  Want(coin);
  // 1.0 less the indirect price of 0.33.
  EXPECT_NEAR(battery->level(), 0.67f, 1e-5f);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(TargetOf(markers[0]), chest);
  EXPECT_EQ(container_hints, 1);
  // This pending entry is what links the marker on the chest to the coin; it is dropped once the
  // coin has been revealed.
  EXPECT_EQ(battery->pending_container_hints().size(), 1u);

  Tick(kDt, 3);
  EXPECT_EQ(TargetOf(markers[0]), chest) << "still closed";
  chest->on_press({0, 0});
  Tick(kDt, 3);
  ASSERT_TRUE(coin->is_visible());
  EXPECT_EQ(TargetOf(markers[0]), coin);
  // 0.67 less the rest of the direct price, 1.0 - 0.33, leaves nothing.
  EXPECT_NEAR(battery->level(), 0.0f, 1e-4f);
  EXPECT_TRUE(battery->pending_container_hints().empty());
  EXPECT_EQ(markers.size(), 1u) << "the same marker moves";
  EXPECT_FALSE(markers[0]->is_removed());
}

TEST_F(BatteryTest, RefusedHintsShowTheirTextAndCostNothing) {
  Level("key");
  StartBattery();
  Slow();
  auto coin = AddTakeable("coin", 5);
  auto key = AddTakeable("key", 20, false);
  auto chest = AddContainer("chest", 3);

  // Not quite full.
  battery->set_level(0.999f);
  // A hint needs a completely full battery, so even 0.999 is refused.
  Want(coin);
  EXPECT_EQ(hint_texts, std::vector<std::string>{kLowBattery});
  EXPECT_FLOAT_EQ(battery->level(), 0.999f);

  // The open chest's fader (below its lowest item, above the coin) covers
  // the coin: a direct hint and an action hint are both refused.
  battery->set_level(1.0f);
  chest->on_press({0, 0});
  Tick(kDt, 3);
  // Drops the low battery text from the first refusal, so that the comparison below sees just the
  // two texts of the covered scene.
  hint_texts.clear();
  Want(coin);
  // Hidden and in no container, so this request would go to the level's hint actions. Its depth of
  // 50 doesn't help: the open container refuses that kind of hint too.
  auto loose = AddTakeable("loose", 50, false);
  Want(loose);
  EXPECT_EQ(hint_texts, (std::vector<std::string>{kOtherScene, kOtherScene}));
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_TRUE(markers.empty());
  EXPECT_TRUE(sounds.empty());
  // The key above the fader is hinted.
  Want(key);
  // The level is still 1.0 because both refusals were free, which is why this hint can go through
  // without a recharge.
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(TargetOf(markers[0]), key);
}

// With no object to point at, the battery runs the actions the level lists for the item and takes
// the indirect price, even when there are none to run. No marker appears.
TEST_F(BatteryTest, AnInvisibleItemInNoContainerRunsItsLevelHintActions) {
  struct Case {
    const char* label;
    std::string coin_hint;
    size_t marks;
  } cases[] = {
      {"two actions",
       "<coin actions='set_mark; set_mark_2'><set_mark name='a'/>"
       "<set_mark_2 name='b'/></coin>",
       2},
      {"an empty list still costs", "<coin actions=''/>", 0},
      {"no entry at all still costs", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Level("", c.coin_hint);
    StartBattery();
    Slow();
    size_t marks = 0;
    // The subscriber keeps a reference to this case's counter, so the world is reset at the end of
    // the loop body while the counter still exists.
    world->actions().subscribe(halvo::mobrin_game::action_names::custom_action,
                               [&marks](const logic::BaseAction& action) {
                                 // The first case expects 2, so the action listed as set_mark_2
                                 // has to arrive under the name set_mark as well.
                                 if (action.parameter<NamedProperties>().name() == "set_mark")
                                   ++marks;
                               });
    auto coin = AddTakeable("coin", 5, false);
    Want(coin);
    EXPECT_EQ(marks, c.marks);
    // The price is the flat 0.33, whether two actions ran or none.
    EXPECT_NEAR(battery->level(), 0.67f, 1e-5f);
    EXPECT_TRUE(markers.empty());
    // A not-takeable object is not hinted at all.
    battery->set_level(1.0f);
    coin->set_takeable(false);
    Want(coin);
    EXPECT_EQ(marks, c.marks);
    EXPECT_FLOAT_EQ(battery->level(), 1.0f);
    world.reset();
    markers.clear();
  }
}

// The wanted object is hidden but named after a type, so the battery picks one visible item of
// that type at random. The shell is there to show that other types stay out of the draw.
TEST_F(BatteryTest, AByTypeRequestHintsOneDrawnItemOfThatType) {
  Level("");
  StartBattery();
  std::vector<std::shared_ptr<ov::ItemByTypeSceneObject>> gems;
  for (const char* name : {"gem_1", "gem_2", "gem_3"}) {
    gems.push_back(AddTakeable<ov::ItemByTypeSceneObject>(name, 5));
    gems.back()->set_type_name("gem");
  }
  auto other = AddTakeable<ov::ItemByTypeSceneObject>("shell_1", 5);
  other->set_type_name("shell");
  // What the task panel wants: the type's stand-in, itself hidden.
  auto wanted = AddTakeable("gem", 5, false);

  // Raw pointers are enough to tell the targets apart, since gems keeps the objects alive.
  std::set<ov::RenderableSceneObject*> drawn;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    // Seeding just before the request makes the draw for each seed repeatable, so the final check
    // on variety can't pass on one run and fail on the next.
    Kovra::SeedSharedRand(seed);
    battery->set_level(1.0f);
    const size_t before = markers.size();
    Want(wanted);
    // The list collects every marker added and is not cleared between draws, so each request is
    // checked by its growth.
    ASSERT_EQ(markers.size(), before + 1) << seed;
    const auto target = TargetOf(markers.back());
    EXPECT_TRUE(target == gems[0] || target == gems[1] || target == gems[2]) << seed;
    drawn.insert(target.get());
    EXPECT_FLOAT_EQ(battery->level(), 0.0f);
  }
  EXPECT_GT(drawn.size(), 1u) << "the draw is random";
}

// While a handler is set, the battery adds no marker of its own and subtracts the returned value:
// 1.0 - 0.5 leaves 0.5. The check for a full battery still comes first.
TEST_F(BatteryTest, AHandlerTakesTheRequestOverAndChargesWhatItReturns) {
  Level("");
  StartBattery();
  auto coin = AddTakeable("coin", 5);
  std::vector<std::shared_ptr<ov::RenderableSceneObject>> asked;
  battery->set_hint_handler([&asked](const std::shared_ptr<ov::RenderableSceneObject>& object) {
    asked.push_back(object);
    return 0.5f;
  });
  Want(coin);
  EXPECT_FLOAT_EQ(battery->level(), 0.5f);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], coin);
  EXPECT_TRUE(markers.empty());
  // Not full: the handler is not asked.
  Want(coin);
  // The battery is at 0.5, so the request is refused before it reaches the handler and the count
  // stays at 1.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(hint_texts, std::vector<std::string>{kLowBattery});
  // Cleared, the battery answers again.
  battery->set_hint_handler({});
  battery->set_level(1.0f);
  Want(coin);
  EXPECT_EQ(markers.size(), 1u);
}

// The level climbs evenly at 1/60 a second: 30 s give 0.5, 59.9 s about 0.998, and the last 0.2 s
// cross the full mark.
TEST_F(BatteryTest, ChargeTimeRechargesFromEmptyInThatManySecondsWithOneSound) {
  Level("");
  StartBattery();
  SetLayout("charge_time", "60");
  EXPECT_FLOAT_EQ(battery->charge_time(), 60.0f);
  auto coin = AddTakeable("coin", 5);
  Want(coin);
  ASSERT_FLOAT_EQ(battery->level(), 0.0f);
  Run(30.0f);
  // The tolerance of 0.002 equals 0.12 s of charging, which leaves room for rounding over many
  // frames.
  EXPECT_NEAR(battery->level(), 0.5f, 0.002f);
  Run(29.9f);
  EXPECT_LT(battery->level(), 1.0f);
  Want(coin);
  EXPECT_EQ(markers.size(), 1u) << "not full yet";
  EXPECT_EQ(Sounds("recharged"), 0u);
  Run(0.2f);
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_EQ(Sounds("recharged"), 1u);
  Run(1.0f);
  EXPECT_EQ(Sounds("recharged"), 1u);
  Want(coin);
  EXPECT_EQ(markers.size(), 2u);
}

// At 60 seconds a single frame would add only a sliver, so a full level after one Tick can come
// from the switch alone.
TEST_F(BatteryTest, UnlimitHintSwitchRefillsAtTheNextUpdate) {
  LoadUnlimitHint(true);
  Level("");
  StartBattery();
  SetLayout("charge_time", "60");
  auto coin = AddTakeable("coin", 5);
  Want(coin);
  EXPECT_FLOAT_EQ(battery->level(), 0.0f);
  Tick();
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_EQ(Sounds("recharged"), 1u);
}

TEST_F(BatteryTest, PricesFollowTheLayoutLive) {
  Level("coin");
  StartBattery();
  Slow();
  // Set after the battery has started, so the prices must be read from the layout when a hint is
  // charged, not kept from the start.
  SetLayout("direct_hint_price", "0.4");
  SetLayout("indirect_hint_price", "0.25");
  auto coin = AddTakeable("coin", 5);
  Want(coin);
  EXPECT_NEAR(battery->level(), 0.6f, 1e-5f);
  battery->set_level(1.0f);
  // Hiding the coin and adding the chest that lists it turns the same request into a container
  // hint, which costs 0.25.
  coin->set_visible(false);
  AddContainer("chest", 3);
  Want(coin);
  EXPECT_NEAR(battery->level(), 0.75f, 1e-5f);
  // The pending hint watches the item's visibility, so showing the coin directly has the same
  // effect as opening the chest. The remaining 0.4 - 0.25 = 0.15 is then taken, leaving 0.75 -
  // 0.15 = 0.6.
  coin->set_visible(true);
  Tick();
  // The rest of the direct price on opening.
  EXPECT_NEAR(battery->level(), 0.6f, 1e-4f);
}

// The percent is a signed fraction added to the level, and the sum is held within 0 to 1: 0.7 +
// 0.50 stops at 1 and sounds, 0.5 - 2.00 stops at 0. A battery that was already full stays silent.
TEST_F(BatteryTest, ChargeHintRecordAddsAFractionAndSoundsOnlyWhenItFills) {
  struct Case {
    float from;
    const char* percent;  // null: the record lacks it
    float level;
    size_t sounds;
  } cases[] = {
      {0.7f, "0.50", 1.0f, 1},  {1.0f, "0.10", 1.0f, 0},  {0.2f, "0.30", 0.5f, 0},
      {0.5f, "-2.00", 0.0f, 0}, {0.4f, nullptr, 0.4f, 0},
  };
  Level("");
  StartBattery();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent ? c.percent : "none");
    battery->set_level(c.from);
    // Cleared after the level is set, so only sounds caused by the record itself are counted.
    sounds.clear();
    if (c.percent)
      Script("charge_hint", {{"percent", c.percent}});
    else
      Script("charge_hint", {});
    EXPECT_NEAR(battery->level(), c.level, 1e-5f);
    EXPECT_EQ(Sounds("recharged"), c.sounds);
  }
}

// The visible items a and b form one group for this record and are free. The hidden c is marked
// through its chest, which is charged and stays outside the group.
TEST_F(BatteryTest, HintObjectGroupFadesTogetherAndChargesOnlyForAContainer) {
  Level("c");
  StartBattery();
  Slow();
  auto a = AddTakeable("a", 5);
  auto b = AddTakeable("b", 5);
  auto c = AddTakeable("c", 5, false);
  auto chest = AddContainer("chest", 3);

  // Blanks around names are dropped, and the empty entry and the unknown name are skipped without
  // stopping the rest of the list.
  Script("hint_object", {{"name", " a; ; b;c; nowhere"}, {"infinite", "true"}});
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(TargetOf(markers[0]), a);
  EXPECT_EQ(TargetOf(markers[1]), b);
  EXPECT_EQ(TargetOf(markers[2]), chest);
  EXPECT_TRUE(markers[0]->is_infinite());
  EXPECT_TRUE(markers[1]->is_infinite());
  // The container marker ignores the record's infinite flag.
  EXPECT_FALSE(markers[2]->is_infinite());
  ASSERT_EQ(battery->marker_groups().size(), 1u);
  EXPECT_EQ(battery->marker_groups().front().size(), 2u);
  // Only the chest costs anything, 0.33; marking a and b takes nothing from the level.
  EXPECT_NEAR(battery->level(), 0.67f, 1e-5f);
  EXPECT_EQ(battery->pending_container_hints().size(), 1u);

  // Infinite: still there long after a cycle.
  Run(25.0f);
  EXPECT_FALSE(markers[0]->is_removed());
  EXPECT_FALSE(markers[1]->is_removed());

  // Hiding one member is enough: b is still visible, yet its marker fades along with a's, and the
  // group is forgotten as soon as the fade starts.
  a->set_visible(false);
  Tick(kDt, 2);
  EXPECT_TRUE(markers[0]->is_fast_removing());
  EXPECT_TRUE(markers[1]->is_fast_removing());
  EXPECT_TRUE(battery->marker_groups().empty());
  // The quick fade is over within 1.1 seconds, whereas an ordinary marker stays for many.
  Run(1.1f);
  EXPECT_TRUE(markers[0]->is_removed());
  EXPECT_TRUE(markers[1]->is_removed());
  EXPECT_FALSE(markers[2]->is_fast_removing()) << "the container marker is no group's";
  // Without "name" nothing happens.
  Script("hint_object", {{"infinite", "true"}});
  EXPECT_EQ(markers.size(), 3u);
}

// The first marker comes from a player's request and belongs to no group, so the record leaves it
// alone even though it points at the same object as the second.
TEST_F(BatteryTest, FastRemoveHintsTakesScriptGroupsOnly) {
  Level("");
  StartBattery();
  Slow();
  auto a = AddTakeable("a", 5);
  auto b = AddTakeable("b", 5);
  Want(a);
  Script("hint_object", {{"name", "a"}});
  Script("hint_object", {{"name", "b"}, {"infinite", "true"}});
  ASSERT_EQ(markers.size(), 3u);
  // Each record makes a group of its own, even for a single marker.
  EXPECT_EQ(battery->marker_groups().size(), 2u);
  Script("fast_remove_hints", {});
  EXPECT_FALSE(markers[0]->is_fast_removing());
  EXPECT_TRUE(markers[1]->is_fast_removing());
  EXPECT_TRUE(markers[2]->is_fast_removing());
  EXPECT_TRUE(battery->marker_groups().empty());
  Run(1.1f);
  EXPECT_FALSE(markers[0]->is_removed());
  EXPECT_TRUE(markers[1]->is_removed());
  EXPECT_TRUE(markers[2]->is_removed());
}

TEST_F(BatteryTest, HintOnAnInventoryItemHoldsThePanelUntilItsMarkerGoes) {
  Level("");
  StartBattery();
  for (const char* name : {"ring", "lamp"}) Pocket(name);
  // Pocketing the items may already have left notes, and the comparisons below expect only those
  // caused by the hint.
  Shown().clear();
  Script("hint_object", {{"name", "lamp"}});
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<ov::InventoryItemSceneObjectHintRenderable>(markers[0]),
            nullptr);
  EXPECT_EQ(Shown(), std::vector<std::string>{"held 2"});
  EXPECT_EQ(inventory->shown().locks, 1);
  EXPECT_FLOAT_EQ(battery->level(), 1.0f) << "script hints are free";

  // Together with the next run this brackets the marker's life: still holding at 19 s, gone by
  // 20.5 s.
  Run(19.0f);
  EXPECT_EQ(inventory->shown().locks, 1);
  Run(1.5f);
  EXPECT_TRUE(markers[0]->is_removed());
  // One hold is matched by one release, given when the marker goes. The further second below
  // checks that no other release follows.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"held 2", "release"}));
  EXPECT_EQ(inventory->shown().locks, 0);
  Run(1.0f);
  EXPECT_EQ(inventory->shown().locks, 0);
  // A name neither in the scene nor the inventory gives nothing.
  Script("hint_object", {{"name", "ghost"}});
  EXPECT_EQ(markers.size(), 1u);
  EXPECT_TRUE(battery->marker_groups().empty());
}

// A hold belongs to the panel that was showing when it was taken. If that panel has been replaced,
// giving the hold back must not lower the count of the new one.
TEST_F(BatteryTest, AnInventoryHoldGoesBackOnlyToThePanelThatTookIt) {
  Level("");
  StartBattery();
  Pocket("ring");
  Script("hint_object", {{"name", "ring"}, {"infinite", "true"}});
  ASSERT_EQ(inventory->shown().locks, 1);
  // The inventory goes and comes back with a new panel.
  game->remove_object(inventory.get());
  game->add_object(inventory);
  // Each return of the inventory creates another panel, whose count starts at zero. The marker is
  // still alive here and remembers a hold on the first.
  ASSERT_EQ(inventory->controllers.size(), 2u);
  Script("fast_remove_hints", {});
  Run(1.5f);
  EXPECT_TRUE(markers[0]->is_removed());
  EXPECT_EQ(inventory->shown().locks, 0) << "never below zero";
  EXPECT_TRUE(battery->inventory_markers().empty());

  // Deactivating the battery gives its holds back and takes its markers.
  Script("hint_object", {{"name", "ring"}, {"infinite", "true"}});
  auto a = AddTakeable("a", 5);
  Want(a);
  ASSERT_EQ(inventory->shown().locks, 1);
  // Both kinds of marker must go at once, since a battery outside the game gets no more updates in
  // which to fade them or release the panel.
  game->remove_object(battery.get());
  EXPECT_EQ(inventory->shown().locks, 0);
  for (const auto& marker : markers) EXPECT_TRUE(marker->is_removed());
}

// Four requests are ignored: an object with a picture but in no scene, one in the scene without a
// picture, a null pointer, and a string where an object is expected.
TEST_F(BatteryTest, RequestsForObjectsOutsideAnySceneOrWithoutAPictureAreIgnored) {
  Level("");
  StartBattery();
  auto stray = std::make_shared<ov::TakeableSceneObject>("stray", 5);
  stray->set_renderable(std::make_shared<scene_test::FakeRenderable>());
  auto keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
  // At 1.0 a wrongly accepted request would cost something or add a marker; at 0.5 it would show
  // the low battery text. Both levels are needed to prove that nothing happens.
  for (float level : {1.0f, 0.5f}) {
    battery->set_level(level);
    Want(stray);
    Want(keys);
    Want(nullptr);
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("want_hint"), std::string("coin")));
    EXPECT_FLOAT_EQ(battery->level(), level);
  }
  EXPECT_TRUE(markers.empty());
  EXPECT_TRUE(hint_texts.empty());
  EXPECT_TRUE(sounds.empty());
}

TEST_F(BatteryTest, SavedRecordIsVersionZeroAndTheLevel) {
  ov::HintGameObject battery;
  battery.set_level(0.25f);
  // Four zero bytes of version, then 0.25 as a little-endian float, 0x3E800000. The explicit
  // length of 8 is needed because the text would otherwise end at its first zero byte.
  EXPECT_EQ(Written(battery), std::string("\x00\x00\x00\x00\x00\x00\x80\x3e", 8));
  struct Case {
    float stored;
    float read;
  } cases[] = {{0.25f, 0.25f},
               {0.0f, 0.0f},
               {7.0f, 1.0f},
               {-1.0f, 0.0f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  // A stored level outside the range is pulled to the nearer end, 7 to 1 and -1 to 0. NaN needs
  // care, as comparisons with it are false; it reads as 0.
  for (const Case& c : cases) {
    const std::string bytes = test_support::RecordBytes().i32(0).f32(c.stored).bytes;
    ov::HintGameObject loaded;
    ASSERT_TRUE(Read(bytes, loaded));
    EXPECT_FLOAT_EQ(loaded.level(), c.read) << c.stored;
  }
  ov::HintGameObject truncated;
  // Six bytes hold the whole version but only half of the level, so reading must report failure.
  EXPECT_FALSE(Read(std::string("\0\0\0\0\0\0", 6), truncated));
}

// ---- A close-up that forbids hints -----------------------------------------------------

class ZoomHintTest : public zoom_test::ZoomFixture {
 protected:
  // Call it first in a test. The order matters: resources are set before the game, and the battery
  // joins the game before the session activates it, so that its indicator exists by the check
  // below.
  void Prepare() {
    WritePicture("photo", scene_objects_test::Picture(kWidth, kHeight, 0xFF20A040u));
    WriteGameResources();
    WriteLevel(
        "<shut content_type=\"static_image\" image=\"photo\" allow_hint=\"false\"/>"
        "<open content_type=\"static_image\" image=\"photo\" allow_hint=\"true\"/>");
    // The game as ZoomFixture::MakeGame makes it, with the battery in it
    // before the session activates the game: its indicator's attach_control
    // is no close-up's.
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session.set_game_resources(game_resources);
    game = std::make_shared<ov::OrlenValeGame>();
    factory = std::make_shared<ov::ZoomedContentFactory>();
    game->add_object(factory);
    battery = std::make_shared<ov::HintGameObject>();
    battery->set_sound_player([](const std::string&) {});
    game->add_object(battery);
    scene = std::make_shared<ov::OrlenValeScene>(kScene);
    resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(resources);
    session.set_game(game);
    game->add_object(scene);
    game->set_current_scene(scene);
    resources->load_all();
    ASSERT_NE(battery->indicator(), nullptr);
    session.actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          // Other renderables may be added through the same action, so only hint markers are
          // collected.
          if (auto marker = std::dynamic_pointer_cast<ov::HintRenderable>(added.renderable))
            markers.push_back(marker);
        });
    session.actions().subscribe(
        halvo::mobrin_game::action_names::custom_action, [this](const logic::BaseAction& action) {
          std::string text;
          const auto& record = action.parameter<NamedProperties>();
          // The refusal text arrives as a set_hint record whose "name" is the text's key.
          if (record.name() == "set_hint" && record.get_string("name", text)) texts.push_back(text);
        });
    // With no charge time each update refills the battery, so the tests here are never held back
    // by the level.
    SetProperty(true, ov::HintGameObject::properties_path, "charge_time", "0");
    coin = std::make_shared<ov::TakeableSceneObject>("coin", 5);
    coin->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    scene->add_object(coin);
  }
  void Want() {
    session.actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("want_hint"),
                                std::shared_ptr<logic::BaseSceneObject>(coin)));
  }
  void Update() {
    Step();
    game->update(scene_objects_test::kDt);
  }

  static constexpr int kWidth = 120;
  static constexpr int kHeight = 80;
  std::shared_ptr<ov::HintGameObject> battery;
  std::shared_ptr<ov::TakeableSceneObject> coin;
  std::vector<std::shared_ptr<ov::HintRenderable>> markers;
  std::vector<std::string> texts;
};

TEST_F(ZoomHintTest, ACloseUpForbiddingHintsRemovesEveryMarkerAndRefusesHints) {
  Prepare();
  Want();
  // Called directly and free of charge, so it works although the request before it has just
  // emptied the battery. This gives one finite and one infinite marker.
  battery->hint_object("coin", true);
  ASSERT_EQ(markers.size(), 2u);
  Update();
  // A close-up that allows hints changes nothing.
  Zoom().zoom_object(ObjectKey("open"));
  ASSERT_NE(Open("open"), nullptr);
  Update();
  EXPECT_FALSE(markers[0]->is_removed());
  EXPECT_FALSE(markers[1]->is_removed());

  Zoom().zoom_object(ObjectKey("shut"));
  ASSERT_NE(Open("shut"), nullptr);
  Update();
  // A single update has passed, so the markers were removed outright and not through the fade of
  // about a second.
  EXPECT_TRUE(markers[0]->is_removed());
  EXPECT_TRUE(markers[1]->is_removed()) << "infinite ones too, at once";
  EXPECT_TRUE(battery->renderables()->empty());
  EXPECT_TRUE(battery->marker_groups().empty());

  // Being full rules out the low battery refusal, so the text below can only come from the
  // close-up.
  ASSERT_FLOAT_EQ(battery->level(), 1.0f);
  Want();
  EXPECT_EQ(texts, std::vector<std::string>{kOtherScene});
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  // Still the two markers from the start: the refused request added none.
  EXPECT_EQ(markers.size(), 2u);
}

}  // namespace
