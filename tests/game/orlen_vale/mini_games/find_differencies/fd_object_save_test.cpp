// The find-the-differences game and its spots saved and loaded: the records
// byte for byte, a restored game that keeps its differences and counts and
// shows its control without fading in, a game saved after completion or
// left during its closing fade that closes at once, and records that fail
// (references of another class, empty references, bad counts).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fd_object_test_support.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/stream.h"
#include "support/RecordBytes.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using Bytes = test_support::RecordBytes;
using ObjectList = std::vector<std::shared_ptr<logic::BaseSceneObject>>;
using scene_object_records::Read;
using scene_object_records::Written;

// The objects through a real object stream, as a saved scene carries them.
std::string SaveObjects(const ObjectList& objects) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  // LoadObjects reads this header back first, so the two helpers must stay a pair.
  out.write_header();
  out << objects;
  EXPECT_TRUE(out.good());
  return buffer.str();
}
// Reading can fail in two ways, by a halvo exception or by a stream left in a bad state; both give
// false. Other exceptions pass through to the test.
bool LoadObjects(const std::string& bytes, ObjectList& objects) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  try {
    in.read_header();
    in >> objects;
  } catch (const halvo::Exception&) {
    return false;
  }
  return in.good();
}

// Adds a save and load in mid-scene to the shared fixture. After SaveAndLoad, game_object is the
// restored game, and pointers taken earlier still refer to the old objects.
class FdObjectSaveTest : public fd_object_test::FdFixture {
 protected:
  // The spots and the game, saved in scene order, taken out of the scene
  // and read back in their place; the recorders start afresh.
  void SaveAndLoad() {
    // Spots and game go into one list, so that the game's references to its spots come back as the
    // same objects the scene receives.
    ObjectList saved;
    for (size_t i = 0; i < world->scene->object_count(); ++i) {
      const auto& object = world->scene->object_at(i);
      if (std::dynamic_pointer_cast<ov::FindDifferenciesSpotSceneObject>(object) ||
          object == game_object)
        saved.push_back(object);
    }
    // The bytes are taken before the removal, so that leaving the scene cannot change what is
    // saved.
    const std::string bytes = SaveObjects(saved);
    for (const auto& object : saved) world->scene->remove_object(object.get());
    // Cleared after the removal: what the tests find later was recorded by the restored objects.
    fades.clear();
    records.clear();
    ObjectList loaded;
    ASSERT_TRUE(LoadObjects(bytes, loaded));
    ASSERT_EQ(loaded.size(), saved.size());
    // Dropped first, so the assertion at the end proves that a game was really among the loaded
    // objects.
    game_object.reset();
    for (const auto& object : loaded) {
      if (auto game = std::dynamic_pointer_cast<ov::FindDifferenciesMiniGameSceneObject>(object))
        game_object = game;
      Add(object);
    }
    ASSERT_TRUE(game_object);
  }
};

TEST_F(FdObjectSaveTest, RecordsAreTheirVersionAndFieldsAndReadBack) {
  ov::FindDifferenciesSpotSceneObject spot("lamp", "fd");
  spot.set_difference(true);
  // Version 0, the spot's name, its game's name, then one byte for the difference.
  EXPECT_EQ(Written(spot), Bytes{}.i32(0).str("lamp").str("fd").u8(1).bytes);
  ov::FindDifferenciesSpotSceneObject read;
  ASSERT_TRUE(Read(Written(spot), read));
  EXPECT_EQ(read.name(), "lamp");
  EXPECT_EQ(read.game_name(), "fd");
  EXPECT_TRUE(read.is_difference());

  const ov::FindDifferenciesMiniGameSceneObject fresh("fd");
  // After version and name come the number of spots, the complete byte, the total and the found
  // count, all zero in a new game.
  EXPECT_EQ(Written(fresh), Bytes{}.i32(0).str("fd").i32(0).u8(0).i32(0).i32(0).bytes);

  ov::FindDifferenciesSceneObject item("fd_task", 3);
  ov::FindDifferenciesSceneObject item_read;
  const std::string item_bytes = Written(item);
  // Just the four version bytes are compared here; reading the item back covers its name.
  EXPECT_EQ(item_bytes.substr(0, 4), Bytes{}.i32(0).bytes);
  ASSERT_TRUE(Read(item_bytes, item_read));
  EXPECT_EQ(item_read.name(), "fd_task");
}

TEST_F(FdObjectSaveTest, BadRecordsFailTheRead) {
  // A record of a game whose spot list holds the given objects.
  const auto game_record = [](const ObjectList& spots, int32_t total, int32_t found) {
    // The record is written by hand, so it can hold references and counts that a game would not
    // produce. It has no stream header, like the bare records among the cases.
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    halvo::io::OStream out(&buffer);
    out << int32_t{0} << std::string("fd") << spots << true << total << found;
    return buffer.str();
  };
  const auto spot = std::make_shared<ov::FindDifferenciesSpotSceneObject>("a", "fd");
  const auto material = std::make_shared<ov::MaterialSceneObject>("cup", 1);
  struct Case {
    const char* what;
    std::string bytes;
    bool good;
  };
  // The first case must succeed: it shows that the hand-written layout is right, so the others
  // fail for the reason they name. The one with too many spots claims 1048576 of them with no data
  // behind, and the last ends before the two counts.
  const Case cases[] = {
      {"a spot", game_record({spot}, 1, 0), true},
      {"another class", game_record({spot, material}, 2, 0), false},
      {"an empty reference", game_record({nullptr}, 1, 0), false},
      {"a negative total", game_record({}, -1, 0), false},
      {"a negative found", game_record({}, 1, -3), false},
      {"version 1", Bytes{}.i32(1).str("fd").i32(0).u8(0).i32(0).i32(0).bytes, false},
      {"too many spots", Bytes{}.i32(0).str("fd").i32(1 << 20).bytes, false},
      {"cut short", Bytes{}.i32(0).str("fd").i32(0).u8(0).bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case; its name "before" reveals a read that stored fields before it
    // failed.
    ov::FindDifferenciesMiniGameSceneObject game("before");
    EXPECT_EQ(Read(c.bytes, game), c.good);
    if (c.good) {
      EXPECT_TRUE(game.restored());
      ASSERT_EQ(game.spot_count(), 1u);
      EXPECT_EQ(game.spot_at(0)->name(), "a");
    } else {
      EXPECT_EQ(game.name(), "before") << "a failed read keeps the object as it was";
      EXPECT_EQ(game.spot_count(), 0u);
    }
  }
  ov::FindDifferenciesSpotSceneObject spot_read("before", "x");
  // The fields are well formed and the version alone is wrong.
  EXPECT_FALSE(Read(Bytes{}.i32(2).str("a").str("fd").u8(1).bytes, spot_read));
  EXPECT_EQ(spot_read.name(), "before");
}

TEST_F(FdObjectSaveTest, AGameRestoredWhilePlayingKeepsItsSpotsAndCountsAndDoesNotFadeIn) {
  // Three of four candidates are drawn. The plain "p" is on level 0 and so comes first among the
  // spots.
  WriteGame("diff_count='3'", {{"a", true, 0, 0, 1},
                               {"b", true, 20, 0, 1},
                               {"c", true, 40, 0, 1},
                               {"d", true, 60, 0, 1},
                               {"p", false, 0, 30, 0}});
  StartFd();
  RunFades(2.1f);
  // Index 0 is "p", so index 1 is the first drawn difference, whichever that is.
  const std::string first_difference = SpotNames().at(1);
  game_object->difference_found(first_difference);
  Update();
  const auto names = SpotNames();
  // Three differences and "p", less the one found.
  ASSERT_EQ(names.size(), 3u);
  const int attached_before = attached;

  SaveAndLoad();
  EXPECT_TRUE(game_object->restored());
  // The total stays at the three drawn, although just two differences are still open.
  EXPECT_EQ(game_object->total_count(), 3u);
  EXPECT_EQ(game_object->found_count(), 1u);
  EXPECT_EQ(SpotNames(), names);
  // The game's spots are the scene's restored objects, and nothing new is drawn.
  const auto scene_spots = SceneSpots();
  ASSERT_EQ(scene_spots.size(), names.size());
  // Pointers are compared, not names: a game holding its own copies of the spots would fail here.
  for (size_t i = 0; i < scene_spots.size(); ++i)
    EXPECT_NE(std::find(scene_spots.begin(), scene_spots.end(), game_object->spot_at(i)),
              scene_spots.end());
  Update();
  ASSERT_TRUE(game_object->control());
  EXPECT_EQ(attached, attached_before + 1);
  EXPECT_TRUE(fades.empty()) << "no fade-in";
  EXPECT_TRUE(game_object->control()->is_visible());
  EXPECT_EQ(SpotNames(), names);
  // The game goes on where it was.
  game_object->difference_found(names[1] == "p" ? names[2] : names[1]);
  Update();
  EXPECT_EQ(game_object->found_count(), 2u);
}

TEST_F(FdObjectSaveTest, AGameSavedOrLeftDuringItsClosingFadeRunsItsActionsAtOnceAndLeaves) {
  // Both ways out of the closing fade must end alike, as the fade itself is neither saved nor kept
  // when the scene is left.
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved and loaded" : "scene left and entered");
    WriteGame("", {{"a", true, 0, 0, 0}}, "<actions actions='hide_interface'/>");
    // The second pass goes on in the world of the first and just adds another game.
    if (!world) Listen();
    AddGame();
    UntilControl();
    game_object->difference_found("a");
    Update();
    ASSERT_TRUE(game_object->complete());
    ASSERT_TRUE(game_object->fade_out());
    // The closing fade is cut off part way, before the actions have run.
    RunFades(0.5f);
    ASSERT_TRUE(InScene());
    if (save) {
      SaveAndLoad();
    } else {
      world->scene->on_deactivate();
      EXPECT_FALSE(game_object->fade_out()) << "the fade goes with the scene";
      // SaveAndLoad clears the records itself; this branch has to do it by hand.
      records.clear();
      world->scene->on_activate();
    }
    // Neither loading nor entering the scene runs the actions; the next update does, once, without
    // a new fade.
    EXPECT_EQ(Records("hide_interface"), 0u);
    Update();
    EXPECT_EQ(Records("hide_interface"), 1u);
    EXPECT_FALSE(InScene());
    EXPECT_FALSE(game_object->control());
  }
}

TEST_F(FdObjectSaveTest, AGameSavedBeforeItWasBuiltIsBuiltAfterLoading) {
  WriteGame("", {{"a", true, 0, 0, 0}});
  Listen();
  world->scene->remove_object(resources.get());
  auto loading = Add(std::make_shared<ov::SceneResourcesObject>());
  AddGame();
  Update();
  ASSERT_FALSE(game_object->built());
  // The record holds no spots and zero counts. Once restored, such a game must still wait for the
  // table and not pass for one with nothing to find.
  SaveAndLoad();
  Update();
  EXPECT_FALSE(game_object->built()) << "still waiting for the table";
  EXPECT_TRUE(InScene());
  // The unloaded table was not among the saved objects, so it is still in the scene and can finish
  // now.
  loading->load_all();
  Update();
  EXPECT_TRUE(game_object->built());
  EXPECT_EQ(game_object->total_count(), 1u);
  EXPECT_FALSE(game_object->complete());
}

}  // namespace
