// The engine's resource manager on a headless application: the file tests
// and the directory search, language copies of images, fonts and sounds
// (on disk and in a package), the step-by-step loader with its counters,
// its error and delayed loading, and image files read through the language
// folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/pak/pak_test_support.h"
#include "framework/sound/SoundManager.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"

namespace {

using halvo::mobrin::FileFind;
using halvo::mobrin::ResourceManager;

// Pixels are alpha, red, green, blue words with full alpha. The tests paint copies under data/en
// red and other images blue, so one pixel tells which file was read. Neither word is 0, which
// leaves 0 free to mean "no image".
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kRed = 0xFFFF0000;

// A folder of its own as the current one, with files written below it.
class ResourceFilesTest : public ::testing::Test {
 protected:
  // The tests use relative paths such as "data/images/a", so the current directory must be the
  // fixture's root before any of them runs. Being a member, env is already built when this body
  // starts.
  ResourceFilesTest() { platform::fs::set_current_directory(env.root()); }

  // Writes the file (8-bit name, relative to the root), making its folders.
  void Write(const std::string& name, const std::string& bytes) const {
    const std::string path = env.root() + "/" + name;
    // The full file path goes in without a trailing slash, so its last part is left for the file
    // itself. Folder() adds the slash because there the last part has to become a folder too.
    halvo::create_directories(path.c_str());
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_or_replace);
    // A fatal assertion returns from this helper only. The calling test runs on, though it is
    // already marked as failed.
    ASSERT_NE(file, platform::fs::invalid_handle) << name;
    platform::fs::write(file, bytes.data(), bytes.size());
    platform::fs::close(file);
  }
  void Folder(const std::string& name) const {
    halvo::create_directories((env.root() + "/" + name + "/").c_str());
  }
  // Every pixel gets the same colour, so checking the first one is enough. The size matters only
  // to the font test, which needs room for its glyph cells.
  void WriteImage(const std::string& name, uint32_t colour, int width = 2, int height = 2) const {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    tga.pixels.assign(static_cast<size_t>(width) * height, colour);
    Write(name, image_files::TgaBytes(tga));
  }

  // Declared in the base fixture, so it outlives the application and manager that the derived
  // fixture creates.
  app_test::AppEnvironment env;
};

// ---- File tests ------------------------------------------------------------------

TEST_F(ResourceFilesTest, AnyExtensionTakesEveryCharacterOfTheNameLiterally) {
  // The names are chosen to trip a lookup that passes its argument on as a search pattern: a star
  // and a question mark inside real names, a file with no extension, a folder that looks like an
  // image and a folder with a dot in its name.
  WriteImage("dir/logo.tga", kBlue);
  Write("dir/we*rd.png", "x");
  Write("dir/q?.txt", "x");
  Write("dir/noext", "x");
  Folder("dir/folder.png");
  Folder("dir/sub");
  Write("images.old/logo.jpg", "x");
  Write("dir/\xcb\xee\xe3\xee.png", "x");  // Cyrillic "Logo" in the 8-bit code page
  struct Case {
    const char* path;
    bool exists;
  };
  // The argument matches when it equals the whole file name or that name without its extension,
  // ignoring case and the kind of slash. For "logo.tga" that accepts "dir/logo" and "dir/logo.tga"
  // but not "dir/lo" or "dir/logo.t".
  const Case cases[] = {
      {"dir/logo", true},
      {"DIR/LOGO", true},
      {"dir\\logo", true},
      {"dir/logo.tga", true},
      {"dir/logo.png", false},
      {"dir/lo", false},      // a prefix of the name is another name
      {"dir/logo.t", false},  // and so is a prefix of the extension
      {"dir/l*", false},      // no wildcards
      {"dir/l?go", false},
      {"dir/*", false},
      {"dir/logo.*", false},
      {"dir/we*rd", true},  // the name really holds a star
      {"dir/we*rd.png", true},
      {"dir/weird", false},
      {"dir/q?", true},
      {"dir/qx", false},
      {"dir/noext", false},   // no extension at all: "noext.*" does not match it
      {"dir/folder", false},  // folders are no files
      {"dir/sub", false},
      {"images.old/logo", true},  // a dot in a folder name is no extension
      {"images.old/missing", false},
      {"dir/\xeb\xee\xe3\xee", true},  // Cyrillic letters ignore case too
      {"dir/", false},
      {"", false},
      {"missing/logo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(halvo::mobrin::file_exists_any_extension(c.path), c.exists);
  }
}

TEST_F(ResourceFilesTest, TheSearchFiltersFilesAndFolders) {
  Write("find/b.txt", "x");
  Write("find/a.dat", "x");
  Folder("find/c.dir");
  Folder("find/d");
  struct Case {
    const char* pattern;
    int filter;
    std::set<std::string> names;
  };
  // The filter is a set of bits, so files and folders can be asked for together and 0 yields
  // nothing. Unlike the lookup above, patterns are live here: "*.d*" takes "a.dat" and "c.dir" but
  // not "d", which has no dot. The entries "." and ".." must not show up among the folders.
  const std::vector<Case> cases = {
      {"find/*", FileFind::files, {"a.dat", "b.txt"}},
      {"find/*", FileFind::folders, {"c.dir", "d"}},
      {"find/*", FileFind::files | FileFind::folders, {"a.dat", "b.txt", "c.dir", "d"}},
      {"find/*", 0, {}},
      {"find/*.d*", FileFind::files | FileFind::folders, {"a.dat", "c.dir"}},
      {"FIND/?.TXT", FileFind::files, {"b.txt"}},
      {"find/none*", FileFind::files, {}},
      {"nowhere/*", FileFind::files, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " filter " + std::to_string(c.filter));
    FileFind find(c.pattern, c.filter);
    // A set makes the comparison independent of the order in which the file system lists entries.
    std::set<std::string> names;
    for (const platform::fs::Entry& entry : find) names.insert(entry.name);
    EXPECT_EQ(names, c.names);
    // This runs after the loop has gone through the matches, so begin() must still give the first
    // one rather than continue where the loop stopped.
    EXPECT_EQ(find.begin() == find.end(), c.names.empty());
  }
  // The folder is the pattern up to and including its last slash, ready to be put in front of an
  // entry's name.
  EXPECT_EQ(FileFind("find/*", FileFind::files).folder(), "find/");
}

TEST_F(ResourceFilesTest, OpeningFindsPackageEntriesAndLooseFiles) {
  PakInterface pak;
  // Declared after pak, so it is destroyed first and never outlives the package interface it
  // points to.
  pak_test::Published published(&pak);
  // The entry is stored with backslashes and asked for below with forward slashes, so the lookup
  // has to treat both alike.
  pak_test::WritePackage(env.root() + "/data.pak", {{"data\\en\\packed.txt", "packed"}});
  ASSERT_TRUE(pak.AddPakFile(env.root() + "/data.pak"));
  Write("loose.txt", "loose");
  EXPECT_TRUE(halvo::mobrin::file_opens("data/en/packed.txt"));
  EXPECT_TRUE(halvo::mobrin::file_opens("loose.txt"));
  // Opening takes the exact name and tries no extensions, so the bare name fails although
  // "packed.txt" is in the package.
  EXPECT_FALSE(halvo::mobrin::file_opens("data/en/packed"));
  EXPECT_FALSE(halvo::mobrin::file_opens("missing.txt"));
  EXPECT_FALSE(halvo::mobrin::file_opens(""));
  // The package is not looked into by the search on disk.
  EXPECT_FALSE(halvo::mobrin::file_exists_any_extension("data/en/packed"));
}

// ---- The manager -------------------------------------------------------------------

constexpr char kDescriptor[] =
    "Define Glyphs ('A' 'B');\n"
    "SetDefaultPointSize 8;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main 'glyphs.tga';\n"
    "LayerSetPointSize Main 8;\n"
    "LayerSetAscent Main 4;\n"
    "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
    "LayerSetCharWidths Main Glyphs (3 3);\n";

// Adds a headless application and its resource manager to the folder fixture. A test first writes
// its files, then passes a manifest body to Read(), and then loads a group at once with
// LoadResources() or step by step with start_loading() and load_next(). The language is "en", so a
// path below data is looked for under data/en first.
class ResourceManagerTest : public ResourceFilesTest {
 protected:
  ResourceManagerTest() {
    platform::set_manual_output(true);
    // Path settings are shared by the whole process, so what an earlier test left is cleared
    // before the language is chosen.
    halvo::mobrin::detail::reset_paths_for_tests();
    halvo::mobrin::set_skin_language("en");
    app = std::make_unique<Kovra::KovraAppBase>();
    app->soundManager = new Kovra::DSoundManager(&window, false);
    // Keeps the sound cache inside the test's own folder.
    app->soundManager->SetCacheFolder(env.root() + "/cached");
    // The manager gets a plain pointer to the application, so the application has to be made first
    // and destroyed last.
    manager = std::make_unique<ResourceManager>(app.get());
  }
  ~ResourceManagerTest() override {
    // The manager goes before the application it points to, and both go before the shared settings
    // are reset.
    manager.reset();
    app.reset();
    // Turned off here rather than in the test that turns it on, so a fatal assertion there cannot
    // leave delayed loading on for later tests.
    halvo::mobrin::set_resource_delay_load(false);
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  void Read(const std::string& body) {
    // Callers pass only the Resources groups; the root element is added here. Each call overwrites
    // the same manifest file.
    Write("resources.xml", "<ResourceManifest>\n" + body + "\n</ResourceManifest>\n");
    ASSERT_TRUE(manager->ParseResourcesFile(env.root() + "/resources.xml"))
        << manager->GetErrorText();
  }
  Kovra::ResourceManager::ImageRes* Image(const std::string& id) {
    // An unknown id makes at() throw, which fails the test. The cast is unchecked and relies on
    // imageMap holding only image entries.
    return static_cast<Kovra::ResourceManager::ImageRes*>(manager->imageMap.at(id).get());
  }
  // Looks at the image the entry holds now instead of fetching it, and gives 0 when there is no
  // image or it has no pixels.
  uint32_t Pixel(const std::string& id) {
    Kovra::DDImage* image = Image(id)->image.GetDDImage();
    if (image == nullptr) return 0;
    const uint32_t* bits = image->GetBits();
    return bits != nullptr ? bits[0] : 0;
  }
  std::string WavBytes() const {
    const std::vector<uint8_t> wav = test_support::MakeWav(
        test_support::Pcm16Bytes(std::vector<int16_t>(100, 1000)), test_support::WavLayout{});
    return std::string(wav.begin(), wav.end());
  }

  // Declared before app so that it is destroyed after it: the sound manager was given this
  // window's address.
  platform::FakeWindow window{platform::WindowConfig{}};
  std::unique_ptr<Kovra::KovraAppBase> app;
  std::unique_ptr<ResourceManager> manager;
};

TEST_F(ResourceManagerTest, ImagesComeFromTheLanguageFolderWhenItHasThem) {
  WriteImage("data/en/images/logo.tga", kRed);  // only the language copy
  WriteImage("data/images/both.tga", kBlue);
  WriteImage("data/en/images/both.tga", kRed);
  WriteImage("data/images/plain.tga", kBlue);  // no language copy
  WriteImage("data/en/images/named.tga", kRed);
  WriteImage("data/images/named.tga", kBlue);
  // "logo" has no ordinary file at all, and "both" is written in mixed case, so the cases also
  // cover a copy that exists only for the language and a path whose case differs from the disk.
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"logo\" path=\"data/images/logo\" nopal=\"\"/>\n"
      "<Image id=\"both\" path=\"Data/Images/Both\" nopal=\"\"/>\n"
      "<Image id=\"plain\" path=\"data/images/plain\" nopal=\"\"/>\n"
      "<Image id=\"named\" path=\"data/images/named.tga\" nopal=\"\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g")) << manager->GetErrorText();
  struct Case {
    const char* id;
    const char* path;
    uint32_t pixel;
  };
  // The path column is what the entry holds after loading: "en" inserted after "data", letters in
  // lower case, and no extension added where the manifest gave none. "plain" keeps its path
  // because it has no language copy.
  const Case cases[] = {
      {"logo", "data/en/images/logo", kRed},
      {"both", "data/en/images/both", kRed},
      {"plain", "data/images/plain", kBlue},
      {"named", "data/en/images/named.tga", kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Image(c.id)->path, c.path);
    EXPECT_EQ(Pixel(c.id), c.pixel);
  }
}

TEST_F(ResourceManagerTest, InAPackageOnlyTheExactFileNameIsFound) {
  PakInterface pak;
  pak_test::Published published(&pak);
  image_files::Tga red;
  red.width = red.height = 2;
  red.pixels.assign(4, kRed);
  pak_test::WritePackage(env.root() + "/data.pak",
                         {{"data\\en\\images\\packed.tga", image_files::TgaBytes(red)}});
  ASSERT_TRUE(pak.AddPakFile(env.root() + "/data.pak"));
  // The ordinary copy on disk is blue and the packed language copy red, so the pixel shows which
  // one won.
  WriteImage("data/images/packed.tga", kBlue);
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"bare\" path=\"data/images/packed\" nopal=\"\"/>\n"
      "<Image id=\"exact\" path=\"data/images/packed.tga\" variant=\"x\" nopal=\"\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g")) << manager->GetErrorText();
  // Finding a name without its extension means searching the disk, where data/en has no such file,
  // so the ordinary image is used. With the extension given, the name can be opened directly and
  // the package entry is found.
  EXPECT_EQ(Image("bare")->path, "data/images/packed");
  EXPECT_EQ(Pixel("bare"), kBlue);
  EXPECT_EQ(Image("exact")->path, "data/en/images/packed.tga");
  EXPECT_EQ(Pixel("exact"), kRed);
}

TEST_F(ResourceManagerTest, FontsAndSoundsComeFromTheLanguageFolderToo) {
  // Six by four pixels hold the descriptor's two glyph cells, each 3 by 4, side by side. The sheet
  // exists only beside the language copy of the descriptor, which names it without a folder, so a
  // loaded font shows that the image was looked for there.
  WriteImage("data/en/fonts/glyphs.tga", kRed, 6, 4);
  Write("data/en/fonts/title.txt", kDescriptor);
  Write("data/en/sounds/ding.wav", WavBytes());
  Write("data/sounds/plain.wav", WavBytes());
  Read(
      "<Resources id=\"g\">\n"
      "<Font id=\"title\" path=\"data/fonts/title.txt\"/>\n"
      "<Sound id=\"ding\" path=\"data/sounds/ding\"/>\n"
      "<Sound id=\"plain\" path=\"data/sounds/plain\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g")) << manager->GetErrorText();
  EXPECT_EQ(manager->fontMap.at("title")->path, "data/en/fonts/title.txt");
  // The cast gives null for any other kind of font, so it is checked before fontData is used.
  auto* font = dynamic_cast<Kovra::ImageFont*>(manager->FetchFont("title"));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->fontData->loaded);
  EXPECT_EQ(manager->soundMap.at("ding")->path, "data/en/sounds/ding");
  EXPECT_EQ(manager->soundMap.at("plain")->path, "data/sounds/plain");
  // A missing sound would throw and fail the test; -1 would mean that no sound was assigned.
  EXPECT_NE(manager->GetSoundOrThrow("ding"), -1);
  EXPECT_NE(manager->GetSoundOrThrow("plain"), -1);
}

TEST_F(ResourceManagerTest, LoadingStepByStepCountsEveryResource) {
  WriteImage("data/images/a.tga", kBlue);
  WriteImage("data/images/b.tga", kBlue);
  Write("data/sounds/c.wav", WavBytes());
  WriteImage("data/images/other.tga", kBlue);
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"a\" path=\"data/images/a\"/>\n"
      "<Image id=\"b\" path=\"data/images/b\"/>\n"
      "<Sound id=\"c\" path=\"data/sounds/c\"/>\n"
      "</Resources>\n"
      "<Resources id=\"other\">\n"
      "<Image id=\"other\" path=\"data/images/other\"/>\n"
      "</Resources>");
  // Without a group selected there is nothing to step through.
  EXPECT_FALSE(manager->load_next());
  EXPECT_FALSE(manager->IsGroupLoaded(""));

  // Selecting the group only counts its resources and resets the progress; nothing is loaded until
  // load_next() is called.
  EXPECT_EQ(manager->start_loading("g"), 3);
  EXPECT_EQ(manager->total_count(), 3);
  EXPECT_EQ(manager->loaded_count(), 0);
  // Each call that returns true has loaded one resource. After the third, all are in but the group
  // is not yet marked as loaded: that takes one more call, the one that returns false. A caller
  // must therefore loop until false and not stop when the counters meet.
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(manager->load_next());
    EXPECT_EQ(manager->loaded_count(), step);
    EXPECT_FALSE(manager->IsGroupLoaded("g"));
  }
  EXPECT_FALSE(manager->load_next());
  EXPECT_EQ(manager->loaded_count(), 3);
  EXPECT_TRUE(manager->IsGroupLoaded("g"));
  EXPECT_FALSE(manager->IsGroupLoaded("other"));
  // PeekImage() does not load, so null proves that the other group was left alone.
  EXPECT_EQ(manager->PeekImage("other").GetDDImage(), nullptr);
}

TEST_F(ResourceManagerTest, ResourcesLoadedBeforehandStillCompleteTheProgress) {
  WriteImage("data/images/a.tga", kBlue);
  WriteImage("data/images/b.tga", kBlue);
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"a\" path=\"data/images/a\"/>\n"
      "<Image id=\"b\" path=\"data/images/b\"/>\n"
      "</Resources>");
  // Fetching "a" loads it outside the stepping, so only "b" is left to do although the total stays
  // 2.
  ASSERT_NE(manager->FetchImage("a").GetDDImage(), nullptr);
  EXPECT_EQ(manager->start_loading("g"), 2);
  EXPECT_TRUE(manager->load_next());
  EXPECT_EQ(manager->loaded_count(), 1);
  // The closing call raises the count from 1 to the total of 2, so a progress display still ends
  // full.
  EXPECT_FALSE(manager->load_next());
  EXPECT_EQ(manager->loaded_count(), manager->total_count());
}

TEST_F(ResourceManagerTest, AFailedStepRaisesTheBaseErrorAndKeepsTheCounters) {
  WriteImage("data/images/a.tga", kBlue);
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"a\" path=\"data/images/a\"/>\n"
      "<Image id=\"gone\" path=\"data/images/gone\"/>\n"
      "</Resources>");
  // An error left over from before is cleared by the start.
  manager->Fail("old error");
  EXPECT_EQ(manager->start_loading("g"), 2);
  EXPECT_FALSE(manager->HadError());
  EXPECT_TRUE(manager->load_next());
  // FAIL() returns from the test, so the counters below are checked only when the step did throw.
  try {
    manager->load_next();
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    // The general text and the specific error are joined with no separator. The path reported is
    // the one from the manifest, not a language path.
    EXPECT_STREQ(error.what(), "Can't load resourcesFailed to load image: data/images/gone");
  }
  // The failed resource is not counted: "a" stays as 1 of 2 and the group remains unloaded.
  EXPECT_EQ(manager->loaded_count(), 1);
  EXPECT_EQ(manager->total_count(), 2);
  EXPECT_FALSE(manager->IsGroupLoaded("g"));
}

TEST_F(ResourceManagerTest, DelayedLoadingEndsTheLoopAtOnceAndLoadsOnFirstUse) {
  WriteImage("data/en/images/a.tga", kRed);
  WriteImage("data/images/b.tga", kBlue);
  Read(
      "<Resources id=\"g\">\n"
      "<Image id=\"a\" path=\"data/images/a\" nopal=\"\"/>\n"
      "<Image id=\"b\" path=\"data/images/b\"/>\n"
      "</Resources>");
  halvo::mobrin::set_resource_delay_load(true);
  EXPECT_EQ(manager->start_loading("g"), 2);
  // The very first call ends the loop and sets the count to the total, though no image has been
  // loaded, as the two peeks below confirm.
  EXPECT_FALSE(manager->load_next());
  EXPECT_EQ(manager->loaded_count(), 2);
  EXPECT_EQ(manager->PeekImage("a").GetDDImage(), nullptr);
  EXPECT_EQ(manager->PeekImage("b").GetDDImage(), nullptr);
  // The first use loads, from the language folder as well.
  ASSERT_NE(manager->FetchImage("a").GetDDImage(), nullptr);
  EXPECT_EQ(Image("a")->path, "data/en/images/a");
  EXPECT_EQ(Pixel("a"), kRed);
}

TEST_F(ResourceManagerTest, ImageFilesPreferTheLanguageCopy) {
  WriteImage("data/en/images/both.tga", kRed);
  WriteImage("data/images/both.tga", kBlue);
  WriteImage("data/images/plain.tga", kBlue);
  // Only the folder "data" at the start of a path has language copies; "data" as part of a file
  // name elsewhere must not be rewritten.
  WriteImage("outside/data.tga", kBlue);
  struct Case {
    const char* path;
    uint32_t pixel;  // 0: nothing decodes
  };
  const Case cases[] = {
      {"data/images/both.tga", kRed},
      {"data/images/plain.tga", kBlue},
      {"outside/data.tga", kBlue},
      {"data/images/missing.tga", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Takes a path directly, with no manifest read. A missing file gives null instead of an error,
    // and the caller owns the image it gets.
    std::unique_ptr<Kovra::DDImage> image = manager->load_image_file(c.path);
    if (c.pixel == 0) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBits()[0], c.pixel);
  }
}

}  // namespace
