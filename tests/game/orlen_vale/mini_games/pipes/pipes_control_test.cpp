// The pipes board on screen: clicks turn tiles in the model at once and
// their pictures over 0.125 s, with one "pipe_rotate" each, ending on the
// tile's own upright picture for its new connectors; a turning tile,
// a chain end and a point off the board take the click and change nothing;
// the submit buttons follow the board; hints fade in, stay and fade out;
// live edits of the offset move the tiles and edits of a cell rebuild them;
// the cell under the cursor is taken from wherever the control lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "pipes_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace pipes_control_test {

namespace {

namespace m = halvo::mobrin;
namespace pipes = halvo::mobrin_game::pipes;
using pipes::Node;

constexpr float kQuarter = 3.1415927f / 2.0f;
constexpr uint32_t kMark = 0xFFFF0000u;
constexpr uint32_t kCrossMark = 0xFF00FF00u;

class PipesControlTest : public pipes_test::PipesFixture {
 protected:
  // The tile pictures "/lr" (marked at (1, 0)) and "/ltrb" (marked at (2, 2)).
  void WriteTiles() {
    WriteTile("lr", 1, 0, kMark);
    WriteTile("ltrb", 2, 2, kCrossMark);
  }
  // Three cells: a chain from (0, 0) to (2, 0) over a straight pipe at (1, 0)
  // that stands upright, so that one turn joins the chain; the board at
  // (10, 20) in the control.
  void StartChain(const std::string& attributes = "board_offset='10; 20'") {
    WriteTiles();
    WriteGame(attributes, Row({"0; 1; 0; 0", "1; 0; 1; 0", "0; 0; 0; 1"}) +
                              Chains({{"0; 0", "2; 0"}}));
    StartPipes();
  }

  // A press at the point on the screen; true when the control took it.
  template <class Press = m::SelectPressEvent>
  bool Click(int x, int y) {
    m::Input input;
    input.set_position({x, y});
    Press event(input);
    EXPECT_TRUE(control->accepts_event(event));
    return static_cast<bool>(control->handle_event(event));
  }
  // The centre of a tile of the board at (10, 20) with the control at (0, 0).
  static int CentreX(int column) { return 10 + kTile * column + kTile / 2; }
  static int CentreY(int row) { return 20 + kTile * row + kTile / 2; }

  // The control's animations and pictures for that long, in game steps.
  void Advance(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / scene_objects_test::kDt + 0.5f); ++i)
      control->update_animations(scene_objects_test::kDt);
  }

  Node At(int x, int y) const { return pipes->board().node(x, y); }
  // The live pictures of a layer.
  size_t Live(size_t layer) const {
    if (layer >= control->layers().layer_count()) return 0;
    size_t count = 0;
    for (const auto& r : control->layers().layer(layer)) count += r->is_removed() ? 0 : 1;
    return count;
  }
};

TEST_F(PipesControlTest, AClickTurnsOnceWithOneSoundAndSwapsTheButtonsBeforeThePictureFollows) {
  StartChain();
  ASSERT_EQ(control->cell_size(), halvo::math::Dimensions2<int>(kTile, kTile));
  EXPECT_FALSE(control->submit_button().is_visible());
  EXPECT_TRUE(control->failed_submit_button().is_visible());
  const auto picture = control->cell(1, 0);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->position(), halvo::math::Point2<int>(18, 20));
  EXPECT_FALSE(control->cell(0, 0)) << "chain ends show the background";

  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  EXPECT_EQ(At(1, 0), Node(0, 1, 0, 1));
  EXPECT_EQ(Played("pipe_rotate"), 1u);
  EXPECT_TRUE(control->submit_button().is_visible()) << "at once, not after the animation";
  EXPECT_FALSE(control->failed_submit_button().is_visible());
  EXPECT_TRUE(control->is_busy(1, 0));

  // A second click while the picture turns is ignored: no sound, no turn.
  Advance(0.05f);
  EXPECT_GT(picture->rotation(), 0.0f);
  EXPECT_LT(picture->rotation(), kQuarter);
  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  EXPECT_EQ(At(1, 0), Node(0, 1, 0, 1));
  EXPECT_EQ(Played("pipe_rotate"), 1u);

  // The turn ends on the tile's own upright picture for its connectors now,
  // as a rebuild would show it, not on the old one turned.
  Advance(0.1f);
  EXPECT_FALSE(control->is_busy(1, 0));
  EXPECT_EQ(control->cell(1, 0), picture);
  EXPECT_EQ(picture->image(), pipes->picture(Node(0, 1, 0, 1)));
  EXPECT_EQ(picture->rotation(), 0.0f);
  // Free again: the next turn starts upright from there and unsolves.
  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  EXPECT_EQ(At(1, 0), Node(1, 0, 1, 0));
  EXPECT_EQ(Played("pipe_rotate"), 2u);
  EXPECT_FALSE(control->submit_button().is_visible());
  EXPECT_TRUE(control->failed_submit_button().is_visible());
  Advance(0.05f);
  EXPECT_GT(picture->rotation(), 0.0f);
  EXPECT_LT(picture->rotation(), kQuarter);
  EXPECT_EQ(picture->image(), pipes->picture(Node(0, 1, 0, 1)));
  Advance(0.1f);
  EXPECT_EQ(picture->image(), pipes->picture(Node(1, 0, 1, 0)));
  EXPECT_EQ(picture->rotation(), 0.0f);

  // Animations stopped all at once leave the turning picture where it
  // stands, without the end: still turning, still the old picture.
  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  Advance(0.05f);
  const float reached = picture->rotation();
  EXPECT_GT(reached, 0.0f);
  control->finish_animations();
  Advance(0.2f);
  EXPECT_EQ(picture->rotation(), reached);
  EXPECT_EQ(picture->image(), pipes->picture(Node(1, 0, 1, 0)));
}

TEST_F(PipesControlTest, PressesThatTurnNothing) {
  StartChain();
  const pipes::Board before = pipes->board();
  struct Case {
    const char* what;
    int x;
    int y;
    bool taken;
  };
  const Case cases[] = {
      {"the chain's start", CentreX(0), CentreY(0), true},
      {"the chain's end", CentreX(2), CentreY(0), true},
      {"one pixel left of the board: column -1", 9, CentreY(0), true},
      {"one pixel above the board: row -1", CentreX(1), 19, true},
      {"right of the board", CentreX(3), CentreY(0), true},
      {"outside the control", 2000, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Click(c.x, c.y), c.taken) << c.what;
    EXPECT_EQ(Click<m::ContextPressEvent>(c.x, c.y), c.taken) << c.what;
    EXPECT_EQ(pipes->board(), before) << c.what;
  }
  EXPECT_EQ(Played("pipe_rotate"), 0u);

  // A press another control already took is not this control's.
  m::Input input;
  input.set_position({CentreX(1), CentreY(0)});
  m::SelectPressEvent taken(input);
  m::Control other;
  taken.set_handler(&other);
  EXPECT_FALSE(control->handle_event(taken));
  EXPECT_EQ(pipes->board(), before);
  // Only presses interest the board.
  EXPECT_FALSE(control->accepts_event(m::SelectReleaseEvent(input)));
  EXPECT_FALSE(control->accepts_event(m::OpenEvent_(input)));
}

TEST_F(PipesControlTest, ARightClickTurnsCounterClockwise) {
  // A single connector has no picture: the model turns, nothing animates.
  WriteTiles();
  WriteGame("board_offset='10; 20'", Row({"0; 1; 0; 1", "0; 1; 0; 0"}));
  StartPipes();
  EXPECT_TRUE(Click<m::ContextPressEvent>(CentreX(1), CentreY(0)));
  EXPECT_EQ(At(1, 0), Node(1, 0, 0, 0));
  EXPECT_EQ(Played("pipe_rotate"), 1u);
  EXPECT_FALSE(control->is_busy(1, 0));
  // The pictured tile turns back, its picture by minus a quarter.
  const auto picture = control->cell(0, 0);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(Click<m::ContextPressEvent>(CentreX(0), CentreY(0)));
  EXPECT_EQ(At(0, 0), Node(1, 0, 1, 0));
  Advance(0.05f);
  EXPECT_LT(picture->rotation(), 0.0f);
  EXPECT_GT(picture->rotation(), -kQuarter);
  Advance(0.15f);
  EXPECT_EQ(picture->image(), pipes->picture(Node(1, 0, 1, 0)));
  EXPECT_EQ(picture->rotation(), 0.0f);
}

TEST_F(PipesControlTest, WithoutTilePicturesEveryClickTurnsTheFirstCell) {
  WriteGame("board_offset='10; 20'", Row({"0; 1; 0; 1", "0; 1; 0; 1"}));
  StartPipes();
  EXPECT_EQ(control->cell_size(), halvo::math::Dimensions2<int>(0, 0));
  EXPECT_TRUE(Click(500, 400));
  EXPECT_EQ(At(0, 0), Node(1, 0, 1, 0));
  EXPECT_EQ(At(1, 0), Node(0, 1, 0, 1));
  EXPECT_EQ(Played("pipe_rotate"), 1u);
  EXPECT_FALSE(control->is_busy(0, 0)) << "no picture to turn";
  EXPECT_TRUE(Click(1, 1));
  EXPECT_EQ(At(0, 0), Node(0, 1, 0, 1));
}

TEST_F(PipesControlTest, AMovedControlTurnsTheTileUnderTheCursor) {
  StartChain();
  SetLevelValue(Path(), "position", "100; 50");
  ASSERT_EQ(control->absolute_position(), halvo::math::Point2<int>(100, 50));
  // The old place of the tile is now left of the board.
  EXPECT_TRUE(Click(CentreX(1) + 100, CentreY(0) + 50));
  EXPECT_EQ(At(1, 0), Node(0, 1, 0, 1));
  EXPECT_EQ(control->cell_at({100 + 10 - 1, 50 + 20}), std::make_pair(-1, 0));
  EXPECT_EQ(control->cell_at({100 + 10, 50 + 20 - 1}), std::make_pair(0, -1));
  EXPECT_FALSE(Click(CentreX(1), CentreY(0))) << "outside the moved control";
}

TEST_F(PipesControlTest, AHintFadesInStaysAndFadesOutAndTwoOverlap) {
  WritePicture("hint", pipes_test::Picture(4, 4, 0xFF00FF00u));
  StartChain("hint_image_id='hint' hint_image_offset='30; 40' hint_time='5'");
  ASSERT_TRUE(control->show_hint());
  Advance(0.01f);
  ASSERT_EQ(Live(2), 1u);
  const auto first =
      std::dynamic_pointer_cast<halvo::mobrin_game::ImageRenderable>(control->layers().layer(2)[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->position(), halvo::math::Point2<int>(30, 40));
  Advance(0.49f);
  EXPECT_NEAR(first->alpha(), 0.5f, 0.03f);
  Advance(1.5f);  // 2 s: a second hint while the first stays
  EXPECT_EQ(first->alpha(), 1.0f);
  ASSERT_TRUE(control->show_hint());
  Advance(4.8f);  // 6.8 s: the first fades out
  EXPECT_EQ(Live(2), 2u);
  EXPECT_LT(first->alpha(), 0.3f);
  EXPECT_GT(first->alpha(), 0.0f);
  Advance(0.4f);  // 7.2 s: the first has gone, the second stays
  EXPECT_TRUE(first->is_removed());
  EXPECT_EQ(Live(2), 1u);
  Advance(2.0f);  // 9.2 s
  EXPECT_EQ(Live(2), 0u);
}

TEST_F(PipesControlTest, NoHintPictureShowsNothing) {
  StartChain("hint_image_id='nothing_here'");
  EXPECT_FALSE(control->show_hint());
  SetLevelValue(Path(), "hint_image_id", "");
  EXPECT_FALSE(control->show_hint());
  Advance(0.1f);
  EXPECT_EQ(Live(2), 0u);
}

TEST_F(PipesControlTest, AnOffsetEditMovesEveryTile) {
  WriteTiles();
  WriteGame("board_offset='10; 20'", Row({"0; 1; 0; 1", "1; 0; 1; 0", "1; 1; 1; 1"}));
  StartPipes();
  SetLevelValue(Path(), "board_offset", "-5; 7");
  for (int x = 0; x < 3; ++x) {
    const auto picture = control->cell(x, 0);
    ASSERT_TRUE(picture) << x;
    EXPECT_EQ(picture->position(), halvo::math::Point2<int>(-5 + kTile * x, 7)) << x;
  }
  // Clicks follow the board.
  EXPECT_TRUE(Click(-5 + kTile + 1, 8));
  EXPECT_EQ(At(1, 0), Node(0, 1, 0, 1));
}

TEST_F(PipesControlTest, AConnectorsEditRebuildsTheBoardAndDropsTheTurningPicture) {
  StartChain();
  std::weak_ptr<halvo::mobrin_game::ImageRenderable> before = control->cell(1, 0);
  ASSERT_FALSE(before.expired());
  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  Advance(0.05f);
  SetLevelValue(Path("/board/y_0/x_1"), "connectors", "1; 1; 1; 1");
  EXPECT_TRUE(before.expired()) << "the layers owned the old picture";
  EXPECT_EQ(At(1, 0), Node(1, 1, 1, 1));
  const auto after = control->cell(1, 0);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->image(), pipes->picture(Node(1, 1, 1, 1)));
  EXPECT_EQ(after->image()->GetBits()[2 * kTile + 2], kCrossMark);
  EXPECT_EQ(after->rotation(), 0.0f);
  EXPECT_TRUE(control->background_renderable()) << "a new background";
  // The running turn lost its picture: it ends and frees the tile.
  Advance(0.02f);
  EXPECT_FALSE(control->is_busy(1, 0));
  EXPECT_EQ(after->rotation(), 0.0f);
}

TEST_F(PipesControlTest, TheTilePicturesAreTheTablesEntries) {
  // "/lr" upright is the picture turned once: its mark (1, 0) moves to
  // (n - 1, 1).
  StartChain();
  const auto picture = control->cell(1, 0);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->image(), pipes->picture(Node(1, 0, 1, 0)));
  EXPECT_EQ(picture->image()->GetBits()[1 * kTile + (kTile - 1)], kMark);
}

TEST_F(PipesControlTest, BothButtonsSubmitShareOnePlaceAndPlayTheirStateSoundsThroughTheScene) {
  StartChain();
  for (m::ImagePushButton* button : {&control->submit_button(), &control->failed_submit_button()})
    EXPECT_EQ(button->parent(), control);
  SetLevelValue(Path("/submit"), "position", "300; 200");
  EXPECT_EQ(control->submit_button().position(), halvo::math::Point2<int>(300, 200));
  EXPECT_EQ(control->failed_submit_button().position(), halvo::math::Point2<int>(300, 200));

  const auto press = [](m::ImagePushButton& button) {
    button.set_selected(true);
    button.set_selected(false);
  };
  press(control->failed_submit_button());
  EXPECT_FALSE(pipes->complete()) << "an unsolved board";
  const auto sounds_of = [this](const std::string& prefix) {
    size_t count = 0;
    for (const std::string& name : played()) count += name.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  };
  EXPECT_GT(sounds_of("sounds/submit_button/failed_submit_"), 0u);

  EXPECT_TRUE(Click(CentreX(1), CentreY(0)));
  press(control->submit_button());
  EXPECT_TRUE(pipes->complete());
  EXPECT_GT(sounds_of("sounds/submit_button/submit_"), 0u);
}

}  // namespace

}  // namespace pipes_control_test
