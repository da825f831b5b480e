// The three player files from arbitrary bytes, read as the game reads them:
// the manager is built over a fresh profiles folder holding them, asks for
// the last player, loads every listed player (saving and loading again each
// one that read) and deletes every listed player, then makes a new one.
//
// Input framing: a byte of present files (bit 0 "user_names.dat", bit 1
// "last_logged_user.dat", bit 2 "user.dat"), a byte whose decimal text is
// the folder that "user.dat" goes into (a "game.sav" is written beside it),
// then each present file in that order as a uint16 little-endian length and
// that many bytes (fewer when the input ends first).
//
// Checked: nothing outside the profiles folder changes; loading changes no
// file but moving a damaged "user.dat" aside as "user.dat.bad"; a player that
// read back saves and reads back the same tags and keys; no folder is removed
// but the folder of the record an explicit delete names, and that folder is
// a plain number; a new player never gets a folder that is already on disk.
//
// The seeds are written by the players' tests (user_manager_test.cpp); run
//   HALVO_WRITE_FUZZ_SEEDS=1 halvo_gamelogic_test --gtest_filter='UserFilesFuzzSeeds.*'
// to rewrite them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/stream.h"

namespace {

namespace fs = std::filesystem;
using halvo::mobrin_game::UserManager;
using halvo::mobrin_game::logic::BaseProfileObject;
using halvo::mobrin_game::logic::User;

constexpr const char* kTarget = "fuzz_user_files";
// Loading and deleting write the list each time: a long list is cut here.
constexpr size_t kMaxPlayers = 16;

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

// The profile object class the seeds hold.
class TutorialProgress : public BaseProfileObject {
 public:
  TutorialProgress() : BaseProfileObject("tutorial") {}
  void write(halvo::io::OStream& out) const override { out << int32_t{0} << step << seen; }
  void read(halvo::io::IStream& in) override {
    int32_t version = 0;
    in >> version >> step >> seen;
  }
  int32_t step = 0;
  std::vector<std::string> seen;
};
halvo::Factory<TutorialProgress, 3> tutorial_factory{"class halvo_test::TutorialProgress"};

struct Input {
  std::optional<std::string> names, last, user;
  std::string folder;
};

Input Split(const uint8_t* data, size_t size) {
  Input input;
  if (size < 2) return input;
  const uint8_t present = data[0];
  input.folder = std::to_string(data[1]);
  size_t at = 2;
  for (auto* part : {&input.names, &input.last, &input.user}) {
    const uint8_t bit = part == &input.names ? 1 : part == &input.last ? 2 : 4;
    if ((present & bit) == 0) continue;
    size_t length = 0;
    if (at < size) length = data[at++];
    if (at < size) length |= static_cast<size_t>(data[at++]) << 8;
    if (length > size - at) length = size - at;
    *part = std::string(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return input;
}

std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// A folder's contents: relative name -> the file's bytes, or a marker for a
// folder.
using Tree = std::map<std::string, std::string>;
const std::string kFolderMark = std::string("\0<folder>", 9);

Tree Snapshot(const std::string& root, const std::string& skip = {}) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = fs::relative(it->path(), root).string();
    if (!skip.empty() && (name == skip || name.rfind(skip + "/", 0) == 0)) {
      it.disable_recursion_pending();
      continue;
    }
    tree[name] = it->is_directory() ? kFolderMark : ReadBytes(it->path());
  }
  Check(!ec, "cannot list the scratch folder");
  return tree;
}

bool Under(const std::string& name, const std::string& folder) {
  return name == folder || name.rfind(folder + "/", 0) == 0;
}

// The tags and profile object keys of a player.
std::pair<std::set<std::string>, std::set<std::string>> Contents(const User& user) {
  std::set<std::string> keys;
  for (const auto& [key, object] : user.profile_objects()) {
    Check(object != nullptr, "a loaded player holds an empty profile object");
    keys.insert(key);
  }
  return {user.tags(), keys};
}

void LoadEveryone(UserManager& manager, const std::string& profiles,
                  const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    const Tree before = Snapshot(profiles);
    const auto user = manager.load_user(name);
    Check(user != nullptr, "a listed player does not load");
    Check(user->name() == name, "a loaded player has another name");
    Check(UserManager::is_valid_folder(user->folder()), "a player's folder is not a number");
    const Tree after = Snapshot(profiles);
    const std::string file = user->folder() + "/user.dat";
    const std::string bad = file + ".bad";
    for (const auto& [path, bytes] : before) {
      const auto it = after.find(path);
      if (path == file && it == after.end()) {
        Check(after.count(bad) && after.at(bad) == bytes,
              "a damaged player file is not kept aside");
        continue;
      }
      if (path == bad) continue;
      Check(it != after.end() && it->second == bytes, "loading a player changed a file");
    }
    for (const auto& entry : after)
      Check(before.count(entry.first) || entry.first == bad, "loading a player made a file");

    // What read back is written and read back the same.
    if (after.count(file)) {
      manager.save_user(user);
      const auto again = manager.load_user(name);
      Check(Snapshot(profiles).count(file) == 1, "a saved player does not read back");
      Check(Contents(*again) == Contents(*user), "a saved player reads back different");
    }
  }
}

void DeleteEveryone(UserManager& manager, const std::string& profiles,
                    const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    // The folder of the first record of the name, as loading reports it.
    const auto user = manager.load_user(name);
    const std::string folder = user ? user->folder() : std::string();
    const Tree before = Snapshot(profiles);
    manager.delete_user(name);
    Check(!manager.user_exists(name), "a deleted player is still listed");
    const Tree after = Snapshot(profiles);
    for (const auto& [path, bytes] : before) {
      if (path == "user_names.dat") continue;
      if (!folder.empty() && Under(path, folder)) continue;
      const auto it = after.find(path);
      Check(it != after.end(), "deleting a player removed another player's file or folder");
      Check(it->second == bytes, "deleting a player changed a file");
    }
    for (const auto& entry : after)
      Check(before.count(entry.first) || entry.first == "user_names.dat",
            "deleting a player made a file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string& scratch = fuzz_support::ScratchFolder(kTarget);
  // Around the profiles folder: a folder named like a player's and a file,
  // which a path leaving the profiles folder would reach.
  static const bool outside_made = [&scratch] {
    fs::create_directories(scratch + "0");
    fuzz_support::WriteFile(kTarget, scratch + "0/game.sav", "outside", 7);
    fuzz_support::WriteFile(kTarget, scratch + "user_names.dat", "outside", 7);
    return true;
  }();
  (void)outside_made;
  const std::string profiles = scratch + "run/profiles";
  std::error_code ec;
  fs::remove_all(scratch + "run", ec);
  fs::create_directories(profiles + "/1", ec);
  fuzz_support::WriteFile(kTarget, profiles + "/1/game.sav", "other save", 10);
  const Tree outside = Snapshot(scratch, "run/profiles");

  const Input input = Split(data, size);
  if (input.names)
    fuzz_support::WriteFile(kTarget, profiles + "/user_names.dat", input.names->data(),
                            input.names->size());
  if (input.last)
    fuzz_support::WriteFile(kTarget, profiles + "/last_logged_user.dat", input.last->data(),
                            input.last->size());
  if (input.user) {
    fs::create_directories(profiles + "/" + input.folder, ec);
    fuzz_support::WriteFile(kTarget, profiles + "/" + input.folder + "/game.sav", "save", 4);
    fuzz_support::WriteFile(kTarget, profiles + "/" + input.folder + "/user.dat",
                            input.user->data(), input.user->size());
  }

  {
    const Tree before = Snapshot(profiles);
    UserManager manager(profiles);
    manager.last_logged_user();
    Check(Snapshot(profiles) == before, "reading the list or the last player changed a file");

    std::vector<std::wstring> names(manager.user_names().begin(), manager.user_names().end());
    if (names.size() > kMaxPlayers) names.resize(kMaxPlayers);
    LoadEveryone(manager, profiles, names);
    DeleteEveryone(manager, profiles, names);

    const Tree left = Snapshot(profiles);
    const auto user = manager.create_user(L"New");
    Check(UserManager::is_valid_folder(user->folder()), "a new player's folder is not a number");
    Check(left.count(user->folder()) == 0, "a new player was given a folder on disk");
  }
  Check(Snapshot(scratch, "run/profiles") == outside, "a file outside the profiles folder changed");
  return 0;
}
