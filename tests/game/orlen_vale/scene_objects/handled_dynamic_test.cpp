// The dynamic object: clicks walk its stages to the last one, only the very
// current stage object counts, the stage survives a save, and damaged
// records (an index past the stages, a huge count) are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "support/TempDir.h"
#include "tasks_items_test_support.h"

namespace {

using namespace tasks_items_test;

class DynamicTest : public TasksFixture {
 protected:
  void SetUp() override {
    WriteLevel("");
    Start();
    for (const char* name : {"crack_0", "crack_1", "crack_2"})
      stages.push_back(scene_test::material(name, 2));
    dynamic = std::make_shared<ov::DynamicSceneObject>();
    for (const auto& stage : stages) dynamic->add_stage(stage);
    Add(dynamic);
  }
  bool InScene(const std::shared_ptr<ov::MaterialSceneObject>& stage) const {
    return world->scene->find_object(stage.get()) != nullptr;
  }
  // Which stages are in the scene, as "0", "01"...
  std::string Present() const {
    std::string out;
    for (size_t i = 0; i < stages.size(); ++i)
      if (InScene(stages[i])) out += std::to_string(i);
    return out;
  }
  void Click(const std::shared_ptr<logic::BaseSceneObject>& object) {
    Announce("click_material_object", object);
  }

  std::vector<std::shared_ptr<ov::MaterialSceneObject>> stages;
  std::shared_ptr<ov::DynamicSceneObject> dynamic;
};

TEST_F(DynamicTest, ClicksOnTheCurrentStageWalkToTheLastAndStop) {
  EXPECT_EQ(Present(), "0");
  // A click on a stage that is not the current one, even one of the same
  // name, changes nothing.
  Click(stages[1]);
  Click(scene_test::material("crack_0", 2));
  EXPECT_EQ(dynamic->current_stage(), 0);
  Click(stages[0]);
  EXPECT_EQ(Present(), "1");
  Click(stages[1]);
  EXPECT_EQ(Present(), "2");
  for (int i = 0; i < 3; ++i) Click(stages[2]);
  EXPECT_EQ(Present(), "2");
  EXPECT_EQ(dynamic->current_stage(), 2);
}

TEST_F(DynamicTest, SavedAfterTheSecondClickTheThirdStageIsInTheScene) {
  Click(stages[0]);
  Click(stages[1]);
  const test_support::ScopedCurrentFolder beside;
  const std::string bytes = scene_test::written_scene(*world->scene);
  ov::OrlenValeScene copy;
  {
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    ASSERT_NO_THROW(copy.read(in));
    ASSERT_TRUE(in.good());
  }
  std::shared_ptr<ov::DynamicSceneObject> loaded;
  for (size_t i = 0; i < copy.object_count(); ++i)
    if (auto found = std::dynamic_pointer_cast<ov::DynamicSceneObject>(copy.object_at(i)))
      loaded = found;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->current_stage(), 2);
  ASSERT_EQ(loaded->stages().size(), 3u);
  // The stage in the scene is the very object the dynamic object holds.
  EXPECT_NE(copy.find_object(loaded->stages()[2].get()), nullptr);
  EXPECT_EQ(copy.find_object(loaded->stages()[0].get()), nullptr);
  const auto* shown = dynamic_cast<const ov::MaterialSceneObject*>(loaded->stages()[2].get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name(), "crack_2");
}

TEST(DynamicRecord, DamagedRecordsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"no stages, index 1", Bytes{}.i32(0).i32(0).i32(1)},
      {"index past the stages", Bytes{}.i32(0).i32(0).i32(5)},
      {"negative index", Bytes{}.i32(0).i32(0).i32(-1)},
      {"huge count", Bytes{}.i32(0).i32(0x7FFFFFFF).i32(0)},
      {"huge count after -2", Bytes{}.i32(0).i32(-2).i32(0x7FFFFFFF).i32(0)},
      {"cut short", Bytes{}.i32(0).i32(0)},
  };
  ov::DynamicSceneObject empty;
  EXPECT_TRUE(Read(Bytes{}.i32(0).i32(0).i32(0).bytes, empty));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ov::DynamicSceneObject dynamic;
    EXPECT_FALSE(Read(c.bytes.bytes, dynamic));
    EXPECT_EQ(dynamic.current_stage(), 0);
  }
}

// The record holds its stages as scene objects of any registered class: a
// dynamic object whose stages are lanterns reads back with lanterns, writes
// the same bytes again and puts its current lantern into a scene.
TEST(DynamicRecord, StagesOfAnyRegisteredClassReadAndWriteBack) {
  auto dynamic = std::make_shared<ov::DynamicSceneObject>();
  dynamic->add_stage(std::make_shared<ov::LanternSceneObject>());
  dynamic->add_stage(std::make_shared<ov::LanternSceneObject>());
  const std::string bytes = scene_object_records::Written(*dynamic);

  auto copy = std::make_shared<ov::DynamicSceneObject>();
  ASSERT_TRUE(scene_object_records::Read(bytes, *copy));
  ASSERT_EQ(copy->stages().size(), 2u);
  for (const auto& stage : copy->stages())
    EXPECT_NE(std::dynamic_pointer_cast<ov::LanternSceneObject>(stage), nullptr);
  EXPECT_NE(copy->stages()[0], copy->stages()[1]);
  EXPECT_EQ(scene_object_records::Written(*copy), bytes);

  scene_test::World world(std::make_shared<ov::OrlenValeScene>("room"));
  world.scene->add_object(copy);
  EXPECT_NE(world.scene->find_object(copy->stages()[0].get()), nullptr);
  EXPECT_EQ(world.scene->find_object(copy->stages()[1].get()), nullptr);
}

TEST(DynamicRecord, AnObjectWithoutAStageAtItsIndexAddsNothing) {
  scene_test::World world(std::make_shared<ov::OrlenValeScene>("room"));
  const size_t before = world.scene->object_count();
  world.scene->add_object(std::make_shared<ov::DynamicSceneObject>());
  EXPECT_EQ(world.scene->object_count(), before + 1);
}

}  // namespace
