// The game resources over a headless application: files written into a game
// folder (loose or in a package), walked by scan and loaded step by step.
#include "halvo/mobrin_game/resources/GameResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/pak/pak_test_support.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/resources/FontsPropertyValueSelecter.h"
#include "platform/fake_window.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin_game::FontsPropertyValueSelecter;
using halvo::mobrin_game::GameResources;
using halvo::mobrin_game::ResourceInfo;
using halvo::mobrin_game::ResourceKind;

// ---- A PNG made by hand: stored (uncompressed) deflate blocks ----------------

uint32_t Crc32(const std::string& bytes) {
  // This is the CRC-32 that PNG uses: the register starts as all ones, bits are taken lowest
  // first, and the result is inverted at the end.
  uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out was 1, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers highest byte first, whatever the host's order: 2 becomes the bytes 00 00
// 00 02.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND therefore still carries a checksum of its four type letters.
std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// An RGBA image of one colour (0xRRGGBBAA), small enough for one stored block.
std::string PngBytes(int width, int height, uint32_t rgba) {
  // Each row is one filter byte followed by four bytes per pixel, so a 2x2 image gives 2 * (1 + 8)
  // = 18 raw bytes.
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < width; ++x) raw += Be32(rgba);
  }
  // Adler-32 of the uncompressed bytes, which closes a zlib stream. The first sum starts at 1, and
  // both are kept below 65521.
  uint32_t a = 1, b = 0;
  for (const unsigned char byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so the raw rows must stay within 65535 bytes; a larger
  // image would have its length cut off here.
  const auto size = static_cast<uint16_t>(raw.size());
  std::string zlib = "\x78\x01";
  zlib += '\x01';  // the last block, stored
  // The length goes low byte first and is followed by its complement, which a decoder compares
  // with it: 18 is written as 12 00 ED FF.
  zlib += static_cast<char>(size & 0xFF);
  zlib += static_cast<char>(size >> 8);
  zlib += static_cast<char>(~size & 0xFF);
  zlib += static_cast<char>((~size >> 8) & 0xFF);
  zlib += raw + Be32((b << 16) | a);
  // After the size come 8 bits per channel and colour type 6 (RGBA), then three zeros for the
  // compression, filter and interlace methods. They are appended as a counted string because a
  // literal would end at its first zero.
  const std::string header = Be32(static_cast<uint32_t>(width)) +
                             Be32(static_cast<uint32_t>(height)) + "\x08\x06" +
                             std::string(3, '\0');
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

std::string WavBytes() {
  // A hundred 16-bit samples of one constant value are enough, since the tests ask only for ids
  // and never play the sound.
  const std::vector<uint8_t> wav = test_support::MakeWav(
      test_support::Pcm16Bytes(std::vector<int16_t>(100, 1000)), test_support::WavLayout{});
  return {wav.begin(), wav.end()};
}

// The real manager; one id per name (as a cache would give), and the
// releases recorded.
class SharedIdSounds : public Kovra::DSoundManager {
 public:
  using DSoundManager::DSoundManager;
  using DSoundManager::LoadSound;
  // A repeated name returns the id of its first load without reaching the real manager, so several
  // users really do hold one id. A failed load (-1) is not remembered and is tried again next
  // time.
  int LoadSound(const std::string& name) override {
    const auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    // The flag is up only during the real load, so that ReleaseSound can tell the manager's own
    // clearing of a slot from a release asked for by a user.
    loading = true;
    const int id = DSoundManager::LoadSound(name);
    loading = false;
    if (id != -1) ids[name] = id;
    return id;
  }
  void ReleaseSound(int id) override {
    // The manager clears a slot before it loads into it.
    if (!loading) released.push_back(id);
    DSoundManager::ReleaseSound(id);
  }
  std::map<std::string, int> ids;
  std::vector<int> released;
  bool loading = false;
};

// Every music file loads; unloads are recorded.
class RecordingMusic : public Kovra::MusicInterface {
 public:
  // Success does not depend on the file's content, which is why a test can use the plain text
  // "music" as an .ogg file.
  bool LoadMusic(int, const std::string&) override { return true; }
  void UnloadMusic(int id) override { unloaded.push_back(id); }
  std::vector<int> unloaded;
};

// A game folder made current, with a headless application; files loose or in
// one package.
class GameResourcesTest : public ::testing::TestWithParam<bool> {
 protected:
  GameResourcesTest() : here_(dir_.path()), published_(&pak_) {
    // Paths remembered from an earlier test are dropped before the application is created, and
    // again after it is gone, so that one test's folder does not carry over into the next.
    halvo::mobrin::detail::reset_paths_for_tests();
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new SharedIdSounds(&window, false);
    sounds->SetCacheFolder(dir_.file("cached"));
    app->soundManager = sounds;
    app->musicInterface = &music;
  }
  ~GameResourcesTest() override {
    // Sounds are let go while the application and its sound manager still exist.
    halvo::mobrin::detail::release_all_sounds_for_tests();
    // The music recorder is a member of the fixture, not a heap object, so the application gives
    // up its pointer before it is destroyed.
    app->musicInterface = nullptr;
    app.reset();
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  bool Packed() const { return GetParam(); }
  void Add(const std::string& name, const std::string& bytes) {
    // A packed file is only collected here and reaches the game in Finish. Its name is stored with
    // backslashes: data/gui/a.png becomes data\gui\a.png.
    if (Packed()) {
      std::string stored = name;
      std::replace(stored.begin(), stored.end(), '/', '\\');
      entries_.push_back({stored, bytes});
    } else {
      halvo::create_directories(dir_.file(name).c_str());
      dir_.write(name, bytes);
    }
  }
  void Finish() {
    // Call this after the last Add and before the first scan. Loose files are already on disk by
    // then, so there is nothing left to do for them.
    if (!Packed()) return;
    pak_test::WritePackage(dir_.file("game.pak"), entries_);
    ASSERT_TRUE(pak_.AddPakFile(dir_.file("game.pak")));
  }
  static std::shared_ptr<GameResources> Make() {
    return std::make_shared<GameResources>("data", "data_en", "fonts", "gui", "sounds");
  }

  // Members are built in this order and destroyed in reverse: the folder must exist before it is
  // made current, and the package interface before it is published.
  test_support::TempDir dir_;
  pak_test::CurrentFolder here_;
  PakInterface pak_;
  pak_test::Published published_;
  std::vector<pak_test::Entry> entries_;
  platform::FakeWindow window{platform::WindowConfig{}};
  RecordingMusic music;
  std::unique_ptr<Kovra::KovraAppBase> app;
  SharedIdSounds* sounds = nullptr;
};

// Every TEST_P of the fixture runs twice, with false for loose files and true for a package, so
// both sources must give the same results.
INSTANTIATE_TEST_SUITE_P(LooseAndPacked, GameResourcesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Packed") : std::string("Loose");
                         });

TEST_P(GameResourcesTest, AnAliasAndItsFileShareOneLoadCountedTwice) {
  Add("data/gui/objects/button.png", PngBytes(2, 2, 0xFF0000FFu));
  Add("data/gui/common.xml", "<root><objects btn=\"data/gui/objects/button.png\"/></root>");
  Finish();
  const auto resources = Make();
  resources->scan();
  // The two entries are the button file and its alias; common.xml adds none of its own.
  ASSERT_EQ(resources->total_count(), 2u);
  resources->load_all();
  EXPECT_EQ(resources->loaded_count(), 2u);
  EXPECT_EQ(resources->total_count(), 2u);
  // Both names must give the very same image object, not two equal ones.
  const std::shared_ptr<Kovra::DDImage> image = resources->image("btn");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(resources->image("objects/button"), image);
  // Any letter case finds the entry.
  EXPECT_EQ(resources->image("OBJECTS/Button"), image);
  EXPECT_EQ(resources->image("Btn"), image);
  EXPECT_EQ(resources->image("objects/none"), nullptr);
  EXPECT_EQ(resources->sound_id("btn"), halvo::mobrin::invalid_sound_id);
}

TEST_P(GameResourcesTest, AnUnreadableImageLeavesTheTableAndProgressStillEndsFull) {
  for (int i = 0; i < 10; ++i) {
    const std::string name = "data/gui/image" + std::to_string(i) + ".png";
    Add(name, i == 4 ? std::string("not an image") : PngBytes(1, 1, 0x00FF00FFu));
  }
  Finish();
  const auto resources = Make();
  resources->scan();
  EXPECT_EQ(resources->total_count(), 10u);
  std::vector<double> progress;
  // With four images loaded, dropping the unreadable one moves the ratio from 4/10 to 4/9, so
  // progress still rises although the total shrinks.
  while (resources->load_next())
    progress.push_back(double(resources->loaded_count()) / resources->total_count());
  // The call that returns false ends the loop before its ratio is stored, so the final value is
  // added here.
  progress.push_back(double(resources->loaded_count()) / resources->total_count());
  EXPECT_EQ(resources->total_count(), 9u);
  EXPECT_EQ(resources->loaded_count(), 9u);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(resources->image("image4"), nullptr);
  ResourceInfo info;
  EXPECT_FALSE(resources->gui().find("image4", info));
  // The lookup ignores letter case, and the entry reports its name in lower case.
  ASSERT_TRUE(resources->gui().find("IMAGE5", info));
  EXPECT_EQ(info.name, "image5");
  EXPECT_EQ(info.kind, ResourceKind::image);
  EXPECT_NE(resources->image("image5"), nullptr);
}

TEST_P(GameResourcesTest, ScanningTwiceWalksNothingNew) {
  Add("data/gui/a.png", PngBytes(1, 1, 0xFFFFFFFFu));
  Finish();
  const auto resources = Make();
  resources->scan();
  EXPECT_EQ(resources->total_count(), 1u);
  // The new files go straight to disk in both modes. In the packed run data/gui does not exist
  // there yet, so it is created first.
  halvo::create_directories(dir_.file("data/gui/").c_str());
  dir_.write("data/gui/b.png", PngBytes(1, 1, 0xFFFFFFFFu));
  dir_.write("data/fonts/late.txt", "x");
  resources->scan();
  EXPECT_EQ(resources->total_count(), 1u);
  ResourceInfo info;
  EXPECT_FALSE(resources->gui().find("b", info));
}

TEST_P(GameResourcesTest, ASoundGoesWithItsLastUserAndMusicToo) {
  Add("data/sounds/click.wav", WavBytes());
  Add("data/sounds/theme_music.ogg", "music");
  Add("data/sounds/common.xml", "<root><sounds tick=\"data/sounds/click.wav\"/></root>");
  Finish();
  auto first = Make();
  // Two catalogues over the same folder, each scanned and loaded on its own, stand for two users
  // of the same sound.
  auto second = Make();
  for (const auto& resources : {first, second}) {
    resources->scan();
    resources->load_all();
  }
  const int id = first->sound_id("click");
  ASSERT_NE(id, halvo::mobrin::invalid_sound_id);
  EXPECT_EQ(first->sound_id("TICK"), id);
  EXPECT_EQ(second->sound_id("click"), id);
  const int music_id = first->music_id("theme_music");
  ASSERT_NE(music_id, halvo::mobrin::invalid_music_id);
  // The _music ending makes the entry music, so asking for it as a sound finds nothing.
  EXPECT_EQ(first->sound_id("theme_music"), halvo::mobrin::invalid_sound_id);
  const int second_music = second->music_id("theme_music");

  first.reset();
  // The second catalogue still uses the sound, so it stays. Music is not shared in this way: each
  // catalogue unloads its own id as it goes.
  EXPECT_TRUE(sounds->released.empty());
  EXPECT_EQ(music.unloaded, std::vector<int>{music_id});
  second.reset();
  // The sound was held under two names in each of two catalogues, yet the manager sees a single
  // release, when the last of the four is gone.
  EXPECT_EQ(sounds->released, std::vector<int>{id});
  EXPECT_EQ(music.unloaded, (std::vector<int>{music_id, second_music}));
}

TEST_P(GameResourcesTest, AFontStaysWhateverItsLoadingGivesAndLoadersHoldTheCatalogueWeakly) {
  Add("data/fonts/broken.txt", "no font here");
  Finish();
  auto resources = Make();
  resources->scan();
  resources->load_all();
  // Unlike an unreadable image, a font with useless content keeps its entry and counts as loaded.
  EXPECT_EQ(resources->total_count(), 1u);
  EXPECT_EQ(resources->loaded_count(), 1u);
  ASSERT_NE(resources->font("broken"), nullptr);

  halvo::mobrin_game::gui::GameResourcesTextFontLoader fonts(resources);
  halvo::mobrin_game::gui::GameResourcesAnimation3dLoader animations(resources);
  EXPECT_EQ(fonts.load("BROKEN"), resources->font("broken").get());
  EXPECT_EQ(fonts.load("none"), nullptr);
  EXPECT_EQ(animations.load("none"), nullptr);
  // This drops the only owning pointer. The loaders do not keep the catalogue alive, so a name
  // they found a moment ago now gives null.
  resources.reset();
  EXPECT_EQ(fonts.load("broken"), nullptr);
}

TEST_P(GameResourcesTest, TheFontsSelecterFillsOnceAndNeverRefreshes) {
  Add("data/fonts/b_font.txt", "x");
  Add("data/fonts/a_font.txt", "x");
  Add("data/gui/a.png", PngBytes(1, 1, 0xFFFFFFFFu));
  Finish();
  auto resources = Make();
  halvo::mobrin_game::register_fonts_value_selecter(resources);
  const std::shared_ptr<FontsPropertyValueSelecter> selecter = halvo::mobrin_game::fonts_selecter();
  ASSERT_NE(selecter, nullptr);
  EXPECT_EQ(halvo::mobrin_game::fonts_selecter(), selecter);
  // Nothing scanned yet: every count tries again.
  EXPECT_EQ(selecter->count(), 0);
  resources->scan();
  // Only the two fonts are listed, not the image, and they come sorted by name rather than in the
  // order they were added. An index past the end gives null.
  ASSERT_EQ(selecter->count(), 2);
  EXPECT_STREQ(selecter->item(0), "a_font");
  EXPECT_STREQ(selecter->item(1), "b_font");
  EXPECT_EQ(selecter->item(2), nullptr);
  // A list that holds names is kept, even without the catalogue.
  resources.reset();
  EXPECT_EQ(selecter->count(), 2);
  EXPECT_STREQ(selecter->item(0), "a_font");
  // The registration is shared state reached through free functions, so the test ends by replacing
  // its own catalogue with an empty pointer.
  halvo::mobrin_game::register_fonts_value_selecter(nullptr);
}

// The loader thread loads (dropping unreadable images) while the main thread
// looks names up and reads the counts, as the menu's progress bar does.
TEST_P(GameResourcesTest, LookupsRunWhileAnotherThreadLoads) {
  for (int i = 0; i < 40; ++i) {
    const std::string name = "data/gui/p" + std::to_string(i) + ".png";
    // The numbers 0, 3, ... 39 are 14 bad images, which leaves 26 good ones; with the sound, 27 of
    // the 41 entries remain at the end.
    Add(name, i % 3 == 0 ? std::string("bad") : PngBytes(1, 1, 0x0000FFFFu));
  }
  Add("data/sounds/click.wav", WavBytes());
  Finish();
  const auto resources = Make();
  resources->scan();
  // One thread writes this flag while the other reads it, so it must be atomic.
  std::atomic<bool> done{false};
  std::thread loader([&] {
    while (resources->load_next()) {
    }
    done = true;
  });
  int found = 0;
  while (!done) {
    for (int i = 0; i < 40; ++i) {
      // The capital letter makes each lookup depend on case folding while entries are being
      // removed from the table.
      const std::string name = "P" + std::to_string(i);
      if (resources->image(name) != nullptr) ++found;
      ResourceInfo info;
      resources->gui().find(name, info);
    }
    // An ASSERT here would return from the test with the thread still joinable, which ends the
    // whole process; EXPECT lets the loop go on to the join.
    EXPECT_LE(resources->loaded_count(), resources->total_count());
    std::vector<ResourceInfo> all;
    resources->all_resources(all);
    resources->sound_id("click");
  }
  // The final counts are exact only once the loader has stopped, so they are read after the join.
  loader.join();
  EXPECT_EQ(resources->total_count(), 27u);
  EXPECT_EQ(resources->loaded_count(), 27u);
  EXPECT_NE(resources->sound_id("click"), halvo::mobrin::invalid_sound_id);
  (void)found;
}

}  // namespace
