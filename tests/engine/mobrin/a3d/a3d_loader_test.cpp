// Loading .a3d files: animations written by the system's writer to disk and
// into packages, loaded back with their textures shared through the counted
// texture cache; the three ways of reporting a missing texture; texture
// names that would lead out of the animation's folder; damaged files; and
// loads on two threads at once. Images come from a texture loader the tests
// install, which records the keys it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "a3d_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/pak_test_support.h"
#include "core/log_test_support.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "platform/window.h"

namespace {

namespace a3d = halvo::mobrin::a3d;
using a3d::TextureCache;

// One mesh object per entry: a single texture name, or (with several names)
// a texture sequence.
using Materials = std::vector<std::vector<std::string>>;

// Builds an unsaved animation with one triangle per entry of materials. Texture names alone differ
// between the mesh objects, so a test can address the material of entry i as
// mesh_objects[i].material.
a3d::Animation animation_with(const Materials& materials) {
  a3d::Animation animation;
  for (const auto& names : materials) {
    a3d::MeshObject& object = animation.mesh_objects.emplace_back();
    object.mesh.vertices = {
        {0, 0, 0, 0, 0, 0xFFFFFFFF}, {1, 0, 0, 1, 0, 0xFFFFFFFF}, {0, 1, 0, 0, 1, 0xFFFFFFFF}};
    object.mesh.indices = {0, 1, 2};
    // The number of names picks the field. {"wood.png"} fills texture_name, while {"a.b.png",
    // "rock.png"} fills texture_names and makes a sequence. An entry with no names would also land
    // in texture_names, as an empty list.
    if (names.size() == 1)
      object.material.texture_name = names[0];
    else
      object.material.texture_names = names;
  }
  return animation;
}

// Gives the file content as a string without touching the disk, so tests can cut it short, put it
// into a package or write it out unchanged.
std::string bytes_of(const Materials& materials) {
  return a3d_test::write_animation(animation_with(materials));
}

// Fixture that stands between the process-wide texture cache and the tests. SetUp swaps in a
// recording texture loader and TearDown puts the earlier one back, so a test sees what the cache
// asked for through asked() and how many uses it counts through uses(). The cache outlives the
// fixture, so animations loaded in a test should be gone by its end; here they are locals of the
// test bodies.
class A3dLoaderTest : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    ProcessLogTest::SetUp();
    write_config("[!] * [*] *\n");
    // Message boxes are recorded for the process, so ones left by an earlier test would be counted
    // in this one.
    platform::clear_headless_message_boxes();
    // The lambda captures this, so it must not stay installed after the fixture is gone. The
    // loader that was in place is kept in previous_ for TearDown.
    previous_ = TextureCache::instance().set_texture_loader(
        [this](const std::string& key) -> std::shared_ptr<Kovra::Image> {
          // Never entered by two threads at once: the cache's lock covers it.
          if (inside_.exchange(true)) overlapped_ = true;
          // Holding the loader open for a moment widens the window in which a second thread could
          // enter, so a missing lock would show up in overlapped_ instead of slipping through by
          // luck.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          std::shared_ptr<Kovra::Image> image;
          {
            // A lock of the fixture's own, because asked() reads the list from the test's thread
            // without going through the cache's lock.
            std::lock_guard<std::mutex> guard(asked_lock_);
            asked_.push_back(key);
            // The base name after the last slash is what missing_ is compared with. "a/rock" gives
            // "rock"; for a key without a slash, npos + 1 wraps to 0 and the whole key is used, as
            // with "pine".
            const std::string name = key.substr(key.find_last_of('/') + 1);
            if (std::find(missing_.begin(), missing_.end(), name) == missing_.end()) {
              // Each call makes a new image object. Equal pointers in two materials therefore
              // prove that the cache shared one image, not that two loads produced similar ones.
              auto made = std::make_shared<Kovra::MemoryImage>(nullptr);
              made->Create(1, 1);
              image = made;
            }
          }
          inside_ = false;
          return image;
        });
  }

  // The recording loader is taken out before the fixture's members are destroyed, and the overlap
  // flag is read after that, when the test body has already joined its threads.
  void TearDown() override {
    TextureCache::instance().set_texture_loader(previous_);
    platform::clear_headless_message_boxes();
    EXPECT_FALSE(overlapped_) << "the texture loader ran on two threads at once";
    ProcessLogTest::TearDown();
  }

  // Writes an animation file below the temporary folder; its path.
  std::string write_file(const std::string& relative, const Materials& materials) {
    return write_bytes(relative, bytes_of(materials));
  }
  // Creates the parent folders one level at a time before writing. For
  // "animations/intro/intro.a3d" the loop makes "animations" and then "animations/intro"; a name
  // without a slash skips the loop and lands in the temporary folder itself.
  std::string write_bytes(const std::string& relative, const std::string& bytes) {
    for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
      platform::fs::create_directory(dir.file(relative.substr(0, at)));
    dir.write(relative, bytes);
    return dir.file(relative);
  }

  // Returns a copy taken under the lock, so the caller can compare it at leisure while a loader
  // call may still append to the original.
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> guard(asked_lock_);
    return asked_;
  }

  // The lines of the log text on the channel "animationA3d", without the
  // channel's name.
  static std::vector<std::string> lines_of(const std::string& log) {
    const std::string prefix = "[animationA3d] ";
    std::vector<std::string> lines;
    // Walks the text line by line. A last line without a newline ends at the end of the text, and
    // at then moves one past it, which ends the loop. Lines of other channels are skipped.
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (log.compare(at, prefix.size(), prefix) == 0)
        lines.push_back(log.substr(at + prefix.size(), end - at - prefix.size()));
      at = end + 1;
    }
    return lines;
  }

  static int32_t uses(const std::string& key) { return TextureCache::instance().use_count(key); }

  // File names (without folder) the loader finds nothing for.
  std::vector<std::string> missing_ = {"rock"};

 private:
  // The loader that was installed before SetUp, given back to the cache in TearDown.
  a3d::TextureLoader previous_;
  std::mutex asked_lock_;
  std::vector<std::string> asked_;
  // True while a call is inside the texture loader. exchange sets it and returns the old value in
  // one step, so a second thread entering at the same time reads true and sets overlapped_, which
  // stays set until TearDown checks it.
  std::atomic<bool> inside_{false};
  std::atomic<bool> overlapped_{false};
};

// ---- keys ---------------------------------------------------------------------------------

TEST(TextureKey, IsTheFolderAndTheNameWithoutItsLastExtension) {
  // The folder is put in front unchanged, with its trailing slash, and the name loses what follows
  // its last dot. "a.b.png" in "a/" thus gives "a/a.b", and "wood.png" and "wood.tga" end up with
  // one key.
  const struct {
    const char* name;
    const char* folder;
    const char* key;
  } cases[] = {
      {"wood.png", "/animations/intro/", "/animations/intro/wood"},
      {"wood.tga", "/animations/intro/", "/animations/intro/wood"},
      {"a.b.png", "a/", "a/a.b"},
      {"rock", "a/", "a/rock"},
      {"wood.png", "", "wood"},
      // What release uses for an empty name.
      {"", "a/", "a/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextureCache::texture_key(c.name, c.folder), c.key) << c.name << " in " << c.folder;
}

TEST(TextureKey, OnlyPlainFileNamesAreAllowed) {
  for (const char* name : {"wood.png", "a.b.png", "rock", "Wood Planks.PNG"})
    EXPECT_TRUE(TextureCache::name_allowed(name)) << name;
  // Refused are the empty name, names with a slash or backslash, names with a drive colon, a lone
  // dot, names holding two dots in a row even in the middle, and control characters. In the last
  // one the escape ends after 01, because the letter o is no hex digit.
  for (const char* name :
       {"", "../wood.png", "sub/wood.png", "sub\\wood.png", "/wood.png", "\\wood.png", "C:wood.png",
        "c:\\x\\wood.png", "..", ".", "wood..png", "wo\x01od.png"})
    EXPECT_FALSE(TextureCache::name_allowed(name)) << name;
}

// ---- sharing and counting ------------------------------------------------------------

TEST_F(A3dLoaderTest, MaterialsOfOneFolderShareOneImageByBaseName) {
  const std::string path = write_file("animations/intro/intro.a3d",
                                      {{"wood.png"}, {"wood.tga"}, {"a.b.png", "rock.png"}});
  const std::string folder = dir.file("animations/intro/");
  auto animation = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(animation->mesh_objects.size(), 3u);

  // These are references into the animation, so they may be used until animation.reset() below and
  // not after it.
  const a3d::Material& first = animation->mesh_objects[0].material;
  const a3d::Material& second = animation->mesh_objects[1].material;
  const a3d::Material& sequence = animation->mesh_objects[2].material;
  ASSERT_NE(first.current_texture, nullptr);
  EXPECT_EQ(first.current_texture, second.current_texture);
  EXPECT_EQ(first.folder, folder);
  // Two materials hold the key, one through "wood.png" and one through "wood.tga", so one image
  // carries two uses.
  EXPECT_EQ(uses(folder + "wood"), 2);
  // The extension plays no part in the lookup: "wood.jpg" was named by no material, yet it reaches
  // the same entry.
  EXPECT_EQ(TextureCache::instance().find("wood.jpg", folder), first.current_texture);

  // Only the last extension goes; the missing texture of the sequence is
  // reported and left empty, the first one is current.
  ASSERT_EQ(sequence.textures.size(), 2u);
  EXPECT_NE(sequence.textures[0], nullptr);
  EXPECT_EQ(sequence.textures[1], nullptr);
  EXPECT_EQ(sequence.current_texture, sequence.textures[0]);
  EXPECT_EQ(sequence.texture_index, 0);
  EXPECT_EQ(uses(folder + "a.b"), 1);
  // Three requests for four names, in the order of the mesh objects: the second "wood" was
  // answered from the cache.
  EXPECT_EQ(asked(), (std::vector<std::string>{folder + "wood", folder + "a.b", folder + "rock"}));
  // The list names what must be released later. The missing "rock" is left out because report_log
  // takes no use of a key that was not found.
  EXPECT_EQ(sequence.acquired_textures(), std::vector<std::string>{folder + "a.b"});

  // Dropping the last pointer destroys the animation, and its materials give back their uses:
  // "wood" goes from 2 to 0 in one go.
  animation.reset();
  EXPECT_EQ(uses(folder + "wood"), 0);
  EXPECT_EQ(uses(folder + "a.b"), 0);
}

TEST_F(A3dLoaderTest, APathWithoutFolderKeysByTheBaseNameAlone) {
  write_file("plain.a3d", {{"pine.png"}});
  // The relative path below is resolved against the current folder, which lets the load see a path
  // without a folder part.
  pak_test::CurrentFolder here(dir.path());
  auto animation = a3d::load_a3d_animation("plain.a3d", a3d::missing_texture::report_log);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(asked(), std::vector<std::string>{"pine"});
  EXPECT_EQ(uses("pine"), 1);
  EXPECT_EQ(animation->mesh_objects[0].material.folder, "");
}

TEST_F(A3dLoaderTest, TheEntryGoesWithItsLastUser) {
  const std::string path = write_file("anim/tree.a3d", {{"bark.png"}});
  const std::string key = dir.file("anim/bark");
  auto first = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  auto second = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two loads of one file count twice but ask the texture loader once.
  EXPECT_EQ(uses(key), 2);
  EXPECT_EQ(asked().size(), 1u);

  // A copy holds uses of its own; resolving again takes the new uses before
  // it lets the old ones go.
  auto copy = std::make_unique<a3d::Animation>(*first);
  EXPECT_EQ(uses(key), 3);
  // The total stays at 3 because the copy swaps one use for another: 3, then 4 with the new one,
  // then 3 again. Taking the new use first means an image held by the copy alone would not be
  // dropped and loaded anew.
  a3d::resolve_textures(*copy, dir.file("anim/"), a3d::missing_texture::report_log);
  EXPECT_EQ(uses(key), 3);
  EXPECT_EQ(copy->mesh_objects[0].material.current_texture,
            first->mesh_objects[0].material.current_texture);
  copy.reset();

  // A plain pointer, so that remembering the image does not itself keep it alive. It stays valid
  // after first.reset() because second still holds a use, and find must return that same object.
  const Kovra::Image* image = first->mesh_objects[0].material.current_texture.get();
  first.reset();
  EXPECT_EQ(uses(key), 1);
  EXPECT_EQ(TextureCache::instance().find("bark.png", dir.file("anim/")).get(), image);
  second.reset();
  EXPECT_EQ(uses(key), 0);
  EXPECT_EQ(TextureCache::instance().find("bark.png", dir.file("anim/")), nullptr);

  // The entry vanished with its last use, so this load has to ask the texture loader a second time
  // and starts counting from 1.
  auto again = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(asked().size(), 2u);
  EXPECT_EQ(uses(key), 1);
}

// Two animations name the same missing texture, but only the one loaded silently holds a use. Had
// the material released by name instead of by what it acquired, destroying the reported one would
// take the use away from the silent one.
TEST_F(A3dLoaderTest, ReleasingTakesBackOnlyWhatWasAcquired) {
  const std::string path = write_file("a/scene.a3d", {{"rock.png"}});
  const std::string key = dir.file("a/rock");
  // Reported, not cached: this animation holds no use of the key.
  auto reported = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  ASSERT_NE(reported, nullptr);
  EXPECT_TRUE(reported->mesh_objects[0].material.acquired_textures().empty());
  auto silent = a3d::load_a3d_animation(path, a3d::missing_texture::report_silent);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(uses(key), 1);

  reported.reset();
  EXPECT_EQ(uses(key), 1);
  // A key nobody holds is ignored, and a count never goes below 0.
  TextureCache::instance().release("gone.png", dir.file("a/"));
  silent.reset();
  EXPECT_EQ(uses(key), 0);
  // The count is already 0 here, so a further release must neither fail nor leave a negative count
  // that would swallow a later acquire.
  TextureCache::instance().release("rock.png", dir.file("a/"));
  EXPECT_EQ(uses(key), 0);
  // An empty name yields no image and no entry, even in the silent mode that would cache a missing
  // texture. Its key would be the bare folder, "a/", which is checked next.
  EXPECT_EQ(TextureCache::instance().acquire("", dir.file("a/"), 2), nullptr);
  EXPECT_EQ(uses(dir.file("a/")), 0);
}

// ---- reporting a missing texture ---------------------------------------------------------

TEST_F(A3dLoaderTest, EachModeReportsAMissingTextureItsOwnWay) {
  write_file("a/scene.a3d", {{"rock.png"}});
  pak_test::CurrentFolder here(dir.path());
  // The message carries the key, not the file name: the folder as given in the load path, and no
  // extension.
  const std::string text = "File :a/rock not found!";
  // Two loads are made per row, so the per-load numbers are doubled below. Mode 1 logs as well as
  // showing a box, giving two lines and two boxes. Mode 7 has no name of its own in the table and
  // behaves like mode 2.
  const struct {
    int32_t mode;
    int log_lines;  // per load
    int boxes;      // per load
    bool cached;
  } cases[] = {{0, 1, 0, false}, {1, 1, 1, false}, {2, 0, 0, true}, {7, 0, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    platform::clear_headless_message_boxes();
    const std::string log_before = log_text();
    const size_t asked_before = asked().size();
    // Keeps both animations alive while the uses are counted. The vector dies at the end of the
    // row, which frees the cached empty image; without that, the row for mode 7 would find the
    // entry left by mode 2 and see no request at all.
    std::vector<std::shared_ptr<a3d::Animation>> loaded;
    for (int load = 1; load <= 2; ++load) {
      loaded.push_back(a3d::load_a3d_animation("a/scene.a3d", c.mode));
      ASSERT_NE(loaded.back(), nullptr);
      EXPECT_EQ(loaded.back()->mesh_objects[0].material.current_texture, nullptr);
      EXPECT_EQ(loaded.back()->mesh_objects[0].material.folder, "a/");
    }
    // Reported again on every load; a cached empty image is not looked for
    // again.
    EXPECT_EQ(asked().size() - asked_before, c.cached ? 1u : 2u);
    EXPECT_EQ(uses("a/rock"), c.cached ? 2 : 0);

    // The log grows across the rows, so what was there before this row is cut off first.
    const std::string logged = log_text().substr(log_before.size());
    std::string expected_log;
    for (int i = 0; i < 2 * c.log_lines; ++i) expected_log += "[animationA3d] " + text + "\n";
    EXPECT_EQ(logged, expected_log);
    const auto boxes = platform::headless_message_boxes();
    ASSERT_EQ(boxes.size(), static_cast<size_t>(2 * c.boxes));
    for (const auto& box : boxes) {
      EXPECT_EQ(box.text, text);
      EXPECT_EQ(box.caption, "Error");
      EXPECT_EQ(box.type, 0u);  // OK alone
    }
  }
}

TEST_F(A3dLoaderTest, OffTheMainThreadTheBoxIsLoggedInstead) {
  write_file("a/scene.a3d", {{"rock.png"}});
  pak_test::CurrentFolder here(dir.path());
  std::shared_ptr<a3d::Animation> loaded;
  std::thread worker([&loaded] {
    loaded = a3d::load_a3d_animation("a/scene.a3d", a3d::missing_texture::report_message_box);
  });
  // Joining before loaded is read makes the worker's write to it visible here.
  worker.join();
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(platform::headless_message_boxes().empty());
  // One line in total: the box mode logs the message as usual and nothing is added for the box
  // that was not shown.
  EXPECT_EQ(log_text(), "[animationA3d] File :a/rock not found!\n");
}

// The presenter replaces the real box and, while it is up, lets a second thread call into the
// cache. If the load still held the cache's lock at that point, that call could not finish before
// the presenter returned.
TEST_F(A3dLoaderTest, TheBoxIsShownOnceTheLockIsLeft) {
  const std::string path = write_file("b/scene.a3d", {{"rock.png"}});
  // While the box is up another thread gets through to the cache.
  std::atomic<bool> reached{false};
  bool reached_during_box = false;
  std::string box_text;
  std::thread other;
  platform::set_message_box_presenter([&](platform::Window*, std::string_view text,
                                          std::string_view, uint32_t) -> std::optional<int> {
    box_text = std::string(text);
    other = std::thread([&reached] {
      TextureCache::instance().use_count("anything");
      reached = true;
    });
    // Polls with a limit instead of joining. With the lock held, a join here would wait for a
    // thread that itself waits for the lock, and the test would hang; after five seconds it goes
    // on and fails on reached_during_box.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!reached && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before the presenter returns, since the other thread could still get through
    // afterwards and set reached too late to prove anything.
    reached_during_box = reached;
    return 1;
  });
  auto animation = a3d::load_a3d_animation(path, a3d::missing_texture::report_message_box);
  // The presenter refers to locals of this test, so it is removed before they go out of scope.
  platform::set_message_box_presenter(nullptr);
  // A lock still held during the box would have been left by now.
  if (other.joinable()) other.join();
  // This check comes after the join on purpose: it leaves the function on failure, and destroying
  // a thread that is still joinable ends the process.
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(box_text, "File :" + dir.file("b/rock") + " not found!");
  EXPECT_TRUE(reached_during_box);
}

// ---- unsafe names --------------------------------------------------------------------------

TEST_F(A3dLoaderTest, TextureNamesThatLeaveTheFolderCountAsMissing) {
  const std::vector<std::string> names = {"../wood.png",     "sub/wood.png", "sub\\wood.png",
                                          "/etc/wood.png",   "\\wood.png",   "C:wood.png",
                                          "c:\\x\\wood.png", "..",           "wood..png",
                                          "wo\x01od.png"};
  Materials materials;
  for (const std::string& name : names) materials.push_back({name});
  // A sequence with one allowed and one refused name, to show that the refusal hits the single
  // name and not its neighbours.
  materials.push_back({"plain.png", "..\\..\\x.png"});
  const std::string path = write_file("safe/scene.a3d", materials);
  const std::string folder = dir.file("safe/");
  auto animation = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  ASSERT_NE(animation, nullptr);
  // The loader was asked for the plain name alone.
  EXPECT_EQ(asked(), std::vector<std::string>{folder + "plain"});
  // Lines are expected in the order of the mesh objects, with the refused name of the sequence
  // last. The key in the message is built from the refused name as it stands.
  std::string expected_log;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(animation->mesh_objects[i].material.current_texture, nullptr) << names[i];
    expected_log +=
        "[animationA3d] File :" + TextureCache::texture_key(names[i], folder) + " not found!\n";
  }
  expected_log += "[animationA3d] File :" + TextureCache::texture_key("..\\..\\x.png", folder) +
                  " not found!\n";
  EXPECT_EQ(log_text(), expected_log);
  const a3d::Material& sequence = animation->mesh_objects.back().material;
  EXPECT_NE(sequence.textures[0], nullptr);
  EXPECT_EQ(sequence.textures[1], nullptr);

  // Silent mode remembers them as missing; still nothing is looked up.
  auto silent = a3d::load_a3d_animation(path, a3d::missing_texture::report_silent);
  ASSERT_NE(silent, nullptr);
  // Still the one request from the first load: "plain" comes from the cache, because the first
  // animation is alive and holds it.
  EXPECT_EQ(asked().size(), 1u);
  // The use belongs to the silent load alone; the one made with report_log took none for this
  // name.
  EXPECT_EQ(uses(TextureCache::texture_key("../wood.png", folder)), 1);
}

// ---- files that cannot be read -----------------------------------------------------------

TEST_F(A3dLoaderTest, ADamagedFileGivesNothingAndALogLine) {
  const std::string whole = bytes_of({{"wood.png"}, {"bark.png"}});
  a3d::Animation bad_index = animation_with({{"wood.png"}});
  // The mesh has three vertices, so 5 points past them. The file is whole and well formed as a
  // stream, which tests the check of the values and not of the length.
  bad_index.mesh_objects[0].mesh.indices = {0, 1, 5};
  // The cuts go from no bytes at all to a file short of one byte, so a reader that ignored a short
  // read at the very end would be noticed too.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", whole.substr(0, 21)},
      {"cut in the first mesh", whole.substr(0, 60)},
      {"cut in the middle", whole.substr(0, whole.size() / 2)},
      {"last byte missing", whole.substr(0, whole.size() - 1)},
      {"index out of range", a3d_test::write_animation(bad_index)},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_bytes("bad" + std::to_string(++number) + ".a3d", c.bytes);
    const std::string log_before = log_text();
    EXPECT_EQ(a3d::load_a3d_animation(path, a3d::missing_texture::report_log), nullptr);
    // The stream's own failure report may come first; the loader adds one
    // line of its own.
    const std::vector<std::string> lines = lines_of(log_text().substr(log_before.size()));
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 looks at the start of the line alone, so this is a test for a prefix.
    // What follows the colon, the reason, is left open.
    EXPECT_EQ(lines[0].rfind("warning: Cannot read the animation file " + path + ": ", 0), 0u)
        << lines[0];
  }
  // Nothing was resolved from any of them.
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(uses(dir.file("wood")), 0);

  // The whole file loads.
  const std::string path = write_bytes("good.a3d", whole);
  EXPECT_NE(a3d::load_a3d_animation(path, a3d::missing_texture::report_log), nullptr);
}

TEST_F(A3dLoaderTest, AFileThatIsNotThereGivesNothingQuietly) {
  // With no file there is no animation and so no texture to resolve; the same holds for a folder
  // with a fitting name and for an empty path.
  EXPECT_EQ(a3d::load_a3d_animation(dir.file("none.a3d"), 0), nullptr);
  // A folder exists but is no file.
  platform::fs::create_directory(dir.file("folder.a3d"));
  EXPECT_EQ(a3d::load_a3d_animation(dir.file("folder.a3d"), 0), nullptr);
  EXPECT_EQ(a3d::load_a3d_animation("", 0), nullptr);
  EXPECT_TRUE(asked().empty());
}

// ---- packages and the disk ---------------------------------------------------------------

TEST_F(A3dLoaderTest, LoadsFromAPackageAndFromTheDisk) {
  const std::string bytes = bytes_of({{"leaf.png"}, {"wood.png"}});
  // Stored with backslashes and in small letters, while the load below asks with slashes and a
  // capital A. Both must lead to the same entry.
  pak_test::WritePackage(dir.file("data.pak"), {{"anims\\pak\\scene.a3d", bytes}});
  write_bytes("disk/scene.a3d", bytes);
  PakInterface pak;
  pak_test::Published published(&pak);
  ASSERT_TRUE(pak.AddPakFile(dir.file("data.pak")));

  // Only the package holds this one.
  auto packed = a3d::load_a3d_animation("Anims/pak/scene.a3d", a3d::missing_texture::report_log);
  ASSERT_NE(packed, nullptr);
  // The keys follow the path as the caller spelled it, not the name stored in the package.
  EXPECT_EQ(asked(), (std::vector<std::string>{"Anims/pak/leaf", "Anims/pak/wood"}));
  EXPECT_EQ(packed->mesh_objects[1].material.folder, "Anims/pak/");
  // As read from memory: reading gives keyless controllers their ranges.
  const std::string read_back =
      a3d_test::write_animation(*a3d_test::read_animation(bytes).animation);
  EXPECT_EQ(a3d_test::write_animation(*packed), read_back);
  EXPECT_EQ(a3d::load_a3d_animation("anims/pak/other.a3d", 0), nullptr);

  // The package interface reads the disk too, and so does the loader
  // without one.
  auto through_pak = a3d::load_a3d_animation(dir.file("disk/scene.a3d"), 0);
  ASSERT_NE(through_pak, nullptr);
  {
    // From here to the end of the block no package interface is published, so the loader has to
    // open the disk file itself.
    pak_test::Published none(nullptr);
    auto from_disk = a3d::load_a3d_animation(dir.file("disk/scene.a3d"), 0);
    ASSERT_NE(from_disk, nullptr);
    EXPECT_EQ(a3d_test::write_animation(*from_disk), read_back);
    // One use from through_pak and one from from_disk: the way the file was opened does not change
    // the key.
    EXPECT_EQ(uses(dir.file("disk/leaf")), 2);
    // The same path loaded above while the package was published. Without it the name exists
    // nowhere on the disk.
    EXPECT_EQ(a3d::load_a3d_animation("Anims/pak/scene.a3d", 0), nullptr);
  }
}

// ---- threads ---------------------------------------------------------------------------------

TEST_F(A3dLoaderTest, TwoThreadsLoadingAndReleasingKeepTheCountRight) {
  // Both names give the key "shared/wood", so one loaded animation accounts for two uses.
  const std::string path = write_file("shared/scene.a3d", {{"wood.png"}, {"wood.jpg"}});
  const std::string key = dir.file("shared/wood");
  constexpr int loads = 60;
  // One list per thread, chosen by which, so the threads need no lock between them for it.
  std::vector<std::shared_ptr<a3d::Animation>> kept[2];
  std::atomic<int> failed{0};
  auto work = [&](int which) {
    for (int i = 0; i < loads; ++i) {
      auto animation = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
      // The pointer is tested before it is followed, and the count is atomic because both threads
      // raise it. Failures are counted here and checked after the join.
      if (!animation || !animation->mesh_objects[0].material.current_texture) ++failed;
      // Every third is kept; the rest go at once, on this thread.
      if (i % 3 == 0) kept[which].push_back(std::move(animation));
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(failed.load(), 0);
  const size_t held = kept[0].size() + kept[1].size();
  // With 60 loads a thread keeps 20 (i = 0, 3, ... 57), so 40 are held and the key must count 80.
  // A lost or doubled step in either thread would shift that number.
  EXPECT_EQ(uses(key), static_cast<int32_t>(2 * held));
  // The first load of either thread is kept, so the entry cannot fall to 0 during the run, and
  // animations from both threads must show this one image.
  const Kovra::Image* image = kept[0][0]->mesh_objects[0].material.current_texture.get();
  for (const auto& animation : kept[1])
    EXPECT_EQ(animation->mesh_objects[1].material.current_texture.get(), image);

  // Released from two threads at once.
  std::thread drop_first([&] { kept[0].clear(); });
  std::thread drop_second([&] { kept[1].clear(); });
  drop_first.join();
  drop_second.join();
  EXPECT_EQ(uses(key), 0);
}

// ---- the loader hook and replacing textures --------------------------------------------

TEST_F(A3dLoaderTest, WithoutAnApplicationTheDefaultLoaderFindsNothing) {
  const std::string path = write_file("plain/scene.a3d", {{"wood.png"}});
  // Passing null takes the fixture's loader out and hands it back. The check that follows makes
  // sure it really was the one installed.
  a3d::TextureLoader mine = TextureCache::instance().set_texture_loader(nullptr);
  ASSERT_TRUE(mine);
  auto animation = a3d::load_a3d_animation(path, a3d::missing_texture::report_log);
  // Put back before the checks, so it is in place again even if the next one leaves the test.
  TextureCache::instance().set_texture_loader(mine);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->mesh_objects[0].material.current_texture, nullptr);
  // Empty because the recording loader was not in use; the missing texture was reported by the
  // load itself.
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(log_text(), "[animationA3d] File :" + dir.file("plain/wood") + " not found!\n");
}

TEST_F(A3dLoaderTest, ReplaceTexturePutsAnImageInPlaceOfTheNamedTextures) {
  a3d::Animation animation = animation_with({{"wood.png"}, {"a.png", "b.png", "a.png"}});
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  // Matches the first and third name of the sequence. The animation was not resolved before, so
  // replacing also has to give textures one slot per name, with the unmatched "b.png" left null.
  a3d::replace_texture(animation, "a.png", image);
  a3d::replace_texture(animation, "wood", image);  // names compare whole
  const a3d::Material& single = animation.mesh_objects[0].material;
  const a3d::Material& sequence = animation.mesh_objects[1].material;
  EXPECT_EQ(single.current_texture, nullptr);
  ASSERT_EQ(sequence.textures.size(), 3u);
  EXPECT_EQ(sequence.textures[0], image);
  EXPECT_EQ(sequence.textures[1], nullptr);
  EXPECT_EQ(sequence.textures[2], image);
  // Filling slots of a sequence does not choose a current texture, whereas for a material with a
  // single name the replacement below becomes current at once.
  EXPECT_EQ(sequence.current_texture, nullptr);
  a3d::replace_texture(animation, "wood.png", image);
  EXPECT_EQ(single.current_texture, image);
  // Nothing of this is counted.
  EXPECT_TRUE(single.acquired_textures().empty());
}

}  // namespace
