// The configuration file reader on arbitrary bytes, followed by every typed
// read of every key it found. Only the conversion error (std::domain_error)
// may come out of a read, and a value that converts keeps its value through
// its own text form. When the names are plain, the file written back reads
// as the same keys and values, and a second save writes the same bytes (a
// fixed point after one round).
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below):
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_config -max_len=16384 -timeout=10 WORK fuzz/corpus/fuzz_config
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/Config.h"

namespace {

constexpr const char* kTarget = "fuzz_config";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

// The typed read; when it converts, the text form of the value must read
// back as the same value.
template <class T>
void ReadAs(const halvo::mobrin::Config& config, const std::string& key) {
  T value{};
  try {
    value = config.get(key, T{});
  } catch (const std::domain_error&) {
    return;
  }
  halvo::mobrin::Config again;
  again.write(key, value);
  Check(again.get(key, T{}) == value, "a value does not survive its own text form");
}

bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// Key to the text of its first occurrence; false when a name repeats within
// a section or a name is not plain (such files are not expected to survive).
bool KeyTexts(const halvo::mobrin::Config& config, std::map<std::string, std::string>& out) {
  for (const auto& [section, pairs] : config.sections()) {
    if (!PlainName(section)) return false;
    for (const auto& [name, attribute] : pairs) {
      if (!PlainName(name)) return false;
      if (!out.emplace(section + "/@" + name, attribute.text()).second) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    // Every failed conversion reports itself; the reports are not wanted here.
    halvo::set_log_limit(7, -2147483647);
    return true;
  }();
  (void)silenced;
  const std::string folder = fuzz_support::ScratchFolder(kTarget);
  const std::string path = folder + "input.cfg.xml";
  WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));

  halvo::mobrin::Config config;
  if (!config.load(path)) {
    Check(config.sections().empty(), "a rejected file left sections behind");
    return 0;
  }
  for (const auto& [section, pairs] : config.sections()) {
    for (const auto& pair : pairs) {
      const std::string key = section + "/@" + pair.first;
      ReadAs<bool>(config, key);
      ReadAs<int>(config, key);
      ReadAs<unsigned int>(config, key);
      ReadAs<float>(config, key);
      ReadAs<std::string>(config, key);
    }
  }

  std::map<std::string, std::string> before;
  if (!KeyTexts(config, before)) return 0;
  const std::string first = folder + "first.cfg.xml";
  Check(config.save(first), "cannot save");
  halvo::mobrin::Config reread;
  Check(reread.load(first), "the saved file does not load");
  std::map<std::string, std::string> after;
  Check(KeyTexts(reread, after) && after == before, "keys or values changed through a save");
  const std::string second = folder + "second.cfg.xml";
  Check(reread.save(second), "cannot save again");
  halvo::mobrin::Config third;
  Check(third.load(second), "the file saved again does not load");
  Check(third.to_text() == reread.to_text(), "a second round changes the file");
  return 0;
}
