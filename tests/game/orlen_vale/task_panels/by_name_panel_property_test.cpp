// The task panel by name under random list changes, fonts, panel sizes,
// gaps and steps (with stalls of seconds): it always converges, every
// position stays bounded, and the lit name never outlives its entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"

namespace by_name_panel_test {
namespace {

class PanelPropertyTest : public ByNamePanelFixture {
 protected:
  void SetUp() override {
    // Fonts of several widths and heights, live-switched as "font" and
    // "small_font".
    for (int advance : {2, 5, 9, 14})
      WriteFont("w" + std::to_string(advance), advance, advance * 2);
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    MakeList();
    MakePanel();
  }

  // Whether the entry is on the task list.
  bool Listed(const ov::ItemByNameSceneObject* item) const {
    for (size_t i = 0; i < list->task_item_count(); ++i)
      if (list->task_item_at(i).get() == item) return true;
    return false;
  }

  void CheckCells() {
    for (int i = 0; i < panel->cell_count(); ++i) {
      const auto cell = panel->cell_at(i);
      ASSERT_TRUE(cell);
      EXPECT_LT(std::abs(cell->position.x), 1000000) << i;
      EXPECT_EQ(cell->position.y, 0) << i;
    }
    if (const auto& hovered = panel->hovered_cell()) {
      bool present = false;
      for (int i = 0; i < panel->cell_count(); ++i)
        present = present || panel->cell_at(i) == hovered;
      EXPECT_TRUE(present) << "the lit cell is not on the panel";
      const auto item = hovered->item.lock();
      EXPECT_TRUE(item && Listed(item.get())) << "the lit cell names no listed entry";
    }
  }
};

TEST_F(PanelPropertyTest, RandomChangesConvergeAndTheLitNameNeverOutlivesItsEntry) {
  const char* const fonts[] = {"w2", "w5", "w9", "w14", "absent", ""};
  std::mt19937 random(4901);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  int made = 0;
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> items;

  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    switch (pick(0, 9)) {
      case 0:
      case 1: {  // a new entry (the list cuts it to its size at its next update)
        auto item = Item("n" + std::to_string(made++));
        items.push_back(item);
        list->add_task_item(item);
        break;
      }
      case 2:  // the list takes one of its entries and refills
        if (list->task_item_count() > 0)
          list->finish_take(list->task_item_at(
              static_cast<size_t>(pick(0, static_cast<int>(list->task_item_count()) - 1))));
        list->update(0.0f);
        break;
      case 3:
        SetProperty(false, kPanelPath, pick(0, 1) ? "font" : "small_font", fonts[pick(0, 5)]);
        break;
      case 4:
        SetPanelLayout(pick(0, 400), pick(0, 60));
        break;
      case 5:
        SetProperty(true, kPanelPath, "slot_distance", std::to_string(pick(-5, 30)));
        break;
      case 6: {  // the cursor somewhere over or beside the panel
        Move(pick(-20, 420), pick(-10, 70));
        break;
      }
      case 7: {  // a stall of seconds, or no time at all
        const float stalls[] = {0.0f, 0.5f, 2.0f, 7.5f};
        panel->update(stalls[pick(0, 3)]);
        break;
      }
      default:
        for (int i = pick(1, 20); i > 0; --i) panel->update(0.01f);
        break;
    }
    // What the list does after each change: the panel is laid out again at
    // its next draw.
    panel->invalidate();
    if (pick(0, 2) != 0) Draw();
    CheckCells();
    if (HasFatalFailure()) return;
  }

  // Left alone, every name reaches its place.
  SetProperty(false, kPanelPath, "font", "w5");
  SetPanelLayout(300, 30);
  panel->invalidate();
  Draw();
  for (int i = 0; i < 2000; ++i) panel->update(0.01f);
  CheckCells();
  ASSERT_EQ(panel->cell_count(), static_cast<int>(list->task_item_count()));
  for (int i = 0; i < panel->cell_count(); ++i)
    EXPECT_EQ(panel->cell_at(i)->position, panel->cell_target(i)) << i;
}

}  // namespace
}  // namespace by_name_panel_test
