// language_id.xml and xml/app.xml of arbitrary bytes into the game's path
// family. The input is the language file, a NUL byte, then app.xml (no NUL:
// no app.xml at all). Checks: the language is a plain lower-case name; the
// product and the publisher are one plain name each, so the product folder
// postfix is taken and the product folder lies below the user's data folder;
// every path of the working folder is relative, without ".." and inside its
// root; the profiles and high-score files lie inside the product folder.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below):
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_language_paths -max_len=4096 -timeout=10 WORK
//   fuzz/corpus/fuzz_language_paths
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "platform/fs.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
constexpr const char* kTarget = "fuzz_language_paths";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A path of the working folder: relative, plain names only, below the root.
void CheckInside(const std::string& path, std::string_view root, const char* what) {
  Check(m::is_plain_relative_path(path), what);
  Check(path == root || StartsWith(path, std::string(root) + "/"), what);
}

void CheckLanguage(const std::string& language) {
  Check(!language.empty(), "empty language");
  for (const char c : language)
    Check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-',
          "language is no plain lower-case name");
}

void CheckName(const std::string& name, const char* what) {
  Check(m::is_plain_relative_path(name) && name.find_first_of("/\\") == std::string::npos, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  static const std::string work = [] {
    const std::string folder = fuzz_support::ScratchFolder(kTarget);
    std::filesystem::create_directories(folder + "work/xml");
    setenv("XDG_DATA_HOME", (folder + "xdg").c_str(), 1);
    platform::fs::set_module_path_for_tests(folder + "bin/prog");
    return folder + "work/";
  }();
  const fuzz_support::InFolder here(kTarget, work);

  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string language_file = input.substr(0, split);
  std::error_code ignored;
  std::filesystem::remove(work + "xml/app.xml", ignored);
  fuzz_support::WriteFile(kTarget, work + "language_id.xml", language_file.data(),
                          language_file.size());
  if (split != std::string::npos) {
    const std::string app = input.substr(split + 1);
    fuzz_support::WriteFile(kTarget, work + "xml/app.xml", app.data(), app.size());
  }

  ov::reset_path_caches_for_tests();
  m::detail::reset_paths_for_tests();

  const std::string& language = ov::language_code();
  CheckLanguage(language);
  CheckName(ov::app_product(), "product is no plain name");
  CheckName(ov::app_publisher(), "publisher is no plain name");
  Check(!ov::app_version().empty(), "empty version");
  const std::string postfix = "Halvo77/" + ov::app_product() + "/" + ov::app_publisher();
  Check(m::set_path_postfix(postfix), "product folder postfix refused");

  CheckInside(ov::xml_folder(), "xml", "xml folder");
  CheckInside(ov::lang_xml_folder(), "xml_" + language, "language xml folder");
  CheckInside(ov::properties_file(), "xml", "properties file");
  CheckInside(ov::lang_properties_file(), ov::lang_xml_folder(), "language properties file");
  CheckInside(ov::resources_file(), "xml", "resources file");
  CheckInside(ov::lang_strings_file(), ov::lang_xml_folder(), "language strings file");
  CheckInside(ov::default_scores_file(), ov::lang_xml_folder(), "default scores file");
  CheckInside(ov::scenario_file(), "xml", "scenario file");
  CheckInside(ov::lang_data_folder(), "data_" + language, "language data folder");
  CheckInside(ov::psi_folder(), "data", "psi folder");
  CheckInside(ov::objects_folder(), "data", "objects folder");

  const std::string product = m::product_path();
  Check(!product.empty() && StartsWith(product, m::user_path()) &&
            product == m::user_path() + postfix + "/",
        "product folder outside the user's data folder");
  Check(ov::profiles_folder() == product + "profiles", "profiles outside the product folder");
  Check(ov::high_scores_file() == product + "profiles/orlen_vale.hs",
        "high scores outside the product folder");
  return 0;
}
