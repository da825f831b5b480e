// The layer positions file on arbitrary bytes: the bytes are a scene
// folder's layer_positions.xml; after loading no shadow record is left,
// every record is named by its lower-case key, and find agrees with the map.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_layer_positions -max_len=65536 -timeout=10 WORK
//   fuzz/corpus/fuzz_layer_positions
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"

namespace {

using halvo::mobrin_game::LayerPositions;
using halvo::mobrin_game::NamedProperties;
constexpr const char* kTarget = "fuzz_layer_positions";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

bool ends_with(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string& folder = fuzz_support::ScratchFolder(kTarget);
  fuzz_support::WriteFile(kTarget, folder + "layer_positions.xml", data, size);

  LayerPositions positions;
  const bool loaded = positions.load(folder);
  if (!loaded) Check(positions.items().empty(), "a failed load left records");

  for (const auto& [name, record] : positions.items()) {
    Check(!ends_with(name, "_shadow"), "a shadow record is left");
    Check(record.name() == name, "a record is filed under another name");
    for (const char c : name) Check(!(c >= 'A' && c <= 'Z'), "a name is not lower-case");
    NamedProperties found;
    Check(positions.find(name, found) && found == record, "find disagrees with the map");
  }
  return 0;
}
