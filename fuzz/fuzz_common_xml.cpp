// Arbitrary bytes as the alias list "common.xml" of a data folder, walked as
// the game walks its resources (with and without the language pass), in
// design mode so that music placeholders may be written.
//
// Checked: every entry path is a plain relative path; a walk writes nothing
// but empty ".wav" placeholders below the "data" folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_walk_support.h"

namespace {

constexpr const char* kTarget = "fuzz_common_xml";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string game = fuzz_walk::FreshGameFolder(kTarget);
  const fuzz_support::InFolder here(kTarget, game);
  std::filesystem::create_directories(game + "/data/gui");
  std::filesystem::create_directories(game + "/data/music");
  fuzz_support::WriteFile(kTarget, game + "/data/gui/common.xml", data, size);
  fuzz_support::WriteFile(kTarget, game + "/data/music/theme_music.ogg", "x", 1);
  std::filesystem::create_directories(game + "/data_en/gui");
  fuzz_support::WriteFile(kTarget, game + "/data_en/gui/common.xml", data, size);

  const auto before = fuzz_walk::Snapshot(kTarget);
  halvo::mobrin_game::ResourcesWalker plain("data");
  plain.walk("", "", "*");
  fuzz_walk::CheckEntries(kTarget, plain.files(), {});
  halvo::mobrin_game::ResourcesWalkerUseLang lang("data/gui", "data", "data_en");
  lang.walk("", "", "*");
  fuzz_walk::CheckEntries(kTarget, lang.files(), {});

  const std::string data_folder = game + "/data/";
  for (const auto& [path, file_size] : fuzz_walk::Snapshot(kTarget)) {
    if (before.count(path)) {
      Check(before.at(path) == file_size, "a file changed");
      continue;
    }
    if (std::filesystem::is_directory(path)) {
      Check(path.compare(0, data_folder.size(), data_folder) == 0, "a folder outside the data");
      continue;
    }
    Check(path.compare(0, data_folder.size(), data_folder) == 0, "a file written outside the data");
    Check(path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0,
          "a file written that is no placeholder");
    Check(file_size == 50, "a placeholder that is not the empty sound");
  }
  return 0;
}
