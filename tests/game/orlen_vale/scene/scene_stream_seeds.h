#pragma once
// Scene bodies for the stream tests and the seed corpus of
// fuzz/fuzz_scene_read.cpp: an idle scene laid out by hand in each of the
// versions 0, 1 and 2, and busy scenes from the writer. A seed is the
// target's mode byte (the stream's exceptions 13 / 5 / 0 by its value modulo
// 3), then a scene body.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene/DropObjectsManager.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "scene_test_support.h"
#include "support/FuzzCorpus.h"

namespace scene_test {

inline game_test::Bytes& f32(game_test::Bytes& bytes, float value) {
  char raw[4];
  std::memcpy(raw, &value, 4);
  return bytes.raw(std::string_view(raw, 4));
}

// A scene named `name` holding no objects, in the given version, whose only
// content is one delayed action {delay, record "open" with "door" = "red"}.
// `delayed_count_escape` writes the -2 marker before the delayed count.
inline std::string idle_scene_body(int32_t version, float delay,
                                   bool delayed_count_escape = false) {
  game_test::Bytes b;
  b.i32(version);
  b.i32(0).str("hall").i32(0);                // the BaseScene part: version, name, no objects
  b.i32(0);                                   // render layer
  b.i32(0);                                   // material objects
  b.i32(0);                                   // pending removals
  b.i32(0).i32(0).raw(std::string(1, '\0'));  // dialogs: version, no queue, none running
  if (delayed_count_escape) b.i32(-2);
  b.i32(1).i32(0);
  f32(b, delay);
  b.i32(0).str("open").i32(1).str("door").str("red");
  b.i32(0).i32(0);                            // key holder: null
  b.i32(0).i32(0);                            // items-by-name group manager: null
  b.i32(1).i32(0).i32(0);                     // show/hide: version 1, no fade-outs, no removals
  b.i32(0).i32(0);                            // drops: version 0, no flights
  b.i32(0).i32(0);                            // scene resources: null
  b.i32(0).i32(0);                            // input handler: null
  if (version >= 1) b.i32(0).str("").i32(0);  // sub-scenes: version 0, current "", no groups
  if (version >= 2) b.i32(0);                 // hidden mini-games
  return b.data;
}

// A scene in a game with one object of every kind it files, a hidden
// mini-game, delayed actions, a fade-out to be removed and a drop in flight.
inline std::string busy_scene_body() {
  World world(std::make_shared<ov::OrlenValeScene>("busy"));
  auto& scene = *world.scene;
  auto a = material("a", 3);
  auto b = material("b", 1);
  auto picture = std::make_shared<ov::RenderableSceneObject>("picture", 0);
  picture->set_sub_scene("closet");
  scene.add_object(a);
  scene.add_object(b);
  scene.add_object(picture);
  scene.add_object(std::make_shared<ov::KeyHolderSceneObject>());
  scene.add_object(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
  scene.add_object(std::make_shared<ov::SceneResourcesObject>());
  scene.queue_action(record("first"), 0.5f);
  auto second = record("second");
  second.set("delay", 1.25f);
  scene.queue_action(second, 2.0f);
  scene.show_hide_manager().hide_object(b, 1.0f, true);
  scene.drop_objects_manager().drop_object(a, {40, -7}, 1.0f, 3.0f, std::nullopt, std::nullopt,
                                           -1.0f);
  scene.update(0.25f);
  return written_scene(scene);
}

inline test_support::Seeds scene_read_seeds() {
  test_support::Seeds seeds;
  for (int32_t version = 0; version <= 2; ++version) {
    seeds.push_back({"idle_v" + std::to_string(version),
                     std::string(1, '\0') + idle_scene_body(version, 0.75f)});
  }
  seeds.push_back({"idle_escape_masked", std::string(1, '\2') + idle_scene_body(2, 0.75f, true)});
  const std::string busy = busy_scene_body();
  seeds.push_back({"busy", std::string(1, '\0') + busy});
  seeds.push_back({"busy_skipping", std::string(1, '\1') + busy});
  return seeds;
}

}  // namespace scene_test
