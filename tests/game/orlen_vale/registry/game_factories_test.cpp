// The game's class table: the fixed names saved games carry, in the order
// the factories are made; every class made, written and read back through
// its own factory; a class name outside the table refused cleanly; and
// copies through the factories.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>

#include "halvo/AbstractFactory.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/stream.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace game_factories_test {

namespace {

namespace ov = halvo::orlen_vale;
using halvo::io::Object;

// Written out here on purpose: these texts are part of the saved-game
// format, whatever the headers say.
constexpr const char* kClasses[] = {
    "OrlenValeGame",
    "TutorialProfileObject",
    "OrlenValeScene",
    "InventoryGameObject",
    "InventoryItemGameObject",
    "GlobalInventoryItemGameObject",
    "InventoryItemsByTypeGameObject",
    "HintGameObject",
    "ZoomedContentFactory",
    "OVSceneObject",
    "RenderableSceneObject",
    "MaterialSceneObject",
    "CirclesSceneObject",
    "ObjectInHandSceneObject",
    "ButtonSceneObject",
    "ContainerSceneObject",
    "ClickNotifyMaterialSceneObject",
    "ContainerFaderSceneObject",
    "TakeableSceneObject",
    "ItemByNameSceneObject",
    "ItemByTypeSceneObject",
    "ItemByContourSceneObject",
    "MultiItemByNameSceneObject",
    "InventoryItemSceneObject",
    "GlobalInventoryItemSceneObject",
    "UltraVioletSceneObject",
    "DarknessSceneObject",
    "LanternSceneObject",
    "UltraVioletLanternSceneObject",
    "DynamicSceneObject",
    "TriggerSceneObject",
    "ItemsByNameGroupManagerSceneObject",
    "CameraSceneObject",
    "CatSceneObject",
    "KeyHolderSceneObject",
    "SoundsSceneObject",
    "NecessaryObjectsByNameSceneObject",
    "NecessaryObjectsByTypeSceneObject",
    "NecessaryObjectsByContourSceneObject",
    "CompleteConditionSceneObject",
    "OrlenValeSceneInputHandler",
    "CameraInputHandler",
    "ItemsByType",
    "SceneResourcesObject",
    "DialogPageSceneActionDispatcher",
    "DialogResources",
    "BaseMiniGameSceneObject",
    "FindDifferenciesMiniGameSceneObject",
    "PipesMiniGameSceneObject",
    "FindDifferenciesSpotSceneObject",
    "FindDifferenciesSceneObject",
    "StarSkyMiniGameSceneObject",
    "ShootBatsMiniGameSceneObject",
    "ShyupMiniGameSceneObject",
    "PasswordHolderSceneObject",
    "NotePadPrintPasswordHolderSceneObject",
    "MonolithMiniGameSceneObject",
};
static_assert(std::size(kClasses) == ov::game_factory_count);

std::string bytes_of(const std::shared_ptr<Object>& object) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << object;
  return buffer.str();
}

std::shared_ptr<Object> object_of(const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.read_header();
  std::shared_ptr<Object> object;
  in >> object;
  return object;
}

std::shared_ptr<Object> made_by(halvo::AbstractFactory& factory) {
  return std::shared_ptr<Object>(static_cast<Object*>(factory.create_obj()));
}

TEST(GameFactories, TheFixedNamesInTableOrderAllRegisteredUnshadowed) {
  const ov::FactoryEntry* entries = ov::game_factories();
  std::set<std::string> distinct;
  for (size_t i = 0; i < ov::game_factory_count; ++i) {
    const std::string expected = std::string("class halvo::orlen_vale::") + kClasses[i];
    EXPECT_EQ(entries[i].name, expected) << "row " << i + 1;
    EXPECT_EQ(entries[i].factory->name(), expected);
    EXPECT_EQ(halvo::find_factory(expected), entries[i].factory) << expected;
    EXPECT_EQ(entries[i].factory->shadowed(), nullptr) << expected;
    distinct.insert(expected);
  }
  EXPECT_EQ(distinct.size(), ov::game_factory_count);
  // The session's list of saved classes is the table, in its order.
  const auto& saved = ov::OrlenValeGameSession::saved_classes();
  ASSERT_EQ(saved.size(), ov::game_factory_count);
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i], entries[i].name);
}

TEST(GameFactories, EveryClassIsMadeWrittenAndReadBackThroughItsOwnFactory) {
  const ov::FactoryEntry* entries = ov::game_factories();
  for (size_t i = 0; i < ov::game_factory_count; ++i) {
    SCOPED_TRACE(entries[i].name);
    const std::shared_ptr<Object> made = made_by(*entries[i].factory);
    ASSERT_TRUE(made);
    // The most-derived class writes itself under exactly this row's name.
    const auto& made_object = *made;
    EXPECT_STREQ(halvo::type_name_of(typeid(made_object)), entries[i].name);
    const std::string bytes = bytes_of(made);
    EXPECT_NE(bytes.find(entries[i].name), std::string::npos);
    std::shared_ptr<Object> read;
    ASSERT_NO_THROW(read = object_of(bytes));
    ASSERT_TRUE(read);
    const auto& read_object = *read;
    EXPECT_EQ(typeid(read_object), typeid(made_object));
    // Nothing lost on the way: the copy read writes the same bytes.
    EXPECT_EQ(bytes_of(read), bytes);
    // The factory destroys what it made; null is ignored.
    entries[i].factory->delete_obj(entries[i].factory->create_obj());
    entries[i].factory->delete_obj(nullptr);
  }
}

TEST(GameFactories, AClassOutsideTheTableFailsTheReadCleanly) {
  // An abstract base that has objects of its own in no saved game.
  const std::string absent = "class halvo::orlen_vale::InventorySlotGameObject";
  EXPECT_EQ(halvo::find_factory(absent), nullptr);
  // A saved game whose scene is written under that name (same length as the
  // real one, so only the name differs): no game, and the name is reported.
  auto game = std::make_shared<ov::OrlenValeGame>();
  auto hall = std::make_shared<ov::OrlenValeScene>("hall");
  game->add_object(hall);
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << std::shared_ptr<halvo::mobrin_game::logic::BaseGame>(game);
  std::string bytes = buffer.str();
  const std::string real = "class halvo::orlen_vale::OrlenValeScene";
  const std::string fake = "class halvo::orlen_vale::OrlenValeSceme";
  const size_t at = bytes.find(real);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, real.size(), fake);
  ov::OrlenValeGameSession::LoadResult loaded;
  ASSERT_NO_THROW(loaded = ov::OrlenValeGameSession::read_saved_game(bytes, "game.sav"));
  EXPECT_EQ(loaded.game, nullptr);
  EXPECT_NE(loaded.error, "");
  // The game itself still loads from the unchanged bytes.
  EXPECT_NE(ov::OrlenValeGameSession::read_saved_game(buffer.str(), "game.sav").game, nullptr);
}

TEST(GameFactories, CopiesGoThroughTheCopyConstructorWhereTheClassHasOne) {
  // The logic objects (game, scenes, their members) have no copy: a copy
  // would claim its owner's back pointer. Their factories refuse and
  // construct nothing; the rest copy member by member.
  const std::set<std::string> copyable = {
      "class halvo::orlen_vale::TutorialProfileObject", "class halvo::orlen_vale::ItemsByType",
      "class halvo::orlen_vale::DialogPageSceneActionDispatcher",
      "class halvo::orlen_vale::DialogResources"};
  const ov::FactoryEntry* entries = ov::game_factories();
  for (size_t i = 0; i < ov::game_factory_count; ++i) {
    SCOPED_TRACE(entries[i].name);
    halvo::AbstractFactory& factory = *entries[i].factory;
    const std::shared_ptr<Object> source = made_by(factory);
    // Null storage constructs nothing.
    EXPECT_EQ(factory.uninitialized_copy(nullptr, source.get()), nullptr);
    void* storage = factory.allocate();
    if (copyable.count(entries[i].name)) {
      void* copy = factory.uninitialized_copy(storage, source.get());
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(bytes_of(std::shared_ptr<Object>(static_cast<Object*>(copy))), bytes_of(source));
    } else {
      EXPECT_THROW(factory.uninitialized_copy(storage, source.get()), halvo::FactoryExc);
      ::operator delete(storage);
    }
  }
  // A copy refers to the very objects its source refers to.
  auto scene = std::make_shared<ov::OrlenValeScene>("hall");
  const ov::DialogPageSceneActionDispatcher dispatcher(scene);
  auto& dispatchers = *halvo::find_factory(ov::DialogPageSceneActionDispatcher::factory_name);
  const std::unique_ptr<ov::DialogPageSceneActionDispatcher> copied(
      static_cast<ov::DialogPageSceneActionDispatcher*>(
          static_cast<Object*>(dispatchers.uninitialized_copy(
              dispatchers.allocate(), static_cast<const Object*>(&dispatcher)))));
  EXPECT_EQ(copied->scene().lock(), scene);
  EXPECT_EQ(dispatcher.scene().lock(), scene);

  // A copy holds the source's values, not the defaults.
  auto& factory = *halvo::find_factory(ov::ItemsByType::factory_name);
  const ov::ItemsByType source("lamp", 5, 3);
  void* copy = factory.uninitialized_copy(factory.allocate(), static_cast<const Object*>(&source));
  const std::unique_ptr<ov::ItemsByType> held(
      static_cast<ov::ItemsByType*>(static_cast<Object*>(copy)));
  EXPECT_EQ(held->type_name(), "lamp");
  EXPECT_EQ(held->total(), 5u);
  EXPECT_EQ(held->needed(), 3u);
  EXPECT_EQ(held->remaining(), 3u);
}

}  // namespace

}  // namespace game_factories_test
