// Players and their files: the list with its folder numbers, the last
// player, each player's file (tags and profile objects), the bytes of all
// three, and what a damaged file costs (never the saved game beside it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "halvo/AbstractFactory.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/stream.h"
#include "support/ChildProcess.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using halvo::mobrin_game::UserManager;
using halvo::mobrin_game::UserRecord;
using halvo::mobrin_game::logic::BaseProfileObject;
using halvo::mobrin_game::logic::User;

// ---- bytes by hand ---------------------------------------------------------------------

void put_i32(std::string& out, int32_t value) {
  // Low byte first. The cast to unsigned comes before the shift so that a negative value shifts in
  // a defined way: -5 becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}
// The length counts bytes and no terminator follows, so an empty string is just four zero bytes.
void put_string(std::string& out, const std::string& text) {
  put_i32(out, static_cast<int32_t>(text.size()));
  out += text;
}
// The length counts 16-bit units, not bytes, and each unit goes out low byte first. "Bob" is 3 as
// an int32, then 42 00 6F 00 62 00: ten bytes in all.
void put_wstring(std::string& out, const std::u16string& text) {
  put_i32(out, static_cast<int32_t>(text.size()));
  for (const char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}
// The object stream header with the default flags (size prefixes).
std::string header() {
  // The 17 characters go out without a length or a terminator, so with the int32 the header is 21
  // bytes. Tests below use header().size() to find the first byte after it.
  std::string out = "halvo::io::Stream";
  put_i32(out, 2);
  return out;
}

struct Record {
  std::u16string name;
  std::string folder;
};
// The counter for the next folder stands before the record count, and the records follow in list
// order. The count comes from the vector, so tests that need a count that lies build their bytes
// by hand.
std::string user_names_bytes(int32_t next, const std::vector<Record>& records) {
  std::string out = header();
  put_i32(out, next);
  put_i32(out, static_cast<int32_t>(records.size()));
  for (const Record& record : records) {
    put_wstring(out, record.name);
    put_string(out, record.folder);
  }
  return out;
}

// Widens unit by unit and would not join surrogate pairs. The names used here have none, so each
// unit is one whole character.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// ---- a profile object of the game ----------------------------------------------------

struct HookLog {
  // One entry per hook call, in call order: the hook's word and the session pointer as text.
  std::vector<std::string> calls;
};

// A small object with a number and a list, enough to show that its contents survive a save and a
// load. Its hooks report to a HookLog only when a test sets one.
class TutorialProgress : public BaseProfileObject {
 public:
  TutorialProgress() : BaseProfileObject("tutorial") {}
  // The leading zero is a version. read() must take the fields in this same order; it reads the
  // version only to step over it.
  void write(halvo::io::OStream& out) const override { out << int32_t{0} << step << seen; }
  void read(halvo::io::IStream& in) override {
    int32_t version = 0;
    in >> version >> step >> seen;
  }
  void on_attached() override { record("attach"); }
  void on_detached() override { record("detach"); }

  int32_t step = 0;
  std::vector<std::string> seen;
  // Not owned, and not part of the stream. It stays null in objects made by the factory, where
  // record() then does nothing.
  HookLog* hooks = nullptr;

 private:
  void record(const char* what) {
    if (hooks == nullptr) return;
    char text[64];
    // Takes session() at the moment of the hook, so the text shows which session the object still
    // held: the old one in a detach, the new one in an attach.
    std::snprintf(text, sizeof text, "%s %p", what, static_cast<void*>(session()));
    hooks->calls.emplace_back(text);
  }
};
// At namespace scope, so the class stays registered for the whole run and any test can read the
// object back. The text given here is the class name that the saved file carries.
halvo::Factory<TutorialProgress, 3> tutorial_factory{"class halvo_test::TutorialProgress"};

// Written while a factory for it exists, read when none does.
class RetiredProgress : public BaseProfileObject {
 public:
  void write(halvo::io::OStream& out) const override { out << int32_t{7}; }
  void read(halvo::io::IStream& in) override {
    int32_t value = 0;
    in >> value;
  }
};

class Users : public testing::Test {
 protected:
  static void SetUpTestSuite() { halvo::set_log_limit(7, -2147483647); }

  std::string profiles() const { return dir.file("profiles"); }
  std::string file(const std::string& name) const { return dir.read("profiles/" + name); }
  bool exists(const std::string& name) const { return fs::exists(dir.file("profiles/" + name)); }
  // Everything below the profiles folder, as relative names.
  std::set<std::string> tree() const {
    // Folders are listed as well as files, so a saved player 0 gives both "0" and "0/user.dat".
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(profiles()))
      names.insert(fs::relative(entry.path(), profiles()).string());
    return names;
  }

  // gtest builds a new fixture object for each test, so each test starts with its own folder.
  test_support::TempDir dir;
};

// ---- the profile object's session ------------------------------------------------------

TEST(ProfileObject, SetSessionDetachesFromTheOldSessionBeforeAttachingToTheNew) {
  // Sessions are only ever compared, never entered.
  alignas(std::max_align_t) static char a_storage[1], b_storage[1];
  auto* a = reinterpret_cast<halvo::mobrin_game::logic::BaseGameSession*>(a_storage);
  auto* b = reinterpret_cast<halvo::mobrin_game::logic::BaseGameSession*>(b_storage);
  // Must format pointers just as TutorialProgress::record does, since the two texts are compared.
  const auto name = [](const void* session) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", session);
    return std::string(text);
  };
  struct Step {
    halvo::mobrin_game::logic::BaseGameSession* session;
    std::vector<std::string> calls;
  };
  // The steps run on one object, each starting from the session the step before left. Setting the
  // same session twice is no shortcut: a after a still detaches and attaches. Null gets no hook
  // call on either side, so null after null makes none.
  const std::vector<Step> steps = {
      {nullptr, {}},
      {a, {"attach " + name(a)}},
      {a, {"detach " + name(a), "attach " + name(a)}},
      {b, {"detach " + name(a), "attach " + name(b)}},
      {nullptr, {"detach " + name(b)}},
      {nullptr, {}},
  };
  HookLog hooks;
  TutorialProgress progress;
  progress.hooks = &hooks;
  EXPECT_EQ(progress.name(), "tutorial");
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // Each step is compared with its own calls only; without this the earlier ones would still be
    // in the log.
    hooks.calls.clear();
    progress.set_session(steps[i].session);
    EXPECT_EQ(hooks.calls, steps[i].calls);
    EXPECT_EQ(progress.session(), steps[i].session);
  }
}

// ---- the list ----------------------------------------------------------------------------

TEST_F(Users, FolderNumbersAndListOrder) {
  // The steps of a case run in order on one manager. The folder text is checked only for create;
  // remove leaves it empty.
  struct Step {
    enum { create, remove } op;
    std::u16string name;
    std::string folder;  // the folder create_user gives
  };
  struct Case {
    const char* title;
    std::vector<Step> steps;
    int32_t next;
    std::vector<Record> list;
  };
  // The expected lists show how a removal works: the last record moves into the gap. With Anna 0,
  // Bob 1, Cleo 2, removing Anna puts Cleo first and leaves Bob second. The counter is untouched
  // by a removal, so it stays at 3.
  const std::vector<Case> cases = {
      {"a fresh folder gives 0, then 1",
       {{Step::create, u"Anna", "0"}, {Step::create, u"Bob", "1"}},
       2,
       {{u"Anna", "0"}, {u"Bob", "1"}}},
      {"a deleted number is never given again",
       {{Step::create, u"Anna", "0"},
        {Step::create, u"Bob", "1"},
        {Step::remove, u"Anna", ""},
        {Step::create, u"Cleo", "2"}},
       3,
       {{u"Bob", "1"}, {u"Cleo", "2"}}},
      {"deleting the first of three leaves third, second",
       {{Step::create, u"Anna", "0"},
        {Step::create, u"Bob", "1"},
        {Step::create, u"Cleo", "2"},
        {Step::remove, u"Anna", ""}},
       3,
       {{u"Cleo", "2"}, {u"Bob", "1"}}},
      {"names differing in case are two players",
       {{Step::create, u"Anna", "0"},
        {Step::create, u"anna", "1"},
        {Step::create, u"\u0401\u0436", "2"},
        {Step::create, u"\u0451\u0436", "3"},
        {Step::remove, u"anna", ""}},
       4,
       {{u"Anna", "0"}, {u"\u0451\u0436", "3"}, {u"\u0401\u0436", "2"}}},
      {"deleting a name not in the list writes the list", {{Step::remove, u"Nobody", ""}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A folder for each case, so that the numbers start again at 0.
    test_support::TempDir scratch;
    const std::string folder = scratch.file("profiles");
    std::set<std::wstring> names;
    {
      UserManager manager(folder);
      for (const Step& step : c.steps) {
        if (step.op == Step::create) {
          const auto user = manager.create_user(wide(step.name));
          ASSERT_TRUE(user);
          EXPECT_EQ(user->folder(), step.folder);
          EXPECT_EQ(user->name(), wide(step.name));
          EXPECT_TRUE(manager.user_exists(wide(step.name)));
          // The folder comes with the first save, not before.
          EXPECT_FALSE(fs::exists(folder + "/" + step.folder));
        } else {
          manager.delete_user(wide(step.name));
          EXPECT_FALSE(manager.user_exists(wide(step.name)));
        }
      }
      // Taken while the first manager still exists, to be compared below with what a second one
      // reads from the file.
      names = manager.user_names();
    }
    // Compares the whole file, so the record order and the counter are pinned along with the
    // names. For the case that removes an unknown name it also proves that the file was written:
    // header, counter 0, count 0.
    EXPECT_EQ(scratch.read("profiles/user_names.dat"), user_names_bytes(c.next, c.list));
    std::set<std::wstring> expected;
    for (const Record& record : c.list) expected.insert(wide(record.name));
    EXPECT_EQ(names, expected);
    // Read back by a new manager, which goes on counting where the file says.
    UserManager again(folder);
    EXPECT_EQ(again.user_names(), expected);
    // The counter in the file is the number given next: after the case with a deleted player it is
    // 3, although only two players are left.
    EXPECT_EQ(again.create_user(L"Next")->folder(), std::to_string(c.next));
  }
}

TEST_F(Users, ListOfTwoPlayersIsReadFromBytesWrittenByHand) {
  // The folders 3 and 8 match neither the positions in the list nor each other's successor, so a
  // folder worked out from the position would show.
  dir.write("profiles/user_names.dat",
            user_names_bytes(9, {{u"Anna", "3"}, {u"\u0401\u0436", "8"}}));
  UserManager manager(profiles());
  EXPECT_EQ(manager.user_names(), (std::set<std::wstring>{L"Anna", L"\u0401\u0436"}));
  // No folder 8 and no player file exist here. The record alone is enough for load_user to give a
  // player.
  EXPECT_EQ(manager.load_user(L"\u0401\u0436")->folder(), "8");
  EXPECT_EQ(manager.create_user(L"Cleo")->folder(), "9");
  EXPECT_FALSE(manager.load_user(L"anna"));
}

TEST_F(Users, ListReadStopsAtDamageAndKeepsWhatCameBefore) {
  // Bob's record ends in his folder: four length bytes and "4". Cutting three bytes from the end
  // leaves half of that length, so his record cannot be finished while Anna's is complete.
  const std::string whole = user_names_bytes(5, {{u"Anna", "0"}, {u"Bob", "4"}});
  struct Case {
    const char* title;
    std::string bytes;
    std::set<std::wstring> names;
  };
  // Holds one complete record behind an impossible count. The expected result is empty, not Anna:
  // the count is refused before any record is taken.
  std::string huge_count = header();
  put_i32(huge_count, 5);
  put_i32(huge_count, INT32_MAX);
  put_wstring(huge_count, u"Anna");
  put_string(huge_count, "0");
  std::string huge_name = header();
  // The name claims INT32_MAX units and the file ends right after that length.
  put_i32(huge_name, 5);
  put_i32(huge_name, 1);
  put_i32(huge_name, INT32_MAX);
  // The same list without the 21 header bytes, so the file starts with the counter.
  std::string legacy = whole.substr(header().size());
  const std::vector<Case> cases = {
      {"cut inside the second record", whole.substr(0, whole.size() - 3), {L"Anna"}},
      {"a count beyond the bytes", huge_count, {}},
      {"a name longer than the file", huge_name, {}},
      {"no stream header", legacy, {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    dir.write("profiles/user_names.dat", c.bytes);
    UserManager manager(profiles());
    EXPECT_EQ(manager.user_names(), c.names);
  }
}

TEST_F(Users, BadFolderRecordsAreDroppedAndNeverDeleted) {
  // Folders on disk that a bad record could name.
  dir.write("profiles/0/game.sav", "zero");
  // The folder "1/" of a bad record would lead here, into Bob's folder.
  dir.write("profiles/1/game.sav", "one");
  dir.write("outside/game.sav", "outside");
  // Good and bad records are mixed, so a bad one must be skipped without losing those after it. A
  // folder passes with one to ten digits and nothing else: "0123456789" stays despite its leading
  // zero, while eleven digits, a sign, a space, a dot or a slash drop the record.
  const std::vector<Record> records = {
      {u"Anna", "0"},   {u"Empty", ""},         {u"Up", "../outside"},
      {u"Slash", "1/"}, {u"Root", "/"},         {u"Sign", "-1"},
      {u"Plus", "+1"},  {u"Space", " 1"},       {u"Eleven", "12345678901"},
      {u"Dot", "."},    {u"Ten", "0123456789"}, {u"Bob", "1"},
  };
  dir.write("profiles/user_names.dat", user_names_bytes(12, records));
  {
    UserManager manager(profiles());
    EXPECT_EQ(manager.user_names(), (std::set<std::wstring>{L"Anna", L"Ten", L"Bob"}));
    for (const char16_t* name :
         {u"Empty", u"Up", u"Slash", u"Root", u"Sign", u"Plus", u"Space", u"Eleven", u"Dot"}) {
      SCOPED_TRACE(halvo::to_narrow(wide(name)));
      EXPECT_FALSE(manager.user_exists(wide(name)));
      EXPECT_FALSE(manager.load_user(wide(name)));
      // A dropped record must not be reachable for deletion either. If "." or the empty folder
      // were still joined to the profiles path, this call would aim at the folder of all players.
      // The three files are checked after each name, so a failure points at the record that caused
      // it.
      manager.delete_user(wide(name));
      EXPECT_EQ(file("0/game.sav"), "zero");
      EXPECT_EQ(file("1/game.sav"), "one");
      EXPECT_EQ(dir.read("outside/game.sav"), "outside");
    }
  }
  // The list written back holds the good records only.
  EXPECT_EQ(file("user_names.dat"),
            user_names_bytes(12, {{u"Anna", "0"}, {u"Ten", "0123456789"}, {u"Bob", "1"}}));
  // Ten digits are valid even above INT32_MAX: the rule is about the text, not about the range of
  // the counter.
  EXPECT_TRUE(UserManager::is_valid_folder("4294967295"));
}

TEST_F(Users, NewPlayersSkipFoldersAlreadyTaken) {
  struct Case {
    const char* title;
    std::optional<std::string> list;
    std::vector<std::string> on_disk;
    std::string folder;
  };
  // A number is free only if neither a record nor a folder on disk has it. In the last case the
  // counter stands at 2147483647, which is on disk; counting on wraps to 0, which Anna's record
  // holds, so the new player gets 1.
  const std::vector<Case> cases = {
      {"a lost list with saves on disk", std::nullopt, {"0", "1"}, "2"},
      {"a list whose counter fell behind the disk", user_names_bytes(0, {}), {"0"}, "1"},
      {"a list whose counter fell behind its records",
       user_names_bytes(0, {{u"Anna", "0"}}),
       {},
       "1"},
      {"a negative counter", user_names_bytes(-5, {}), {"0"}, "1"},
      {"the last number wraps", user_names_bytes(INT32_MAX, {{u"Anna", "0"}}), {"2147483647"}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    test_support::TempDir scratch;
    if (c.list) scratch.write("profiles/user_names.dat", *c.list);
    for (const std::string& folder : c.on_disk)
      scratch.write("profiles/" + folder + "/game.sav", "old save");
    UserManager manager(scratch.file("profiles"));
    const auto user = manager.create_user(L"New");
    EXPECT_EQ(user->folder(), c.folder);
    // The save creates the new player's folder and file. Had the number been taken after all, it
    // would land beside an old save.
    manager.save_user(user);
    for (const std::string& folder : c.on_disk)
      EXPECT_EQ(scratch.read("profiles/" + folder + "/game.sav"), "old save");
  }
}

// ---- the last player --------------------------------------------------------------------

TEST_F(Users, LastLoggedUser) {
  UserManager manager(profiles());
  // No file exists yet, and that reads as an empty name.
  EXPECT_EQ(manager.last_logged_user(), L"");
  manager.set_last_logged_user(L"\u0401\u0436 Anna");
  // The file is the header and one wide string, with no version or count between them.
  std::string expected = header();
  put_wstring(expected, u"\u0401\u0436 Anna");
  EXPECT_EQ(file("last_logged_user.dat"), expected);
  EXPECT_EQ(UserManager(profiles()).last_logged_user(), L"\u0401\u0436 Anna");
  // Re-read on every call: another writer's change is seen, damage gives empty.
  std::string other = header();
  put_wstring(other, u"Bob");
  dir.write("profiles/last_logged_user.dat", other);
  EXPECT_EQ(manager.last_logged_user(), L"Bob");
  // One byte short, the last unit of "Bob" is only half there. The whole name is then given up,
  // not cut to "Bo".
  dir.write("profiles/last_logged_user.dat", other.substr(0, other.size() - 1));
  EXPECT_EQ(manager.last_logged_user(), L"");
}

// ---- the player's file ------------------------------------------------------------------

TEST_F(Users, EmptyPlayerFileIsTheHeaderAndFourZeros) {
  UserManager manager(profiles());
  // create_user writes the list; the folder 0 and the file in it come from save_user.
  manager.save_user(manager.create_user(L"Anna"));
  std::string expected = header();
  // In file order: the version, the number of tags, the version of the object map and its number
  // of entries. With the header that makes 37 bytes.
  for (int i = 0; i < 4; ++i) put_i32(expected, 0);
  EXPECT_EQ(file("0/user.dat"), expected);
  // Whole writes leave no temporary file behind.
  EXPECT_EQ(tree(), (std::set<std::string>{"0", "0/user.dat", "user_names.dat"}));
}

TEST_F(Users, TagsAndProfileObjectsReadBackEqual) {
  {
    UserManager manager(profiles());
    const auto user = manager.create_user(L"Anna");
    // Added out of alphabetical order on purpose, since the file must hold the tags in set order.
    // The third tag is removed before the save and must leave no trace.
    user->add_tag("map_seen");
    user->add_tag("intro_done");
    user->add_tag("dropped");
    user->remove_tag("dropped");
    auto progress = std::make_shared<TutorialProgress>();
    progress->step = 3;
    progress->seen = {"inventory", "hint"};
    user->profile_objects()["tutorial"] = progress;
    manager.save_user(user);
  }
  // Up to the profile object, the bytes by hand: the version, the tags in
  // set order, the map's version, its count and the first key.
  std::string prefix = header();
  put_i32(prefix, 0);
  put_i32(prefix, 2);
  put_string(prefix, "intro_done");
  put_string(prefix, "map_seen");
  put_i32(prefix, 0);
  put_i32(prefix, 1);
  put_string(prefix, "tutorial");
  // Read after the first manager is gone, and kept to compare with the second save at the end.
  const std::string bytes = file("0/user.dat");
  ASSERT_GT(bytes.size(), prefix.size());
  EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
  // How the stream frames an object is not spelled out here; it is enough that the class name is
  // in the file, since the reader needs it to find the factory.
  EXPECT_NE(bytes.find("class halvo_test::TutorialProgress"), std::string::npos);

  UserManager manager(profiles());
  const auto user = manager.load_user(L"Anna");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->folder(), "0");
  EXPECT_EQ(user->tags(), (std::set<std::string>{"intro_done", "map_seen"}));
  EXPECT_TRUE(user->has_tag("map_seen"));
  EXPECT_FALSE(user->has_tag("dropped"));
  ASSERT_EQ(user->profile_objects().size(), 1u);
  // The cast succeeds only if loading built the real class, not just something with the base
  // interface.
  const auto* progress =
      dynamic_cast<const TutorialProgress*>(user->profile_objects().at("tutorial").get());
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->step, 3);
  EXPECT_EQ(progress->seen, (std::vector<std::string>{"inventory", "hint"}));
  // Loading attaches nothing: a session is set later through set_session.
  EXPECT_EQ(progress->session(), nullptr);
  EXPECT_TRUE(exists("0/user.dat"));
  EXPECT_FALSE(exists("0/user.dat.bad"));
  // Saved again, the same bytes.
  manager.save_user(user);
  EXPECT_EQ(file("0/user.dat"), bytes);
}

// The player file as the manager writes it with one profile object of a
// class that is registered only while the file is written.
std::string file_with_retired_object() {
  // Local on purpose: the registration ends with this function, so whoever reads the returned
  // bytes meets a class name without a factory.
  halvo::Factory<RetiredProgress, 3> factory{"class halvo_test::RetiredProgress"};
  test_support::TempDir scratch;
  UserManager manager(scratch.file("profiles"));
  const auto user = manager.create_user(L"x");
  // This tag is sound and stands before the object that cannot be read. A player loaded from these
  // bytes must not keep it.
  user->add_tag("intro_done");
  user->profile_objects()["retired"] = std::make_shared<RetiredProgress>();
  manager.save_user(user);
  return scratch.read("profiles/0/user.dat");
}

// The player file as the manager writes it with an empty profile object.
std::string file_with_empty_object() {
  test_support::TempDir scratch;
  UserManager manager(scratch.file("profiles"));
  const auto user = manager.create_user(L"x");
  // The key exists but refers to no object, which is different from having no entry.
  user->profile_objects()["tutorial"] = nullptr;
  manager.save_user(user);
  return scratch.read("profiles/0/user.dat");
}

TEST_F(Users, UnreadablePlayerFileIsKeptAsideAndThePlayerStartsEmptyInTheSameFolder) {
  std::string sound;
  {
    UserManager manager(profiles());
    // Bob takes folder 0 so that Anna gets 1. A recovery that fell back to the first folder would
    // then be noticed.
    manager.create_user(L"Bob");
    const auto user = manager.create_user(L"Anna");
    user->add_tag("intro_done");
    user->profile_objects()["tutorial"] = std::make_shared<TutorialProgress>();
    manager.save_user(user);
    sound = file("1/user.dat");
  }
  const std::string list = file("user_names.dat");
  std::string bad_header = sound;
  // Turns the "v" of the header text into "V", a change of one bit.
  bad_header[3] ^= 0x20;
  std::string version = sound;
  // The first byte after the header is the low byte of the version, so this turns version 0 into
  // 1.
  version[header().size()] = 1;
  const std::string null_entry = file_with_empty_object();
  struct Case {
    const char* title;
    // A missing file and a file of zero bytes are separate cases: the first leaves nothing to set
    // aside, the second is itself set aside.
    std::optional<std::string> bytes;  // none: no file
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"cut short", sound.substr(0, sound.size() - 5)},
      {"cut in the header", sound.substr(0, 10)},
      {"bad header", bad_header},
      {"unknown class", file_with_retired_object()},
      {"unknown version", version},
      {"an empty reference instead of an object", null_entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case starts from the same state, since the one before saved the player again. The older
    // .bad file is put there to show that a newly damaged file replaces it and that a missing one
    // leaves it alone.
    dir.write("profiles/user_names.dat", list);
    dir.write("profiles/1/game.sav", "Anna's save");
    dir.write("profiles/1/user.dat.bad", "older damage");
    fs::remove(dir.file("profiles/1/user.dat"));
    if (c.bytes) dir.write("profiles/1/user.dat", *c.bytes);

    UserManager manager(profiles());
    const auto user = manager.load_user(L"Anna");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name(), L"Anna");
    EXPECT_EQ(user->folder(), "1");
    // Nothing read before the damage is kept: the sound tag in the file cut short and in the one
    // with the unknown class is gone too.
    EXPECT_TRUE(user->tags().empty());
    EXPECT_TRUE(user->profile_objects().empty());
    EXPECT_EQ(file("1/game.sav"), "Anna's save");
    if (c.bytes && c.bytes == null_entry) {
      // Readable: the empty entry is dropped, the file stays.
      EXPECT_EQ(file("1/user.dat"), *c.bytes);
      EXPECT_EQ(file("1/user.dat.bad"), "older damage");
    } else {
      // The damaged file was moved, not copied: its name is free and its bytes are unchanged under
      // the .bad name.
      EXPECT_FALSE(exists("1/user.dat"));
      EXPECT_EQ(file("1/user.dat.bad"), c.bytes ? *c.bytes : "older damage");
    }
    // Same record, same list; the other player untouched.
    EXPECT_EQ(file("user_names.dat"), list);
    EXPECT_EQ(manager.user_names(), (std::set<std::wstring>{L"Anna", L"Bob"}));
    // Saved, the player is whole again in that folder.
    manager.save_user(user);
    // The second load must find a good file. If it failed again, user.dat would be moved aside and
    // the .bad file would change.
    const std::string kept = file("1/user.dat.bad");
    EXPECT_TRUE(manager.load_user(L"Anna"));
    EXPECT_TRUE(exists("1/user.dat"));
    EXPECT_EQ(file("1/user.dat.bad"), kept);
    EXPECT_EQ(file("1/game.sav"), "Anna's save");
  }
}

// The recreate message reaches the debugger in the ANSI code page. Checked
// in a child that is traced (by this process), so that its debugger output
// goes to its standard error.
TEST_F(Users, RecreateMessageGoesToTheDebugger) {
  // The list names the player but no player file exists, which is what makes load_user start the
  // player anew and print the message.
  dir.write("profiles/user_names.dat", user_names_bytes(1, {{u"\u0401\u0436 Anna", "0"}}));
  // The body runs in the child, where a failed gtest check would not count in this process. It
  // therefore answers through its result, which is checked below as the exit code.
  const test_support::TracedRun run = test_support::RunTraced([this] {
    UserManager manager(profiles());
    const auto user = manager.load_user(L"\u0401\u0436 Anna");
    return user && user->folder() == "0" ? 0 : 1;
  });
  // Whether a process may trace its child depends on the system, so a refusal skips the test
  // instead of failing it.
  if (!run.traced) GTEST_SKIP() << "tracing is not permitted here";
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const std::string& captured = run.debuggerOutput;
  // U+0401 and U+0436 are 0xA8 and 0xE6 in Windows-1251.
  EXPECT_NE(captured.find("\nRecreate User: \xA8\xE6 Anna\n\n"), std::string::npos) << captured;
}

TEST_F(Users, FailedWritesKeepTheOldFileAndThrowNothing) {
  UserManager manager(profiles());
  manager.create_user(L"Anna");
  const std::string list = file("user_names.dat");
  // The temporary name taken by a folder: no write can be made whole.
  fs::create_directories(dir.file("profiles/user_names.dat.tmp"));
  // This also creates folder 0 itself, so the save of Anna below fails at the temporary name and
  // not for want of a folder.
  fs::create_directories(dir.file("profiles/0/user.dat.tmp"));
  fs::create_directories(dir.file("profiles/last_logged_user.dat.tmp"));
  manager.create_user(L"Bob");
  // The failed write does not undo the change in memory: Bob exists for this manager although the
  // file still lists Anna alone.
  EXPECT_TRUE(manager.user_exists(L"Bob"));
  EXPECT_EQ(file("user_names.dat"), list);
  // There is no player file yet, so this gives an empty player, whose save then has to fail
  // quietly.
  const auto anna = manager.load_user(L"Anna");
  anna->add_tag("intro_done");
  manager.save_user(anna);
  EXPECT_FALSE(exists("0/user.dat"));
  manager.set_last_logged_user(L"Anna");
  EXPECT_FALSE(exists("last_logged_user.dat"));
  // A profile folder that is a file: nothing can be made below it.
  test_support::TempDir other;
  other.write("profiles", "not a folder");
  UserManager blocked(other.file("profiles"));
  // The constructor, the new player and the save all run against a path that cannot hold files; an
  // exception from any of them would fail the test.
  blocked.save_user(blocked.create_user(L"Anna"));
  EXPECT_EQ(other.read("profiles"), "not a folder");
}

// ---- the fuzz target's seeds ------------------------------------------------------------

// The framing of fuzz/fuzz_user_files.cpp: a byte of present files (bit 0
// user_names.dat, bit 1 last_logged_user.dat, bit 2 user.dat), a byte whose
// decimal text is the folder of user.dat (and of a game.sav beside it), then
// each present file in that order as a uint16 little-endian length and its
// bytes.
std::string frame(const std::optional<std::string>& names, const std::optional<std::string>& last,
                  const std::optional<std::string>& user, uint8_t folder) {
  // Two bytes are reserved for the flags and the folder. With three files present the flags are 1
  // + 2 + 4 = 7. The folder is stored as a number, so folder 2 is the byte 02, not the character
  // "2".
  std::string out(2, '\0');
  out[0] = static_cast<char>((names ? 1 : 0) | (last ? 2 : 0) | (user ? 4 : 0));
  out[1] = static_cast<char>(folder);
  for (const auto* part : {&names, &last, &user}) {
    // An absent part adds nothing, not even a length; its flag bit tells the reader to skip it. A
    // part that is present but empty would add two zero bytes.
    if (!*part) continue;
    // Only the low 16 bits of the size are kept, so a part must stay below 65536 bytes.
    const size_t size = (*part)->size();
    out.push_back(static_cast<char>(size & 0xFF));
    out.push_back(static_cast<char>(size >> 8));
    out += **part;
  }
  return out;
}

test_support::Seeds user_file_seeds() {
  test_support::TempDir scratch;
  const std::string folder = scratch.file("profiles");
  {
    UserManager manager(folder);
    const auto anna = manager.create_user(L"Anna");
    manager.create_user(L"\u0401\u0436");
    const auto bob = manager.create_user(L"Bob");
    // Removing the middle player leaves Anna with folder 0 and Bob with folder 2, so the seed list
    // has a gap in its numbers and a counter of 3.
    manager.delete_user(L"\u0401\u0436");
    anna->add_tag("intro_done");
    anna->add_tag("map_seen");
    auto progress = std::make_shared<TutorialProgress>();
    progress->step = 2;
    progress->seen = {"hint"};
    anna->profile_objects()["tutorial"] = progress;
    // Both keys share one object, so the seed also covers two references to the same thing.
    anna->profile_objects()["tutorial_copy"] = progress;
    manager.save_user(anna);
    manager.save_user(bob);
    manager.set_last_logged_user(L"Anna");
  }
  const std::string names = scratch.read("profiles/user_names.dat");
  const std::string last = scratch.read("profiles/last_logged_user.dat");
  const std::string anna = scratch.read("profiles/0/user.dat");
  const std::string bob = scratch.read("profiles/2/user.dat");
  std::string bad_header = anna;
  bad_header[0] = 'H';
  // Next to two folders that are not numbers, this list names Anna twice, the second time with
  // Bob's folder 2.
  std::string bad_records = user_names_bytes(
      4, {{u"Anna", "0"}, {u"Up", "../0"}, {u"Empty", ""}, {u"Bob", "2"}, {u"Anna", "2"}});
  // Each folder byte matches the player file it goes with: 0 for Anna's, 2 for Bob's. The cut list
  // loses two bytes of Bob's folder and so his record. The last seed is the shortest valid frame,
  // two zero bytes.
  return {
      {"players", frame(names, last, anna, 0)},
      {"empty_player", frame(names, last, bob, 2)},
      {"no_user_file", frame(names, last, std::nullopt, 0)},
      {"user_file_cut", frame(names, last, anna.substr(0, anna.size() - 6), 0)},
      {"user_file_bad_header", frame(names, std::nullopt, bad_header, 0)},
      {"user_file_unknown_class", frame(names, last, file_with_retired_object(), 0)},
      {"list_cut", frame(names.substr(0, names.size() - 2), last, anna, 0)},
      {"list_bad_folders", frame(bad_records, last, bob, 2)},
      {"nothing", frame(std::nullopt, std::nullopt, std::nullopt, 0)},
  };
}

TEST(UserFilesFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  // Set again here because this test does not use the Users fixture, whose suite setup does it for
  // the others.
  halvo::set_log_limit(7, -2147483647);
  // The seeds are built by the real writers, so a change to a file format or to a seed fails here
  // until the corpus is written anew.
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_USER_FILES_CORPUS,
                                                     user_file_seeds(), 2048);
}

}  // namespace
