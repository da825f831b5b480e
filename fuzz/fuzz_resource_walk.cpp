// Walks of random folder trees, loose, in a package or both: deep nesting,
// ".." and odd names, under the common and language roots and beside them.
//
// Input framing: a byte of flags (bit 0: walk with the language root too),
// then records until the input ends: a byte of placement (bits 0-1: 0 loose,
// 1 package, 2 both, 3 loose; bits 2-3: below "data", "data_en", the game
// folder itself or "data" again), a byte of depth (0..63 components), then
// per component a length byte (0..7; 0 takes a name from a table of
// meaningful ones, by the next byte) and that many name bytes. The last
// component is a file.
//
// Checked: every entry path is plain, relative and below a walked root, and
// the walks write nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "fuzz_walk_support.h"

namespace {

constexpr const char* kTarget = "fuzz_resource_walk";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

const char* const kNames[] = {"..",
                              ".",
                              "intro.a3d",
                              "texture_1.png",
                              "door_.png",
                              "door.jpg",
                              "_arial.png",
                              "arial.txt",
                              "theme_music.ogg",
                              ".hidden",
                              "thumbs.db",
                              "a_.b",
                              "*",
                              "?.*",
                              "gui",
                              "common.xml",
                              "Logo.PNG",
                              "a\\b",
                              "c:",
                              "x_.",
                              "_.png"};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

// A name loose files can carry: one name, never leaving its folder.
bool DiskName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string game = fuzz_walk::FreshGameFolder(kTarget);
  const fuzz_support::InFolder here(kTarget, game);
  Reader in{data, size};
  const uint8_t flags = in.next();

  std::vector<Kovra::pak::DirectoryEntry> directory;
  size_t records = 0;
  while (in.more() && records++ < 64) {
    const uint8_t placement = in.next();
    const int where = placement & 3;
    const char* const bases[] = {"data", "data_en", "", "data"};
    std::vector<std::string> parts;
    if (*bases[(placement >> 2) & 3]) parts.push_back(bases[(placement >> 2) & 3]);
    const int depth = in.next() % 64;
    for (int i = 0; i < depth; ++i) {
      const size_t length = in.next() % 8;
      std::string name;
      if (length == 0) {
        name = kNames[in.next() % (sizeof kNames / sizeof kNames[0])];
      } else {
        for (size_t k = 0; k < length; ++k) name.push_back(static_cast<char>(in.next()));
      }
      parts.push_back(name);
    }
    if (parts.empty()) continue;
    if (where == 1 || where == 2) {
      std::string stored;
      for (const std::string& part : parts) stored += (stored.empty() ? "" : "\\") + part;
      if (!stored.empty() && stored.size() < 250) {
        Kovra::pak::DirectoryEntry entry;
        entry.name = stored;
        entry.size = 1;
        directory.push_back(entry);
      }
    }
    if (where != 1 && std::all_of(parts.begin(), parts.end(), DiskName)) {
      std::filesystem::path path(game);
      for (const std::string& part : parts) path /= part;
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      // A name already taken by a folder (or too long) is no file of this tree.
      if (!ec) std::ofstream(path, std::ios::binary | std::ios::app) << 'x';
    }
  }

  PakInterface pak;
  fuzz_support::Published published(&pak);
  if (!directory.empty()) {
    std::string bytes, error;
    if (Kovra::pak::EncodeDirectory(directory, bytes, error)) {
      std::string payload(directory.size(), 'x');
      Kovra::pak::Scramble(payload.data(), payload.size());
      const std::string package = fuzz_support::ScratchFolder(kTarget) + "game.pak";
      bytes += payload;
      fuzz_support::WriteFile(kTarget, package, bytes.data(), bytes.size());
      pak.AddPakFile(package);
    }
  }

  const auto before = fuzz_walk::Snapshot(kTarget);
  halvo::mobrin_game::ResourcesWalker plain("data");
  plain.walk("", "", "*");
  fuzz_walk::CheckEntries(kTarget, plain.files(), {"data"});
  if (flags & 1) {
    halvo::mobrin_game::ResourcesWalkerUseLang lang("data", "data", "data_en");
    lang.walk("", "", "*");
    fuzz_walk::CheckEntries(kTarget, lang.files(), {"data", "data_en"});
  }
  Check(fuzz_walk::Snapshot(kTarget) == before, "a walk wrote to the disk");
  return 0;
}
