// The game's stream form, byte for byte as a saved game holds it, and what
// reading refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "core/stream_test_support.h"
#include "game/orlen_vale/session/saves_test_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo_test::header;
using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;
using saves_test::SavesTest;

std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }
std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
// An object reference of a new object: identity, new factory name, size, body.
std::string new_object(int32_t tag, const std::string& name, const std::string& body) {
  return i32(tag) + new_name(name) + i32(static_cast<int32_t>(body.size())) + body;
}

// The saved-game file form: the header, then the game as Refs<BaseGame>.
std::string save_bytes(const std::shared_ptr<logic::BaseGame>& game) {
  halvo_test::Written w;
  w.out << game;
  EXPECT_EQ(w.out.state(), 0);
  return w.bytes();
}

// A scene's body, written on its own (a bare scene refers to no other object,
// so its body does not depend on the stream around it).
std::string scene_body(const ov::OrlenValeScene& scene) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  scene.write(out);
  return buffer.str();
}

TEST(GameStream, AGameWithoutScenes) {
  auto game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario_key("root/orlen_vale/scenario");
  game->global_marks() = {"a", "b c"};
  game->set_scene_index(-1);
  game->set_play_time(12.5f);
  game->set_complete(true);
  const std::string body = i32(0)                                // version
                           + i32(0) + i32(0)                     // BaseGame: version, no objects
                           + str("root/orlen_vale/scenario")     // scenario key
                           + i32(2) + str("a") + str("b c")      // global marks
                           + i32(-1)                             // scene index
                           + i32(0)                              // no visited scenes
                           + i32(0) + i32(0) + i32(0) + i32(0)   // no current, no pending scene
                           + f32(12.5f) + std::string(1, '\1');  // play time, complete
  const std::string expected = header(2) +
                               new_object(2, ov::OrlenValeGame::factory_name, body)
                               // the game's count block: identity 3, "long", 4 bytes of 0
                               + i32(3) + new_name("long") + i32(4) + i32(0);
  EXPECT_EQ(hex(save_bytes(game)), hex(expected));
}

TEST(GameStream, ACurrentSceneThatIsAlsoVisitedIsWrittenOnceThenReferenced) {
  auto game = std::make_shared<ov::OrlenValeGame>();
  auto hall = std::make_shared<ov::OrlenValeScene>("hall");
  game->visited()["hall"] = hall;
  game->set_current_scene(hall);
  game->set_scene_index(0);
  const std::string scene = new_object(3, ov::OrlenValeScene::factory_name, scene_body(*hall)) +
                            i32(4) + new_name("long") + i32(4) + i32(0);
  const std::string body = i32(0) + i32(0) + i32(0) + str("") + i32(0) + i32(0)  // to the index
                           + i32(1) + str("hall") + scene  // visited: the scene in full
                           + i32(3) + i32(4)               // current: its identities only
                           + i32(0) + i32(0)               // no pending scene
                           + f32(0.0f) + std::string(1, '\0');
  // The names so far: the game's 1, the scene's 2, "long" 3.
  const std::string expected = header(2) + new_object(2, ov::OrlenValeGame::factory_name, body) +
                               i32(5) + i32(3) + i32(4) + i32(0);
  EXPECT_EQ(hex(save_bytes(game)), hex(expected));
}

// Read back, the scenes are shared as they were written.
TEST_F(SavesTest, AGameReadsBackWithItsScenesShared) {
  auto game = MakeGame(3.0f);
  game->set_pending_scene(std::make_shared<ov::OrlenValeScene>("cellar"));
  game->set_complete(true);
  const std::string bytes = save_bytes(game);
  auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes, "memory");
  auto read = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
  ASSERT_TRUE(read) << loaded.error;
  EXPECT_EQ(read->global_marks(), game->global_marks());
  EXPECT_EQ(read->visited().at("hall"), read->current_scene());
  ASSERT_TRUE(read->pending_scene());
  EXPECT_EQ(read->pending_scene()->name(), "cellar");
  EXPECT_TRUE(read->complete());
  EXPECT_EQ(save_bytes(read), bytes);
}

// Refused on reading: a scene name that is not one plain name, a visited
// entry without scene, a negative count of visited scenes, a game of
// another class.
TEST(GameStream, ReadingRefusesWhatAGameCannotHold) {
  struct Case {
    const char* name;
    std::shared_ptr<logic::BaseGame> game;
    const char* cause;
  };
  auto with_path = std::make_shared<ov::OrlenValeGame>();
  with_path->set_current_scene(std::make_shared<ov::OrlenValeScene>("a/b"));
  auto with_dots = std::make_shared<ov::OrlenValeGame>();
  with_dots->visited()[".."] = std::make_shared<ov::OrlenValeScene>("x");
  auto with_null = std::make_shared<ov::OrlenValeGame>();
  with_null->visited()["hall"] = nullptr;
  for (const Case& c : {Case{"path as scene name", with_path, "refused"},
                        Case{"visited entry without scene", with_null, "without scene"},
                        Case{"dots as visited name", with_dots, "refused"},
                        Case{"plain base game", std::make_shared<logic::BaseGame>(), ""}}) {
    SCOPED_TRACE(c.name);
    auto loaded = ov::OrlenValeGameSession::read_saved_game(save_bytes(c.game), "memory");
    EXPECT_FALSE(loaded.game);
    EXPECT_NE(loaded.error.find(c.cause), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find("memory"), std::string::npos) << loaded.error;
  }
  // A negative visited count: after the header, the game's identity, name
  // and size, and six int32 fields of its body.
  std::string bytes = save_bytes(std::make_shared<ov::OrlenValeGame>());
  const size_t at = 21 + 4 + 8 + std::strlen(ov::OrlenValeGame::factory_name) + 4 + 6 * 4;
  ASSERT_EQ(bytes.substr(at, 4), i32(0));
  bytes.replace(at, 4, i32(-2));
  auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes, "memory");
  EXPECT_FALSE(loaded.game);
  EXPECT_NE(loaded.error.find("count"), std::string::npos) << loaded.error;
}

}  // namespace
