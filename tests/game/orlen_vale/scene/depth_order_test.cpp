// The drawing order of renderable objects (render layer of their scene, then
// depth, either way) and the list of a scene's renderable objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/RenderableObjectsDepthOrder.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace depth_order_test {

namespace {

using halvo::orlen_vale::collect_renderable_objects;
using halvo::orlen_vale::OrlenValeScene;
using halvo::orlen_vale::RenderableObjectsDepthOrder;
using halvo::orlen_vale::RenderableSceneObject;
using halvo_test::i32;
using members_test::make_object;

// A scene in the given render layer. The layer only comes with a saved
// scene: an empty scene is written, its layer word (right after the version
// and the base scene's int32 0, name and object count) set, and read back.
std::shared_ptr<OrlenValeScene> scene_in_layer(int32_t layer) {
  OrlenValeScene original("L");
  std::stringbuf out_buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&out_buffer);
  original.write(out);
  std::string bytes = out_buffer.str();
  const size_t at = 4 + 4 + (4 + 1) + 4;
  EXPECT_EQ(bytes.substr(0, at), i32(2) + i32(0) + i32(1) + "L" + i32(0));
  EXPECT_EQ(bytes.substr(at, 4), i32(0));
  bytes.replace(at, 4, i32(layer));
  std::stringbuf in_buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&in_buffer);
  auto scene = std::make_shared<OrlenValeScene>();
  scene->read(in);
  EXPECT_EQ(in.state(), 0);
  EXPECT_EQ(scene->render_layer(), layer);
  return scene;
}

std::string names(const std::vector<std::shared_ptr<RenderableSceneObject>>& objects) {
  std::string text;
  for (const auto& object : objects) text += object->name();
  return text;
}

TEST(DepthOrder, LayerFirstThenDepthBothWays) {
  auto back = scene_in_layer(0);
  auto front = scene_in_layer(3);
  // Depths chosen so that ordering by depth alone would interleave layers.
  auto a = make_object("a", "", 50);
  auto b = make_object("b", "", -5);
  auto c = make_object("c", "", 10);
  auto d = make_object("d", "", 1);
  back->add_object(a);
  back->add_object(b);
  front->add_object(c);
  front->add_object(d);
  std::vector<std::shared_ptr<RenderableSceneObject>> objects{c, a, d, b};
  std::sort(objects.begin(), objects.end(), RenderableObjectsDepthOrder(true));
  EXPECT_EQ(names(objects), "badc");
  std::sort(objects.begin(), objects.end(), RenderableObjectsDepthOrder(false));
  EXPECT_EQ(names(objects), "cdab");
  // A strict order: nothing comes before itself, equal depths are equivalent.
  const RenderableObjectsDepthOrder ascending(true), descending(false);
  EXPECT_FALSE(ascending(a, a));
  EXPECT_FALSE(descending(a, a));
  auto twin = make_object("t", "", 50);
  back->add_object(twin);
  EXPECT_FALSE(ascending(a, twin) || ascending(twin, a));
}

TEST(CollectRenderableObjects, ClearsTheOutputAndKeepsSceneOrder) {
  auto scene = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
  auto first = make_object("1");
  auto material = std::make_shared<halvo::orlen_vale::MaterialSceneObject>("2", 0);
  auto third = make_object("3");
  scene->add_object(first);
  scene->add_object(std::make_shared<halvo::orlen_vale::KeyHolderSceneObject>());
  scene->add_object(material);
  scene->add_object(third);
  std::vector<std::shared_ptr<RenderableSceneObject>> out{make_object("stale")};
  collect_renderable_objects(out, *scene);
  EXPECT_EQ(names(out), "123");
  collect_renderable_objects(out, halvo::mobrin_game::logic::BaseScene("empty"));
  EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace depth_order_test
