// The two records the game saves with every dialog (its resources and its
// page-action runner), read from arbitrary bytes as one object stream: the
// resources first, then the runner. The references inside may be empty, of a
// foreign class or to objects only the stream holds, which expire when it
// ends.
//
// A read may end in the core library's failure, nothing else; it never
// crashes, leaks or hangs. Every lookup and a page's actions then run, while
// the stream still holds what it read and again after; what was read writes
// back, and reading that and writing it again gives the same bytes.
//
// The seed corpus is what the dialog pieces test writes; that test checks the
// files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_scene_input_test
//   --gtest_filter='DialogRecordSeeds*'

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/stream.h"

namespace {

namespace gui = halvo::mobrin_game::gui;
namespace ov = halvo::orlen_vale;

constexpr const char* kTarget = "fuzz_dialog_records";

struct Records {
  std::shared_ptr<gui::DialogResources> resources;
  std::shared_ptr<gui::DialogPageActionDispatcher> dispatcher;
};

void Use(const Records& records) {
  if (records.resources) {
    for (const bool common : {true, false}) {
      for (const char* name : {"", "cursors/skip_dialog_page", "arial12", "door"}) {
        records.resources->image(name, common);
        records.resources->animation(name, common);
        records.resources->font(name, common);
      }
    }
    if (auto* game = dynamic_cast<ov::DialogResources*>(records.resources.get()))
      game->game_actions();
  }
  if (records.dispatcher) {
    halvo::mobrin_game::NamedProperties action("hide_object");
    action.set("name", std::string("door"));
    records.dispatcher->execute({action});
  }
}

// False when the read failed. The objects the stream holds are used before
// it ends.
bool Read(const std::string& bytes, bool sequential, Records& records) {
  auto buffer = fuzz_support::MemoryBuffer(sequential, bytes);
  halvo::io::IStream in(buffer.get());
  try {
    in >> records.resources >> records.dispatcher;
  } catch (const halvo::Exception&) {
    return false;
  }
  if (!in.good()) return false;
  Use(records);
  return true;
}

std::string Written(const Records& records) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out << records.resources << records.dispatcher;
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const bool sequential : {false, true}) {
    Records records;
    if (!Read(bytes, sequential, records)) continue;
    // Whatever only the stream held has gone now.
    Use(records);
    const std::string first = Written(records);
    Records again;
    fuzz_support::Check(Read(first, false, again), kTarget, "what was written does not read");
    fuzz_support::Check(Written(again) == first, kTarget, "a second round trip differs");
  }
  return 0;
}
