// The find-the-differences game in its scene: the differences it draws and
// the order of its spots, what waits for the scene's resources, clicks that
// find or miss, hints and their markers, the progress title of its task
// item, and its end (with and without differences to find).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "fd_object_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace fd_object_game_test {

namespace {

namespace ov = halvo::orlen_vale;
using fd_object_test::Element;
using fd_object_test::kClear;
using fd_object_test::kOpaque;
using fd_object_test::kSide;
using scene_objects_test::Picture;

// Each Element reads as name, difference or not, x, y and deep level; the sorting and hint tests
// depend on that order of fields.
class FdObjectGameTest : public fd_object_test::FdFixture {
 protected:
  // Seven candidate differences d0..d6 and one plain element.
  static std::vector<Element> SevenCandidates() {
    std::vector<Element> elements{{"plain", false, 0, 0, 0}};
    // The candidates stand 20 apart, d0 at x 0 to d6 at x 120, on deep level 1. The plain element
    // is on level 0, so it sorts before them.
    for (int i = 0; i < 7; ++i) elements.push_back({"d" + std::to_string(i), true, 20 * i, 40, 1});
    return elements;
  }
};

TEST_F(FdObjectGameTest, DiffCountDrawsThatManyElseEveryCandidate) {
  struct Case {
    const char* attributes;
    uint32_t total;
  };
  // Of these values just 3 limits the draw. A missing, zero or negative count, and one equal to or
  // above the seven candidates, gives all seven.
  const Case cases[] = {{"diff_count='3'", 3}, {"", 7},  {"diff_count='0'", 7},
                        {"diff_count='-2'", 7}, {"diff_count='9'", 7}, {"diff_count='7'", 7}};
  // One game per case, each with its own set and pictures.
  std::string games;
  for (size_t i = 0; i < std::size(cases); ++i)
    games += GameXml("fd" + std::to_string(i), cases[i].attributes, SevenCandidates());
  WriteGames(games);
  Listen();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.attributes);
    // The spots of earlier cases may still be in the scene, so the check is on growth: the first
    // case must add 3 + 1 = 4 spots, the others 7 + 1 = 8.
    const size_t spots_before = SceneSpots().size();
    AddGame("fd" + std::to_string(i));
    UntilControl();
    EXPECT_EQ(game_object->total_count(), c.total);
    EXPECT_EQ(game_object->found_count(), 0u);
    // Only the drawn differences entered the scene, each once, with the plain one.
    const auto spots = SceneSpots();
    ASSERT_EQ(spots.size(), spots_before + c.total + 1);
    size_t differences = 0;
    // New spots are expected at the end of the scene's list, so those from spots_before on must
    // carry this game's name.
    for (size_t s = spots_before; s < spots.size(); ++s) {
      differences += spots[s]->is_difference() ? 1 : 0;
      EXPECT_EQ(spots[s]->game_name(), "fd" + std::to_string(i));
    }
    EXPECT_EQ(differences, c.total);
    // spot_count includes the plain element, while total_count covers the differences alone.
    EXPECT_EQ(game_object->spot_count(), c.total + 1);
    // The missing default was written into the level.
    EXPECT_NE(LevelValue("root/scenes/room/mini_games/fd" + std::to_string(i), "diff_count"), "<none>");
  }
}

TEST_F(FdObjectGameTest, DrawsComeFromTheSharedGeneratorAndRepeatWithItsSeed) {
  // Both sets offer the same candidates, so the two draws can be compared by name.
  WriteGames(GameXml("first", "diff_count='3'", SevenCandidates()) +
             GameXml("second", "diff_count='3'", SevenCandidates()));
  Listen();
  std::vector<std::vector<std::string>> drawn;
  for (const char* name : {"first", "second"}) {
    // The generator is shared, so the first game's draw moves it on. It is seeded again before
    // each game; otherwise the second draw would continue the sequence instead of repeating it.
    Kovra::SeedSharedRand(1234u);
    AddGame(name);
    UntilControl();
    drawn.push_back(SpotNames());
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  // Three drawn differences and the plain element. The comparison above also covers their order.
  EXPECT_EQ(drawn[0].size(), 4u);
}

TEST_F(FdObjectGameTest, SpotsSortByDeepLevelWithPlainOnesFirstOnATie) {
  // Resource (name) order a, b, c, d; "a" the only difference.
  WriteGame("", {{"a", true, 0, 0, 2}, {"b", false, 0, 0, 2}, {"c", false, 0, 0, 1},
                 {"d", false, 0, 0, 3}});
  StartFd();
  // "c" is on level 1 and "d" on level 3. "a" and "b" tie on level 2, where the plain "b" goes
  // first although "a" comes before it by name.
  EXPECT_EQ(SpotNames(), (std::vector<std::string>{"c", "b", "a", "d"}));
  for (size_t i = 0; i < game_object->spot_count(); ++i)
    ASSERT_TRUE(game_object->spot_at(i)->renderable()) << "an active spot has its picture";
  // An index past the end gives a null spot, so callers can probe without checking the count
  // first.
  EXPECT_EQ(game_object->spot_at(99), nullptr);
}

TEST_F(FdObjectGameTest, LayerPositionsGiveTheDefaultsAndShadowsAndShadowPicturesAreNoElements) {
  // "a" has no level entry: the layer file places it; "b" is not in the file.
  WriteElementPicture("a");
  WriteElementPicture("b");
  WriteShadow("a");
  Write(ov::scene_mini_games_folder(kScene) + "/" + kName + "/layer_positions.xml",
        "<root><a position=\"7; 8\" deep_level=\"4\"/><a_shadow position=\"9; 11\"/></root>");
  WriteScene("<objects/><mini_games><fd><objects><a diff='true'/></objects></fd></mini_games>");
  StartFd();
  // Two spots show that the shadow picture was not taken for an element. "b" has no level given
  // and sorts before "a", which gets level 4 from the layer file.
  EXPECT_EQ(SpotNames(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(LevelValue(Path("/objects/a"), "position"), "7; 8");
  EXPECT_EQ(LevelValue(Path("/objects/a"), "deep_level"), "4");
  // The offset is the shadow's position less the element's: (9, 11) - (7, 8) = (2, 3).
  EXPECT_EQ(LevelValue(Path("/objects/a"), "shadow_offset"), "2; 3");
  EXPECT_EQ(LevelValue(Path("/objects/b"), "position"), "0; 0");
  EXPECT_EQ(LevelValue(Path("/objects/b"), "shadow_offset"), "<none>");
  const auto a = game_object->spot_at(1);
  EXPECT_EQ(a->deep_level(), 4);
  EXPECT_EQ(a->renderable()->position(), (halvo::math::Point2<int>{7, 8}));
  // The picture follows a designer's edit of its position.
  SetLevelValue(Path("/objects/a"), "position", "30; 31");
  EXPECT_EQ(a->renderable()->position(), (halvo::math::Point2<int>{30, 31}));
}

TEST_F(FdObjectGameTest, NothingIsListedOrBuiltBeforeEveryResourceIsLoaded) {
  WriteGame("", {{"a", true, 0, 0, 0}, {"b", false, 0, 0, 0}});
  Listen();
  // A table still loading: the game may not list it.
  world->scene->remove_object(resources.get());
  // This table takes the place of the fixture's loaded one and stays unloaded until load_all
  // below.
  auto loading = Add(std::make_shared<ov::SceneResourcesObject>());
  AddGame();
  // Several updates make sure the game goes on waiting. With no spots yet, its zero counts must
  // not be read as a game with nothing left to find.
  for (int i = 0; i < 3; ++i) Update();
  EXPECT_FALSE(game_object->built());
  EXPECT_EQ(game_object->spot_count(), 0u);
  EXPECT_TRUE(SceneSpots().empty());
  EXPECT_FALSE(game_object->control());
  EXPECT_TRUE(InScene()) << "a game not built yet is not complete";
  loading->load_all();
  // A single update after the load is enough to list the elements, make the spots and build the
  // control.
  Update();
  EXPECT_TRUE(game_object->built());
  EXPECT_EQ(SpotNames(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(game_object->control());
}

TEST_F(FdObjectGameTest, StartMiniGameMakesTheGameAndItTakesTheSceneClicksWhileActive) {
  WriteGame("", {{"a", true, 0, 0, 0}});
  Listen();
  // Blocks are counted, so the test compares with the number before the start: the running game
  // adds exactly one and gives it back when it is removed.
  const int32_t blocks = input->block_count();
  Script("start_mini_game", {{"type", "find_differencies"}, {"name", kName}});
  // The script hands back no pointer, so the game is looked up in the scene by the name passed to
  // the action.
  game_object = ov::find_mini_game_by_name(*world->scene, kName);
  ASSERT_TRUE(game_object);
  EXPECT_EQ(input->block_count(), blocks + 1);
  EXPECT_EQ(ov::find_mini_game_by_name(*world->scene, "other"), nullptr);
  world->scene->remove_object(game_object.get());
  EXPECT_EQ(input->block_count(), blocks);
}

TEST_F(FdObjectGameTest, ClicksFindOnlyTheTopOpaqueDifferenceAndTheSecondBoardShiftsOntoTheFirst) {
  // Just two pixels of this picture are opaque, (8, 5) and (9, 5). At position (60, 0) they lie at
  // x 68 and 69 on the first board.
  WritePicture(std::string("mini_games/") + kName + "/half",
               Picture(kSide, kSide, kClear, {{8, 5, kOpaque}, {9, 5, kOpaque}}));
  WriteGame("",
            {{"d1", true, 0, 0, 1},    // under the plain element's left half
             {"p2", false, 5, 0, 2},   // plain, above d1 from x 5
             {"d3", true, 30, 0, 1},   // under d4 from x 35
             {"d4", true, 35, 0, 3}},
            "<first_board position='0; 0' dimensions='100; 50'/>"
            "<second_board position='200; 0' dimensions='100; 50'/>"
            "<objects><half diff='true' position='60; 0' deep_level='5'/></objects>");
  StartFd();
  Update();  // the pictures load at the layers' update
  // d1, d3, d4 and half; p2 is plain and does not count.
  ASSERT_EQ(game_object->total_count(), 4u);
  struct Case {
    int x, y;
    const char* found;  // "" for none
  };
  // The cases share one game and their order matters: d3 can be found at (37, 5) only after d4,
  // which covers it from x 35, has gone. On the second board 202 - 200 = 2 lies left of p2, which
  // starts at x 5, so d1 is hit there. 268 - 200 = 68 is column 8 of half, an opaque one.
  const Case cases[] = {
      {7, 5, ""},        // the plain element's opaque pixel absorbs the click
      {61, 5, ""},       // a transparent pixel of a difference
      {150, 5, ""},      // nothing there
      {37, 5, "d4"},     // of two overlapping differences the later one
      {37, 5, "d3"},     // found, d3 is the top picture there now
      {202, 5, "d1"},    // second board: tested at (2, 5)
      {268, 5, "half"},  // its opaque pixel, through the second board
  };
  uint32_t found = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    const size_t sounds = Played("find_differencies");
    const auto before = SpotNames();
    Click(c.x, c.y);
    // A miss must leave the spots as they were and play no find sound.
    if (*c.found == 0) {
      EXPECT_EQ(SpotNames(), before);
      EXPECT_EQ(Played("find_differencies"), sounds);
      continue;
    }
    ++found;
    EXPECT_EQ(game_object->found_count(), found);
    EXPECT_EQ(Played("find_differencies"), sounds + 1);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), c.found);
    for (const auto& name : SpotNames()) EXPECT_NE(name, c.found);
    for (const auto& spot : SceneSpots()) EXPECT_NE(spot->name(), c.found) << "left the scene";
    Update();
  }
  // One title for each of the four finds, so the misses announced nothing.
  EXPECT_EQ(titles.size(), 4u);
}

TEST_F(FdObjectGameTest, OnlyADifferencesNameCountsAsAFind) {
  WriteGame("", {{"a", true, 0, 0, 0}, {"p", false, 0, 0, 0}});
  // An unknown name, a plain element's name and the same name in another case are all ignored. The
  // update loop plays no part here, as the calls go straight to the game.
  StartFd();
  // A plain element is no difference: it stays, and found never passes total.
  for (const char* name : {"nobody", "", "p", "P"}) game_object->difference_found(name);
  EXPECT_EQ(game_object->found_count(), 0u);
  EXPECT_EQ(game_object->spot_count(), 2u);
  EXPECT_EQ(SceneSpots().size(), 2u);
  EXPECT_TRUE(titles.empty());
  // A real difference still counts after the ignored calls.
  game_object->difference_found("a");
  EXPECT_EQ(game_object->found_count(), 1u);
}

TEST_F(FdObjectGameTest, HintsMarkOneDifferenceReplaceItsMarkerAndAFindFadesIt) {
  WriteGame("", {{"a", true, 10, 20, 0}, {"p", false, 0, 0, 0}});
  StartFd();
  Update();
  const float price = game_object->hint_price();
  EXPECT_GT(price, 0.0f);
  // The recorder may already hold markers from the start, so the hint is measured against this
  // count.
  const size_t shown = markers.size();
  EXPECT_EQ(game_object->give_hint(), price);
  const auto first = game_object->hint_marker("a");
  ASSERT_TRUE(first);
  ASSERT_EQ(markers.size(), shown + 1);
  EXPECT_EQ(markers.back(), first);
  // The centre of the 10 x 10 picture at (10, 20).
  EXPECT_EQ(first->position(), (halvo::math::Point2<int>{15, 25}));
  EXPECT_EQ(game_object->hint_marker("p"), nullptr) << "plain elements are never hinted";

  // "a" is the only difference, so a second hint has to choose it again and replace its marker.
  // The full price is charged once more.
  EXPECT_EQ(game_object->give_hint(), price);
  const auto second = game_object->hint_marker("a");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->is_removed());
  Update();
  EXPECT_EQ(game_object->hint_marker_count(), 1u) << "a difference never carries two markers";

  // A find lets the marker fade quickly, unlike a replacement, which removes it at once. Hence it
  // is fast removing but not yet removed.
  game_object->difference_found("a");
  EXPECT_TRUE(second->is_fast_removing());
  EXPECT_FALSE(second->is_removed());
}

TEST_F(FdObjectGameTest, TheBatteryAsksTheGameWhileItRunsAndTheSceneAgainAfterwards) {
  WriteGame("", {{"a", true, 10, 20, 0}, {"b", true, 40, 20, 0}});
  StartFd();
  Update();
  ASSERT_TRUE(battery->has_hint_handler());
  // The battery starts full so that a drop in its level proves the game's hint was paid for.
  battery->set_level(1.0f);
  // Two differences are open, yet one request must give one marker.
  Want(AddTakeable("key", 1));
  EXPECT_EQ(game_object->hint_marker_count(), 1u) << "the game answered";
  EXPECT_LT(battery->level(), 1.0f);
  // Removal in mid-game has to take the handler off the battery as well; otherwise the battery
  // would go on asking a game that has left the scene.
  world->scene->remove_object(game_object.get());
  EXPECT_FALSE(battery->has_hint_handler());
  EXPECT_EQ(game_object->hint_marker_count(), 0u);
  EXPECT_TRUE(markers.back()->is_removed()) << "its markers leave with it";
}

TEST_F(FdObjectGameTest, AHintWithNothingLeftCostsNothingAndShowsNoMarker) {
  WriteGame("", {{"a", true, 0, 0, 0}}, "<actions actions='hide_interface'/>");
  StartFd();
  Update();
  game_object->difference_found("a");
  Update();
  ASSERT_TRUE(game_object->complete());
  // The running closing fade keeps the game in the scene, so the hint below reaches a game that is
  // complete but not gone.
  ASSERT_TRUE(game_object->fade_out()) << "closing";
  const size_t shown = markers.size();
  EXPECT_EQ(game_object->give_hint(), 0.0f);
  EXPECT_EQ(markers.size(), shown);
  EXPECT_EQ(game_object->hint_marker_count(), 0u);
}

TEST_F(FdObjectGameTest, TheGameEndsAfterItsFadeWithItsActionsAndGivesTheSceneBack) {
  WriteGame("", {{"a", true, 0, 0, 0}, {"b", true, 20, 0, 0}},
            "<actions actions='hide_interface'/>");
  StartFd();
  // Taken while the game holds its own block, so the end must show one less.
  const int32_t blocks = input->block_count();
  ASSERT_EQ(fades.size(), 1u) << "the opening fade";
  EXPECT_FALSE(game_object->control()->is_visible());
  // Long enough for a whole fade; the control stays hidden until the opening one has ended.
  RunFades(2.1f);
  EXPECT_TRUE(game_object->control()->is_visible());
  game_object->difference_found("a");
  // Completion is checked after an update. One find of two must not bring it about.
  Update();
  EXPECT_FALSE(game_object->complete());
  game_object->difference_found("b");
  Update();
  EXPECT_TRUE(game_object->complete());
  EXPECT_FALSE(game_object->control()) << "released at completion";
  ASSERT_EQ(fades.size(), 2u) << "the closing fade";
  EXPECT_EQ(Records("hide_interface"), 0u) << "the actions come after the fade";
  RunFades(2.1f);
  // Exactly one record: the actions run once, and by then the game has left the scene and returned
  // its input block.
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_FALSE(InScene());
  EXPECT_EQ(input->block_count(), blocks - 1);
  EXPECT_TRUE(SceneSpots().empty()) << "every spot was found";
}

TEST_F(FdObjectGameTest, ACompletionDuringTheOpeningFadeNeverShowsAReleasedControl) {
  WriteGame("", {{"a", true, 0, 0, 0}}, "<actions actions='hide_interface'/>");
  StartFd();
  // Half a second leaves the opening fade unfinished, so its end is still to come when the last
  // difference is found.
  RunFades(0.5f);
  game_object->difference_found("a");
  // No separate update follows the find: this run has to carry the game through completion,
  // closing fade and actions. The control is released at completion, so the opening fade must not
  // try to show it afterwards.
  RunFades(2.1f);
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_FALSE(InScene());
}

TEST_F(FdObjectGameTest, WithNothingToFindTheGameClosesAtOnceWithoutControlOrFades) {
  WriteGame("", {{"p", false, 0, 0, 0}}, "<actions actions='hide_interface'/>");
  Listen();
  AddGame();
  // Counted after the game is added, so any control attached by the update would show.
  const size_t attached_before = static_cast<size_t>(attached);
  Update();
  EXPECT_TRUE(game_object->complete());
  EXPECT_EQ(game_object->total_count(), 0u);
  EXPECT_TRUE(fades.empty());
  EXPECT_EQ(static_cast<size_t>(attached), attached_before);
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_FALSE(InScene());
  // Asking a finished game that has left the scene for a hint is allowed and costs nothing.
  EXPECT_EQ(game_object->give_hint(), 0.0f);
}

TEST_F(FdObjectGameTest, TheItemTitleShowsTheCountsOfItsGroupsGame) {
  WriteGame("diff_count='2'", SevenCandidates());
  // The skin must exist before the title is set in it, and the title before the item asks for it.
  halvo::mobrin::create_skin(manager.get());
  halvo::mobrin::skin().set_text("root/object_names/room/@fd_task", L"%found% of %total%");
  StartFd();
  auto item = Add(std::make_shared<ov::FindDifferenciesSceneObject>("fd_task", 1));
  item->set_group("elsewhere");
  // With no game to take counts from, the title keeps its placeholders unfilled.
  EXPECT_EQ(item->task_title(), L"%found% of %total%") << "no game of that name";
  item->set_group(kName);
  EXPECT_EQ(item->task_title(), L"0 of 2");
  // The two differences are drawn at random from seven, so the test takes the first spot that is
  // not the plain one.
  for (const auto& name : SpotNames()) {
    if (name == "plain") continue;
    game_object->difference_found(name);
    break;
  }
  EXPECT_EQ(item->task_title(), L"1 of 2");
}

}  // namespace

}  // namespace fd_object_game_test
