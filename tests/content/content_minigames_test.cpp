// The generated sample game's mini-games played headless, off the scenes'
// main path. In the hall: the pipe panel starts the pipes board, which fades
// in and runs its start list; a submit of the scrambled board runs the
// wrong-submit list; left and right clicks at the tiles' places on the
// screen mend the run (the second click on a tile waits for its turn to
// end), the submit fades the board out over 2 s, then the closing list
// swaps the panel for the mended one and the game leaves the scene. The
// stone dial is the circles puzzle's frame: clicked, it opens its (empty)
// puzzle. In the cellar: the key stone starts the rune monolith, whose two
// phases are repeated plate by plate; one wrong click plays "miss_plate"
// and replays the phase, and the won game opens the monolith.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/recording_sounds.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CirclesControl.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::pipes::NodePosition;

class SampleMiniGamesPlay : public content_support::MiniGamesWorld {
 protected:
  SampleMiniGamesPlay() : MiniGamesWorld("Halvo77/ContentMiniGames/quillfern", L"Sorrel") {}
};

// A press on the control at the middle of the tile's place on the screen:
// left (select) turns clockwise, right (context) counter-clockwise.
template <class Event>
void PressTile(ov::PipesMiniGameControl& control, int x, int y) {
  m::Input input;
  input.set_position(content_support::TileMiddle(control, x, y));
  Event event(input);
  control.handle_event(event);
}

TEST_F(SampleMiniGamesPlay, ThePipesBoardIsMendedByClicksAfterAWrongSubmit) {
  const auto hall = EnterHall();
  ASSERT_NE(hall, nullptr);
  ASSERT_EQ(Find<ov::PipesMiniGameSceneObject>(), nullptr);
  const auto panel = Named("pipe_panel");
  const auto mended = Named("pipe_panel_mended");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(mended, nullptr);
  EXPECT_FALSE(mended->is_visible());

  // The panel starts the game: the board fades in over 2 s, the scene's
  // clicks are taken once, and the start list runs after the build.
  Click("pipe_panel");
  const auto pipes = Find<ov::PipesMiniGameSceneObject>();
  ASSERT_NE(pipes, nullptr);
  EXPECT_EQ(pipes->name(), "water_pipes");
  ASSERT_TRUE(StepUntil([&] { return pipes->control() && !pipes->fade_in(); }));
  EXPECT_TRUE(game->has_global_mark("pipes_opened"));
  EXPECT_EQ(BlockCount(), 1);
  const auto control = pipes->control();
  ASSERT_TRUE(control->is_visible());
  const auto& board = pipes->board();
  ASSERT_EQ(board.width(), 4);
  ASSERT_EQ(board.height(), 3);
  ASSERT_EQ(board.chain_count(), 1u);
  EXPECT_EQ(control->cell_size().width, 64);
  EXPECT_EQ(control->cell_size().height, 64);
  // Every tile but the chain's two ends has its picture.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(control->cell(x, y) != nullptr, !board.is_chain_end(NodePosition{x, y}))
          << x << ", " << y;

  // The battery's hint finds the board's hint picture and costs the price
  // of a direct hint.
  EXPECT_FLOAT_EQ(pipes->give_hint(), 1.0f);

  // Submitted as it starts: the wrong-submit list runs, the game stays.
  ASSERT_FALSE(board.all_chains_connected());
  EXPECT_FALSE(control->submit_button().is_visible());
  ASSERT_TRUE(control->failed_submit_button().is_visible());
  EXPECT_FALSE(game->has_global_mark("pipes_leaked"));
  control->failed_submit_button().set_selected(true);
  EXPECT_TRUE(game->has_global_mark("pipes_leaked"));
  EXPECT_EQ(Played("pipes_leak"), 1);
  // The language's own leak, from the hall's resource table: no file loaded.
  const std::vector<std::string> played = sounds->played();
  const std::vector<std::string> asked = sounds->asked();
  EXPECT_EQ(std::count(played.begin(), played.end(), "data_en\\objects\\hall\\sounds\\pipes_leak"),
            1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "data\\objects\\hall\\sounds\\pipes_leak"), 0);
  EXPECT_EQ(Played("submit_button\\failed_submit_selected"), 1);
  EXPECT_FALSE(pipes->complete());
  Steps(10);
  EXPECT_FALSE(pipes->fade_out());

  // The run mended tile by tile at the tiles' places on the screen; a
  // second turn of a tile waits until its picture has turned.
  const std::vector<std::pair<NodePosition, int>> turns = {
      {{1, 0}, 1}, {{1, 1}, 1}, {{2, 1}, -1}, {{2, 2}, 1}, {{2, 2}, 1}};
  int rotations = 0;
  for (const auto& [cell, quarter] : turns) {
    SCOPED_TRACE(testing::Message() << cell.x << ", " << cell.y << " by " << quarter);
    EXPECT_FALSE(board.all_chains_connected());
    if (quarter > 0)
      PressTile<m::SelectPressEvent>(*control, cell.x, cell.y);
    else
      PressTile<m::ContextPressEvent>(*control, cell.x, cell.y);
    EXPECT_EQ(Played("pipe_rotate"), ++rotations);
    EXPECT_TRUE(control->is_busy(cell.x, cell.y));
    Steps(20);
    EXPECT_FALSE(control->is_busy(cell.x, cell.y));
  }
  ASSERT_TRUE(board.all_chains_connected());
  ASSERT_TRUE(control->submit_button().is_visible());
  EXPECT_FALSE(control->failed_submit_button().is_visible());

  // The submit: the board fades out over 2 s, then the closing list runs
  // and the game leaves, giving the scene's clicks back.
  control->submit_button().set_selected(true);
  EXPECT_TRUE(pipes->complete());
  EXPECT_EQ(Played("pipes_leak"), 1);
  Step();
  ASSERT_NE(pipes->fade_out(), nullptr);
  EXPECT_FALSE(control->is_visible());
  int fading = 0;
  ASSERT_TRUE(StepUntil([&] {
    ++fading;
    return Find<ov::PipesMiniGameSceneObject>() == nullptr;
  }));
  EXPECT_NEAR(fading * kDt, 2.0f, 0.1f);
  EXPECT_TRUE(game->has_global_mark("pipes_mended"));
  EXPECT_EQ(BlockCount(), 0);
  ASSERT_TRUE(StepUntil([&] { return !panel->is_visible() && mended->is_visible(); }));
}

TEST_F(SampleMiniGamesPlay, TheStoneDialOpensItsCirclesPuzzle) {
  const auto hall = EnterHall();
  ASSERT_NE(hall, nullptr);
  const auto dial = std::dynamic_pointer_cast<ov::CirclesSceneObject>(Named("dial"));
  ASSERT_NE(dial, nullptr);
  ASSERT_EQ(dial->items(), std::vector<std::string>{"dial"});
  const auto control = dial->control();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->owner(), dial.get());
  EXPECT_EQ(control->area().size.width, 50);
  EXPECT_EQ(control->area().size.height, 50);
  std::vector<std::string> clicked;
  const auto subscription = session->actions().subscribe(
      halvo::mobrin_game::action_names::click_material_object, [&](const BaseAction& action) {
        if (const auto* object = action.find_parameter<
                std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>())
          if (const auto* named = dynamic_cast<const ov::RenderableSceneObject*>(object->get()))
            clicked.push_back(named->name());
      });
  // The click reaches the dial, which lists itself among its items: the
  // puzzle opens (its play is empty, so it stays in its first state), and
  // nothing else starts.
  Click("dial");
  EXPECT_EQ(clicked, std::vector<std::string>{"dial"});
  EXPECT_EQ(dial->control(), control);
  EXPECT_EQ(control->state(), ov::BaseCirclesControl::closed);
  EXPECT_TRUE(dial->placed_items().empty());
  EXPECT_EQ(Find<ov::PipesMiniGameSceneObject>(), nullptr);
  EXPECT_EQ(BlockCount(), 0);
  session->actions().unsubscribe(subscription);
}

TEST_F(SampleMiniGamesPlay, TheMonolithIsRepeatedThroughBothPhasesWithOneWrongClick) {
  const auto cellar = Enter(1, "cellar");
  ASSERT_NE(cellar, nullptr);
  const auto open = Named("monolith_open");
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->is_visible());
  ASSERT_EQ(Find<ov::MonolithMiniGameSceneObject>(), nullptr);

  // The key stone starts the game and sinks away.
  Click("monolith_key");
  const auto monolith = Find<ov::MonolithMiniGameSceneObject>();
  ASSERT_NE(monolith, nullptr);
  // It takes no clicks from the scene: the plates are the scene's own.
  EXPECT_EQ(BlockCount(), 0);
  EXPECT_EQ(monolith->phase_index(), 0);
  EXPECT_GT(monolith->show_timer(), 0.0f);
  const int missed_on_start = Played("miss_plate");

  // Waits until the phase's sequence has been shown: each plate's sound
  // heard as many more times as it lights in the sequence.
  const auto shown = [&](const std::vector<std::string>& sequence) {
    std::vector<std::pair<std::string, int>> expected;
    for (const auto& plate : sequence) {
      const auto found = std::find_if(expected.begin(), expected.end(),
                                      [&](const auto& e) { return e.first == plate; });
      if (found == expected.end())
        expected.emplace_back(plate, Played(plate) + 1);
      else
        ++found->second;
    }
    const bool heard = StepUntil([&] {
      return monolith->show_timer() <= 0.0f && monolith->pending_sounds().empty() &&
             std::all_of(expected.begin(), expected.end(),
                         [&](const auto& e) { return Played(e.first) >= e.second; });
    });
    // The last light goes out and the show timer ends.
    Steps(100);
    return heard;
  };
  const auto repeat = [&](const std::vector<std::string>& sequence) {
    for (const auto& plate : sequence) {
      SCOPED_TRACE(plate);
      const int before = Played(plate);
      Click(plate);
      EXPECT_EQ(Played(plate), before + 1);
      EXPECT_TRUE(StepUntil([&] { return Named(plate + "_shine")->is_visible(); }));
    }
  };

  const std::vector<std::string> first = {"plate_sun", "plate_moon"};
  const std::vector<std::string> second = {"plate_star", "plate_sun", "plate_moon"};
  ASSERT_TRUE(shown(first));
  EXPECT_EQ(Played("miss_plate"), missed_on_start);
  // One right plate, then a wrong one: "miss_plate" and the phase again.
  repeat({"plate_sun"});
  EXPECT_EQ(monolith->correct_clicks(), 1);
  Click("plate_star");
  EXPECT_EQ(Played("miss_plate"), missed_on_start + 1);
  EXPECT_EQ(monolith->correct_clicks(), 0);
  EXPECT_GT(monolith->show_timer(), 0.0f);
  ASSERT_TRUE(shown(first));
  repeat(first);
  // The pause, then the second phase's show.
  EXPECT_GT(monolith->phase_pause(), 0.0f);
  ASSERT_TRUE(shown(second));
  EXPECT_EQ(monolith->phase_index(), 1);
  EXPECT_FALSE(game->has_global_mark("monolith_awake"));
  repeat(second);
  ASSERT_TRUE(StepUntil([&] { return Find<ov::MonolithMiniGameSceneObject>() == nullptr; }));
  EXPECT_TRUE(game->has_global_mark("monolith_awake"));
  EXPECT_EQ(Played("miss_plate"), missed_on_start + 1);
  EXPECT_TRUE(StepUntil([&] {
    return open->is_visible() && !Named("plate_sun_shine")->is_visible() &&
           !Named("plate_moon_shine")->is_visible() && !Named("plate_star_shine")->is_visible();
  }));
}

}  // namespace
