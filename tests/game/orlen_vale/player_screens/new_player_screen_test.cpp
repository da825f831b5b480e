// The new player screen typed into and confirmed through real input: which
// names ok accepts, the edit box's length, Enter and Escape, and what a
// created player leaves behind (its file, the session's user, the last
// player's name).
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "player_screens_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace new_player_screen_test {

namespace {

using halvo::orlen_vale::NewPlayerScreen;
using player_screens_test::PlayerScreensFixture;

constexpr const char* kPath = "root/gui/new_player";

// A set below the screen's own.
std::string Sub(const char* name) {
  std::string path = kPath;
  path += '/';
  path += name;
  return path;
}
constexpr int kEnter = static_cast<int>(platform::win::VK_RETURN);
constexpr int kEscape = static_cast<int>(platform::win::VK_ESCAPE);
constexpr int kBackspace = 0x08;

class NewPlayerScreenTest : public PlayerScreensFixture {
 protected:
  NewPlayerScreenTest() {
    PlaceButton(Sub("ok"), 20, 300);
    PlaceButton(Sub("cancel"), 140, 300);
    SetProperty(true, Sub("edit"), "position", "20; 100");
    SetProperty(true, Sub("edit"), "dimensions", "300; 40");
  }
  std::unique_ptr<NewPlayerScreen> OpenScreen(bool on_request) {
    auto screen = std::make_unique<NewPlayerScreen>(*system, on_request);
    Open(*screen);
    EXPECT_EQ(system->top_screen(), screen.get());
    return screen;
  }
  bool OkEnabled(const NewPlayerScreen& screen) const {
    return screen.ok_button().button().is_enabled();
  }
};

TEST_F(NewPlayerScreenTest, OkAcceptsANameOnlyWhenNoPlayerHasExactlyThatName) {
  AddPlayer(L"Anna");
  auto screen = OpenScreen(true);
  EXPECT_EQ(app->widgetManager->focusWidget, &screen->edit_box());
  EXPECT_FALSE(OkEnabled(*screen)) << "empty";
  Type(L"Ann");
  EXPECT_TRUE(OkEnabled(*screen));
  Type(L"a");
  EXPECT_FALSE(OkEnabled(*screen)) << "taken";
  Key(kBackspace);
  Type(L"A");
  EXPECT_EQ(screen->edit_box().text(), L"AnnA");
  EXPECT_TRUE(OkEnabled(*screen)) << "a case variant is another player";

  // Ok with the variant makes that player.
  Press(screen->ok_button());
  Step();
  EXPECT_FALSE(system->contains(screen.get()));
  EXPECT_TRUE(Users().user_exists(L"AnnA"));
  EXPECT_TRUE(Users().user_exists(L"Anna"));
}

TEST_F(NewPlayerScreenTest, APlayerMadeHasItsFileIsLoggedInAndIsTheLastPlayer) {
  auto screen = OpenScreen(false);
  // Spaces are a name like any other, and Cyrillic reaches the box too.
  Type(L"  \u0416 ");
  ASSERT_TRUE(OkEnabled(*screen));
  Key(kEnter);
  Step();
  EXPECT_FALSE(system->contains(screen.get()));
  ASSERT_TRUE(Users().user_exists(L"  \u0416 "));
  ASSERT_NE(Session().user(), nullptr);
  EXPECT_EQ(Session().user()->name(), L"  \u0416 ");
  EXPECT_EQ(Users().last_logged_user(), L"  \u0416 ");
  const std::string folder =
      halvo::orlen_vale::profiles_folder() + "/" + Session().user()->folder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/user.dat"));
  // Another manager over the folder finds the player.
  halvo::mobrin_game::UserManager again(halvo::orlen_vale::profiles_folder());
  EXPECT_TRUE(again.user_exists(L"  \u0416 "));
  EXPECT_NE(again.load_user(L"  \u0416 "), nullptr);
}

TEST_F(NewPlayerScreenTest, OnlySpacesIsAValidName) {
  auto screen = OpenScreen(true);
  Type(L"   ");
  EXPECT_TRUE(OkEnabled(*screen));
  Press(screen->ok_button());
  Step();
  EXPECT_TRUE(Users().user_exists(L"   "));
}

TEST_F(NewPlayerScreenTest, TheBoxTakesTwelveCharactersByDefault) {
  auto screen = OpenScreen(true);
  Type(L"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(screen->edit_box().text(), L"ABCDEFGHIJKL");
  Key(kEnter);
  Step();
  EXPECT_TRUE(Users().user_exists(L"ABCDEFGHIJKL"));
  EXPECT_EQ(Value(true, Sub("edit"), "max_chars"), "12");
}

TEST_F(NewPlayerScreenTest, EnterOnAnEmptyFieldDoesNothing) {
  auto screen = OpenScreen(true);
  Key(kEnter);
  Step(3);
  EXPECT_EQ(system->top_screen(), screen.get());
  EXPECT_TRUE(Users().user_names().empty());
  EXPECT_EQ(Session().user(), nullptr);
}

TEST_F(NewPlayerScreenTest, OpenedAtStartTheScreenCannotBeCancelled) {
  struct Case {
    const char* name;
    bool on_request;
    bool closes;
  };
  for (const Case& c : {Case{"at start", false, false}, Case{"on request", true, true}}) {
    SCOPED_TRACE(c.name);
    for (const char* way : {"Escape", "cancel"}) {
      SCOPED_TRACE(way);
      auto screen = OpenScreen(c.on_request);
      EXPECT_EQ(screen->cancel_button().button().is_enabled(), c.on_request);
      Type(L"Bob");
      if (std::string(way) == "Escape")
        Key(kEscape);
      else
        Press(screen->cancel_button());
      Step();
      EXPECT_EQ(!system->contains(screen.get()), c.closes);
      EXPECT_TRUE(Users().user_names().empty());
      EXPECT_EQ(Session().user(), nullptr);
      if (system->contains(screen.get())) {
        system->pop_screen();
        Step();
      }
    }
  }
}

// Enter reaches the focused box at once and the screen at the next step:
// one key makes one player, whichever of the two sees it.
TEST_F(NewPlayerScreenTest, EnterFromTheBoxAndFromTheScreenMakeOnePlayer) {
  struct Case {
    const char* name;
    bool box_focused;
  };
  for (const Case& c : {Case{"box focused", true}, Case{"box without the focus", false}}) {
    SCOPED_TRACE(c.name);
    const std::wstring name = c.box_focused ? L"Cleo" : L"Dora";
    auto screen = OpenScreen(true);
    Type(name);
    if (!c.box_focused) app->widgetManager->SetFocus(nullptr);
    const size_t before = Users().user_names().size();
    Key(kEnter);
    Step(3);
    EXPECT_EQ(Users().user_names().size(), before + 1);
    EXPECT_TRUE(Users().user_exists(name));
    EXPECT_FALSE(system->contains(screen.get()));
  }
}

TEST_F(NewPlayerScreenTest, TheEditBoxFollowsItsLayout) {
  auto screen = OpenScreen(true);
  const halvo::mobrin::EditBox& box = screen->edit_box();
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 100);
  EXPECT_EQ(box.width, 300);
  EXPECT_EQ(screen->edit_spot().position(), (halvo::math::Point2<int>(20, 100)));
  // A designer's edit moves the box and its spot together.
  SetProperty(true, Sub("edit"), "position", "40; 120");
  SetProperty(true, Sub("edit"), "max_chars", "3");
  EXPECT_EQ(box.x, 40);
  EXPECT_EQ(box.y, 120);
  EXPECT_EQ(box.width, 300);
  EXPECT_EQ(screen->edit_spot().position(), (halvo::math::Point2<int>(40, 120)));
  Type(L"ABCD");
  EXPECT_EQ(box.text(), L"ABC");
}

}  // namespace

}  // namespace new_player_screen_test
