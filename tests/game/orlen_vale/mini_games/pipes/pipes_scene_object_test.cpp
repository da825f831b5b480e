// The pipes mini-game in its scene: the board, chains and pictures it reads
// from the level, its opening and closing fades, submits, the actions it
// runs, what it takes from the scene while it runs, and its saved record.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/mini_games/mini_games_test_support.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "pipes_test_support.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace pipes = halvo::mobrin_game::pipes;
namespace logic = halvo::mobrin_game::logic;
using pipes::Node;
using scene_object_records::Read;
using scene_object_records::Written;

constexpr uint32_t kMark = 0xFFFF0000u;

// Runs the game with recorders that must be in place before the game is added, because the opening
// fade is posted while the board is being built. For that reason the tests call Start() here and
// not the base fixture's StartPipes(), which adds no recorders.
class PipesSceneObjectTest : public pipes_test::PipesFixture {
 protected:
  // The fades and the script records the game posts, recorded.
  void Listen() {
    world->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          // Other renderables go through the same action; the cast lets only the fades into the
          // list.
          if (auto fade = std::dynamic_pointer_cast<ov::AlphaFaderImageRenderable>(added.renderable)) {
            // These two checks run for each fade posted in a test, opening or closing, so a wrong
            // layer fails whichever test caused it.
            EXPECT_EQ(added.render_set, 0);
            EXPECT_EQ(added.layer, 1);
            fades.push_back(fade);
          }
        });
    mini_games_test::RecordCustomActions(world->actions(), records);
  }
  // Starts the game with the input handler of the scene and the recorders.
  void Start() {
    // Listen() subscribes to the actions of the running world, so the game has to be started
    // first.
    StartBattery();
    Listen();
    input = ov::find_scene_input_handler(*world->scene);
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
    pipes = std::make_shared<ov::PipesMiniGameSceneObject>(kName);
    Add(pipes);
    // Stops at the very update that builds the control, so that tests can look at the state before
    // the next one. The limit of three turns a board that is never built into a failure and not an
    // endless loop.
    for (int i = 0; i < 3 && !pipes->control(); ++i) Update();
    ASSERT_TRUE(pipes->control());
    // Points into the game made here. SaveAndLoad() does not renew it, so after a load the tests
    // go through pipes->control().
    control = pipes->control().get();
  }
  // The fades run as the game screen runs them, then the game.
  void Run(float seconds) {
    // Adding 0.5 rounds to the nearest number of steps, so that float error cannot drop one: 2.1 s
    // gives 210 steps of 0.01 s.
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) {
      // Walks over a copy, because an update may make the game post another fade, and growing the
      // vector would invalidate the loop.
      for (const auto& fade : std::vector(fades))
        if (!fade->is_removed()) fade->update(0.01f);
      // The game comes after the fades, so it can see a fade that has ended within the same step.
      Update();
    }
  }
  // The game saved, out of the scene, and read back into a new object that
  // is not yet in the scene; the recorders start afresh.
  void SaveAndLoad() {
    // Written before the game leaves the scene, so the record holds the running state and not what
    // leaving makes of it.
    const std::string saved = Written(*pipes);
    world->scene->remove_object(pipes.get());
    records.clear();
    fades.clear();
    // Made without a name: the name has to come from the record.
    pipes = std::make_shared<ov::PipesMiniGameSceneObject>();
    ASSERT_TRUE(Read(saved, *pipes));
  }
  bool InScene() const { return world->scene->find_object(pipes.get()) != nullptr; }
  size_t Records(const std::string& name) const {
    return static_cast<size_t>(std::count(records.begin(), records.end(), name));
  }
  // A board whose chain from (0, 0) to (2, 0) is joined once (1, 0) turns.
  void WriteChainGame() {
    // Each of the three lists has an action of its own, so a recorded name tells which list ran:
    // show_interface at the start, hide_interface at the end, hide_inventory after a wrong submit.
    WriteGame("", Row({"0; 1; 0; 0", "1; 0; 1; 0", "0; 0; 0; 1"}) + Chains({{"0; 0", "2; 0"}}) +
                      "<on_start_actions actions='show_interface'/>"
                      "<actions actions='hide_interface'/>"
                      "<wrong_submit_actions actions='hide_inventory'/>");
  }

  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  // In the order they were posted. The shared pointers let Run() drive the fades and keep them
  // readable after the game has dropped them.
  std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
  std::vector<std::string> records;
};

TEST_F(PipesSceneObjectTest, TheBoardAndChainsAreCutToTheirLimitsAndNegativeSidesAreEmpty) {
  std::string chains = "<target_chains count='7'>";
  for (int n = 1; n <= 7; ++n)
    chains += "<target_" + std::to_string(n) + " start='" + std::to_string(n) + "; 0' end='0; " +
              std::to_string(n) + "' type='" + std::to_string(10 + n) + "'/>";
  WriteGame("", "<board dimensions='25; 3'/>" + chains + "</target_chains>");
  Start();
  EXPECT_EQ(pipes->board().width(), 20);
  EXPECT_EQ(pipes->board().height(), 3);
  ASSERT_EQ(pipes->board().chain_count(), 5);
  // The fifth chain is the last one kept, and its type 15 shows that the first five of the seven
  // are taken in order. Its end (0, 5) lies below the board of three rows and is kept as written.
  EXPECT_EQ(pipes->board().chain(4).type, 15);
  EXPECT_EQ(pipes->board().chain(4).start, (pipes::NodePosition{5, 0}));
  EXPECT_EQ(pipes->board().chain(4).end, (pipes::NodePosition{0, 5}));

  // Designers' edits go through the same cuts.
  struct Case {
    const char* dimensions;
    int32_t width, height;
  };
  // A negative width empties both sides, as -3; 4 gives 0 x 0, while a negative height leaves the
  // width alone, as 4; -1 gives 4 x 0.
  for (const Case& c : {Case{"3; 25", 3, 20}, Case{"-3; 4", 0, 0}, Case{"4; -1", 4, 0},
                        Case{"2; 2", 2, 2}}) {
    SCOPED_TRACE(c.dimensions);
    SetLevelValue(Path("/board"), "dimensions", c.dimensions);
    // No Update() comes between the edit and the check: the board is read again as part of the
    // edit.
    EXPECT_EQ(pipes->board().width(), c.width);
    EXPECT_EQ(pipes->board().height(), c.width == 0 ? 0 : c.height);
  }
  // A negative count reads no chain.
  SetLevelValue(Path("/target_chains"), "count", "-2");
  EXPECT_EQ(pipes->board().chain_count(), 0);
}

TEST_F(PipesSceneObjectTest, TilesGetTheirPicturesTurnedClockwise) {
  // Marked at row 1, column 6 of an 8 x 8 picture.
  WriteTile("lr", 6, 1, kMark);
  WriteTile("ltrb", 2, 3, kMark);
  // Connectors go top, right, bottom, left. The last tile is the lr picture as drawn, the first
  // needs it turned once, and the second uses ltrb as it is. The third has the connector value 2,
  // for which there is no picture.
  WriteGame("", Row({"1; 0; 1; 0", "1; 1; 1; 1", "2; 0; 2; 0", "0; 1; 0; 1"}));
  Start();
  // Lists every marked pixel, so comparing with a single spot also proves that the mark was not
  // copied twice.
  const auto marked = [](const std::shared_ptr<Kovra::MemoryImage>& image) {
    std::vector<std::pair<int, int>> spots;  // (row, column)
    const uint32_t* bits = image->GetBits();
    for (int r = 0; r < image->GetHeight(); ++r)
      for (int c = 0; c < image->GetWidth(); ++c)
        if (bits[r * image->GetWidth() + c] == kMark) spots.emplace_back(r, c);
    return spots;
  };
  const auto& board = pipes->board();
  ASSERT_TRUE(pipes->picture(board.node(3, 0)));
  EXPECT_EQ(marked(pipes->picture(board.node(3, 0))), (std::vector<std::pair<int, int>>{{1, 6}}));
  // (r, c) = (1, 6) goes to (c, n - 1 - r) = (6, 6).
  ASSERT_TRUE(pipes->picture(board.node(0, 0)));
  EXPECT_EQ(marked(pipes->picture(board.node(0, 0))), (std::vector<std::pair<int, int>>{{6, 6}}));
  ASSERT_TRUE(pipes->picture(board.node(1, 0)));
  EXPECT_EQ(marked(pipes->picture(board.node(1, 0))), (std::vector<std::pair<int, int>>{{3, 2}}));
  EXPECT_FALSE(pipes->picture(board.node(2, 0)));
  EXPECT_FALSE(pipes->picture(Node()));
  // The lr picture, its turned copy and ltrb. Turning lr twice, or ltrb at all, gives connectors
  // that already have a picture, so nothing is added.
  EXPECT_EQ(pipes->pictures().size(), 3u);
}

TEST_F(PipesSceneObjectTest, APictureThatIsNotSquareGivesTransparentCopies) {
  WritePicture(std::string("mini_games/") + kName + "/rb", scene_objects_test::Picture(8, 4, kMark));
  WriteGame("", Row({"0; 1; 1; 0"}));
  Start();
  const auto original = pipes->picture(Node(0, 1, 1, 0));
  ASSERT_TRUE(original);
  EXPECT_EQ(original->GetWidth(), 8);
  // The three other turns of the rb tile. Their copies may be 4 x 8 or 8 x 4, which is 32 pixels
  // either way, and none of the marked source pixels may show up in them.
  for (const Node& key : {Node(0, 0, 1, 1), Node(1, 0, 0, 1), Node(1, 1, 0, 0)}) {
    const auto copy = pipes->picture(key);
    ASSERT_TRUE(copy);
    const bool turned = copy->GetWidth() == 4 && copy->GetHeight() == 8;
    const bool back = copy->GetWidth() == 8 && copy->GetHeight() == 4;
    EXPECT_TRUE(turned || back);
    const uint32_t* bits = copy->GetBits();
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bits[i], 0u) << i;
  }
}

TEST_F(PipesSceneObjectTest, TheBoardFadesInAndTheOnStartActionsRunOneUpdateAfterTheBuild) {
  WriteChainGame();
  Start();
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->start_alpha(), 0.0f);
  EXPECT_EQ(fades[0]->end_alpha(), 1.0f);
  EXPECT_EQ(fades[0]->duration(), 2.0f);
  // While the fade runs it stands in for the board, so the control itself stays hidden.
  EXPECT_FALSE(control->is_visible());
  EXPECT_EQ(Records("show_interface"), 0u);
  Update();
  EXPECT_EQ(Records("show_interface"), 1u);
  // A little more than the 2 s of the fade, so that rounding in the small steps cannot leave it
  // unfinished.
  Run(2.1f);
  EXPECT_TRUE(control->is_visible());
  EXPECT_FALSE(pipes->fade_in());
  EXPECT_EQ(Records("show_interface"), 1u);
}

// With no chain to join the board counts as solved from the start, which is why the real submit
// button shows at once.
TEST_F(PipesSceneObjectTest, WithoutChainsEverySubmitCompletes) {
  WriteGame("", Row({"0; 0; 0; 0"}));
  Start();
  EXPECT_TRUE(control->submit_button().is_visible());
  EXPECT_FALSE(control->failed_submit_button().is_visible());
  pipes->submit();
  EXPECT_TRUE(pipes->complete());
}

TEST_F(PipesSceneObjectTest, UnsolvedSubmitsRunTheWrongSubmitListEachTime) {
  WriteChainGame();
  Start();
  EXPECT_FALSE(control->submit_button().is_visible());
  for (size_t n = 1; n <= 2; ++n) {
    pipes->submit();
    EXPECT_FALSE(pipes->complete());
    EXPECT_EQ(Records("hide_inventory"), n);
  }
  // Gives a closing fade the chance to start, since after a solved submit it appears only at the
  // next update.
  Update();
  EXPECT_FALSE(pipes->fade_out());
}

TEST_F(PipesSceneObjectTest, ASolvedSubmitFadesOutThenRunsTheActionsAndLeaves) {
  WriteChainGame();
  Start();
  Run(2.1f);
  // One quarter turn takes the middle tile from 1, 0, 1, 0 to 0, 1, 0, 1 and joins the chain.
  control->rotate_cell(1, {1, 0});
  pipes->submit();
  // The game is complete from the submit itself; the fade, the actions and the leaving follow in
  // later updates.
  EXPECT_TRUE(pipes->complete());
  EXPECT_EQ(Records("hide_inventory"), 0u);
  Update();
  ASSERT_TRUE(pipes->fade_out());
  const auto fade = pipes->fade_out();
  EXPECT_EQ(fade->start_alpha(), 1.0f);
  EXPECT_EQ(fade->end_alpha(), 0.0f);
  EXPECT_EQ(fade->duration(), 2.0f);
  EXPECT_FALSE(control->is_visible());
  // At 1.9 s of 2 s nothing may have run yet; the next 0.2 s carries the fade past its end.
  Run(1.9f);
  EXPECT_EQ(Records("hide_interface"), 0u);
  EXPECT_TRUE(InScene());
  Run(0.2f);
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_FALSE(InScene());
  // Leaving gave the scene's clicks and the battery back.
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_FALSE(battery->has_hint_handler());
}

TEST_F(PipesSceneObjectTest, WhileActiveTheClicksAreBlockedOnceAndHintsChargeTheDirectPrice) {
  WriteChainGame();
  Start();
  // Start() has already run one or more updates, so a count of 1 shows that the block is not
  // repeated with each of them.
  EXPECT_EQ(input->block_count(), 1);
  ASSERT_TRUE(battery->has_hint_handler());
  EXPECT_EQ(pipes->hint_price(), battery->direct_hint_price());
  // No hint picture: nothing shown, nothing charged.
  battery->set_level(1.0f);
  battery->want_hint(AddTakeable("key", 1));
  EXPECT_EQ(battery->level(), 1.0f);
  // Taking the game out by hand, unfinished, must give back the same things as finishing it: the
  // clicks, the battery's hint handler and the control.
  world->scene->remove_object(pipes.get());
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_FALSE(battery->has_hint_handler());
  EXPECT_FALSE(pipes->control());
}

TEST_F(PipesSceneObjectTest, AHintWithAPictureChargesTheDirectPrice) {
  WritePicture("hint_pipes", scene_objects_test::Picture(4, 4));
  WriteGame("hint_image_id='hint_pipes'", Row({"1; 0; 1; 0"}));
  Start();
  battery->set_level(1.0f);
  battery->want_hint(AddTakeable("key", 1));
  // The level stops at zero if the price is more than the full charge.
  EXPECT_FLOAT_EQ(battery->level(), std::max(0.0f, 1.0f - battery->direct_hint_price()));
}

TEST_F(PipesSceneObjectTest, LoadedMidGameShowsTheSavedBoardAtOnce) {
  WriteChainGame();
  Start();
  Update();
  // The chain is joined but not submitted, so the loaded board must be solved while the game is
  // still not complete.
  control->rotate_cell(1, {1, 0});
  ASSERT_NO_FATAL_FAILURE(SaveAndLoad());
  EXPECT_TRUE(pipes->loaded());
  EXPECT_EQ(pipes->name(), kName);
  Add(pipes);
  // Two updates, because a fresh game would run its on-start actions in the one after the build; a
  // loaded game must run them in neither.
  Update(), Update();
  ASSERT_TRUE(pipes->control());
  EXPECT_TRUE(pipes->control()->is_visible());
  EXPECT_TRUE(fades.empty());
  EXPECT_EQ(Records("show_interface"), 0u);
  EXPECT_EQ(pipes->board().node(1, 0), Node(0, 1, 0, 1));
  EXPECT_TRUE(pipes->board().all_chains_connected());
  EXPECT_FALSE(pipes->complete());
}

TEST_F(PipesSceneObjectTest, SavedDuringTheClosingFadeItWaitsThenFadesOutAndFinishesAgain) {
  WriteTile("lr", 1, 1, kMark);
  WriteChainGame();
  Start();
  control->rotate_cell(1, {1, 0});
  pipes->submit();
  Update();
  ASSERT_TRUE(pipes->fade_out());
  ASSERT_NO_FATAL_FAILURE(SaveAndLoad());
  EXPECT_TRUE(pipes->complete());
  // The scene's resources are being loaded again: the game waits.
  world->scene->remove_object(resources.get());
  resources = Add(std::make_shared<ov::SceneResourcesObject>());
  // Without this the wait below would prove nothing, as the resources might already be loaded.
  ASSERT_LT(resources->loaded_count(), resources->resource_count());
  Add(pipes);
  Update();
  EXPECT_FALSE(pipes->control());
  EXPECT_TRUE(fades.empty());
  resources->load_all();
  Update();
  ASSERT_TRUE(pipes->control());
  // The saved fade itself is not restored: a complete game starts a new closing fade in the same
  // update that builds the board.
  ASSERT_TRUE(pipes->fade_out());
  EXPECT_FALSE(pipes->control()->is_visible());
  Run(2.1f);
  // SaveAndLoad() cleared the records, so this one run belongs to the loaded game.
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_EQ(Records("show_interface"), 0u);
  EXPECT_FALSE(InScene());
}

TEST_F(PipesSceneObjectTest, TheRecordIsTheNameTheBoardAndTheCompleteByte) {
  ov::PipesMiniGameSceneObject game("p1");
  game.board().resize(1, 1);
  game.board().node(0, 0) = Node(1, 0, 1, 0);
  game.board().add_chain({2, {0, 0}, {0, 0}});
  std::string golden;
  // Appends the four bytes lowest first, so the expected record does not depend on the byte order
  // of the machine.
  const auto i32 = [&](int32_t v) {
    for (int b = 0; b < 4; ++b) golden += static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
  };
  i32(0);
  i32(2);
  golden += "p1";
  i32(0), i32(0);  // board versions
  i32(1), i32(1), i32(0), i32(4);
  const int32_t values[4] = {1, 0, 1, 0};
  // Each connector is written as its direction byte, a zero and its value.
  for (uint8_t d = 0; d < 4; ++d) {
    golden += static_cast<char>(d);
    i32(0), i32(values[d]);
  }
  i32(1), i32(0), i32(2), i32(0), i32(0), i32(0), i32(0), i32(0), i32(0);
  // The complete byte comes last, which lets golden.back() below turn the same record into one of
  // a finished game.
  golden += '\0';
  EXPECT_EQ(Written(game), golden);

  ov::PipesMiniGameSceneObject back;
  ASSERT_TRUE(Read(golden, back));
  EXPECT_EQ(back.name(), "p1");
  EXPECT_EQ(back.board(), game.board());
  EXPECT_FALSE(back.complete());
  EXPECT_TRUE(back.loaded());
  golden.back() = '\1';
  ASSERT_TRUE(Read(golden, back));
  EXPECT_TRUE(back.complete());
  // A record cut short fails the read.
  EXPECT_FALSE(Read(golden.substr(0, golden.size() - 1), back));
}

// The kind is matched by exact case, and an empty name is refused even for a known kind.
TEST(PipesCreation, StartMiniGameMakesThePipesKindOnly) {
  const auto made = ov::create_mini_game_object("pipes", "board");
  const auto* game = dynamic_cast<ov::PipesMiniGameSceneObject*>(made.get());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->name(), "board");
  EXPECT_FALSE(ov::create_mini_game_object("Pipes", "board"));
  EXPECT_FALSE(ov::create_mini_game_object("pipes", ""));
}

}  // namespace
