// The kinds table and the scene's start and hide of mini-games: each kind
// makes its class; kind names compare exactly; a hidden game is found by its
// name before any kind is looked at and survives the scene's save and load.
// The scene here is in no game, so no kind starts playing: what is checked is
// which object lands where.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "game/orlen_vale/mini_games/kinds/kinds_test_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/mini_games/kinds/MiniGameKinds.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::NamedProperties;

using kinds_test::hide;
using kinds_test::saved_and_loaded;
using kinds_test::start;

std::string class_of(const std::shared_ptr<logic::BaseSceneObject>& object) {
  if (!object) return "none";
  const auto& target = *object;
  return halvo::type_name_of(typeid(target));
}

TEST(MiniGameKinds, TheTableInOrderAndWhatEachKindMakes) {
  struct Case {
    const char* kind;
    const char* name;
    const char* made;
  };
  const Case cases[] = {
      {"find_differencies", "g", "class halvo::orlen_vale::FindDifferenciesMiniGameSceneObject"},
      {"pipes", "g", "class halvo::orlen_vale::PipesMiniGameSceneObject"},
      {"monolith_plate", "g", "class halvo::orlen_vale::MonolithMiniGameSceneObject"},
      {"star_sky", "g", "class halvo::orlen_vale::StarSkyMiniGameSceneObject"},
      {"shoot_bats", "g", "class halvo::orlen_vale::ShootBatsMiniGameSceneObject"},
      {"shyup", "g", "class halvo::orlen_vale::ShyupMiniGameSceneObject"},
      // Exact, case-sensitive names only.
      {"Pipes", "g", "none"},
      {"pipes ", "g", "none"},
      {"", "g", "none"},
      {"circles", "g", "none"},
      // An empty name makes nothing, whatever the kind.
      {"pipes", "", "none"},
      {"shyup", "", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(class_of(ov::create_mini_game_object(c.kind, c.name)), c.made)
        << "kind '" << c.kind << "', name '" << c.name << "'";
  }
  const auto& kinds = ov::mini_game_kinds();
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_STREQ(kinds[i].name, cases[i].kind);
  // Made, not added: the new object is in no scene.
  EXPECT_EQ(ov::create_mini_game_object("pipes", "g")->scene(), nullptr);
  // The configuration name reaches the object.
  auto shyup = std::dynamic_pointer_cast<ov::ShyupMiniGameSceneObject>(
      ov::create_mini_game_object("shyup", "puzzle"));
  ASSERT_TRUE(shyup);
  EXPECT_EQ(shyup->config_name(), "puzzle");
}

TEST(MiniGameKinds, StartAddsWhatTheKindMakesAndBadStartsAddNothing) {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  start(*scene, "pipes", "board");
  ASSERT_EQ(scene->object_count(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::PipesMiniGameSceneObject>(scene->object_at(0)));
  EXPECT_EQ(scene->object_at(0)->scene(), scene.get());
  // No hidden entry: a second start of the same name makes a second game.
  start(*scene, "pipes", "board");
  EXPECT_EQ(scene->object_count(), 2u);
  start(*scene, "Pipes", "board");
  start(*scene, "shyup", "");
  NamedProperties no_name;
  no_name.set_name("start_mini_game");
  no_name.set("type", "shyup");
  ov::run_scene_record(*scene, no_name);
  EXPECT_EQ(scene->object_count(), 2u);
}

TEST(MiniGameKinds, AHiddenShyupResumesByNameWhateverKindStartsIt) {
  for (const char* kind : {"shyup", "pipes", "star_sky", "no_such_kind"}) {
    SCOPED_TRACE(kind);
    auto scene = std::make_shared<ov::OrlenValeScene>("room");
    start(*scene, "shyup", "puzzle");
    ASSERT_EQ(scene->object_count(), 1u);
    const auto game = scene->object_at(0);
    hide(*scene, "puzzle");
    EXPECT_EQ(scene->object_count(), 0u);
    EXPECT_EQ(game->scene(), nullptr);
    ASSERT_EQ(scene->hidden_mini_games().count("puzzle"), 1u);
    EXPECT_EQ(scene->hidden_mini_games().at("puzzle"), game);

    start(*scene, kind, "puzzle");
    ASSERT_EQ(scene->object_count(), 1u);
    EXPECT_EQ(scene->object_at(0), game);
    EXPECT_TRUE(scene->hidden_mini_games().empty());
    // Resumed once: the next start makes a new object again.
    start(*scene, "shyup", "puzzle");
    EXPECT_EQ(scene->object_count(), 2u);
    EXPECT_NE(scene->object_at(1), game);
  }
}

TEST(MiniGameKinds, HidingFindsOnlyNamedMiniGamesOfThatName) {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  start(*scene, "pipes", "board");
  start(*scene, "shyup", "puzzle");
  start(*scene, "shyup", "other");
  // A pipes game keeps running under its name; an unknown name hides nothing.
  hide(*scene, "board");
  hide(*scene, "ghost");
  EXPECT_EQ(scene->object_count(), 3u);
  EXPECT_TRUE(scene->hidden_mini_games().empty());
  hide(*scene, "other");
  EXPECT_EQ(scene->object_count(), 2u);
  ASSERT_EQ(scene->hidden_mini_games().size(), 1u);
  EXPECT_EQ(scene->hidden_mini_games().at("other")->config_name(), "other");
}

TEST(MiniGameKinds, AHiddenGameSurvivesTheScenesSaveAndLoadAndResumes) {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  start(*scene, "shyup", "puzzle");
  start(*scene, "pipes", "board");
  hide(*scene, "puzzle");
  const auto loaded = saved_and_loaded(scene);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->hidden_mini_games().count("puzzle"), 1u);
  const auto hidden = loaded->hidden_mini_games().at("puzzle");
  ASSERT_TRUE(std::dynamic_pointer_cast<ov::ShyupMiniGameSceneObject>(hidden));
  EXPECT_EQ(hidden->config_name(), "puzzle");
  ASSERT_EQ(loaded->object_count(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::PipesMiniGameSceneObject>(loaded->object_at(0)));

  start(*loaded, "monolith_plate", "puzzle");
  ASSERT_EQ(loaded->object_count(), 2u);
  EXPECT_EQ(loaded->object_at(1), hidden);
  EXPECT_EQ(hidden->scene(), loaded.get());
  EXPECT_TRUE(loaded->hidden_mini_games().empty());
}

}  // namespace
