// The new-or-continue question: each button and Escape record their answer
// and close the screen; a picture named by the layout gives the screen its
// size.
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "player_screens_test_support.h"

namespace {

using halvo::orlen_vale::NewOrContinueGameScreen;
using player_screens_test::PlayerScreensFixture;

constexpr const char* kPath = "root/gui/new_or_continue_game";

// A set below the screen's own.
std::string Sub(const char* name) {
  // Sub("new") gives "root/gui/new_or_continue_game/new".
  std::string path = kPath;
  path += '/';
  path += name;
  return path;
}

class NewOrContinueGameScreenTest : public PlayerScreensFixture {
 protected:
  // PlaceButton makes each frame 100 px wide, so the buttons span 20 to 120, 140 to 240 and 260 to
  // 360, and a click on one centre cannot hit a neighbour.
  NewOrContinueGameScreenTest() {
    PlaceButton(Sub("new"), 20, 300);
    PlaceButton(Sub("continue"), 140, 300);
    PlaceButton(Sub("cancel"), 260, 300);
  }
};

TEST_F(NewOrContinueGameScreenTest, EachAnswerIsRecordedAndClosesTheScreen) {
  struct Case {
    const char* name;
    // Takes the screen as an argument because every round builds a new one, after the table has
    // been made.
    std::function<void(NewOrContinueGameScreen&)> answer;
    int result;
  };
  // Escape shares the result 3 with the cancel button; 0 is left to mean that no answer has been
  // given.
  const Case cases[] = {
      {"new", [this](NewOrContinueGameScreen& s) { Press(s.new_button()); }, 1},
      {"continue", [this](NewOrContinueGameScreen& s) { Press(s.continue_button()); }, 2},
      {"cancel", [this](NewOrContinueGameScreen& s) { Press(s.cancel_button()); }, 3},
      {"Escape",
       [this](NewOrContinueGameScreen&) { Key(static_cast<int>(platform::win::VK_ESCAPE)); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewOrContinueGameScreen screen(*system);
    Open(screen);
    ASSERT_EQ(system->top_screen(), &screen);
    EXPECT_EQ(screen.result(), 0);
    // Enter is no answer.
    Key(static_cast<int>(platform::win::VK_RETURN));
    EXPECT_EQ(screen.result(), 0);
    EXPECT_EQ(system->top_screen(), &screen);

    c.answer(screen);
    Step();
    // The test owns the screen, so the result can still be read after the system has let go of it.
    EXPECT_EQ(screen.result(), c.result);
    // Asks for the whole stack and not just its top, so a screen merely covered by another would
    // fail.
    EXPECT_FALSE(system->contains(&screen));
  }
}

TEST_F(NewOrContinueGameScreenTest, APictureNamedByTheLayoutGivesTheScreenItsSize) {
  {
    // With no background named in the layout, the screen keeps 640 x 480.
    NewOrContinueGameScreen screen(*system);
    EXPECT_EQ(screen.control().dimensions(), (halvo::math::Dimensions2<int>(640, 480)));
    EXPECT_EQ(screen.background(), nullptr);
  }
  // A name the catalogue lacks leaves the size alone.
  SetProperty(true, kPath, "background", "none");
  {
    NewOrContinueGameScreen screen(*system);
    EXPECT_EQ(screen.background(), nullptr);
    EXPECT_EQ(screen.control().dimensions(), (halvo::math::Dimensions2<int>(640, 480)));
  }
  // The picture is named without folder or extension: "backdrop" is the fixture's
  // data/gui/backdrop.png, 300 x 200.
  SetProperty(true, kPath, "background", "backdrop");
  NewOrContinueGameScreen screen(*system);
  ASSERT_NE(screen.background(), nullptr);
  EXPECT_EQ(screen.control().dimensions(), (halvo::math::Dimensions2<int>(300, 200)));
  // The picture's size is also written back into the layout, so the dimensions property changes
  // along with the control.
  EXPECT_EQ(Value(true, kPath, "dimensions"), "300; 200");
}

}  // namespace
