// The path mappers on arbitrary text. The input is a setting and a path
// separated by the first line feed; the first byte chooses what the setting
// is (language, override folder, postfix or nothing). Checks: a setting is
// taken only when it is a plain relative name; a mapped path is either the
// input unchanged or the data folder (or the override folder) followed by
// the lower-cased rest after a whole "data" segment; user files are the
// folder followed by the name, nothing inserted.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below):
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_paths -max_len=1024 -timeout=10 WORK fuzz/corpus/fuzz_paths
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/Paths.h"

namespace {

namespace m = halvo::mobrin;
constexpr const char* kTarget = "fuzz_paths";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasUpper(std::string_view text) {
  for (const char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

bool HasDotDotSegment(std::string_view text) {
  size_t begin = 0;
  for (;;) {
    size_t end = begin;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (text.substr(begin, end - begin) == "..") return true;
    if (end == text.size()) return false;
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    halvo::set_log_limit(7, -2147483647);
    return true;
  }();
  (void)silenced;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t line_end = input.find('\n');
  const std::string setting =
      line_end == std::string::npos ? std::string() : input.substr(0, line_end);
  const std::string path = line_end == std::string::npos ? input : input.substr(line_end + 1);

  m::detail::reset_paths_for_tests();
  Check(m::set_skin_language("en"), "the language en is refused");
  const bool plain = m::is_plain_relative_path(setting);
  if (plain) Check(!HasDotDotSegment(setting), "a plain name climbs out of its folder");

  switch (data[0] % 4) {
    case 0: {
      const bool taken = m::set_skin_language(setting);
      Check(taken ==
                (setting.empty() || (plain && setting.find_first_of("/\\") == std::string::npos)),
            "language taken or refused wrongly");
      break;
    }
    case 1: {
      const bool taken = m::set_data_override_folder(setting);
      std::string trimmed = setting;
      if (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.pop_back();
      Check(taken == (trimmed.empty() || m::is_plain_relative_path(trimmed)),
            "override folder taken or refused wrongly");
      if (taken) Check(m::data_override_folder() == trimmed, "override folder not stored");
      break;
    }
    case 2: {
      // The paths are fixed on the first call; a refused postfix never
      // reaches them. Only the refusal is exercised here, so that nothing
      // is created on disk.
      if (!m::is_plain_relative_path(setting, true))
        Check(!m::set_path_postfix(setting), "a postfix that is no plain name was taken");
      break;
    }
    default:
      break;
  }

  const std::string override_folder = m::data_override_folder();
  const std::string language = m::skin_language();
  const std::string mapped = m::localized_data_path(path);
  if (mapped != path) {
    const std::string prefix = !override_folder.empty()
                                   ? override_folder
                                   : (language.empty() ? std::string("data") : "data/" + language);
    Check(mapped.compare(0, prefix.size(), prefix) == 0, "mapped path outside the data folder");
    const std::string_view tail = std::string_view(mapped).substr(prefix.size());
    Check(tail.empty() || IsSeparator(tail[0]), "mapped path joins names");
    Check(!HasUpper(tail), "mapped path keeps upper case");
    Check(tail.size() + 4 <= path.size(), "mapped path is longer than the rest after data");
  }

  m::init_paths();
  const std::string folder = m::product_path().empty() ? m::process_path() : m::product_path();
  Check(m::user_file_path(path) == folder + path, "user file path inserts or drops text");
  m::detail::reset_paths_for_tests();
  return 0;
}
