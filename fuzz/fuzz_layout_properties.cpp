// Layout property files on arbitrary bytes: a manager loads the file; when
// its sets can be written at all, the written layout must load into a
// manager that writes the very same bytes again (numbered sets, escaping and
// the code page settle after one round).
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_layout_properties -max_len=262144 -timeout=10 WORK
//   fuzz/corpus/fuzz_layout_properties
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"

namespace {

using fuzz_support::ScratchFolder;
using halvo::mobrin::MobrinPropertyManager;
constexpr const char* kTarget = "fuzz_layout_properties";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string input = ScratchFolder(kTarget) + "input.xml";
  const std::string saved = ScratchFolder(kTarget) + "saved.xml";
  WriteFile(input, std::string(reinterpret_cast<const char*>(data), size));

  MobrinPropertyManager first;
  // Nothing of this run is ever written back by the managers themselves.
  first.disable_saving();
  first.load_file(input);
  Check(!first.is_modified(), "loading left the manager modified");
  std::string text;
  if (!first.layout_text(text)) return 0;  // a name that cannot be written
  WriteFile(saved, text);

  MobrinPropertyManager second;
  second.disable_saving();
  second.load_file(saved);
  std::string again;
  Check(second.layout_text(again), "a written layout loads into sets that cannot be written");
  Check(again == text, "writing the reloaded layout gives other bytes");
  return 0;
}
