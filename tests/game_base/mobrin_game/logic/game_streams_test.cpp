// Scenes and games in object streams: the bytes written (golden, laid out by
// hand from the format), what reading does to owners and activity, and the
// damaged lists a reader must refuse or mend.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game_test_classes.h"
#include "halvo/AbstractFactory.h"
#include "halvo/Exception.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"

namespace {

using namespace game_test;
using halvo::mobrin_game::logic::BaseGame;
using halvo::mobrin_game::logic::BaseGameObject;
using halvo::mobrin_game::logic::BaseGameSession;
using halvo::mobrin_game::logic::BaseScene;
using halvo::mobrin_game::logic::BaseSceneObject;

constexpr const char* kItem = "class game_read_test::Item";
constexpr const char* kCounter = "class game_read_test::Counter";
constexpr const char* kRoom = "class game_read_test::Room";
constexpr const char* kScene = "class halvo::mobrin_game::logic::BaseScene";
constexpr const char* kGame = "class halvo::mobrin_game::logic::BaseGame";

TEST(GameStreams, FactoryTableNamesTheLayersClasses) {
  const auto* entries = halvo::mobrin_game::logic::logic_factories();
  ASSERT_EQ(halvo::mobrin_game::logic::factory_count, 2u);
  EXPECT_STREQ(entries[0].name, kScene);
  EXPECT_STREQ(entries[1].name, kGame);
  EXPECT_EQ(halvo::find_factory(kScene), entries[0].factory);
  EXPECT_EQ(halvo::find_factory(kGame), entries[1].factory);
  EXPECT_STREQ(halvo::type_name_of(typeid(BaseScene)), kScene);
  std::unique_ptr<halvo::io::Object> made(
      static_cast<halvo::io::Object*>(entries[1].factory->create_obj()));
  EXPECT_NE(dynamic_cast<BaseGame*>(made.get()), nullptr);
}

TEST(GameStreams, SceneBytes) {
  BaseScene scene("hall");
  scene.add_object(std::make_shared<Item>("a"));
  scene.add_object(std::make_shared<Item>("bb"));
  const std::string bytes = written([&](OStream& out) { scene.write(out); });

  Bytes expected;
  expected.i32(0).str("hall").i32(2);
  expected.raw(first_object(2, new_name(kItem), labelled("a"), 3, new_name("long")).data);
  expected.raw(first_object(4, known(1), labelled("bb"), 5, known(2)).data);
  EXPECT_EQ(bytes, expected.data);
}

// A game, as the root of a stream with its header, holding a Room whose
// focus is its own item (a shared reference written the second time) and a
// counter.
std::string golden_game_bytes() {
  Bytes room_body;
  room_body.i32(0).str("cellar").i32(1);
  // The item: identity 4, block 5; its count block brings "long" in as 4.
  room_body.raw(first_object(4, new_name(kItem), labelled("key"), 5, new_name("long")).data);
  room_body.i32(4).i32(5);  // the focus: the same item again

  Bytes game_body;
  game_body.i32(0).i32(2);
  // The room: identity 3 (its factory is name 2), block 6 (after its body).
  game_body.raw(first_object(3, new_name(kRoom), room_body, 6, known(4)).data);
  game_body.raw(first_object(7, new_name(kCounter), labelled("c"), 8, known(4)).data);

  Bytes stream;
  stream.raw(stream_header());
  stream.raw(first_object(2, new_name(kGame), game_body, 9, known(4)).data);
  return stream.data;
}

TEST(GameStreams, GameBytesAndWhatReadingThemGives) {
  auto room = std::make_shared<Room>("cellar");
  auto key = std::make_shared<Item>("key");
  room->add_object(key);
  room->focus = key;
  auto game = std::make_shared<BaseGame>();
  game->add_object(room);
  game->add_object(std::make_shared<Counter>("c"));
  const std::string bytes = written([&](OStream& out) { out << game; }, true);
  ASSERT_EQ(bytes, golden_game_bytes());

  std::vector<std::string> lines;
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.read_header();
  std::shared_ptr<BaseGame> read;
  {
    Recording recording(lines);
    in >> read;
  }
  ASSERT_TRUE(in.good());
  ASSERT_TRUE(read);
  // Owners set, nothing activated (the game is detached), no on_added.
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(read->object_count(), 2u);
  auto read_room = std::dynamic_pointer_cast<Room>(read->object_at(0));
  ASSERT_TRUE(read_room);
  EXPECT_EQ(read_room->game(), read.get());
  EXPECT_FALSE(read_room->is_active());
  EXPECT_EQ(read->object_at(1)->game(), read.get());
  ASSERT_EQ(read_room->object_count(), 1u);
  EXPECT_EQ(read_room->object_at(0)->scene(), read_room.get());
  EXPECT_EQ(read_room->focus, read_room->object_at(0));  // one object, shared again
  EXPECT_EQ(written([&](OStream& out) { out << read; }, true), bytes);
}

TEST(GameStreams, ReadingActivatesObjectsOfAnActiveOwner) {
  auto source = std::make_shared<Room>("s");
  source->add_object(std::make_shared<Item>("x"));
  source->add_object(std::make_shared<Handler>("h"));
  const std::string scene_bytes = written([&](OStream& out) { source->write(out); });

  BaseGameSession session;
  auto game = std::make_shared<RecordingGame>();
  auto target = std::make_shared<Room>("T");
  game->add_object(target);
  session.set_game(game);
  session.actions().subscribe(
      halvo::mobrin_game::action_names::attach_input_handler,
      [](const halvo::mobrin_game::logic::BaseAction& action) {
        note("attach_input_handler(" +
             label_of(action.parameter<halvo::mobrin_game::logic::BaseInputHandler*>()) + ")");
      });

  std::vector<std::string> lines;
  std::stringbuf buffer(scene_bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  {
    Recording recording(lines);
    target->read(in);
  }
  ASSERT_TRUE(in.good());
  EXPECT_EQ(target->name(), "s");
  // The handler is reachable from the session and announces itself; no
  // on_added, no on_object_added.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"x.on_activate", "s.on_object_activated(x)", "h.on_activate",
                                      "attach_input_handler(h)", "s.on_object_activated(h)"}));
  EXPECT_EQ(target->object_at(1)->scene(), target.get());
}

TEST(GameStreams, ReadingASceneIntoOneInUseRemovesItsObjectsFirst) {
  const std::string bytes = written([](OStream& out) {
    Room source("new");
    source.add_object(std::make_shared<Item>("n"));
    source.write(out);
  });
  Room scene("old");
  scene.on_activate();
  auto old_item = std::make_shared<Item>("o");
  scene.add_object(old_item);

  std::vector<std::string> lines;
  {
    Recording recording(lines);
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    IStream in(&buffer);
    scene.read(in);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"old.on_object_removed(o)", "o.on_deactivate",
                                             "old.on_object_deactivated(o)", "o.on_removed",
                                             "n.on_activate", "new.on_object_activated(n)"}));
  EXPECT_EQ(old_item->scene(), nullptr);
  EXPECT_EQ(order_of(scene), "new: n");
}

TEST(GameStreams, NullAndUnknownEntriesAreDropped) {
  // A room of four entries: a null, an item, an object of a class nobody
  // registered (skipped by its size, so read as null), an item.
  Bytes bytes;
  bytes.i32(0).str("gaps").i32(4);
  bytes.i32(0).i32(0);
  bytes.raw(first_object(2, new_name(kItem), labelled("a"), 3, new_name("long")).data);
  // (The core refuses a fresh count block for an object it skipped, so the
  // skipped one carries the null block.)
  bytes.i32(4).raw(new_name("class game_read_test::Unknown").data).body(labelled("?")).i32(0);
  bytes.raw(first_object(5, known(1), labelled("b"), 6, known(2)).data);
  bytes.i32(0).i32(0);  // the room's focus: none

  std::stringbuf buffer(bytes.data, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  // A skipped object raises only under bit 8 of the mask; without it the
  // reader goes on with the skip bit set.
  in.set_exceptions(halvo::io::state::no_buffer | halvo::io::state::failed);
  Room scene;
  scene.read(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.state(), halvo::io::state::position);
  EXPECT_EQ(order_of(scene), "gaps: a b");
  for (size_t i = 0; i < scene.object_count(); ++i) EXPECT_EQ(scene.object_at(i)->scene(), &scene);
}

// Reads the root scene, then a second scene body into target, with the
// stream's exceptions on or off; true when the stream stayed good.
bool read_second_scene(const std::string& bytes, int32_t exceptions,
                       std::shared_ptr<BaseScene>& first, BaseScene& target) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  in.set_exceptions(exceptions);
  try {
    in >> first;
    target.read(in);
  } catch (const halvo::io::Failure&) {
    EXPECT_NE(exceptions, 0);
    return false;
  }
  return in.good();
}

TEST(GameStreams, AnObjectReadThatAlreadyHasAnOwnerFailsTheRead) {
  // A scene with x, then the body of another scene listing x again: x
  // comes back as the first scene's.
  auto x = std::make_shared<Item>("x");
  auto shared_source = std::make_shared<BaseScene>("first");
  shared_source->add_object(x);
  const std::string shared_bytes = written([&](OStream& out) {
    out << std::shared_ptr<BaseScene>(shared_source);
    out << int32_t{0} << std::string("second")
        << std::vector<std::shared_ptr<BaseSceneObject>>{std::make_shared<Item>("y"), x};
  });
  // The second scene listing one new object twice.
  auto twice = std::make_shared<Item>("t");
  const std::string twice_bytes = written([&](OStream& out) {
    out << std::make_shared<BaseScene>("first");
    out << int32_t{0} << std::string("second")
        << std::vector<std::shared_ptr<BaseSceneObject>>{twice, twice};
  });

  for (int32_t exceptions : {13, 0}) {
    SCOPED_TRACE(exceptions);
    for (const std::string* bytes : {&shared_bytes, &twice_bytes}) {
      std::shared_ptr<BaseScene> first;
      Room second;
      second.on_activate();
      std::vector<std::string> lines;
      {
        Recording recording(lines);
        EXPECT_FALSE(read_second_scene(*bytes, exceptions, first, second));
      }
      // The second scene took nothing and activated nothing.
      EXPECT_EQ(second.object_count(), 0u);
      EXPECT_TRUE(lines.empty());
      ASSERT_TRUE(first);
      if (bytes == &shared_bytes) {
        ASSERT_EQ(first->object_count(), 1u);
        EXPECT_EQ(first->object_at(0)->scene(), first.get());
      }
    }
  }
}

TEST(GameStreams, AGameListingOneSceneTwiceFailsTheRead) {
  auto scene = std::make_shared<BaseScene>("twice");
  scene->add_object(std::make_shared<Item>("x"));
  const std::string bytes = written([&](OStream& out) {
    out << int32_t{0} << std::vector<std::shared_ptr<BaseGameObject>>{scene, scene};
  });
  BaseGame game;
  game.add_object(std::make_shared<Counter>("kept out"));
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&buffer);
  EXPECT_THROW(game.read(in), halvo::io::Failure);
  EXPECT_EQ(game.object_count(), 0u);
}

}  // namespace
