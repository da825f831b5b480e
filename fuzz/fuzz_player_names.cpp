// Player names of any kind through what the player screens do with the
// session's user manager: create (the new player screen's ok: create, save,
// remember as the last player), list, select (the select player screen's
// ok: load, remember), delete, and a fresh manager over the folder as at the
// next start; also a player list of arbitrary records put in place before a
// start. Never a crash; nothing outside the profiles folder changes; every
// folder below it is a plain decimal name; a fresh manager lists the same
// names (unless a list was put in place: see restart) and the same last
// player as the one before it.
//
// Input layout: records until the input ends (at most 256); a missing byte
// reads as 0. Each record starts with an op byte, op mod 6:
//   0  create: a length byte n (mod 32), then n UTF-16 units (2 bytes each,
//      little-endian: Cyrillic, unpaired surrogates, names of 12 and more)
//   1  list: every listed name is found by user_exists
//   2  select the listed name b mod count (nothing without players)
//   3  delete the listed name b mod count
//   4  restart: a fresh manager over the folder
//   5  a player list: a length byte n, then n bytes after the stream header
//      as "user_names.dat", then a restart
//
// The seeds in fuzz/corpus/fuzz_player_names cover every op, Cyrillic,
// unpaired surrogates, over-long names, duplicates and case variants, and
// lists whose folders name "..", "../x", an absolute path and the profiles
// folder itself, and a list naming one player twice. A longer run:
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_player_names -max_total_time=60 WORK fuzz/corpus/fuzz_player_names

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"

namespace {

constexpr const char* kTarget = "fuzz_player_names";
constexpr int kMaxRecords = 256;

namespace fs = std::filesystem;
using halvo::mobrin_game::UserManager;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything below the folder, as relative names with their contents.
std::set<std::pair<std::string, std::string>> snapshot(const fs::path& folder,
                                                       const fs::path& skip) {
  std::set<std::pair<std::string, std::string>> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    entries.emplace(fs::relative(it->path(), folder).string(),
                    it->is_regular_file() ? read_file(it->path()) : std::string("<folder>"));
  }
  return entries;
}

std::wstring nth(const UserManager& users, uint8_t index) {
  const std::set<std::wstring>& names = users.user_names();
  auto it = names.begin();
  std::advance(it, index % names.size());
  return *it;
}

// A fresh manager over the folder must list what the old one listed. A
// list put in place may hold one name twice; deleting the name removes one
// record and the other comes back at the next start, so after such a list
// only the last player is compared.
void restart(std::unique_ptr<UserManager>& users, const fs::path& profiles, bool list_put) {
  const std::set<std::wstring> names = users->user_names();
  const std::wstring last = users->last_logged_user();
  users.reset();
  users = std::make_unique<UserManager>(profiles.string());
  fuzz_support::Check(list_put || users->user_names() == names, kTarget,
                      "the players changed at a restart");
  fuzz_support::Check(users->last_logged_user() == last, kTarget,
                      "the last player changed at a restart");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // A fresh folder per input: the sentinels around the profiles folder are
  // what must stay as they are.
  static int run = 0;
  const fs::path root = fuzz_support::ScratchFolder(kTarget) + std::to_string(run++);
  const fs::path profiles = root / "product" / "profiles";
  fs::create_directories(profiles);
  fs::create_directories(root / "product" / "x");
  std::ofstream(root / "product" / "x" / "keep.txt") << "keep";
  std::ofstream(root / "product" / "keep.txt") << "keep";
  std::ofstream(root / "keep.txt") << "keep";
  const auto outside = snapshot(root, profiles);

  {
    auto users = std::make_unique<UserManager>(profiles.string());
    bool list_put = false;
    Reader in(data, size);
    for (int record = 0; record < kMaxRecords && !in.done(); ++record) {
      switch (in.byte() % 6) {
        case 0: {
          std::wstring name;
          const int length = in.byte() % 32;
          for (int i = 0; i < length; ++i) {
            const uint16_t low = in.byte();
            name.push_back(static_cast<wchar_t>(low | (in.byte() << 8)));
          }
          if (name.empty() || users->user_exists(name)) break;
          std::shared_ptr<halvo::mobrin_game::logic::User> user = users->create_user(name);
          fuzz_support::Check(user != nullptr && users->user_exists(name), kTarget,
                              "a created player is not listed");
          users->save_user(user);
          users->set_last_logged_user(name);
          break;
        }
        case 1:
          for (const std::wstring& name : users->user_names())
            fuzz_support::Check(users->user_exists(name), kTarget, "a listed name is not found");
          break;
        case 2: {
          const uint8_t index = in.byte();
          if (users->user_names().empty()) break;
          const std::wstring name = nth(*users, index);
          std::shared_ptr<halvo::mobrin_game::logic::User> user = users->load_user(name);
          fuzz_support::Check(user != nullptr && user->name() == name, kTarget,
                              "a listed player cannot be loaded");
          users->set_last_logged_user(name);
          break;
        }
        case 3: {
          const uint8_t index = in.byte();
          if (users->user_names().empty()) break;
          const std::wstring name = nth(*users, index);
          users->delete_user(name);
          fuzz_support::Check(!users->user_exists(name), kTarget, "a deleted player is listed");
          break;
        }
        case 4:
          restart(users, profiles, list_put);
          break;
        case 5: {
          // The stream header with the default flags, then the record bytes.
          std::string list = "halvo::io::Stream";
          list.append("\x02\x00\x00\x00", 4);
          const int length = in.byte();
          for (int i = 0; i < length; ++i) list.push_back(static_cast<char>(in.byte()));
          users.reset();
          fuzz_support::WriteFile(kTarget, (profiles / "user_names.dat").string(), list.data(),
                                  list.size());
          users = std::make_unique<UserManager>(profiles.string());
          list_put = true;
          break;
        }
      }
    }
    restart(users, profiles, list_put);
    // Every player goes, as the select player screen's delete takes them.
    for (size_t left = users->user_names().size(); left > 0; --left)
      users->delete_user(*users->user_names().begin());
    fuzz_support::Check(users->user_names().empty(), kTarget,
                        "a player is left after deleting all");
  }

  fuzz_support::Check(snapshot(root, profiles) == outside, kTarget,
                      "something outside the profiles folder changed");
  for (const auto& entry : fs::directory_iterator(profiles)) {
    if (entry.is_directory())
      fuzz_support::Check(UserManager::is_valid_folder(entry.path().filename().string()), kTarget,
                          "a folder below the profiles folder is not a plain number");
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
