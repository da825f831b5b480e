#pragma once
// What the resource walk targets share: a game folder below the scratch
// folder, emptied for every input, and the checks on a walk's
// entries and on what the walk wrote.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "platform/fs.h"

namespace fuzz_walk {

namespace fs = std::filesystem;

// scratch/game, empty. Design mode is on, so that sound
// placeholders may be written where the rule allows them.
inline std::string FreshGameFolder(const char* target) {
  static const std::string game = [target] {
    const std::string folder = fuzz_support::ScratchFolder(target) + "game";
    halvo::mobrin::app_config()->set("debug/@design_mode", "true");
    return folder;
  }();
  std::error_code ec;
  fs::remove_all(game, ec);
  fs::create_directories(game, ec);
  fuzz_support::Check(!ec, target, "cannot make the game folder");
  return game;
}

// Every file and folder below the scratch folder, with its size.
inline std::map<std::string, uintmax_t> Snapshot(const char* target) {
  std::map<std::string, uintmax_t> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(fuzz_support::ScratchFolder(target), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code size_ec;
    const uintmax_t size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
    out[it->path().string()] = size;
  }
  return out;
}

// Every entry names a plain relative path; with roots given, it lies below
// one of them.
inline void CheckEntries(const char* target,
                         const std::vector<halvo::mobrin_game::ResourcesWalker::Entry>& entries,
                         const std::vector<std::string>& roots) {
  for (const auto& entry : entries) {
    if (!halvo::mobrin::is_plain_relative_path(entry.path))
      std::fprintf(stderr, "entry %s: \"%s\"\n", entry.name.c_str(), entry.path.c_str());
    fuzz_support::Check(halvo::mobrin::is_plain_relative_path(entry.path), target,
                        "an entry path is not a plain relative path");
    if (roots.empty()) continue;
    bool below = false;
    for (const std::string& root : roots)
      below = below || entry.path.compare(0, root.size() + 1, root + "/") == 0;
    fuzz_support::Check(below, target, "an entry path leaves the walked roots");
  }
}

}  // namespace fuzz_walk
