// How the scene files the objects that arrive in it: the clickable ones in
// drawing-depth order (equal depths in filing order, re-filed only when a
// depth change breaks the order), and the one-of-a-kind objects it keeps.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "scene_test_support.h"
#include "support/TempDir.h"

namespace {

using namespace scene_test;

std::string material_order(const ov::OrlenValeScene& scene) {
  std::string line;
  for (size_t i = 0; i < scene.material_object_count(); ++i) {
    const auto object = scene.material_object(i).lock();
    line += (line.empty() ? "" : " ") + (object ? object->name() : std::string("-"));
  }
  return line;
}

TEST(SceneMaterialList, EqualDepthsKeepTheirFilingOrder) {
  ov::OrlenValeScene scene("room");
  for (auto [name, depth] : std::vector<std::pair<const char*, int>>{
           {"a", 5}, {"b", 3}, {"c", 5}, {"d", 5}, {"e", 9}, {"f", 3}}) {
    scene.add_object(material(name, depth));
  }
  EXPECT_EQ(material_order(scene), "b f a c d e");
}

// The list is b(3) a(5) c(5) d(5) before each change.
TEST(SceneMaterialList, ADepthChangeMovesTheObjectOnlyPastANeighbour) {
  struct Case {
    const char* object;
    int depth;
    const char* expected;
  };
  const Case cases[] = {
      {"a", 4, "b a c d"},  // between its neighbours
      {"b", 5, "b a c d"},  // equal to the next: still in order, not moved behind its equals
      {"d", 5, "b a c d"},  // unchanged
      {"a", 6, "b c d a"},  // past the next: after everything of depth <= 6
      {"d", 1, "d b a c"},  // past the previous, to the front
      {"c", 3, "b c a d"},  // past the previous, after its equal b
      {"b", 5, "b a c d"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.object) + " -> " + std::to_string(test.depth));
    ov::OrlenValeScene scene("room");
    std::map<std::string, std::shared_ptr<ov::MaterialSceneObject>> objects;
    for (auto [name, depth] :
         std::vector<std::pair<const char*, int>>{{"b", 3}, {"a", 5}, {"c", 5}, {"d", 5}}) {
      objects[name] = material(name, depth);
      scene.add_object(objects[name]);
    }
    objects[test.object]->set_deep_level(test.depth);
    EXPECT_EQ(material_order(scene), test.expected);
    EXPECT_EQ(objects[test.object]->renderable()->deep_level(), test.depth);
  }
}

TEST(SceneMaterialList, RemovedObjectsLeaveTheListAndOthersAreNotFiled) {
  ov::OrlenValeScene scene("room");
  auto a = material("a", 1);
  auto b = material("b", 2);
  scene.add_object(a);
  scene.add_object(b);
  scene.add_object(std::make_shared<ov::RenderableSceneObject>("picture", 0));
  EXPECT_EQ(material_order(scene), "a b");
  scene.remove_object(a.get());
  EXPECT_EQ(material_order(scene), "b");
  // An object outside any scene changes its depth without touching the list.
  a->set_deep_level(7);
  EXPECT_EQ(material_order(scene), "b");
}

// Kinds the scene keeps one of: the last one added wins, and removing any
// object of the kind empties the pointer.
TEST(SceneMaterialList, ASecondOneOfAKindReplacesTheFirstAndRemovingEitherEmptiesIt) {
  // The scene's resources table is built from folders beside the program.
  const test_support::ScopedCurrentFolder beside;
  struct Kind {
    const char* name;
    std::function<std::shared_ptr<logic::BaseSceneObject>()> make;
    std::function<const void*(const ov::OrlenValeScene&)> held;
  };
  const Kind kinds[] = {
      {"key holder", [] { return std::make_shared<ov::KeyHolderSceneObject>(); },
       [](const ov::OrlenValeScene& scene) -> const void* { return scene.key_holder().get(); }},
      {"group manager", [] { return std::make_shared<ov::ItemsByNameGroupManagerSceneObject>(); },
       [](const ov::OrlenValeScene& scene) -> const void* {
         return scene.items_by_name_group_manager().get();
       }},
      {"resources", [] { return std::make_shared<ov::SceneResourcesObject>(); },
       [](const ov::OrlenValeScene& scene) -> const void* {
         return scene.scene_resources().get();
       }},
  };
  for (const Kind& kind : kinds) {
    for (bool remove_first : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) +
                   (remove_first ? ", first removed" : ", second removed"));
      ov::OrlenValeScene scene("room");
      const auto first = kind.make();
      const auto second = kind.make();
      scene.add_object(first);
      EXPECT_EQ(kind.held(scene), first.get());
      scene.add_object(second);
      EXPECT_EQ(kind.held(scene), second.get());
      scene.remove_object(remove_first ? first.get() : second.get());
      EXPECT_EQ(kind.held(scene), nullptr);
    }
  }
}

TEST(SceneMaterialList, TheKeyHolderIsHeldWeakly) {
  ov::OrlenValeScene scene("room");
  std::weak_ptr<ov::KeyHolderSceneObject> watch;
  {
    auto holder = std::make_shared<ov::KeyHolderSceneObject>();
    watch = holder;
    scene.add_object(holder);
  }
  ASSERT_EQ(scene.key_holder(), watch.lock());
  scene.remove_object(scene.object_at(0).get());
  EXPECT_TRUE(watch.expired());
}

}  // namespace
