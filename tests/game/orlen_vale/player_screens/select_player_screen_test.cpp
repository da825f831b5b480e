// The login screen over the game's session and real input: the slots in
// name order at their layout places, the buttons' states, picking with
// clicks and double clicks, deleting, and the way through the new player
// screen.
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/mobrin/spots/spots_test_support.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "player_screens_test_support.h"

namespace {

using halvo::math::Point2;
using halvo::orlen_vale::NewPlayerScreen;
using halvo::orlen_vale::SelectPlayerScreen;
using player_screens_test::PlayerScreensFixture;

constexpr const char* kPath = "root/gui/select_player";

// A set below the screen's own.
std::string Sub(const char* name) {
  std::string path = kPath;
  path += '/';
  path += name;
  return path;
}
constexpr int kEnter = static_cast<int>(platform::win::VK_RETURN);
constexpr int kEscape = static_cast<int>(platform::win::VK_ESCAPE);

std::string SlotPath(int place) { return Sub("slots/slot_") + std::to_string(place); }

// The constructor fixes the whole layout in properties before a test builds a screen, so clicks
// can be aimed by plain arithmetic. Slot places count from 1. Only six slots are laid out, so a
// test here should list at most six players.
class SelectPlayerScreenTest : public PlayerScreensFixture {
 protected:
  SelectPlayerScreenTest() {
    PlaceButton(Sub("ok"), 20, 400);
    PlaceButton(Sub("new"), 140, 400);
    PlaceButton(Sub("delete"), 260, 400);
    PlaceButton("root/gui/new_player/ok", 20, 300);
    PlaceButton("root/gui/new_player/cancel", 140, 300);
    SetProperty(true, "root/gui/new_player/edit", "dimensions", "300; 40");
    // Slot n at (20, 40 n), 200 x 30.
    for (int place = 1; place <= 6; ++place) {
      SetProperty(true, SlotPath(place), "position", "20; " + std::to_string(40 * place));
      SetProperty(true, SlotPath(place), "dimensions", "200; 30");
    }
  }
  // The test owns the screen and the system only shows it. That is why a test may still ask the
  // system about screen.get() after a login has taken the screen off.
  std::unique_ptr<SelectPlayerScreen> OpenScreen() {
    auto screen = std::make_unique<SelectPlayerScreen>(*system, true);
    Open(*screen);
    EXPECT_EQ(system->top_screen(), screen.get());
    return screen;
  }
  // The middle of slot n on the screen.
  static Point2<int> SlotCentre(const SelectPlayerScreen& screen, int place) {
    // These offsets repeat the constructor's layout and must change with it: x is 20 + 200 / 2 =
    // 120, and y is 40 n + 30 / 2. Slot 2 has its middle at (120, 95) from the screen's origin.
    const Point2<int> origin = screen.control().absolute_position();
    return {origin.x + 120, origin.y + 40 * place + 15};
  }
  // The names in slot order, each checked to sit at its slot's place.
  static std::vector<std::wstring> Listed(const SelectPlayerScreen& screen) {
    std::vector<std::wstring> names;
    int place = 1;
    // Walks the slots in their container's own order and counts places alongside, so a name out of
    // order shows up as a wrong path or position. The checks are EXPECTs, so the full list still
    // comes back for the caller to compare.
    for (const auto& [name, slot] : screen.slots()) {
      EXPECT_EQ(slot->spot.text(), name);
      EXPECT_EQ(slot->holder->path(), SlotPath(place));
      EXPECT_EQ(slot->spot.position(), (Point2<int>(20, 40 * place))) << "slot " << place;
      names.push_back(name);
      ++place;
    }
    return names;
  }
  struct Buttons {
    // The order is that of the braces in Enabled() and in the case table: ok, new, delete. The
    // last two have other names here because new and delete are keywords.
    bool ok, create, remove;
    bool operator==(const Buttons&) const = default;
  };
  static Buttons Enabled(const SelectPlayerScreen& screen) {
    return {screen.ok_button().button().is_enabled(), screen.new_button().button().is_enabled(),
            screen.delete_button().button().is_enabled()};
  }
};

TEST_F(SelectPlayerScreenTest, TheButtonsFollowThePlayersAndTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::wstring> players;
    // Serves both as the last logged in name to set and as the pick to expect, so a name given
    // here must also be among the players. A last player who no longer exists has a test of its
    // own.
    std::wstring last;
    Buttons buttons;
  };
  // No row sets max_slots, so the last two rows show the limit in force by default: three players
  // leave the new button on, four turn it off.
  const Case cases[] = {
      {"no players", {}, L"", {false, true, false}},
      {"one, not picked", {L"Anna"}, L"", {false, true, false}},
      {"one, last logged", {L"Anna"}, L"Anna", {true, true, true}},
      {"three", {L"Anna", L"Bob", L"Cleo"}, L"Bob", {true, true, true}},
      {"four fill the slots", {L"Anna", L"Bob", L"Cleo", L"Dora"}, L"", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are copied first, because the loop below deletes from the very users it walks. All
    // cases share one fixture, so each must clear away the players of the one before.
    const std::set<std::wstring> before = Users().user_names();
    for (const std::wstring& name : before) Users().delete_user(name);
    for (const std::wstring& name : c.players) AddPlayer(name);
    // Has to come before the screen opens, since the pick is made then. An empty name also wipes
    // the one left by the previous case.
    Users().set_last_logged_user(c.last);
    auto screen = OpenScreen();
    EXPECT_EQ(Listed(*screen), c.players);
    EXPECT_EQ(screen->selected_name(), c.last);
    EXPECT_EQ(Enabled(*screen), c.buttons);
    if (c.last.empty()) {
      // Nothing picked: ok and delete do nothing.
      Press(screen->ok_button());
      Press(screen->delete_button());
      Step();
      EXPECT_EQ(Users().user_names().size(), c.players.size());
      EXPECT_EQ(system->top_screen(), screen.get());
      EXPECT_EQ(Session().user(), nullptr);
    }
    // Takes the screen off the system while it still exists; the unique_ptr destroys it at the end
    // of this turn of the loop.
    system->pop_screen();
    Step();
  }
}

TEST_F(SelectPlayerScreenTest, MorePlayersThanSlotsAreAllListedInWideCharacterOrder) {
  // Upper case before lower case, Latin before Cyrillic: the order of the
  // characters' codes.
  for (const wchar_t* name :
       {L"Zoe", L"adam", L"\u00C6rin", L"\u0411\u043E\u0440\u0438\u0441", L"Bob"})
    AddPlayer(name);
  // The limit governs the new button and does not cut the list: with five players and a limit of
  // 3, all five are still listed and the button is off.
  SetProperty(true, kPath, "max_slots", "3");
  auto screen = OpenScreen();
  EXPECT_EQ(screen->max_slots(), 3);
  EXPECT_EQ(Listed(*screen), (std::vector<std::wstring>{L"Bob", L"Zoe", L"adam", L"\u00C6rin",
                                                        L"\u0411\u043E\u0440\u0438\u0441"}));
  EXPECT_FALSE(screen->new_button().button().is_enabled());
  // The fifth name is under slot_5 and picked there.
  Click(SlotCentre(*screen, 5));
  EXPECT_EQ(screen->selected_name(), L"\u0411\u043E\u0440\u0438\u0441");
  // Raising the limit live frees the new button.
  SetProperty(true, kPath, "max_slots", "6");
  // A turn runs between the change and the check. Five players are now below the limit of 6.
  Step();
  EXPECT_TRUE(screen->new_button().button().is_enabled());
}

TEST_F(SelectPlayerScreenTest, AClickPicksADoubleClickLogsIn) {
  for (const wchar_t* name : {L"Anna", L"Bob", L"Cleo"}) AddPlayer(name);
  auto screen = OpenScreen();
  EXPECT_EQ(screen->selected_name(), L"");

  // Over a name the hand shows; elsewhere the arrow.
  MoveTo(SlotCentre(*screen, 2));
  EXPECT_EQ(screen->overed_name(), L"Bob");
  EXPECT_EQ(system->cursor_kind(), 1);
  // 150 right of the middle is x = 270 from the screen's origin, past the slot's right edge at
  // 220.
  MoveTo({SlotCentre(*screen, 2).x + 150, SlotCentre(*screen, 2).y});
  EXPECT_EQ(screen->overed_name(), L"");
  EXPECT_EQ(system->cursor_kind(), 0);

  Click(SlotCentre(*screen, 1));
  EXPECT_EQ(screen->selected_name(), L"Anna");
  Click(SlotCentre(*screen, 3));
  EXPECT_EQ(screen->selected_name(), L"Cleo");
  // Between the slots and beside them the pick stays.
  Click({SlotCentre(*screen, 1).x, SlotCentre(*screen, 1).y + 20});
  Click({SlotCentre(*screen, 1).x + 150, SlotCentre(*screen, 1).y});
  // Slot 1 covers y 40 to 70 and slot 2 starts at 80, so the first of these clicks, at 55 + 20 =
  // 75, falls in the gap. The second, at x = 270, is beside the slot.
  EXPECT_EQ(screen->selected_name(), L"Cleo");
  // Several turns, so that a login wrongly begun by a click would have time to show.
  Step(3);
  EXPECT_EQ(Session().user(), nullptr) << "a click only picks";
  EXPECT_EQ(system->top_screen(), screen.get());

  // Cleo is still picked here, so this also shows that the double click logs in the name under it
  // and not the earlier pick.
  DoubleClick(SlotCentre(*screen, 2));
  Step();
  // An ASSERT, because the next line goes through the pointer.
  ASSERT_NE(Session().user(), nullptr);
  EXPECT_EQ(Session().user()->name(), L"Bob");
  EXPECT_EQ(Users().last_logged_user(), L"Bob");
  EXPECT_FALSE(system->contains(screen.get()));
}

TEST_F(SelectPlayerScreenTest, OkLogsInThePickedPlayer) {
  for (const wchar_t* name : {L"Anna", L"Bob"}) AddPlayer(name);
  Users().set_last_logged_user(L"Bob");
  auto screen = OpenScreen();
  EXPECT_EQ(screen->selected_name(), L"Bob") << "the last player is picked on opening";
  // Moves the pick away from the last player, so ok has to follow the click; the last logged in
  // name then changes to Anna as well.
  Click(SlotCentre(*screen, 1));
  Press(screen->ok_button());
  Step();
  ASSERT_NE(Session().user(), nullptr);
  EXPECT_EQ(Session().user()->name(), L"Anna");
  EXPECT_EQ(Users().last_logged_user(), L"Anna");
  EXPECT_FALSE(system->contains(screen.get()));
}

TEST_F(SelectPlayerScreenTest, TheLastPlayerIsNotPickedOnceGone) {
  AddPlayer(L"Anna");
  Users().set_last_logged_user(L"Gone");
  auto screen = OpenScreen();
  EXPECT_EQ(screen->selected_name(), L"");
  EXPECT_FALSE(screen->ok_button().button().is_enabled());
}

TEST_F(SelectPlayerScreenTest, ADeleteMovesLaterNamesUpAndThePickToTheNextName) {
  for (const wchar_t* name : {L"Anna", L"Bob", L"Cleo", L"Dora"}) AddPlayer(name);
  const std::string profiles = halvo::orlen_vale::profiles_folder();
  auto screen = OpenScreen();
  // Must be read while Bob exists, since his user record is what names the folder. The check below
  // proves the folder was there, so its absence later is the work of the delete.
  const std::string bob_folder = profiles + "/" + Users().load_user(L"Bob")->folder();
  ASSERT_TRUE(std::filesystem::exists(bob_folder));

  Click(SlotCentre(*screen, 2));
  Press(screen->delete_button());
  EXPECT_FALSE(Users().user_exists(L"Bob"));
  EXPECT_FALSE(std::filesystem::exists(bob_folder));
  EXPECT_EQ(screen->selected_name(), L"Cleo");
  // Listed() also checks the places: Cleo has moved from slot 3 to slot 2, and Dora from 4 to 3.
  EXPECT_EQ(Listed(*screen), (std::vector<std::wstring>{L"Anna", L"Cleo", L"Dora"}));
  EXPECT_TRUE(screen->new_button().button().is_enabled());

  // The last name: the pick goes to the new last.
  Click(SlotCentre(*screen, 3));
  EXPECT_EQ(screen->selected_name(), L"Dora");
  Press(screen->delete_button());
  EXPECT_EQ(screen->selected_name(), L"Cleo");
  // No click in between: each further delete acts on the pick the previous one left, Cleo, then
  // Anna, then nobody.
  Press(screen->delete_button());
  EXPECT_EQ(screen->selected_name(), L"Anna");
  EXPECT_EQ(Listed(*screen), (std::vector<std::wstring>{L"Anna"}));
  Press(screen->delete_button());
  EXPECT_EQ(screen->selected_name(), L"");
  EXPECT_TRUE(Users().user_names().empty());
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ((Buttons{false, true, false}), Enabled(*screen));
  EXPECT_EQ(system->top_screen(), screen.get());
}

TEST_F(SelectPlayerScreenTest, CancellingNewKeepsTheListCreatingClosesBothScreens) {
  AddPlayer(L"Anna");
  auto screen = OpenScreen();
  Press(screen->new_button());
  Settle();
  ASSERT_NE(screen->new_player_screen(), nullptr);
  // Borrowed for the comparison below only. The screen drops its pointer once the new player
  // screen is cancelled, so this one must not be used after the Escape.
  NewPlayerScreen* added = screen->new_player_screen().get();
  EXPECT_EQ(system->top_screen(), added);
  Type(L"Bob");
  Key(kEscape);
  Step();
  EXPECT_EQ(system->top_screen(), screen.get());
  EXPECT_EQ(screen->new_player_screen(), nullptr);
  EXPECT_EQ(Listed(*screen), (std::vector<std::wstring>{L"Anna"}));
  EXPECT_EQ(Session().user(), nullptr);

  // The same name is typed again: had the cancelled text stayed in the edit box, the user's name
  // below would not be plain Bob.
  Press(screen->new_button());
  Settle();
  ASSERT_NE(screen->new_player_screen(), nullptr);
  Type(L"Bob");
  Key(kEnter);
  Step(3);
  EXPECT_TRUE(system->is_empty());
  ASSERT_NE(Session().user(), nullptr);
  EXPECT_EQ(Session().user()->name(), L"Bob");
  EXPECT_EQ(Users().last_logged_user(), L"Bob");
  // Anna and one Bob: the cancelled attempt left no user behind.
  EXPECT_EQ(Users().user_names().size(), 2u);
}

TEST_F(SelectPlayerScreenTest, EachSlotIsDrawnInTheColourOfItsState) {
  // Set before the screen opens, because the unset picked colour takes its value from this one.
  SetProperty(false, kPath, "normal_color", "10; 20; 30; 255");
  SetProperty(false, kPath, "overed_color", "0; 255; 0; 255");
  for (const wchar_t* name : {L"Anna", L"Bob", L"Cleo"}) AddPlayer(name);
  auto screen = OpenScreen();
  // Unset, the picked colour is the normal one.
  EXPECT_EQ(Value(false, kPath, "selected_color"), "10; 20; 30; 255");
  SetProperty(false, kPath, "selected_color", "255; 0; 0; 255");
  Click(SlotCentre(*screen, 1));
  // The click left the mouse over Anna. Moving it to Bob gives each slot a different state: Anna
  // picked, Bob under the mouse, Cleo neither.
  MoveTo(SlotCentre(*screen, 2));
  spots_test::Canvas canvas(640, 480);
  screen->on_draw(canvas.g());
  const auto colour = [&](const wchar_t* name) {
    // Read after on_draw(), so these are the colours the draw used. Alpha is left out of the
    // comparison.
    const Kovra::Color& c = screen->slots().at(name)->spot.color();
    return std::vector<int>{c.red, c.green, c.blue};
  };
  EXPECT_EQ(colour(L"Anna"), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(colour(L"Bob"), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(colour(L"Cleo"), (std::vector<int>{10, 20, 30}));
}

// The list names each player's folder, and a delete removes that folder
// with all in it: a folder that is not a plain number below the profiles
// folder must never be removed.
TEST_F(SelectPlayerScreenTest, ADeleteRemovesNothingOutsideTheProfilesFolder) {
  const std::string profiles = halvo::orlen_vale::profiles_folder();
  const std::string outside = env.root() + "/outside";
  Write("outside/keep.txt", "keep");
  // Comes first because it also creates the profiles folder, which must exist before a path can
  // climb out of it through "..".
  std::filesystem::create_directories(profiles + "/0");
  std::filesystem::create_directories(profiles + "/../x");
  { std::ofstream(profiles + "/../x/keep.txt") << "keep"; }

  // Appends the value as four bytes, lowest first: 5 becomes 05 00 00 00. The cast to unsigned
  // keeps the shift free of the sign.
  const auto put_i32 = [](std::string& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
  };
  std::string list = "halvo::io::Stream";
  put_i32(list, 2);
  put_i32(list, 5);  // the next folder number
  // Only Anna's folder is a plain number. The others climb out, give an absolute path, or, with an
  // empty name or a dot, lead to the profiles folder itself.
  const std::vector<std::pair<std::u16string, std::string>> records = {
      {u"Anna", "0"}, {u"Up", "../x"}, {u"Abs", outside}, {u"Self", ""}, {u"Dot", "."}};
  put_i32(list, static_cast<int32_t>(records.size()));
  for (const auto& [name, folder] : records) {
    // The length counts 16-bit units, not bytes. Anna's record is 4, eight bytes of name, 1, then
    // "0": 4 + 8 + 4 + 1 = 17 bytes.
    put_i32(list, static_cast<int32_t>(name.size()));
    for (const char16_t unit : name) {
      list.push_back(static_cast<char>(unit & 0xFF));
      list.push_back(static_cast<char>(unit >> 8));
    }
    put_i32(list, static_cast<int32_t>(folder.size()));
    list += folder;
  }
  { std::ofstream(profiles + "/user_names.dat", std::ios::binary) << list; }
  // Makes the game read the list just written from disk. The braces above matter: they close the
  // file, and so flush it, before this.
  Restart();

  auto screen = OpenScreen();
  // The four other records are dropped on loading, so no slot offers them for deletion.
  EXPECT_EQ(Listed(*screen), (std::vector<std::wstring>{L"Anna"}));
  Click(SlotCentre(*screen, 1));
  Press(screen->delete_button());
  Step();
  EXPECT_TRUE(Users().user_names().empty());
  EXPECT_FALSE(std::filesystem::exists(profiles + "/0"));
  // Would fail if the empty or the dot folder had been taken as a player's own and removed.
  EXPECT_TRUE(std::filesystem::exists(profiles));
  EXPECT_TRUE(std::filesystem::exists(profiles + "/../x/keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep.txt"));
}

}  // namespace
