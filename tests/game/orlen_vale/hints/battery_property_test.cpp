// Random play against the battery: hints on visible, hidden, contained and
// unknown objects, script records, container openings and closings, items
// shown and hidden, layout edits and uneven frame times. Throughout, the
// level stays in 0..1 and the inventory panel is never released more often
// than held; after a quiet spell every marker is gone and no hold is left.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/orlen_vale/hints/hints_test_support.h"

namespace {

using namespace hints_test;

class BatteryPropertyTest : public HintsFixture {};

// Seeds 1 to 12 each play 1500 steps. The same seed feeds the local generator and the shared one,
// so the seed and step in a failure message are enough to replay it.
TEST_F(BatteryPropertyTest, RandomPlayKeepsTheLevelInRangeAndEndsWithNoMarkerOrHold) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Gives 0 to n - 1. The modulo is taken unsigned, so the result can't be negative; n must be
    // above zero.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    WriteScene(
        "<objects><chest><container items='c1; c2'/></chest></objects>"
        "<inventory_hint><h1 actions='charge_hint'><charge_hint percent='0.2'/></h1>"
        "</inventory_hint>");
    StartBattery(3);
    Kovra::SeedSharedRand(seed);
    std::vector<std::shared_ptr<ov::TakeableSceneObject>> items = {
        AddTakeable("a", 5), AddTakeable("b", 6), AddTakeable("c1", 20, false),
        AddTakeable("c2", 21, false), AddTakeable("h1", 5, false)};
    for (const char* name : {"g1", "g2"}) {
      auto gem = AddTakeable<ov::ItemByTypeSceneObject>(name, 7, pick(2) == 0);
      gem->set_type_name("gem");
      items.push_back(gem);
    }
    items.push_back(AddTakeable("gem", 5, false));
    auto chest = AddContainer("chest", 3);
    for (const char* name : {"r1", "r2", "r3", "r4"}) {
      auto item = AddItem(name);
      // The inventory entry is made from the scene item before that item leaves the scene.
      // Afterwards r1 to r4 can be found only in the inventory.
      inventory->add_item(ov::InventoryGameObject::make_item(item));
      world->scene->remove_object(item.get());
    }
    // Single names and lists, with and without a space after the semicolon. "ghost" exists
    // nowhere, and "a; r2; c1" mixes a scene object, an inventory item and a contained item in one
    // record.
    const std::vector<std::string> names = {"a",  "b",  "c1", "c2",    "h1",        "g1",
                                            "r1", "r3", "r4", "ghost", "a; r2; c1", "b;r1"};

    for (int step = 0; step < 1500; ++step) {
      switch (pick(12)) {
        case 0:
        case 1:
          Want(items[static_cast<size_t>(pick(static_cast<int>(items.size())))]);
          break;
        case 2:
          Script("hint_object",
                 {{"name", names[static_cast<size_t>(pick(static_cast<int>(names.size())))]},
                  {"infinite", pick(2) ? "true" : "false"}});
          break;
        case 3:
          // Runs from -1.00 to 1.99, so a record can drain the battery or overfill it: a pick of
          // 50 gives -0.5, a pick of 250 gives 1.5.
          Script("charge_hint", {{"percent", std::to_string(pick(300) / 100.0f - 1.0f)}});
          break;
        case 4:
          Script("fast_remove_hints", {});
          break;
        case 5:
          if (pick(2)) {
            chest->on_press({0, 0});
          } else if (auto fader = ov::find_container_fader(*world->scene)) {
            fader->on_press({0, 0});
          }
          break;
        case 6: {
          auto& item = items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
          item->set_visible(!item->is_visible());
          break;
        }
        case 7:
          // Gives 0, 2, 4 or 6 seconds, where 0 means a refill at the next update. The price below
          // moves in quarters from 0 to 1.
          SetLayout("charge_time", std::to_string(pick(4) * 2));
          SetLayout("indirect_hint_price", std::to_string(pick(5) / 4.0f));
          break;
        case 8:
          battery->set_hint_handler(pick(2) ? ov::HintGameObject::HintHandler{}
                                            : [](const auto&) { return 0.7f; });
          break;
        // Picks 9, 10 and 11 land here, so about a quarter of the steps let time pass, a third of
        // those in long frames of half a second.
        default:
          Tick(pick(3) == 0 ? 0.5f : kDt, 1 + pick(5));
          break;
      }
      ASSERT_GE(battery->level(), 0.0f) << step;
      ASSERT_LE(battery->level(), 1.0f) << step;
      ASSERT_GE(inventory->shown().locks, 0) << step;
      // Each marker on an inventory item owns exactly one hold, so the two counts must agree after
      // every step, not just at the end.
      ASSERT_EQ(inventory->shown().locks, static_cast<int>(battery->inventory_markers().size()))
          << step;
    }

    // Quiet: scripts clear their groups, the containers close, 25 s pass.
    Script("fast_remove_hints", {});
    if (auto fader = ov::find_container_fader(*world->scene)) fader->on_press({0, 0});
    // A finite marker lives about 20 seconds, so 25 outlast it. Infinite ones don't expire and
    // depend on the fast_remove_hints record above.
    Run(25.0f);
    EXPECT_EQ(LiveMarkers(), 0u);
    EXPECT_TRUE(battery->renderables()->empty());
    EXPECT_TRUE(battery->marker_groups().empty());
    EXPECT_TRUE(battery->inventory_markers().empty());
    EXPECT_TRUE(battery->pending_container_hints().empty());
    EXPECT_EQ(inventory->shown().locks, 0);

    // The next seed builds everything again, so the objects and the collected notes of this one
    // are dropped first.
    world.reset();
    game.reset();
    inventory.reset();
    battery.reset();
    markers.clear();
    sounds.clear();
    hint_texts.clear();
  }
}

}  // namespace
