// The computer's code in a scene: the note that brings it, the holder that
// keeps it through a saved game, and the lookup the code pad starts from.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"
#include "halvo/stream.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace password_holders_test {

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using game_test::Bytes;

class PasswordHoldersTest : public scene_objects_test::SceneObjectsFixture {};

// Each object's class and the code of every holder, in scene order.
std::vector<std::string> Order(const logic::BaseScene& scene) {
  std::vector<std::string> out;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const logic::BaseSceneObject* object = scene.object_at(i).get();
    if (const auto* holder = dynamic_cast<const ov::PasswordHolderSceneObject*>(object))
      out.push_back("holder " + holder->code());
    else if (dynamic_cast<const ov::NotePadPrintPasswordHolderSceneObject*>(object))
      out.push_back("note");
    else if (dynamic_cast<const ov::MaterialSceneObject*>(object))
      out.push_back("material");
    else
      out.push_back("other");
  }
  return out;
}

TEST_F(PasswordHoldersTest, ANoteAppendsOneHolderOfItsCodeThatASavedGameKeeps) {
  MakeWorld();
  std::vector<std::string> expected = Order(*world->scene);
  Add(std::make_shared<ov::MaterialSceneObject>("cup", 3));
  Add(std::make_shared<ov::NotePadPrintPasswordHolderSceneObject>("note", 5));
  Add(std::make_shared<ov::MaterialSceneObject>("lamp", 4));
  expected.insert(expected.end(), {"material", "note", "holder 58274", "material"});
  ASSERT_EQ(Order(*world->scene), expected);

  // Through a real stream: the holder is read back once, the note adds none.
  std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  {
    halvo::io::OStream out(&buffer);
    out.write_header();
    out << world->scene;
  }
  std::shared_ptr<ov::OrlenValeScene> loaded;
  {
    halvo::io::IStream in(&buffer);
    in.read_header();
    in >> loaded;
    ASSERT_TRUE(in.good());
  }
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Order(*loaded), expected);
  const auto holder = ov::find_password_holder(*loaded);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->code(), "58274");
}

TEST_F(PasswordHoldersTest, EveryArrivalOfANoteAddsAHolderAndTheLookupTakesTheFirst) {
  MakeWorld();
  EXPECT_EQ(ov::find_password_holder(*world->scene), nullptr);
  std::vector<std::string> expected = Order(*world->scene);
  auto own = Add(std::make_shared<ov::PasswordHolderSceneObject>("111"));
  auto note = Add(std::make_shared<ov::NotePadPrintPasswordHolderSceneObject>("note", 5));
  world->scene->remove_object(note.get());
  Add(note);
  expected.insert(expected.end(), {"holder 111", "holder 58274", "note", "holder 58274"});
  EXPECT_EQ(Order(*world->scene), expected);
  EXPECT_EQ(ov::find_password_holder(*world->scene), own);
  // A note in no scene has nowhere to put one.
  ov::NotePadPrintPasswordHolderSceneObject lone("note", 5);
  lone.on_added();
}

TEST(PasswordHolderRecord, IsVersionZeroAndTheCodeAndReadsBack) {
  const struct { const char* code; } cases[] = {{""}, {"58274"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ov::PasswordHolderSceneObject holder(c.code);
    const std::string bytes =
        game_test::written([&](halvo::io::OStream& out) { holder.write(out); });
    EXPECT_EQ(bytes, Bytes{}.i32(0).str(c.code).data);
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    ov::PasswordHolderSceneObject read("stale");
    read.read(in);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(buffer.in_avail(), 0);
    EXPECT_EQ(read.code(), c.code);
  }
  EXPECT_EQ(ov::PasswordHolderSceneObject().code(), "");
}

}  // namespace

}  // namespace password_holders_test
