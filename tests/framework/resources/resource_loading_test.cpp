// Loading what a manifest names, on a headless application: images as
// shared display images (with their alpha masks, cel grids, animations and
// reductions), sounds through a recording sound manager, fonts of every
// form; groups with their counts, access by id, the throwing accessors and
// deletion.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "platform/system.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace resource_loading_test {

namespace {

using Kovra::DDImage;
using Kovra::ResourceManager;
using Kovra::ResourceManagerException;
using Kovra::SharedImageHandle;

// Sound ids handed out lowest first; names containing "missing" do not load.
class RecordingSounds final : public Kovra::SoundManager {
 public:
  bool Initialized() override { return true; }
  int LoadSound(const std::string&) override { return -1; }
  // The call is logged before its outcome is known, so failed loads appear in the log too. An id
  // counts as taken only after success, which leaves it free for the next sound when the load
  // fails.
  bool LoadSound(int id, const std::string& name) override {
    log.push_back("load " + std::to_string(id) + " " + name);
    if (name.find("missing") != std::string::npos) return false;
    taken.insert(id);
    return true;
  }
  void ReleaseSound(int id) override {
    log.push_back("release " + std::to_string(id));
    taken.erase(id);
  }
  void SetVolume(double) override {}
  // std::to_string writes a double with six decimals, so a volume of 0.25 is logged as "0.250000".
  // The expected texts depend on this.
  bool SetBaseVolume(int id, double volume) override {
    log.push_back("volume " + std::to_string(id) + " " + std::to_string(volume));
    return true;
  }
  bool SetBasePan(int id, int pan) override {
    log.push_back("pan " + std::to_string(id) + " " + std::to_string(pan));
    return true;
  }
  Kovra::SoundInstance* GetSoundInstance(int) override { return nullptr; }
  void ReleaseSounds() override {}
  void ReleaseChannels() override {}
  double GetMasterVolume() override { return 1.0; }
  void SetMasterVolume(double) override {}
  void Flush() override {}
  void SetCooperativeWindow(platform::Window*, bool) override {}
  void StopAllSounds() override {}
  // Returns the lowest id below the limit that is not taken, or -1 when there is none. With 0 and
  // 2 taken it gives 1. Nothing is reserved here: two calls in a row return the same id until
  // LoadSound takes it.
  int GetFreeSoundId() override {
    for (int id = 0; id < limit; ++id)
      if (taken.count(id) == 0) return id;
    return -1;
  }
  int GetNumSounds() override { return static_cast<int>(taken.size()); }

  // Lowered by a test to make the ids run out.
  int limit = 256;
  std::set<int> taken;
  std::vector<std::string> log;
};

// The application with its image file loads counted and its sound manager
// replaced by the recording one.
class TestApp : public Kovra::KovraAppBase {
 public:
  std::unique_ptr<DDImage> LoadImageFile(const std::string& path, bool commitBits) override {
    // Counted before the load is tried, so attempts that fail count as well.
    ++imageLoads;
    return KovraAppBase::LoadImageFile(path, commitBits);
  }
  Kovra::SoundManager* GetSoundManager() override { return &sounds; }

  RecordingSounds sounds;
  int imageLoads = 0;
};

// Records the hook and can replace a loader, to show that the group
// operations go through the virtual interface.
class HookedManager : public ResourceManager {
 public:
  using ResourceManager::ResourceManager;
  // Collects ids in the order in which resources finish loading. A failed resource, or one skipped
  // because it is already loaded, adds nothing.
  void ResourceLoaded(BaseRes* res) override { loaded.push_back(res->id); }
  // Changes the path in the record itself and then lets the normal loader run. The new path stays
  // after a failure, so the test for the prefix keeps a retry from producing "renamed/renamed/".
  bool DoLoadSound(SoundRes* res) override {
    if (res->path.compare(0, 8, "renamed/") != 0) res->path = "renamed/" + res->path;
    return ResourceManager::DoLoadSound(res);
  }
  std::vector<std::string> loaded;
};

// Forces the alpha byte to 0xFF whatever the argument holds there, so 0x0000FF becomes 0xFF0000FF.
uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Keeps an application and a manager that loads through it, next to a folder for images and
// manifests. Tests write files, describe them with Read, load through the manager, and then look
// directly into its records with the helpers.
class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TestApp>();
    manager = std::make_unique<HookedManager>(app.get());
  }
  // The manager goes first, because it releases its sounds through the application's sound manager
  // when it is destroyed.
  void TearDown() override {
    manager.reset();
    app.reset();
  }

  // An image file of the given pixels (rows from the top).
  void WriteImage(const std::string& name, int width, int height,
                  const std::function<uint32_t(int, int)>& pixel) {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    // Rows are the outer loop, so the pixel at (x, y) lands at index y * width + x, the order in
    // which the tests read the bits back.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) tga.pixels.push_back(pixel(x, y));
    dir.write(name, image_files::TgaBytes(tga));
  }
  // A two-colour image (so that it can take palette form).
  void WriteImage(const std::string& name, int width, int height) {
    // A checkerboard: pixel (0, 0) is blue and (1, 0) is red.
    WriteImage(name, width, height,
               [](int x, int y) { return (x + y) % 2 != 0 ? Opaque(0xFF0000) : Opaque(0x0000FF); });
  }

  // Reads a manifest of groups from the body; paths are relative to the
  // test's folder.
  void Read(const std::string& body) {
    // The first group holds nothing but the default path. That default carries over to the groups
    // in the body, so these can name bare files and still get full paths.
    dir.write("resources.xml", "<ResourceManifest>\n<Resources id=\"g\">\n<SetDefaults path=\"" +
                                   dir.path() + "\"/>\n</Resources>\n" + body +
                                   "\n</ResourceManifest>\n");
    // A fatal failure here leaves this helper but not the test that called it, which then goes on
    // with an incomplete manifest.
    ASSERT_TRUE(manager->ParseResourcesFile(dir.file("resources.xml"))) << manager->GetErrorText();
  }

  // The cast relies on imageMap holding image records and nothing else. An unknown id makes at()
  // throw, which ends the test with an error and not with a null pointer.
  ResourceManager::ImageRes* Image(const std::string& id) {
    return static_cast<ResourceManager::ImageRes*>(manager->imageMap.at(id).get());
  }
  ResourceManager::SoundRes* Sound(const std::string& id) {
    return static_cast<ResourceManager::SoundRes*>(manager->soundMap.at(id).get());
  }
  ResourceManager::FontRes* Font(const std::string& id) {
    return static_cast<ResourceManager::FontRes*>(manager->fontMap.at(id).get());
  }
  // Looks at the record without asking the manager, so it never starts a load. Null means that the
  // image is not loaded at the moment.
  DDImage* Loaded(const std::string& id) { return Image(id)->image.GetDDImage(); }
  std::string Path(const std::string& name) const { return dir.file(name); }

  // Declared first, so it is set up before the application exists and outlives both the
  // application and the manager.
  app_test::AppEnvironment env;
  test_support::TempDir dir;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<HookedManager> manager;
};

// ---- Groups ----------------------------------------------------------------------

TEST_F(LoadingTest, AGroupLoadedTwiceIsReleasedByTheSecondDeletion) {
  WriteImage("a.tga", 2, 2);
  WriteImage("b.tga", 2, 2);
  Read("<Resources id=\"menu\">\n<Image path=\"a.tga\"/>\n<Image path=\"b.tga\"/>\n</Resources>");
  EXPECT_TRUE(manager->LoadResources("menu"));
  EXPECT_TRUE(manager->IsGroupLoaded("menu"));
  EXPECT_EQ(app->imageLoads, 2);
  // The second load finds the group loaded and only raises its count from 1 to 2. No file is read
  // and the hook does not run again.
  EXPECT_TRUE(manager->LoadResources("menu"));
  EXPECT_EQ(app->imageLoads, 2);
  EXPECT_EQ(manager->groupCounts["menu"], 2);
  EXPECT_EQ(manager->loaded, (std::vector<std::string>{"a", "b"}));

  // Lowers the count from 2 to 1 and keeps the images. The next deletion reaches 0, releases them
  // and takes away the group's loaded mark.
  manager->DeleteResources("menu");
  EXPECT_TRUE(manager->IsGroupLoaded("menu"));
  EXPECT_NE(Loaded("a"), nullptr);
  manager->DeleteResources("menu");
  EXPECT_FALSE(manager->IsGroupLoaded("menu"));
  EXPECT_EQ(Loaded("a"), nullptr);
  EXPECT_EQ(Loaded("b"), nullptr);
  EXPECT_EQ(manager->groupCounts["menu"], 0);

  // The records stay: the group loads again.
  EXPECT_TRUE(manager->LoadResources("menu"));
  EXPECT_NE(Loaded("b"), nullptr);
}

TEST_F(LoadingTest, DeletingMoreOftenThanStartingNeedsMoreStarts) {
  WriteImage("a.tga", 2, 2);
  Read("<Resources id=\"menu\">\n<Image path=\"a.tga\"/>\n</Resources>");
  // Never started: released at once, count 0.
  ASSERT_NE(manager->FetchImage("a").GetDDImage(), nullptr);
  // The image was fetched by id, so the group has no start to undo. The deletion still releases it
  // and leaves the count at 0.
  manager->DeleteResources("menu");
  EXPECT_EQ(Loaded("a"), nullptr);
  EXPECT_EQ(manager->groupCounts["menu"], 0);
  // Another deletion without a start takes the count below zero, a debt that later starts have to
  // make up for.
  manager->DeleteResources("menu");
  EXPECT_EQ(manager->groupCounts["menu"], -1);

  struct Step {
    bool start;  // LoadResources, else DeleteResources
    int count;
    bool loaded;
  };
  // A deletion releases when it brings the count down to 0. The first start goes from -1 to 0 and
  // loads; the deletion after it goes back to -1 and leaves the image loaded. Two more starts
  // reach 1, and now the next deletion lands on 0 and releases.
  const std::vector<Step> steps = {
      {true, 0, true}, {false, -1, true}, {true, 0, true},
      {true, 1, true}, {false, 0, false}, {false, -1, false},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    if (steps[i].start) {
      EXPECT_TRUE(manager->LoadResources("menu"));
    } else {
      manager->DeleteResources("menu");
    }
    EXPECT_EQ(manager->groupCounts["menu"], steps[i].count);
    EXPECT_EQ(Loaded("a") != nullptr, steps[i].loaded);
  }
}

TEST_F(LoadingTest, AFailureStopsTheGroupAndARetrySkipsWhatLoaded) {
  WriteImage("a.tga", 2, 2);
  WriteImage("b.tga", 2, 2);
  Read(
      "<Resources id=\"g1\">\n<Image path=\"a.tga\"/>\n<Sound path=\"b\"/>\n"
      "<Image path=\"c.tga\"/>\n<Image path=\"b.tga\"/>\n</Resources>");
  // Resources load in the order of the manifest. The first image and the sound succeed, "c.tga"
  // does not exist, and "b.tga" behind it is not reached.
  EXPECT_FALSE(manager->LoadResources("g1"));
  EXPECT_EQ(manager->GetErrorText(), "Failed to load image: " + Path("c.tga"));
  EXPECT_NE(Loaded("a"), nullptr);
  // Images and sounds have separate maps, so the id "b" names a sound here and an image in the
  // next line.
  EXPECT_EQ(Sound("b")->soundId, 0);
  EXPECT_EQ(Loaded("b"), nullptr);
  EXPECT_FALSE(manager->IsGroupLoaded("g1"));
  // While the error stands nothing more loads.
  EXPECT_FALSE(manager->LoadNextResource());
  EXPECT_EQ(Loaded("b"), nullptr);

  WriteImage("c.tga", 2, 2);
  // The application forgets the failed shared image at its next update.
  app->PurgeUnusedSharedImages();
  // The count already includes the failed attempt on "c.tga", so the retry is measured from here.
  const int before = app->imageLoads;
  EXPECT_TRUE(manager->LoadResources("g1"));
  EXPECT_FALSE(manager->HadError());
  // The retry reads "c.tga" and "b.tga". The first image is still loaded and is skipped, and so is
  // the sound, whose log stays at one line.
  EXPECT_EQ(app->imageLoads, before + 2);
  EXPECT_EQ(app->sounds.log.size(), 1u);
  // The first "b" is the sound, the last one the image.
  EXPECT_EQ(manager->loaded, (std::vector<std::string>{"a", "b", "c", "b"}));
  EXPECT_TRUE(manager->IsGroupLoaded("g1"));
}

TEST_F(LoadingTest, LoadingStepByStepCountsAndReloadsReleasedResources) {
  WriteImage("a.tga", 2, 2);
  Read(
      "<Resources id=\"g1\">\n<Image path=\"a.tga\"/>\n<Sound path=\"s\"/>\n</Resources>\n"
      "<Resources id=\"g2\">\n<Sound path=\"t\"/>\n</Resources>\n<Resources id=\"empty\">\n"
      "</Resources>");
  EXPECT_EQ(manager->GetNumResources("g1"), 2);
  manager->StartLoadResources("g1");
  // Each true stands for one resource loaded. False comes at the end of the group but also while
  // an error stands, so a loading loop has to ask HadError to tell the two apart.
  EXPECT_TRUE(manager->LoadNextResource());
  EXPECT_TRUE(manager->LoadNextResource());
  EXPECT_FALSE(manager->LoadNextResource());
  // The step-by-step path marks the group by hand, after its last resource.
  manager->MarkGroupLoaded("g1");
  ASSERT_TRUE(manager->LoadResources("g2"));

  // An empty group name releases every group's resources but leaves the
  // groups marked: LoadResources then believes them, LoadNextResource
  // looks at each record.
  manager->DeleteMap(&manager->imageMap, "");
  manager->DeleteMap(&manager->soundMap, "");
  EXPECT_EQ(Loaded("a"), nullptr);
  EXPECT_EQ(Sound("s")->soundId, -1);
  EXPECT_EQ(Sound("t")->soundId, -1);
  EXPECT_TRUE(manager->IsGroupLoaded("g1"));
  // Returns true because the group is still marked, although its image was released above. The
  // mark is trusted and the records are not looked at.
  EXPECT_TRUE(manager->LoadResources("g1"));
  EXPECT_EQ(Loaded("a"), nullptr);
  // Walks the records of "g1" again and loads those that are empty. The sound of "g2" stays
  // released, since stepping covers the started group alone.
  manager->StartLoadResources("g1");
  while (manager->LoadNextResource()) {
  }
  EXPECT_NE(Loaded("a"), nullptr);
  EXPECT_NE(Sound("s")->soundId, -1);
  EXPECT_EQ(Sound("t")->soundId, -1);

  // A group that was never declared, or holds nothing, loads at once.
  EXPECT_TRUE(manager->LoadResources("nowhere"));
  EXPECT_TRUE(manager->LoadResources("empty"));
  // Asking about an undeclared group is no error and counts 0.
  EXPECT_EQ(manager->GetNumResources("nowhere"), 0);
}

TEST_F(LoadingTest, TheProgramsOwnImageIsNeverLoaded) {
  WriteImage("a.tga", 2, 2);
  Read(
      "<Resources id=\"g1\">\n<Image path=\"!program\" id=\"canvas\"/>\n<Image path=\"a.tga\"/>\n"
      "<Sound path=\"!program\" id=\"beep\"/>\n<Font path=\"!program\" id=\"face\"/>\n"
      "</Resources>\n<Resources id=\"g2\">\n<Sound path=\"s\"/>\n</Resources>");
  // The group has two image records, but the one with the path "!program" is left out of the
  // count, because there is nothing to load for it.
  EXPECT_EQ(manager->GetNumImages("g1"), 1);
  EXPECT_EQ(manager->GetNumSounds("g1"), 0);
  EXPECT_EQ(manager->GetNumFonts("g1"), 0);
  EXPECT_EQ(manager->GetNumResources("g1"), 1);
  // Over every group the program's records count too.
  EXPECT_EQ(manager->GetNumImages(""), 2);
  // "beep" of the first group and "s" of the second. With two images and one font this makes the
  // total of 5 below.
  EXPECT_EQ(manager->GetNumSounds(""), 2);
  EXPECT_EQ(manager->GetNumFonts(""), 1);
  EXPECT_EQ(manager->GetNumResources(""), 5);

  EXPECT_TRUE(manager->LoadResources("g1"));
  EXPECT_EQ(app->imageLoads, 1);
  EXPECT_TRUE(app->sounds.log.empty());
  // Fetching such a record gives nothing and records no error, since the program has simply not
  // supplied the image yet.
  EXPECT_EQ(manager->FetchImage("canvas").GetDDImage(), nullptr);
  EXPECT_EQ(manager->FetchFont("face"), nullptr);
  EXPECT_FALSE(manager->HadError());

  // Once the program stores an image, it is what the id gives.
  Image("canvas")->image = app->GetSharedImage("!canvas", "");
  // The record's handle was set from outside. From now on fetching and the throwing accessor give
  // out this very image without a load.
  DDImage* canvas = Image("canvas")->image.GetDDImage();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(manager->FetchImage("canvas").GetDDImage(), canvas);
  EXPECT_EQ(manager->GetImageOrThrow("canvas").GetDDImage(), canvas);
}

TEST_F(LoadingTest, FetchingLoadsOnDemandAndPeekingNever) {
  WriteImage("a.tga", 2, 2);
  Read(
      "<Resources id=\"g1\">\n<Image path=\"a.tga\"/>\n<Image path=\"none.tga\"/>\n"
      "</Resources>");
  EXPECT_EQ(manager->PeekImage("a").GetDDImage(), nullptr);
  // An unknown id gives a handle without an entry, where a known id that is not loaded gives one
  // without an image.
  EXPECT_EQ(manager->PeekImage("unknown").GetEntry(), nullptr);
  DDImage* image = manager->FetchImage("a").GetDDImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(manager->PeekImage("a").GetDDImage(), image);
  // The second fetch returns the image already held, so the load count stays at 1.
  EXPECT_EQ(manager->FetchImage("a").GetDDImage(), image);
  EXPECT_EQ(app->imageLoads, 1);
  // An unknown id is not treated as a failure: the handle is empty and no error is recorded. A
  // known id whose file cannot be loaded does record one.
  EXPECT_EQ(manager->FetchImage("unknown").GetEntry(), nullptr);
  EXPECT_FALSE(manager->HadError());

  // A failed fetch records its error, which stands until the next group.
  EXPECT_EQ(manager->FetchImage("none").GetDDImage(), nullptr);
  EXPECT_EQ(manager->GetErrorText(), "Failed to load image: " + Path("none.tga"));
  // Starting a group clears the earlier error and its text, even though nothing has been loaded
  // yet.
  manager->StartLoadResources("g1");
  EXPECT_FALSE(manager->HadError());
  EXPECT_EQ(manager->GetErrorText(), "");
}

TEST_F(LoadingTest, TheThrowingAccessors) {
  WriteImage("a.tga", 2, 2);
  Read(
      "<Resources id=\"g1\">\n<Image path=\"a.tga\"/>\n<Sound path=\"s\"/>\n"
      "<Font path=\"!sys:DejaVu Sans\" id=\"f\" size=\"10\"/>\n</Resources>");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string text;
  };
  // Ids are looked up per kind, so "s" is unknown as an image although a sound has that id. The id
  // "x%sy" must reach the text unchanged, which it would not if the id were used as a format
  // string.
  const std::vector<Case> cases = {
      {"image not loaded", [&] { manager->GetImageOrThrow("a"); }, "Image resource not found: a"},
      {"image unknown", [&] { manager->GetImageOrThrow("s"); }, "Image resource not found: s"},
      {"sound not loaded", [&] { manager->GetSoundOrThrow("s"); }, "Sound resource not found: s"},
      {"sound unknown", [&] { manager->GetSoundOrThrow("a"); }, "Sound resource not found: a"},
      {"font not loaded", [&] { manager->GetFontOrThrow("f"); }, "Font resource not found: f"},
      {"font unknown", [&] { manager->GetFontOrThrow("x%sy"); }, "Font resource not found: x%sy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the error of the case before. Without this, the next exception would carry the old
    // text.
    manager->StartLoadResources("other");
    try {
      c.call();
      ADD_FAILURE() << "nothing thrown";
    } catch (const ResourceManagerException& e) {
      EXPECT_EQ(e.text, c.text);
    }
    EXPECT_EQ(manager->GetErrorText(), c.text);
    // An earlier error is what the next exception carries.
    try {
      // The call asks for "a", but the error already recorded takes precedence, so the exception
      // repeats the first text. Callers see the original cause and not what followed from it.
      manager->GetSoundOrThrow("a");
      ADD_FAILURE() << "nothing thrown";
    } catch (const ResourceManagerException& e) {
      EXPECT_EQ(e.text, c.text);
    }
  }
  // They never load; once loaded they hand out the objects.
  EXPECT_EQ(app->imageLoads, 0);
  EXPECT_TRUE(app->sounds.log.empty());
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();
  EXPECT_EQ(manager->GetImageOrThrow("a").GetDDImage(), Loaded("a"));
  // Id 0 is a valid sound; -1 marks one that is not loaded.
  EXPECT_EQ(manager->GetSoundOrThrow("s"), 0);
  EXPECT_EQ(manager->GetFontOrThrow("f"), Font("f")->font.get());
  EXPECT_FALSE(manager->HadError());
}

// ---- Images ----------------------------------------------------------------------

TEST_F(LoadingTest, ImageSettingsReachTheLoadedImage) {
  struct Case {
    const char* name;
    std::string attributes;
    bool palettized;
    bool purgeRequested;
    bool wantsSurface;
    int textureFlags;
    int rows;
    int cols;
    int animType;
  };
  const int base = Kovra::TextureFlag_A8R8G8B8;
  // "nobits" asks for the pixel memory to be dropped. "ddsurface" does the same for an opaque
  // image and asks for a surface as well. The two texture attributes add 4 and 1 to the base
  // flags. Cels alone create no animation: without "anim" the animation data stays null.
  const std::vector<Case> cases = {
      {"defaults", "", true, false, false, base, 1, 1, Kovra::AnimType_None},
      {"no palette", "nopal=\"\"", false, false, false, base, 1, 1, Kovra::AnimType_None},
      {"texture flags", "a4r4g4b4=\"\" minsubdivide=\"\"", true, false, false, base | 4 | 1, 1, 1,
       Kovra::AnimType_None},
      {"no bits", "nobits=\"\" nopal=\"\"", false, true, false, base, 1, 1, Kovra::AnimType_None},
      {"a surface for an opaque image", "ddsurface=\"\" nopal=\"\"", false, true, true, base, 1, 1,
       Kovra::AnimType_None},
      {"cels and animation", "rows=\"2\" cols=\"3\" anim=\"pingpong\" framedelay=\"4\"", true,
       false, false, base, 2, 3, Kovra::AnimType_PingPong},
      {"cels without animation", "rows=\"2\" cols=\"2\"", true, false, false, base, 2, 2,
       Kovra::AnimType_None},
  };
  // A size that divides evenly in each case: 2 rows and 3 columns give cels of 2 x 2 pixels. With
  // just two colours the image can take palette form unless "nopal" forbids it.
  WriteImage("a.tga", 6, 4);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case its own variant, so its own shared image.
    const std::string id = "i" + std::to_string(i);
    // A manager of its own keeps the cases apart, since all manifests declare the same group "g".
    ResourceManager reader(app.get());
    dir.write("one.xml", "<ResourceManifest><Resources id=\"g\"><Image id=\"" + id + "\" path=\"" +
                             Path("a.tga") + "\" variant=\"" + id + "\" " + c.attributes +
                             "/></Resources></ResourceManifest>");
    ASSERT_TRUE(reader.ParseResourcesFile(dir.file("one.xml"))) << reader.GetErrorText();
    ASSERT_TRUE(reader.LoadResources("g")) << reader.GetErrorText();
    DDImage* image =
        static_cast<ResourceManager::ImageRes*>(reader.imageMap.at(id).get())->image.GetDDImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->colorTable != nullptr, c.palettized);
    EXPECT_EQ(image->purgeRequested, c.purgeRequested);
    EXPECT_EQ(image->wantsSurface, c.wantsSurface);
    EXPECT_EQ(image->textureFlags, c.textureFlags);
    EXPECT_EQ(image->numRows, c.rows);
    EXPECT_EQ(image->numCols, c.cols);
    if (c.animType == Kovra::AnimType_None) {
      EXPECT_EQ(image->animInfo, nullptr);
    } else {
      ASSERT_NE(image->animInfo, nullptr);
      EXPECT_EQ(image->animInfo->animType, c.animType);
      EXPECT_EQ(image->animInfo->frameDelay, 4);
      // Three columns played forth and back without repeating either end: 3 + 1 = 4 steps.
      EXPECT_EQ(image->animInfo->numCels, 4);  // 0 1 2 1
    }
  }
}

TEST_F(LoadingTest, AnImageWithAlphaGetsNoSurface) {
  // The left column has alpha 0x80 and the right one 0xFF. One column that is not opaque is enough
  // to make the whole image count as having alpha.
  WriteImage("soft.tga", 2, 2, [](int x, int) { return x == 0 ? 0x80FF0000u : 0xFF00FF00u; });
  Read(
      "<Resources id=\"g1\">\n<Image path=\"soft.tga\" ddsurface=\"\" nopal=\"\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1"));
  EXPECT_TRUE(Loaded("soft")->HasAlpha);
  // The record asks for a surface, but alpha rules it out. The pixel memory is then kept too,
  // unlike in the opaque case.
  EXPECT_FALSE(Loaded("soft")->wantsSurface);
  EXPECT_FALSE(Loaded("soft")->purgeRequested);
}

TEST_F(LoadingTest, RecordsOfOneFileShareItsImageAndLayerTheirSettings) {
  WriteImage("a.tga", 4, 2);
  // The mask's blue values are 0, 16, 32 and 48 from left to right. Merged into the image, it
  // would turn the alpha of pixel 1 from 0xFF into 0x10.
  WriteImage("mask.tga", 4, 2, [](int x, int) { return Opaque(static_cast<uint32_t>(x * 16)); });
  Read(
      "<Resources id=\"g1\">\n<Image id=\"one\" path=\"a.tga\" a4r4g4b4=\"\" rows=\"2\" "
      "anim=\"loop\" nopal=\"\"/>\n"
      "<Image id=\"two\" path=\"a.tga\" alphaimage=\"mask.tga\" minsubdivide=\"\" cols=\"4\" "
      "nopal=\"\"/>\n</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();
  DDImage* image = Loaded("one");
  ASSERT_NE(image, nullptr);
  // Both records name the same file and no variant, so they hold one display image and the second
  // record reads no file.
  EXPECT_EQ(Loaded("two"), image);
  EXPECT_EQ(app->imageLoads, 1);
  // The second record's mask is not merged into the image the first made.
  EXPECT_EQ(image->GetBits()[1] >> 24, 0xFFu);
  // Texture flags add up over the records.
  EXPECT_EQ(image->textureFlags, Kovra::TextureFlag_A8R8G8B8 | 4 | 1);
  // The cel counts are replaced and not combined. "two" gives no rows, so its default of 1
  // overrides the 2 rows of "one", and its 4 columns take effect.
  EXPECT_EQ(image->numRows, 1);
  EXPECT_EQ(image->numCols, 4);
  ASSERT_NE(image->animInfo, nullptr);
  // "one" has 2 rows and 1 column, which makes a loop of 2 cels. "two" names no animation and
  // leaves this in place, even though the column count on the image is now 4.
  EXPECT_EQ(image->animInfo->numCels, 2);  // the first record's
}

TEST_F(LoadingTest, AnAlphaImageGivesEachPixelItsBlueChannel) {
  WriteImage("a.tga", 3, 2, [](int x, int y) { return Opaque(0x102030u * (x + 3 * y + 1)); });
  // Green is full everywhere and blue varies, so a mask read from another channel or from
  // brightness gives different alphas. The largest blue value is 80 + 100 = 180 and fits in a
  // byte.
  WriteImage("mask.tga", 3, 2, [](int x, int y) { return 0xFF00FF00u | (x * 40 + y * 100); });
  Read(
      "<Resources id=\"g1\">\n<Image path=\"a.tga\" alphaimage=\"mask.tga\" nopal=\"\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();
  // Pixel (2, 1) shows the sum: the colour is 0x102030 * 6 = 0x60C120 and the blue of the mask is
  // 180 = 0xB4, which gives 0xB460C120.
  const uint32_t* bits = Loaded("a")->GetBits();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(bits[y * 3 + x], ((0x102030u * (x + 3 * y + 1)) & 0xFFFFFF) |
                                     static_cast<uint32_t>(x * 40 + y * 100) << 24)
          << x << "," << y;
  EXPECT_TRUE(Loaded("a")->HasAlpha);
}

TEST_F(LoadingTest, AnAlphaGridMasksEveryCel) {
  // Two rows of three cels of 2 x 2 pixels.
  WriteImage("sheet.tga", 6, 4, [](int x, int y) { return Opaque(0x010101u * (x + 10 * y)); });
  // The cel holds 0x10 and 0x11 in its upper row, 0x12 and 0x13 in its lower one. Its size is that
  // of one cel of the sheet: 6 / 3 by 4 / 2.
  WriteImage("cel.tga", 2, 2, [](int x, int y) { return Opaque(0x10u + x + 2u * y); });
  Read(
      "<Resources id=\"g1\">\n<Image path=\"sheet.tga\" alphagrid=\"cel.tga\" rows=\"2\" "
      "cols=\"3\" nopal=\"\"/>\n</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();
  // The mask repeats in each cel, hence the remainders by 2. Pixel (3, 2) has the colour 0x010101
  // * 23 = 0x171717 and the mask value of cel position (1, 0), 0x11, together 0x11171717.
  const uint32_t* bits = Loaded("sheet")->GetBits();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(bits[y * 6 + x], (0x010101u * (x + 10 * y)) |
                                     static_cast<uint32_t>(0x10 + x % 2 + 2 * (y % 2)) << 24)
          << x << "," << y;
}

TEST_F(LoadingTest, MaskFailuresNameBothFiles) {
  WriteImage("a.tga", 4, 4);
  WriteImage("small.tga", 2, 2);
  struct Case {
    const char* name;
    std::string attributes;
    std::string text;
  };
  // The grid must have the size of one cel, not of the sheet. With 2 columns a cel of the 4 x 4
  // image is 2 x 4, which the 2 x 2 file does not match. With 2 rows and 2 columns it is 2 x 2,
  // which the full-size file does not match.
  const std::vector<Case> cases = {
      {"alpha image missing", "alphaimage=\"gone.tga\"",
       "Failed to load image: " + Path("gone.tga")},
      {"alpha image of another size", "alphaimage=\"small.tga\"",
       "AlphaImage size mismatch between " + Path("a.tga") + " and " + Path("small.tga")},
      {"alpha grid missing", "alphagrid=\"gone.tga\" cols=\"2\"",
       "Failed to load image: " + Path("gone.tga")},
      {"alpha grid not one cel", "alphagrid=\"small.tga\" cols=\"2\"",
       "GridAlphaImage size mismatch between " + Path("a.tga") + " and " + Path("small.tga")},
      {"alpha grid of the whole image when cels are asked",
       "alphagrid=\"a.tga\" rows=\"2\" cols=\"2\"",
       "GridAlphaImage size mismatch between " + Path("a.tga") + " and " + Path("a.tga")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ResourceManager reader(app.get());
    // The variant number gives each case a shared image of its own, so an image loaded for one
    // case is not handed to the next.
    dir.write("one.xml", "<ResourceManifest><Resources id=\"g\"><SetDefaults path=\"" + dir.path() +
                             "\"/><Image id=\"a\" path=\"a.tga\" variant=\"" + std::to_string(i) +
                             "\" " + c.attributes + "/></Resources></ResourceManifest>");
    ASSERT_TRUE(reader.ParseResourcesFile(dir.file("one.xml"))) << reader.GetErrorText();
    EXPECT_FALSE(reader.LoadResources("g"));
    EXPECT_EQ(reader.GetErrorText(), c.text);
    // The base image was loaded before its mask failed. The record must not keep it, or the
    // unmasked image would pass for loaded.
    EXPECT_EQ(
        static_cast<ResourceManager::ImageRes*>(reader.imageMap.at("a").get())->image.GetDDImage(),
        nullptr);
  }
  // Rows or columns of 0 (or fewer) count as one: the grid is the whole
  // image's mask.
  WriteImage("whole.tga", 4, 4, [](int x, int y) { return Opaque(static_cast<uint32_t>(x + y)); });
  // The second entry leaves the columns at their default and makes only the rows negative.
  const std::vector<std::string> cels = {"rows=\"0\" cols=\"0\"", "rows=\"-1\""};
  for (size_t i = 0; i < cels.size(); ++i) {
    SCOPED_TRACE(cels[i]);
    ResourceManager reader(app.get());
    dir.write("one.xml", "<ResourceManifest><Resources id=\"g\"><Image id=\"a\" path=\"" +
                             Path("a.tga") + "\" variant=\"cels" + std::to_string(i) +
                             "\" alphagrid=\"" + Path("whole.tga") + "\" nopal=\"\" " + cels[i] +
                             "/></Resources></ResourceManifest>");
    ASSERT_TRUE(reader.ParseResourcesFile(dir.file("one.xml"))) << reader.GetErrorText();
    ASSERT_TRUE(reader.LoadResources("g")) << reader.GetErrorText();
    const uint32_t* bits = static_cast<ResourceManager::ImageRes*>(reader.imageMap.at("a").get())
                               ->image.GetDDImage()
                               ->GetBits();
    // Index 3 * 4 + 2 is the pixel at x = 2, y = 3, whose mask value is 2 + 3 = 5.
    EXPECT_EQ(bits[3 * 4 + 2] >> 24, 5u);
  }
}

TEST_F(LoadingTest, AnImageFoundOnlyAsItsMaskTakesTheRecordsColour) {
  // "_ghost" is the mask of "ghost", which has no colour file of its own.
  WriteImage("_ghost.tga", 2, 1, [](int x, int) { return Opaque(x == 0 ? 0x40u : 0xC0u); });
  // The second record names the same file, but its variant gives it a separate shared image, so
  // the two can have different colours.
  Read(
      "<Resources id=\"g1\">\n<Image path=\"ghost\" alphacolor=\"3366CC\" nopal=\"\"/>\n"
      "<Image id=\"white\" path=\"ghost\" variant=\"w\" nopal=\"\"/>\n</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();
  // The mask's blue value 0x40 becomes the alpha, and the record's colour 3366CC fills the rest.
  EXPECT_EQ(Loaded("ghost")->GetBits()[0], 0x403366CCu);
  EXPECT_EQ(Loaded("ghost")->GetBits()[1], 0xC03366CCu);
  // Without "alphacolor" the colour is white. The colour of the record loaded just before does not
  // carry over.
  EXPECT_EQ(Loaded("white")->GetBits()[0], 0x40FFFFFFu);
  // Loading sets the colour for its own duration and puts the default back afterwards.
  EXPECT_EQ(ImageLib::CurrentAlphaOnlyColor(), ImageLib::kDefaultAlphaOnlyColor);

  // The colour is the loading thread's alone.
  uint32_t seen = 0;
  {
    ImageLib::ScopedAlphaOnlyColor red(0xFF0000);
    std::thread other([&seen] { seen = ImageLib::CurrentAlphaOnlyColor(); });
    // Joined inside the scope, so the other thread reads its value while red is in force on this
    // one. The join also has to come before "seen" is read.
    other.join();
    EXPECT_EQ(ImageLib::CurrentAlphaOnlyColor(), 0xFF0000u);
  }
  EXPECT_EQ(seen, ImageLib::kDefaultAlphaOnlyColor);
  EXPECT_EQ(ImageLib::CurrentAlphaOnlyColor(), ImageLib::kDefaultAlphaOnlyColor);
}

// ---- Sounds ----------------------------------------------------------------------

TEST_F(LoadingTest, SoundsGetTheirVolumeAndPanWhenGiven) {
  struct Case {
    std::string attributes;
    std::vector<std::string> calls;  // after the load
  };
  // Volume 0 is a real setting and is passed on, while a negative volume counts as not given. A
  // pan of 0 makes no call either.
  const std::vector<Case> cases = {
      {"", {}},
      {"volume=\"0\"", {"volume 0 0.000000"}},
      {"volume=\"0.25\" pan=\"-500\"", {"volume 0 0.250000", "pan 0 -500"}},
      {"volume=\"-1\" pan=\"0\"", {}},
      {"pan=\"300\"", {"pan 0 300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    app->sounds.log.clear();
    // A plain manager, whose sound loader leaves the path alone. The manifest sets no default
    // path, so the name arrives exactly as written, backslash included.
    ResourceManager reader(app.get());
    dir.write("one.xml", "<ResourceManifest><Resources id=\"g\"><Sound path=\"sfx\\pop\" " +
                             c.attributes + "/></Resources></ResourceManifest>");
    ASSERT_TRUE(reader.ParseResourcesFile(dir.file("one.xml")));
    ASSERT_TRUE(reader.LoadResources("g")) << reader.GetErrorText();
    std::vector<std::string> expected = {"load 0 sfx\\pop"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(app->sounds.log, expected);
    // Releasing the sound frees id 0, which the next case expects to get again.
    reader.DeleteResources("g");
    EXPECT_EQ(app->sounds.log.back(), "release 0");
    EXPECT_TRUE(app->sounds.taken.empty());
  }
}

TEST_F(LoadingTest, SoundFailures) {
  Read(
      "<Resources id=\"g1\">\n<Sound path=\"a\"/>\n<Sound path=\"b\"/>\n</Resources>\n"
      "<Resources id=\"g2\">\n<Sound path=\"missing\"/>\n</Resources>");
  // With a limit of 1 the first sound takes id 0 and none is left for the second, so the group
  // fails after one sound.
  app->sounds.limit = 1;
  EXPECT_FALSE(manager->LoadResources("g1"));
  EXPECT_EQ(manager->GetErrorText(), "Out of free sound ids");
  EXPECT_EQ(Sound("a")->soundId, 0);
  // A sound that failed keeps -1, so it is neither taken for loaded nor released later.
  EXPECT_EQ(Sound("b")->soundId, -1);
  app->sounds.limit = 256;
  EXPECT_FALSE(manager->LoadResources("g2"));
  // The replaced loader takes part in group loading.
  EXPECT_EQ(manager->GetErrorText(), "Failed to load sound: renamed/" + dir.path() + "/missing");
  EXPECT_EQ(Sound("missing")->soundId, -1);

  // The retry skips the first sound, which still holds id 0, and gives the second one id 1. The
  // path in the log has the prefix once.
  ASSERT_TRUE(manager->LoadResources("g1"));
  EXPECT_EQ(app->sounds.log.back(), "load 1 renamed/" + dir.path() + "/b");
}

TEST_F(LoadingTest, TheManagerReleasesItsSoundsWhenItGoes) {
  Read("<Resources id=\"g1\">\n<Sound path=\"a\"/>\n<Sound path=\"b\"/>\n</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1"));
  EXPECT_EQ(app->sounds.taken.size(), 2u);
  // Destroying the manager releases both ids without any call to DeleteResources. The application,
  // which owns the sound manager, is still alive here.
  manager.reset();
  EXPECT_TRUE(app->sounds.taken.empty());
}

// ---- Fonts -----------------------------------------------------------------------

constexpr char kDescriptor[] =
    "Define Glyphs ('A' 'B');\n"
    "SetDefaultPointSize 8;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main 'glyphs.tga';\n"
    "LayerSetPointSize Main 8;\n"
    "LayerSetAscent Main 4;\n"
    "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
    "LayerSetCharWidths Main Glyphs (3 3);\n"
    "CreateLayerFrom Shadow Main;\n"
    "LayerRequireTags Shadow ('shadow');\n";

TEST_F(LoadingTest, FontsOfEveryForm) {
  WriteImage("glyphs.tga", 6, 4);
  dir.write("title.txt", kDescriptor);
  dir.write("widths.txt", "2 4 A 3 B 3");
  // The order matters: a "!ref:" font has to stand behind the font it names, because it is made
  // from that font when its turn comes. The tags of "strip" are wrapped in a tab and a line end,
  // which must not become part of the tag.
  Read(
      "<Resources id=\"g1\">\n"
      "<Font id=\"title\" path=\"title.txt\"/>\n"
      "<Font id=\"shadowed\" path=\"!ref:title\" tags=\"bold, shadow\"/>\n"
      "<Font id=\"strip\" path=\"widths.txt\" image=\"" +
      Path("glyphs.tga") +
      "\" tags=\"\tshadow\r\n\"/>\n"
      "<Font id=\"system\" path=\"!sys:DejaVu Sans\" size=\"11\" bold=\"\" italic=\"\"/>\n"
      "<Font id=\"copy\" path=\"!ref:system\" tags=\"x\"/>\n"
      "</Resources>");
  ASSERT_TRUE(manager->LoadResources("g1")) << manager->GetErrorText();

  auto* title = dynamic_cast<Kovra::ImageFont*>(Font("title")->font.get());
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->fontData->loaded);
  EXPECT_TRUE(title->tags.empty());
  // The "Shadow" layer requires a tag that this font does not have, so the main layer is the only
  // active one.
  EXPECT_EQ(title->activeLayers.size(), 1u);

  // The reference is a duplicate of the loaded font, with tags of its own,
  // prepared.
  auto* shadowed = dynamic_cast<Kovra::ImageFont*>(Font("shadowed")->font.get());
  ASSERT_NE(shadowed, nullptr);
  EXPECT_NE(shadowed, title);
  // The duplicate shares the font data and has its own tags and layers. A change to the data
  // through one font would show in the other.
  EXPECT_EQ(shadowed->fontData, title->fontData);
  // Tags are split at the comma, trimmed and upper-cased, which lets them match the lower-case
  // 'shadow' in the descriptor.
  EXPECT_EQ(shadowed->tags, (std::vector<std::wstring>{L"BOLD", L"SHADOW"}));
  EXPECT_TRUE(shadowed->activeLayersValid);
  // The "SHADOW" tag switches the second layer on. "BOLD" is asked for by no layer and has no
  // effect.
  EXPECT_EQ(shadowed->activeLayers.size(), 2u);
  EXPECT_EQ(manager->FetchFont("shadowed"), shadowed);

  auto* strip = dynamic_cast<Kovra::ImageFont*>(Font("strip")->font.get());
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(Font("strip")->fontImage, nullptr);
  EXPECT_EQ(Font("strip")->fontImage->GetWidth(), 6);
  // Both glyphs are 3 wide in the widths file, and 3 + 3 makes 6.
  EXPECT_EQ(strip->StringWidth(L"AB"), 6);
  EXPECT_EQ(strip->tags, std::vector<std::wstring>{L"SHADOW"});

  auto* system = dynamic_cast<Kovra::SysFont*>(Font("system")->font.get());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->faceName, "DejaVu Sans");
  EXPECT_EQ(system->pointSize, 11);
  EXPECT_TRUE(system->bold);
  EXPECT_TRUE(system->italics);
  EXPECT_FALSE(system->underline);
  EXPECT_EQ(system->charSet, Kovra::SysFont::kRussianCharSet);
  auto* copy = dynamic_cast<Kovra::SysFont*>(Font("copy")->font.get());
  ASSERT_NE(copy, nullptr);
  // A system font is duplicated too. The tags on its reference do not make the load fail.
  EXPECT_NE(copy, system);

  manager->DeleteResources("g1");
  EXPECT_EQ(Font("strip")->font, nullptr);
  // The strip image belongs to the font's record and has to be released together with the font
  // that draws from it.
  EXPECT_EQ(Font("strip")->fontImage, nullptr);
  EXPECT_EQ(Font("title")->font, nullptr);
}

TEST_F(LoadingTest, SystemFontsDropBoldOnTheOldestSystems) {
  platform::OsVersion old;
  old.major = 4;
  old.nine_x_family = true;
  // The override applies to the whole process and is given as a pointer to a local variable, so it
  // has to be withdrawn before this test returns.
  platform::set_os_version_for_tests(&old);
  // The system state is cached. The cache is reset both after setting the override and after
  // removing it, or this test or a later one could work with the wrong version.
  Kovra::ResetCachedSystemStateForTests();
  Read(
      "<Resources id=\"g1\">\n<Font id=\"f\" path=\"!sys:DejaVu Sans\" size=\"9\" bold=\"\" "
      "underline=\"\"/>\n</Resources>");
  // The result is kept and asserted only after the override is gone. A fatal assertion here would
  // return at once and leave the old version in force for the tests that follow.
  const bool loaded = manager->LoadResources("g1");
  platform::set_os_version_for_tests(nullptr);
  Kovra::ResetCachedSystemStateForTests();
  ASSERT_TRUE(loaded) << manager->GetErrorText();
  auto* font = dynamic_cast<Kovra::SysFont*>(Font("f")->font.get());
  ASSERT_NE(font, nullptr);
  // Bold is dropped on this system although the record asks for it. Underline is kept, so the rule
  // concerns bold alone.
  EXPECT_FALSE(font->bold);
  EXPECT_TRUE(font->underline);
}

TEST_F(LoadingTest, FontFailures) {
  WriteImage("glyphs.tga", 6, 4);
  dir.write("title.txt", kDescriptor);
  dir.write("broken.txt", "CreateLayer Main;\nLayerSetDrawMode Main 7;\n");
  struct Case {
    const char* name;
    std::string elements;
    std::string text;
    // Whether the record still holds its strip image after the failure.
    bool keepsStrip;
  };
  // The strip is loaded before the widths file. When the strip is missing nothing is kept; when
  // only the widths are missing, the strip is already in the record and stays there. A reference
  // fails when its font stands later in the group, even though that font is sound.
  const std::vector<Case> cases = {
      {"reference before the font it names",
       "<Font id=\"copy\" path=\"!ref:title\"/>\n<Font id=\"title\" path=\"title.txt\"/>",
       "Ref font not found: title", false},
      {"reference to nothing", "<Font id=\"copy\" path=\"!ref:nothing\"/>",
       "Ref font not found: nothing", false},
      {"missing descriptor", "<Font id=\"f\" path=\"gone.txt\"/>",
       "Failed to load font: " + Path("gone.txt"), false},
      {"broken descriptor", "<Font id=\"f\" path=\"broken.txt\"/>",
       "Failed to load font: " + Path("broken.txt"), false},
      {"missing glyph strip", "<Font id=\"f\" path=\"w.txt\" image=\"" + Path("gone.tga") + "\"/>",
       "Failed to load image: " + Path("gone.tga"), false},
      {"missing widths file",
       "<Font id=\"f\" path=\"w.txt\" image=\"" + Path("glyphs.tga") + "\"/>",
       "Failed to load font: " + Path("w.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager reader(app.get());
    dir.write("one.xml", "<ResourceManifest><Resources id=\"g\"><SetDefaults path=\"" + dir.path() +
                             "\"/>" + c.elements + "</Resources></ResourceManifest>");
    ASSERT_TRUE(reader.ParseResourcesFile(dir.file("one.xml"))) << reader.GetErrorText();
    EXPECT_FALSE(reader.LoadResources("g"));
    EXPECT_EQ(reader.GetErrorText(), c.text);
    // Covers all records of the case. In the first one, loading stops at the reference, so "title"
    // behind it must be without a font as well.
    for (const auto& entry : reader.fontMap) {
      const auto& res = static_cast<const ResourceManager::FontRes&>(*entry.second);
      EXPECT_EQ(res.font, nullptr) << entry.first;
      EXPECT_EQ(res.fontImage != nullptr, c.keepsStrip) << entry.first;
    }
  }
  // The descriptor's error box came from the font data, not the manager.
}

// ---- The application's own manager -----------------------------------------------

TEST_F(LoadingTest, TheApplicationsManagerWorksThroughTheApplication) {
  WriteImage("a.tga", 2, 2);
  dir.write("app.xml", "<ResourceManifest><Resources id=\"g\"><Image path=\"" + Path("a.tga") +
                           "\"/><Sound path=\"s\"/></Resources></ResourceManifest>");
  // The manager that the application made for itself. It is not the hooked one, so the sound path
  // below has no "renamed/" in front.
  ResourceManager& own = *app->resourceManager;
  ASSERT_TRUE(own.ParseResourcesFile(dir.file("app.xml")));
  ASSERT_TRUE(own.LoadResources("g")) << own.GetErrorText();
  const SharedImageHandle handle = own.GetImageOrThrow("a");
  // The manager keeps no image apart from the application's: asking the application for the same
  // path gives the same object.
  EXPECT_EQ(handle.GetDDImage(), app->GetSharedImage(Path("a.tga"), "").GetDDImage());
  EXPECT_EQ(app->sounds.log, std::vector<std::string>{"load 0 s"});
  own.DeleteResources("g");
  EXPECT_EQ(app->sounds.log.back(), "release 0");
}

}  // namespace

}  // namespace resource_loading_test
