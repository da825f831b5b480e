// Reading a dialog manager's queue from arbitrary bytes, as a saved game
// holds it. The input is the object stream read_dialog_manager reads, with
// two small stream classes registered under the names the dialog tests
// write: a resources object (empty body) and a dispatcher (int32 0, a
// label).
//
// A read may end in the core library's failure, nothing else; it never
// crashes, leaks, hangs or allocates for counts the bytes cannot hold. What
// was read is written back; reading that and writing it again gives the same
// bytes. The manager then starts what it read (without layout managers each
// dialog is one empty page) and is driven and clicked until it is idle.
//
// The seed corpus is what the dialog tests write (idle with a queue, a
// dialog on page 3); that test checks the files and rewrites them when run
// as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_dialogs_test --gtest_filter='*Seeds*'

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_dialog_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/stream.h"

namespace {

namespace gui = halvo::mobrin_game::gui;
using halvo::io::IStream;
using halvo::io::OStream;

constexpr const char* kTarget = "fuzz_dialog_manager";

using Resources = fuzz_dialog::NoResources;

class Dispatcher : public gui::DialogPageActionDispatcher {
 public:
  void write(OStream& stream) const override { stream << int32_t{0} << label_; }
  void read(IStream& stream) override {
    int32_t version = 0;
    stream >> version >> label_;
  }
  void execute(const std::vector<halvo::mobrin_game::NamedProperties>&) override {}

 private:
  std::string label_;
};

halvo::mobrin_game::logic::ObjectFactory<Resources> resources_factory{
    "class dialog_test::TestDialogResources"};
halvo::mobrin_game::logic::ObjectFactory<Dispatcher> dispatcher_factory{
    "class dialog_test::RecordingDispatcher"};

std::unique_ptr<gui::DialogManager> MakeManager() {
  return std::make_unique<gui::DialogManager>(nullptr, nullptr, nullptr, false);
}

std::string Written(const gui::DialogManager& manager) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  OStream out(&buffer);
  gui::write_dialog_manager(out, manager);
  return buffer.str();
}

// False when the read failed.
bool Read(const std::string& bytes, bool sequential, gui::DialogManager& manager) {
  auto buffer = fuzz_support::MemoryBuffer(sequential, bytes);
  IStream in(buffer.get());
  try {
    gui::read_dialog_manager(in, manager);
  } catch (const halvo::Exception&) {
    return false;
  }
  return in.good();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool sequential : {false, true}) {
    auto manager = MakeManager();
    if (!Read(bytes, sequential, *manager)) continue;
    const std::string first = Written(*manager);
    auto again = MakeManager();
    fuzz_support::Check(Read(first, false, *again), kTarget, "what was written does not read");
    fuzz_support::Check(Written(*again) == first, kTarget, "a second round trip differs");

    // Every request starts and ends: one right click more than the pages.
    halvo::mobrin::Input input;
    input.set_position({0, 0});
    const size_t requests = manager->queue().size();
    for (size_t i = 0; i <= requests; ++i) {
      manager->update(1.0f);
      if (const auto control = manager->current_dialog()) {
        control->set_deny_skip(0);
        control->set_dimensions({50, 50});
        const size_t pages = control->pages().size();
        for (size_t click = 0; click <= pages; ++click) {
          halvo::mobrin::ContextPressEvent event(input);
          control->handle_event(event);
        }
      }
    }
    manager->update(1.0f);
    fuzz_support::Check(manager->current_dialog() == nullptr && manager->queue().empty(), kTarget,
                        "a dialog read did not end");
  }
  return 0;
}
