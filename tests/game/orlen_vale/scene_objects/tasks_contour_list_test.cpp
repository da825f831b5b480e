// The task list of silhouette items: which items it lists, the fade of a
// take, its report when no contour item is left, contexts, the interface
// mode, deactivation during a fade and its saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/scene_objects/contour_tasks_test_support.h"
#include "game/orlen_vale/scene_objects/task_lists_test_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace tasks_contour_list_test {

namespace {

using namespace contour_tasks_test;
using Notes = std::vector<std::string>;
using game_test::Bytes;

class ContourListTest : public ContourTasksFixture {
 protected:
  // Notes the list's reports and keeps the fades it announces.
  void Listen() {
    taken = std::make_unique<ActionRecorder>(
        world->actions(),
        std::initializer_list<const char*>{"take_object", "take_object_by_contour",
                                           "necessary_objects_by_contour_taked", "attach_control"});
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("add_renderable"), [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto fade =
                  std::dynamic_pointer_cast<ov::AlphaFaderImageRenderable>(added.renderable))
            fades.push_back(fade);
        });
  }
  void Click(const std::shared_ptr<ov::ItemByContourSceneObject>& item) {
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("click_takeable_object"),
                                std::shared_ptr<logic::BaseSceneObject>(item)));
  }

  // Sounds played from here on are noted in `sounds->asked()`.
  void RecordSounds() {
    notes = std::make_unique<task_lists_test::SoundNotes>(*app, env.root() + "/cached");
    sounds = notes->sounds;
  }

  std::unique_ptr<ActionRecorder> taken;
  std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
  std::unique_ptr<task_lists_test::SoundNotes> notes;
  sound_test::RecordingSounds* sounds = nullptr;  // owned by the application
};

TEST_F(ContourListTest, OnlyEnabledGroupsOfTheContextAreListedUpToTheSceneSize) {
  MakeScene({{"a", "g"}, {"b", "g"}, {"c", "g"}, {"d", "h"}}, "2");
  EXPECT_EQ(list->task_list_size(), 2u);
  EXPECT_TRUE(Listed().empty()) << "no group enabled yet";

  items[0]->set_takeable(false);  // the fill does not ask for the flag
  items[1]->set_task_context("elsewhere");
  Custom("enable_items_by_contour", {{"group", "g"}});
  Step();
  Notes listed = Listed();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Notes{"a", "c"}));

  // A push needs the takeable flag and goes before the fill.
  Custom("enable_items_by_contour", {{"group", "h"}});
  Custom("push_item_in_task", {{"name", "a; d; d; nothing"}});
  EXPECT_EQ(list->pending_items().size(), 1u) << "a is listed, d once, nothing is no item";
}

TEST_F(ContourListTest, AClickFadesTheItemFromItsAlphaAndTheNextUpdateRemovesIt) {
  MakeScene({{"a", "g"}, {"b", "g"}});
  Listen();
  Custom("enable_items_by_contour", {{"group", "g"}});
  Step();
  ASSERT_EQ(list->task_item_count(), 2u);
  items[0]->set_alpha(0.6f);
  items[0]->set_position({30, 40});
  // The renderable's alpha now differs from the object's (as while a fader
  // or controller works on it): the fade starts from what is on screen.
  const auto* renderable = dynamic_cast<ov::SceneObjectRenderable*>(items[0]->renderable().get());
  ASSERT_NE(renderable, nullptr);
  items[0]->renderable()->set_alpha(0.35f);
  ASSERT_FLOAT_EQ(items[0]->alpha(), 0.6f);
  RecordSounds();

  Click(items[0]);
  Click(items[0]);  // a second click during the fade changes nothing
  EXPECT_EQ(sounds->asked(), Notes{"data\\sounds\\take_item_by_contour"}) << "one click, one sound";
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->image(), renderable->image());
  EXPECT_FLOAT_EQ(fades[0]->start_alpha(), 0.35f);
  EXPECT_FLOAT_EQ(fades[0]->end_alpha(), 0.0f);
  EXPECT_FLOAT_EQ(fades[0]->duration(), 0.5f);
  EXPECT_EQ(fades[0]->position(), (halvo::math::Point2<int>{30, 40}));
  EXPECT_EQ(fades[0]->deep_level(), items[0]->deep_level());
  EXPECT_FALSE(items[0]->is_visible());
  EXPECT_EQ(list->takes_in_flight().count(items[0]), 1u);

  fades[0]->update(0.49f);
  Step();
  EXPECT_TRUE(taken->notes.empty());
  fades[0]->update(0.02f);
  EXPECT_EQ(taken->notes, (Notes{"take_object a", "take_object_by_contour a"}));
  EXPECT_TRUE(list->takes_in_flight().empty());
  ASSERT_TRUE(world->scene->find_object(items[0].get()));
  Step();
  EXPECT_FALSE(world->scene->find_object(items[0].get()));
  EXPECT_EQ(Listed(), Notes{"b"});

  // "take_object" of an unlisted item takes it at once; once no contour item
  // is left the list reports.
  taken->notes.clear();
  Custom("take_object", {{"name", "b"}, {"instantly", "false"}});
  Custom("take_object", {{"name", "b"}, {"instantly", "true"}});
  EXPECT_EQ(taken->notes, (Notes{"take_object b", "take_object_by_contour b"}));
  EXPECT_TRUE(fades.size() == 2u) << "b was listed: the first take_object clicked it";
}

TEST_F(ContourListTest, DeactivationDuringAFadeEndsItAndTheTakeCompletesOnReturn) {
  MakeScene({{"a", "g"}, {"b", "g"}});
  Listen();
  Custom("enable_items_by_contour", {{"group", "g"}});
  Step();
  Click(items[0]);
  ASSERT_EQ(fades.size(), 1u);

  world->scene->remove_object(list.get());
  EXPECT_TRUE(fades[0]->is_removed());
  EXPECT_TRUE(list->takes_in_flight().at(items[0])) << "marked over";
  fades[0]->update(1.0f);  // a removed fade never calls back
  EXPECT_TRUE(taken->notes.empty());

  world->scene->add_object(list);
  taken->notes.clear();  // the panel is attached again
  Step();
  EXPECT_EQ(taken->notes, (Notes{"take_object a", "take_object_by_contour a"}));
  Step();
  EXPECT_FALSE(world->scene->find_object(items[0].get()));
}

TEST_F(ContourListTest, TheLastContourItemTakenReportsInTheUpdateThatRemovesIt) {
  MakeScene({{"a", "g"}});
  Listen();
  Custom("take_object", {{"name", "a"}, {"instantly", "true"}});
  EXPECT_TRUE(std::count(taken->notes.begin(), taken->notes.end(),
                         "necessary_objects_by_contour_taked") == 0);
  Step();
  EXPECT_EQ(taken->notes.back(), "necessary_objects_by_contour_taked");
  Custom("take_object", {{"name", "a"}, {"instantly", "true"}});
  Step();
  EXPECT_EQ(
      std::count(taken->notes.begin(), taken->notes.end(), "necessary_objects_by_contour_taked"),
      1);
}

TEST_F(ContourListTest, ContextsKeepTheirListsAndTheModeDetachesThePanel) {
  MakeScene({{"a", "g"}, {"b", "g"}});
  Listen();
  items[1]->set_task_context("cellar");
  Custom("enable_items_by_contour", {{"group", "g"}});
  Step();
  EXPECT_EQ(Listed(), Notes{"a"});
  Custom("set_task_context", {{"name", "cellar"}});
  EXPECT_TRUE(Listed().empty());
  Step();
  EXPECT_EQ(Listed(), Notes{"b"});
  Custom("set_task_context", {{"name", ""}});
  EXPECT_EQ(Listed(), Notes{"a"});
  EXPECT_EQ(list->saved_contexts().count("cellar"), 1u);
  EXPECT_EQ(list->saved_contexts().count(""), 0u);

  ASSERT_TRUE(list->task_panel());
  Custom("switch_interface_mode", {{"mode", "inventory; item_by_name"}});
  EXPECT_TRUE(list->panel_detached());
  taken->notes.clear();
  Custom("switch_interface_mode", {{"mode", "item_by_contour"}});
  EXPECT_FALSE(list->panel_detached());
  EXPECT_EQ(taken->notes, Notes{"attach_control"});
}

TEST_F(ContourListTest, SavedRecordKeepsPendingItemsFromVersionOne) {
  MakeScene({{"a", "g"}, {"b", "g"}, {"c", "g"}}, "1");
  Custom("enable_items_by_contour", {{"group", "g"}});
  Custom("push_item_in_task", {{"name", "b; c"}});
  Step();
  ASSERT_EQ(Listed(), Notes{"b"});
  ASSERT_EQ(list->pending_items().size(), 1u);

  const std::string bytes =
      game_test::written([&](halvo::io::OStream& out) { list->write(out); }, true);
  {
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    in.read_header();
    ov::NecessaryObjectsByContourSceneObject loaded;
    loaded.read(in);
    ASSERT_TRUE(in.good());
    ASSERT_EQ(loaded.task_item_count(), 1u);
    EXPECT_EQ(loaded.task_item_at(0)->name(), "b");
    ASSERT_EQ(loaded.pending_items().size(), 1u);
    EXPECT_EQ(loaded.pending_items().front()->name(), "c");
    EXPECT_EQ(loaded.enabled_contour_groups(), std::set<std::string>{"g"});
  }
}

// Two fades under way: the record lists them in the order their items stand
// in the scene, whatever their addresses, so one game saves the same bytes
// every run. Moving the first item to the end of the scene swaps them.
TEST_F(ContourListTest, TakesInFlightAreWrittenInSceneOrder) {
  MakeScene({{"a", "g"}, {"b", "g"}});
  Listen();
  Custom("enable_items_by_contour", {{"group", "g"}});
  Step();
  Click(items[1]);
  Click(items[0]);
  ASSERT_EQ(list->takes_in_flight().size(), 2u);

  const auto written_flights = [&] {
    std::vector<std::shared_ptr<ov::ItemByContourSceneObject>> task_list;
    std::set<std::string> groups;
    std::list<std::shared_ptr<ov::ItemByContourSceneObject>> taken_items;
    return task_lists_test::WrittenFlightNames<ov::ItemByContourSceneObject>(*list, task_list,
                                                                             groups, taken_items);
  };
  EXPECT_EQ(written_flights(), "a b ");
  world->scene->remove_object(items[0].get());
  world->scene->add_object(items[0]);
  EXPECT_EQ(written_flights(), "b a ");
}

// The record by hand: version, task list, groups, taken items, takes in
// flight, size, follows default, context, saved contexts, panel detached
// and, from version 1, the pending items.
TEST(ContourListRecord, GoldenBytesOfBothVersions) {
  const std::string v0_body = Bytes{}
                                  .i32(0)  // task list
                                  .i32(1)
                                  .str("g")  // groups
                                  .i32(0)    // taken
                                  .i32(0)    // in flight
                                  .i32(3)    // size
                                  .raw(std::string(1, '\0'))
                                  .str("cellar")
                                  .i32(1)
                                  .str("")
                                  .i32(0)
                                  .i32(0)
                                  .i32(0)  // saved context "" (record 0, empty lists)
                                  .raw(std::string(1, '\1'))
                                  .data;
  for (int version : {0, 1}) {
    std::string bytes = Bytes{}.i32(version).data + v0_body;
    if (version == 1) bytes += Bytes{}.i32(0).data;
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    ov::NecessaryObjectsByContourSceneObject list;
    list.read(in);
    ASSERT_TRUE(in.good()) << version;
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof()) << version;
    EXPECT_EQ(list.task_list_size(), 3u);
    EXPECT_EQ(list.task_context(), "cellar");
    EXPECT_TRUE(list.panel_detached());
    EXPECT_EQ(list.saved_contexts().count(""), 1u);
    EXPECT_EQ(list.enabled_contour_groups(), std::set<std::string>{"g"});
    if (version == 1) {
      EXPECT_EQ(game_test::written([&](halvo::io::OStream& out) { list.write(out); }), bytes);
    }
  }
}

}  // namespace

}  // namespace tasks_contour_list_test
