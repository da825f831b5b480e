/*
 * Walks small game folders and checks which resources are listed, under which kind, name and path.
 * Most tests run twice, with loose files and with a package: they add files to a GameFolder, call
 * Finish, walk, and compare the entries as text made by Describe. GameFolder publishes a
 * CountingPak in front of the real package interface, so a test can also check how many folder
 * searches a walk costs. The alias tests set design mode in the shared configuration before
 * walking, because it decides whether missing music files are created.
 */
#include "halvo/mobrin_game/resources/ResourcesWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/Config.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin_game::ResourceKind;
using halvo::mobrin_game::ResourcesWalker;
using halvo::mobrin_game::ResourcesWalkerUseLang;
using Entry = ResourcesWalker::Entry;

// Forwards to a real interface, counting the searches and existence probes.
class CountingPak : public PakInterfaceBase {
 public:
  // Only a reference is kept, so the wrapped interface must outlive this one.
  explicit CountingPak(PakInterfaceBase& pak) : pak_(pak) {}
  PakFileHandle* FOpen(const std::string& n, const std::string& m) override {
    return pak_.FOpen(n, m);
  }
  int FClose(PakFileHandle* h) override { return pak_.FClose(h); }
  int FSeek(PakFileHandle* h, long o, int w) override { return pak_.FSeek(h, o, w); }
  long FTell(PakFileHandle* h) override { return pak_.FTell(h); }
  size_t FRead(void* b, size_t s, size_t c, PakFileHandle* h) override {
    return pak_.FRead(b, s, c, h);
  }
  int FGetC(PakFileHandle* h) override { return pak_.FGetC(h); }
  wchar_t FGetWC(PakFileHandle* h) override { return pak_.FGetWC(h); }
  int UnGetC(int c, PakFileHandle* h) override { return pak_.UnGetC(c, h); }
  char* FGetS(char* b, int l, PakFileHandle* h) override { return pak_.FGetS(b, l, h); }
  int FEof(PakFileHandle* h) override { return pak_.FEof(h); }
  bool FileExists(const std::string& n) override {
    // Only FileExists is counted; ExistsInPak passes through without leaving a trace in the
    // counter.
    ++exists;
    return pak_.FileExists(n);
  }
  bool ExistsInPak(const std::string& n) override { return pak_.ExistsInPak(n); }
  PakFindData* FindFirstFile(const std::string& p, FindFileData* d) override {
    // A search is counted when it is opened, not for each file it returns, so one folder read from
    // start to end counts as one however many files it holds.
    ++searches;
    return pak_.FindFirstFile(p, d);
  }
  bool FindNextFile(PakFindData* s, FindFileData* d) override { return pak_.FindNextFile(s, d); }
  bool FindClose(PakFindData* s) override { return pak_.FindClose(s); }

  int searches = 0;
  int exists = 0;

 private:
  PakInterfaceBase& pak_;
};

// A game folder made current, whose files are loose or in one package.
class GameFolder {
 public:
  // The counting interface is published instead of the real one, so that the walker's file calls
  // pass through the counters.
  explicit GameFolder(bool packed) : packed_(packed), here_(dir_.path()), published_(&counting_) {}

  void Add(const std::string& name, const std::string& bytes = "x") {
    // Packed files are gathered until Finish, under names with backslashes; until then the walker
    // cannot see them.
    if (packed_) {
      std::string stored = name;
      std::replace(stored.begin(), stored.end(), '/', '\\');
      entries_.push_back({stored, bytes});
    } else {
      dir_.write(name, bytes);
    }
  }
  // Writes the package (outside the data folders) and adds it.
  void Finish() {
    // Loose files were written by Add already, so only the packed run has work here.
    if (!packed_) return;
    pak_test::WritePackage(dir_.file("game.pak"), entries_);
    ASSERT_TRUE(pak_.AddPakFile(dir_.file("game.pak")));
  }
  bool OnDisk(const std::string& name) const {
    // This asks the disk and not the package interface, so a file held only in the package gives
    // false. That is what lets a test tell whether a walk has written something.
    return platform::fs::attributes(dir_.file(name)).has_value();
  }

  CountingPak& counting() { return counting_; }

 private:
  bool packed_;
  // The order of these members matters: the folder comes before the object that makes it current,
  // and the real interface before its counter, which in turn comes before its publication.
  // Destruction undoes them in reverse.
  test_support::TempDir dir_;
  pak_test::CurrentFolder here_;
  PakInterface pak_;
  CountingPak counting_{pak_};
  pak_test::Published published_;
  std::vector<pak_test::Entry> entries_;
};

// One line per entry, with the kind as a number, so a failed comparison shows readable text. The
// order of the entries counts too.
std::string Describe(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries)
    out += std::to_string(static_cast<int>(e.kind)) + " " + e.name + " " + e.path + "\n";
  return out;
}

// Works on a copy, so the walker's own order stays available for checks. Names alone are compared,
// so entries with equal names would come out in no fixed order.
std::vector<Entry> Sorted(std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

class WalkerTest : public ::testing::TestWithParam<bool> {
 protected:
  // Each test builds its own folder, loose or packed according to the parameter.
  GameFolder game{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, WalkerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Packed") : std::string("Loose");
                         });

// The gui folder of a game with a language folder.
void AddGui(GameFolder& game) {
  // Besides plain resources the list holds companions that must not become entries: door_.png for
  // door.jpg, _arial.png for arial.txt, and the images next to intro.a3d. The hidden names and
  // Thumbs.db must vanish as well.
  for (const char* name :
       {"data/gui/intro/intro.a3d", "data/gui/intro/texture_0.png", "data/gui/intro/back.png",
        "data/gui/door.jpg", "data/gui/door_.png", "data/gui/arial.txt", "data/gui/_arial.png",
        "data/gui/theme_music.ogg", "data/gui/click.ogg", "data/gui/Readme.XML",
        "data/gui/logo.png", "data/gui/.hidden.png", "data/gui/.svn/entries.png",
        "data/gui/Thumbs.db", "data_en/gui/logo.png", "data_en/gui/aa_only_en.png"})
    game.Add(name);
}

TEST_P(WalkerTest, KindsCompanionsAndTheLanguageOverride) {
  AddGui(game);
  game.Finish();
  // The root is given in mixed case, yet the names and paths that come back are in lower case.
  ResourcesWalkerUseLang walker("Data/Gui", "data", "data_en");
  walker.walk("", "", "*");
  // Sixteen files shrink to these eight entries. Images lose their extension in the path while the
  // other kinds keep it. Both .ogg files would be sounds but for the _music ending of one. The
  // logo points into data_en because the language folder has its own.
  const std::vector<Entry> expected = {
      {ResourceKind::image, "aa_only_en", "data_en/gui/aa_only_en"},
      {ResourceKind::font, "arial", "data/gui/arial.txt"},
      {ResourceKind::sound, "click", "data/gui/click.ogg"},
      {ResourceKind::image, "door", "data/gui/door"},
      {ResourceKind::animation, "intro/intro", "data/gui/intro/intro.a3d"},
      {ResourceKind::image, "logo", "data_en/gui/logo"},
      {ResourceKind::other, "readme", "data/gui/readme.xml"},
      {ResourceKind::music, "theme_music", "data/gui/theme_music.ogg"},
  };
  EXPECT_EQ(Describe(Sorted(walker.files())), Describe(expected));
  // The language's own file comes after every common one, although its name
  // sorts first.
  ASSERT_FALSE(walker.files().empty());
  EXPECT_EQ(walker.files().back().name, "aa_only_en");
}

TEST_P(WalkerTest, EqualRootsSkipTheLanguagePass) {
  AddGui(game);
  game.Finish();
  ResourcesWalker plain("data/gui");
  // Counters are set to zero just before each walk, so only the walk itself is measured and the
  // two numbers can be compared.
  game.counting().searches = 0;
  plain.walk("", "", "*");
  const int plain_searches = game.counting().searches;

  ResourcesWalkerUseLang same("data/gui", "data", "data");
  game.counting().searches = 0;
  same.walk("", "", "*");
  // A second pass over the same folder would leave the list alike but raise the number of
  // searches, so the count is what shows that it was skipped.
  EXPECT_EQ(game.counting().searches, plain_searches);
  EXPECT_EQ(Describe(same.files()), Describe(plain.files()));
}

TEST_P(WalkerTest, SubFolderExclusionsAndMask) {
  AddGui(game);
  game.Finish();
  struct Case {
    const char* sub;
    const char* exclusions;
    const char* mask;
    std::vector<std::string> names;
  };
  // Names stay relative to the root even when only a sub folder is walked, hence intro/intro.
  // Exclusions are split at semicolons and trimmed, the empty last item excludes nothing, and an
  // excluded name may be a file without its extension or a whole folder.
  const Case cases[] = {
      {"Intro", "", "*", {"intro/intro"}},
      {"", " readme ;click; intro ;", "*", {"arial", "door", "logo", "theme_music"}},
      {"", "", "*.ogg", {"click", "theme_music"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exclusions);
    ResourcesWalker walker("data/gui");
    walker.walk(c.sub, c.exclusions, c.mask);
    std::vector<std::string> names;
    for (const Entry& e : Sorted(walker.files())) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
  }
}

// Every companion test of a folder is answered from one search of it.
TEST_P(WalkerTest, CompanionsCostNoSearchOfTheirOwn) {
  // Each round adds two resources and one companion for each of them: 1200 files in all, of which
  // 600 are listed. The file in sub makes it 601.
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    game.Add("data/big/img" + n + ".jpg");
    game.Add("data/big/img" + n + "_.png");
    game.Add("data/big/f" + n + ".txt");
    game.Add("data/big/_f" + n + ".png");
  }
  game.Add("data/big/sub/x.png");
  game.Finish();
  // The counters are cleared after Finish so that preparing the folder does not count.
  game.counting().searches = 0;
  game.counting().exists = 0;
  ResourcesWalker walker("data/big");
  walker.walk("", "", "*");
  EXPECT_EQ(walker.files().size(), 601u);
  EXPECT_EQ(game.counting().searches, 2);  // big and big/sub
  EXPECT_EQ(game.counting().exists, 0);
}

// Sets the mode for the length of a scope. The object must live until the walk is over, because
// its destructor clears the configuration.
class DesignMode {
 public:
  explicit DesignMode(bool on) {
    // The configuration is shared and is cleared as a whole, not just this key, so "off" means
    // that the key is absent.
    halvo::mobrin::app_config()->clear();
    if (on) halvo::mobrin::app_config()->set("debug/@design_mode", "true");
  }
  ~DesignMode() { halvo::mobrin::app_config()->clear(); }
};

// Fourteen aliases, of which eight are usable. The other six climb out with "..", start at the
// root, name a drive, or consist of an extension alone.
const char* const kAliases =
    "<root>\n"
    "  <objects Btn=\"Data/Objects/Button.PNG\" clip=\"data/anims/clip.a3d\"\n"
    "           evil=\"../secret.png\" abs=\"/etc/passwd\" dots=\"data/../x.png\"\n"
    "           drive=\"c:/x.png\" bare=\"data/objects/.png\"/>\n"
    "  <sounds Beep=\"data/sounds/beep.ogg\" theme=\"data/music/theme_music.ogg\"\n"
    "          order=\"data/music/order_music\" first=\"data/music/first_music.mp3\"\n"
    "          new=\"data/music/new_music\" outside=\"sounds/out_music\"\n"
    "          up=\"data/../up_music\"/>\n"
    "</root>\n";

// Only some music targets exist, and theme and first have other extensions than their aliases
// give. The button, the clip and the beep have no file at all, as their aliases are listed
// regardless.
void AddAliases(GameFolder& game) {
  game.Add("data/gui/common.xml", kAliases);
  game.Add("data/music/theme_music.mp3");
  game.Add("data/music/order_music.ogg");
  game.Add("data/music/order_music.mp3");
  game.Add("data/music/first_music.wav");
  game.Add("data/music/first_music.ogg");
}

// A music alias takes the first extension found, whatever it wrote itself: wav goes before ogg,
// and ogg before mp3. So first_music.mp3 becomes the .wav, order_music the .ogg and theme_music
// the .mp3, and a missing file is given as .wav. Sound aliases lose their extension, unlike sounds
// found by walking.
const std::vector<Entry> kAliasEntries = {
    {ResourceKind::image, "gui/btn", "data/objects/button"},
    {ResourceKind::animation, "gui/clip", "data/anims/clip.a3d"},
    {ResourceKind::sound, "gui/beep", "data/sounds/beep"},
    {ResourceKind::music, "gui/first", "data/music/first_music.wav"},
    {ResourceKind::music, "gui/new", "data/music/new_music.wav"},
    {ResourceKind::music, "gui/order", "data/music/order_music.ogg"},
    {ResourceKind::music, "gui/outside", "sounds/out_music.wav"},
    {ResourceKind::music, "gui/theme", "data/music/theme_music.mp3"},
};

// Walking all of data also lists the music files themselves, so only names that begin with gui/
// are kept, in their original order.
std::vector<Entry> GuiEntries(const std::vector<Entry>& entries) {
  std::vector<Entry> gui;
  for (const Entry& e : entries)
    if (e.name.rfind("gui/", 0) == 0) gui.push_back(e);
  return gui;
}

TEST_P(WalkerTest, AliasesOfPlainRelativePathsOnly) {
  AddAliases(game);
  game.Finish();
  const DesignMode off(false);
  ResourcesWalker walker("data");
  walker.walk("", "", "*");
  // Objects, then sounds, each in attribute name order; paths leaving the
  // game's folder are dropped.
  EXPECT_EQ(Describe(GuiEntries(walker.files())), Describe(kAliasEntries));
  // Outside design mode no placeholder is written.
  EXPECT_FALSE(game.OnDisk("data/music/new_music.wav"));
  EXPECT_FALSE(game.OnDisk("sounds/out_music.wav"));
}

TEST_P(WalkerTest, MusicPlaceholdersOnlyBelowTheDataFolderInDesignMode) {
  AddAliases(game);
  game.Finish();
  const DesignMode on(true);
  ResourcesWalker walker("data");
  walker.walk("", "", "*");
  // Design mode changes what is written to disk, not what is listed: the entries are the same as
  // without it.
  EXPECT_EQ(Describe(GuiEntries(walker.files())), Describe(kAliasEntries));
  EXPECT_TRUE(game.OnDisk("data/music/new_music.wav"));
  // This alias is listed, but its target lies outside the data folder, so no file is made for it.
  // The up alias was dropped altogether and must leave nothing either.
  EXPECT_FALSE(game.OnDisk("sounds/out_music.wav"));
  EXPECT_FALSE(game.OnDisk("up_music.wav"));
  // Found files are never replaced by placeholders.
  EXPECT_FALSE(game.OnDisk("data/music/order_music.wav"));
}

// A common alias whose file the language folder also has loads that one.
TEST_P(WalkerTest, LanguageFilesReplaceAliasTargets) {
  game.Add("data/gui/common.xml",
           "<root><objects btn=\"data/objects/button.png\" "
           "icon=\"data/objects/icon.png\"/></root>");
  // The alias says .png and the language folder has a .jpg, so the match is made without the
  // extension. It also works outside the walked folder, data/gui.
  game.Add("data_de/objects/button.jpg");
  game.Finish();
  ResourcesWalkerUseLang walker("data/gui", "data", "data_de");
  walker.walk("", "", "*");
  const std::vector<Entry> expected = {
      {ResourceKind::image, "btn", "data_de/objects/button"},
      {ResourceKind::image, "icon", "data/objects/icon"},
  };
  EXPECT_EQ(Describe(walker.files()), Describe(expected));
}

// Loose names a disk may hold but no path of the game may carry.
TEST(ResourcesWalker, NamesThatAreNoPlainNameGiveNothing) {
  // Loose files are required here: in a package the backslash separates folders, so a\b.png could
  // not be a single name.
  GameFolder game(false);
  // A colon in a folder name, a backslash and a control character each rule a name out, and the
  // walk goes on to list ok.png.
  game.Add("data/gui/c:/x.png");
  game.Add("data/gui/a\\b.png");
  game.Add("data/gui/tab\tname.png");
  game.Add("data/gui/ok.png");
  ResourcesWalker walker("data/gui");
  walker.walk("", "", "*");
  EXPECT_EQ(Describe(walker.files()), Describe({{ResourceKind::image, "ok", "data/gui/ok"}}));
}

// The folder does not exist in either root; the walk must end quietly with an empty list.
TEST(ResourcesWalker, AFolderThatCannotBeSearchedGivesNothing) {
  test_support::TempDir dir;
  pak_test::CurrentFolder here(dir.path());
  ResourcesWalkerUseLang walker("data/none", "data", "data_en");
  walker.walk("", "", "*");
  EXPECT_TRUE(walker.files().empty());
}

}  // namespace
