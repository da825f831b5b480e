// The application's images: shared images by name (letter case aside),
// their loading, release and purge, loading image files and image links
// into display images, image copies, and the effects volume while muted.
// Each case runs with and without a display, whose lock then guards the
// images.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLinkCache.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/sound/SoundManager.h"
#include "platform/fs.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace app_shared_images_test {

namespace {

using Kovra::DDImage;
using Kovra::ImageLinkCache;
using Kovra::MemoryImage;
using Kovra::Rect;
using Kovra::SharedImageHandle;
using namespace std::chrono_literals;

// The application with its image loads counted; a test may run something
// inside a load, or hand out an image of its own instead of the file's.
class CountingApp : public Kovra::KovraAppBase {
 public:
  std::unique_ptr<DDImage> LoadImageFile(const std::string& path, bool commitBits) override {
    ++loads;
    if (duringLoad) duringLoad(path);
    if (makeImage) return makeImage();
    return KovraAppBase::LoadImageFile(path, commitBits);
  }

  std::atomic<int> loads{0};
  std::function<void(const std::string&)> duringLoad;
  std::function<std::unique_ptr<DDImage>()> makeImage;
};

// Whether another thread could take the display lock while an image was
// being deleted. The taking thread is the test's, joined once the lock is
// surely free again.
struct LockProbe {
  ~LockProbe() { Join(); }
  void Join() {
    if (taker.joinable()) taker.join();
  }
  std::thread taker;
  std::atomic<bool> taken{false};
  bool wasFree = false;
};

// A display image that reports its deletion, and probes the display lock
// from inside its destructor.
class ProbeImage : public DDImage {
 public:
  ProbeImage(Kovra::DDInterface* display, bool* deleted, LockProbe* probe)
      : DDImage(display), deleted_(deleted), probe_(probe) {}
  ~ProbeImage() override {
    *deleted_ = true;
    if (display == nullptr || probe_ == nullptr) return;
    Kovra::CriticalSection* lock = &display->lock;
    LockProbe* probe = probe_;
    probe->taker = std::thread([lock, probe] {
      Kovra::CriticalSectionLock hold(*lock);
      probe->taken = true;
    });
    for (int i = 0; i < 200 && !probe->taken; ++i) std::this_thread::sleep_for(10ms);
    probe->wasFree = probe->taken;
  }

 private:
  bool* deleted_;
  LockProbe* probe_;
};

uint32_t Texel(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); }

class AppImagesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    app = std::make_unique<CountingApp>();
    if (GetParam()) app->ddInterface = new Kovra::DDInterface(app.get());
  }
  void TearDown() override { app.reset(); }

  std::string Path(const std::string& name) const { return dir.file(name); }

  void WriteTexture(const std::string& name, int width, int height) {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) tga.pixels.push_back(Texel(x, y));
    MakeFolderOf(name);
    dir.write(name, image_files::TgaBytes(tga));
  }

  void MakeFolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) platform::fs::create_directory(Path(name.substr(0, slash)));
  }

  bool IsLive(MemoryImage* image) const { return app->liveImages.count(image) != 0; }

  app_test::AppEnvironment env;
  test_support::TempDir dir;
  std::unique_ptr<CountingApp> app;
};

INSTANTIATE_TEST_SUITE_P(Display, AppImagesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithDisplay" : "Headless"; });

// ---- Shared images ------------------------------------------------------------------

TEST_P(AppImagesTest, NamesDifferingInLetterCaseShareOneEntry) {
  WriteTexture("Ships/Hull.tga", 3, 2);
  bool isNew = false;
  const SharedImageHandle first = app->GetSharedImage(Path("Ships/Hull.tga"), "v", &isNew);
  EXPECT_TRUE(isNew);
  ASSERT_NE(first.GetDDImage(), nullptr);
  EXPECT_EQ(first.GetDDImage()->GetWidth(), 3);
  EXPECT_EQ(first.GetDDImage()->filePath, Path("Ships/Hull.tga"));

  const SharedImageHandle second = app->GetSharedImage(Path("SHIPS/hull.TGA"), "V", &isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(second.GetEntry(), first.GetEntry());
  EXPECT_EQ(second.GetDDImage(), first.GetDDImage());
  EXPECT_EQ(first.GetEntry()->refCount, 2);
  EXPECT_EQ(app->loads, 1);

  // Another variant is another entry.
  const SharedImageHandle other = app->GetSharedImage(Path("Ships/Hull.tga"), "w", &isNew);
  EXPECT_TRUE(isNew);
  EXPECT_NE(other.GetEntry(), first.GetEntry());
  EXPECT_EQ(app->sharedImages.size(), 2u);
}

// Counts the existence tests as well as the opens.
class WatchingPak : public image_files::RecordingPak {
 public:
  bool FileExists(const std::string& name) override {
    asked.push_back(name);
    return RecordingPak::FileExists(name);
  }
  std::vector<std::string> asked;
};

TEST_P(AppImagesTest, BangNameGivesAnEmptyImageAndNeverTouchesFiles) {
  WatchingPak pak;
  image_files::Published published(&pak);
  bool isNew = false;
  const SharedImageHandle canvas = app->GetSharedImage("!canvas", "", &isNew);
  EXPECT_TRUE(isNew);
  ASSERT_NE(canvas.GetDDImage(), nullptr);
  EXPECT_EQ(canvas.GetDDImage()->GetWidth(), 0);
  EXPECT_EQ(canvas.GetDDImage()->GetHeight(), 0);
  EXPECT_TRUE(IsLive(canvas.GetDDImage()));
  EXPECT_EQ(app->GetSharedImage("!CANVAS", "").GetDDImage(), canvas.GetDDImage());
  EXPECT_EQ(app->loads, 0);
  EXPECT_TRUE(pak.opened.empty());
  EXPECT_TRUE(pak.asked.empty());
}

TEST_P(AppImagesTest, ReleasedEntryStaysUntilTheNextUpdate) {
  WriteTexture("a.tga", 2, 2);
  WriteTexture("b.tga", 2, 2);
  auto a = std::make_unique<SharedImageHandle>(app->GetSharedImage(Path("a.tga"), ""));
  DDImage* image = a->GetDDImage();
  ASSERT_NE(image, nullptr);
  a.reset();
  EXPECT_EQ(app->sharedImages.size(), 1u);
  EXPECT_TRUE(app->purgeSharedImages);
  EXPECT_TRUE(IsLive(image));

  // A count that rises again before the purge keeps the entry.
  bool isNew = true;
  a = std::make_unique<SharedImageHandle>(app->GetSharedImage(Path("A.TGA"), "", &isNew));
  EXPECT_FALSE(isNew);
  EXPECT_EQ(a->GetDDImage(), image);
  app->UpdateOnce();
  EXPECT_EQ(app->sharedImages.size(), 1u);
  EXPECT_FALSE(app->purgeSharedImages);
  EXPECT_TRUE(IsLive(image));

  // Only the entries whose count is 0 go.
  SharedImageHandle b = app->GetSharedImage(Path("b.tga"), "");
  DDImage* bImage = b.GetDDImage();
  b.Release();
  app->UpdateOnce();
  EXPECT_EQ(app->sharedImages.size(), 1u);
  EXPECT_FALSE(IsLive(bImage));
  EXPECT_TRUE(IsLive(image));

  a.reset();
  app->UpdateOnce();
  EXPECT_TRUE(app->sharedImages.empty());
  EXPECT_FALSE(IsLive(image));
  EXPECT_EQ(app->loads, 2);
}

TEST_P(AppImagesTest, FailedLoadStillGivesAHandleAndKeepsItsEntry) {
  bool isNew = false;
  const SharedImageHandle first = app->GetSharedImage(Path("missing.tga"), "", &isNew);
  EXPECT_TRUE(isNew);
  EXPECT_NE(first.GetEntry(), nullptr);
  EXPECT_EQ(first.GetDDImage(), nullptr);
  EXPECT_EQ(first.GetMemoryImage(), nullptr);

  const SharedImageHandle second = app->GetSharedImage(Path("missing.tga"), "", &isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(second.GetEntry(), first.GetEntry());
  EXPECT_EQ(second.GetDDImage(), nullptr);
  EXPECT_EQ(app->loads, 1);
}

// The first caller fills the entry outside the lock; a second caller for
// the same name must wait for the image, not take the entry still empty.
TEST_P(AppImagesTest, SecondCallerWaitsForTheFirstLoad) {
  WriteTexture("slow.tga", 4, 4);
  std::promise<void> loading;
  app->duringLoad = [&loading](const std::string&) {
    loading.set_value();
    std::this_thread::sleep_for(100ms);
  };
  SharedImageHandle firstHandle;
  SharedImageHandle secondHandle;
  bool firstNew = false;
  bool secondNew = true;
  std::thread first([&] { firstHandle = app->GetSharedImage(Path("slow.tga"), "", &firstNew); });
  loading.get_future().wait();
  DDImage* secondSaw = nullptr;  // what the second caller had on return
  std::thread second([&] {
    secondHandle = app->GetSharedImage(Path("SLOW.tga"), "", &secondNew);
    secondSaw = secondHandle.GetDDImage();
  });
  first.join();
  second.join();

  EXPECT_EQ(app->loads, 1);
  EXPECT_TRUE(firstNew);
  EXPECT_FALSE(secondNew);
  ASSERT_NE(firstHandle.GetDDImage(), nullptr);
  EXPECT_EQ(secondSaw, firstHandle.GetDDImage());
  EXPECT_EQ(firstHandle.GetEntry()->refCount, 2);
}

// A load that asks for its own name again (through an override) gets the
// entry as it stands instead of waiting for itself.
TEST_P(AppImagesTest, LoadThatAsksForItsOwnNameDoesNotWaitForItself) {
  WriteTexture("self.tga", 2, 2);
  SharedImageHandle inner;
  app->duringLoad = [this, &inner](const std::string& path) {
    if (inner.GetEntry() == nullptr) inner = app->GetSharedImage(path, "");
  };
  const SharedImageHandle outer = app->GetSharedImage(Path("self.tga"), "");
  EXPECT_EQ(inner.GetEntry(), outer.GetEntry());
  EXPECT_NE(outer.GetDDImage(), nullptr);
  EXPECT_EQ(app->loads, 1);
}

TEST_P(AppImagesTest, PurgeDeletesImagesOutsideTheDisplayLock) {
  bool deleted = false;
  LockProbe probe;
  app->makeImage = [&] { return std::make_unique<ProbeImage>(app->ddInterface, &deleted, &probe); };
  app->GetSharedImage("probe", "").Release();
  app->UpdateOnce();
  probe.Join();
  EXPECT_TRUE(deleted);
  if (GetParam()) {
    EXPECT_TRUE(probe.wasFree);
  }
}

TEST_P(AppImagesTest, DestructionDeletesTheSharedImagesLeft) {
  bool deleted[2] = {false, false};
  int made = 0;
  app->makeImage = [&] {
    bool* flag = &deleted[made++];
    return std::make_unique<ProbeImage>(app->ddInterface, flag, nullptr);
  };
  SharedImageHandle held = app->GetSharedImage("held", "");
  app->GetSharedImage("released", "").Release();
  held.Release();  // a handle must not outlive the application
  app.reset();
  EXPECT_TRUE(deleted[0]);
  EXPECT_TRUE(deleted[1]);
}

// ---- Loading and copying ------------------------------------------------------------

TEST_P(AppImagesTest, LoadImageFileDecodesIntoADisplayImage) {
  WriteTexture("plain.tga", 3, 2);
  for (const std::string& name : {Path("plain.tga"), Path("plain")}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<DDImage> image = app->LoadImageFile(name, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->filePath, name);
    EXPECT_EQ(image->linkTarget, nullptr);
    ASSERT_EQ(image->GetWidth(), 3);
    ASSERT_EQ(image->GetHeight(), 2);
    EXPECT_TRUE(IsLive(image.get()));
    const uint32_t* bits = image->GetBits();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(bits[y * 3 + x], Texel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(app->LoadImageFile(Path("missing.tga"), false), nullptr);
}

TEST_P(AppImagesTest, LoadImageFileTakesTheLinkFirst) {
  WriteTexture("ui/atlas.tga", 64, 64);
  WriteTexture("ui/button.tga", 2, 2);  // what the link stands in for
  dir.write("ui/button.ilnk", "rect=10,20,30,40\r\ntexture=atlas.tga\r\n");
  ImageLinkCache& cache = ImageLinkCache::Instance();

  std::unique_ptr<DDImage> view = app->LoadImageFile(Path("ui/button.tga"), false);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->linkTarget, nullptr);
  EXPECT_EQ(view->linkTarget->filePath, Path("ui/atlas.tga"));
  EXPECT_EQ(view->linkRect, Rect(10, 20, 30, 40));
  EXPECT_EQ(view->GetWidth(), 30);
  EXPECT_EQ(view->GetLinkedPixelColor(0, 0).ToInt(), Texel(10, 20));
  Kovra::Image* texture = view->linkTarget;
  EXPECT_TRUE(IsLive(dynamic_cast<MemoryImage*>(texture)));

  // Its copy draws the texture's rectangle.
  const std::unique_ptr<DDImage> copy = app->CopyImage(view.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->linkTarget, nullptr);
  ASSERT_EQ(copy->GetWidth(), 30);
  EXPECT_EQ(copy->GetBits()[0], Texel(10, 20));
  EXPECT_EQ(copy->GetBits()[39 * 30 + 29], Texel(39, 59));

  // A shared image of the name is a view too; its purge gives the texture
  // back through the cache.
  SharedImageHandle shared = app->GetSharedImage(Path("ui/button"), "");
  ASSERT_NE(shared.GetDDImage(), nullptr);
  EXPECT_EQ(shared.GetDDImage()->linkTarget, texture);
  EXPECT_EQ(cache.ReferenceCount(texture), 2);
  shared.Release();
  app->UpdateOnce();
  EXPECT_EQ(cache.ReferenceCount(texture), 1);
  view.reset();
  EXPECT_EQ(cache.ReferenceCount(texture), 0);
  EXPECT_EQ(cache.FindTexture(Path("ui/atlas.tga")), nullptr);
}

TEST_P(AppImagesTest, CopiesTakePixelsAndCelLayout) {
  MemoryImage source(app.get());
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) pixels.push_back(Texel(x, y));
  pixels[5] = 0;  // a transparent pixel stays transparent
  source.SetBits(pixels.data(), 4, 3);
  source.numCols = 2;
  source.numRows = 3;
  source.animInfo = new Kovra::AnimInfo();
  source.animInfo->animType = Kovra::AnimType_Loop;
  source.animInfo->frameDelay = 7;
  source.animInfo->Compute(6, 0, 0);

  const std::unique_ptr<DDImage> whole = app->CopyImage(&source);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->GetWidth(), 4);
  ASSERT_EQ(whole->GetHeight(), 3);
  EXPECT_EQ(std::vector<uint32_t>(whole->GetBits(), whole->GetBits() + 12), pixels);
  EXPECT_EQ(whole->numCols, 2);
  EXPECT_EQ(whole->numRows, 3);
  ASSERT_NE(whole->animInfo, nullptr);
  EXPECT_NE(whole->animInfo, source.animInfo);
  EXPECT_EQ(whole->animInfo->frameDelay, 7);
  EXPECT_EQ(whole->animInfo->numCels, 6);
  EXPECT_EQ(whole->animInfo->totalAnimTime, 42);
  EXPECT_TRUE(IsLive(whole.get()));

  struct Case {
    Rect rect;
    std::vector<uint32_t> expected;  // rows from the top; 0 outside the source
  };
  const Case cases[] = {
      {Rect(1, 1, 2, 2), {0, Texel(2, 1), Texel(1, 2), Texel(2, 2)}},
      {Rect(-1, 0, 2, 1), {0, Texel(0, 0)}},
      {Rect(3, 2, 2, 2), {Texel(3, 2), 0, 0, 0}},
      {Rect(10, 10, 1, 1), {0}},
      {Rect(0, 0, 0, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
    const std::unique_ptr<DDImage> part = app->CopyImageRegion(&source, c.rect);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->GetWidth(), c.rect.width);
    ASSERT_EQ(part->GetHeight(), c.rect.height);
    if (c.expected.empty()) continue;
    EXPECT_EQ(std::vector<uint32_t>(part->GetBits(), part->GetBits() + c.expected.size()),
              c.expected);
    EXPECT_EQ(part->numCols, 2);
  }

  EXPECT_EQ(app->CopyImageRegion(&source, Rect(0, 0, -1, 2)), nullptr);
  EXPECT_EQ(app->CopyImageRegion(&source, Rect(INT32_MIN, 0, 1, 1)), nullptr);
  EXPECT_EQ(app->CopyImageRegion(nullptr, Rect(0, 0, 1, 1)), nullptr);
  EXPECT_EQ(app->CopyImage(nullptr), nullptr);
}

// ---- Effects volume while muted -----------------------------------------------------

class RecordingSound : public Kovra::DSoundManager {
 public:
  explicit RecordingSound(std::vector<double>* volumes)
      : DSoundManager(nullptr, false), volumes_(volumes) {}
  void SetVolume(double volume) override { volumes_->push_back(volume); }

 private:
  std::vector<double>* volumes_;
};

TEST_P(AppImagesTest, EffectsVolumeIsStoredWhileMutedAndReappliedOnUnmute) {
  std::vector<double> volumes;
  app->soundManager = new RecordingSound(&volumes);
  app->SetSfxVolume(0.25);
  app->Mute(false);
  app->SetSfxVolume(0.5);
  EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.5);
  app->Unmute(false);
  app->Unmute(false);  // at 0: changes nothing, applies the volume again
  EXPECT_FALSE(app->IsMuted());
  EXPECT_EQ(volumes, (std::vector<double>{0.25, 0.0, 0.0, 0.5, 0.5}));
}

}  // namespace

}  // namespace app_shared_images_test
