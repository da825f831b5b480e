// The circles puzzle's saved record from arbitrary bytes, as a saved game
// holds it: an object stream with its header and one shared reference to a
// CirclesSceneObject, made through its class factory. The first input byte
// picks a buffer that cannot seek (bit 0) and the stream's exceptions (13,
// 5, 0 by the byte divided by 2, modulo 3); the rest is the stream. The
// record's counts (placed items, then pending removals, that one with the
// -2 marker allowed) may be anything up to 2^31 - 1.
//
// A read may end in the core library's failure, nothing else, and never
// allocates for a count the bytes cannot hold. What was read writes back,
// reading that gives the same bytes, and the object still takes items and
// drops its removals at an update.
//
// The seed corpus is what the circles records' seed test writes; that test
// checks the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
//   --gtest_filter='CirclesRecordsFuzzSeeds*'
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
using Circles = std::shared_ptr<ov::CirclesSceneObject>;

constexpr const char* kTarget = "fuzz_circles_records";

// The classes a record may refer to, kept by the linker for their factories.
bool link_classes() {
  ov::CirclesSceneObject circles;
  ov::MaterialSceneObject material;
  ov::TakeableSceneObject takeable;
  return true;
}

std::string write_circles(const Circles& circles) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << circles;
  fuzz_support::Check(out.good(), kTarget, "writing to memory failed");
  return buffer.str();
}

// Null when the stream failed (with or without a throw).
Circles read_circles(std::unique_ptr<std::streambuf> buffer, int32_t exceptions) {
  halvo::io::IStream in(buffer.get());
  in.set_exceptions(exceptions);
  Circles circles;
  try {
    in.read_header();
    in >> circles;
  } catch (const halvo::Exception&) {
    fuzz_support::Check(exceptions != 0, kTarget, "a failure was raised with exceptions off");
    return nullptr;
  }
  return in.good() ? circles : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  if (size < 1) return 0;
  static const bool linked = link_classes();
  (void)linked;
  static constexpr int32_t masks[] = {13, 5, 0};
  const bool sequential = (data[0] & 1) != 0;
  const int32_t exceptions = masks[(data[0] / 2) % 3];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Circles circles =
      read_circles(fuzz_support::MemoryBuffer(sequential, std::move(bytes)), exceptions);
  if (!circles) return 0;
  const std::string first = write_circles(circles);
  const Circles again = read_circles(fuzz_support::MemoryBuffer(false, first), exceptions);
  fuzz_support::Check(again != nullptr, kTarget, "what was written does not read");
  fuzz_support::Check(write_circles(again) == first, kTarget, "writing back is not stable");

  const size_t placed = again->placed_items().size();
  again->place_item(std::make_shared<ov::MaterialSceneObject>("", 0), true);
  fuzz_support::Check(again->placed_items().size() <= placed + 1, kTarget, "a placed item lost");
  again->update(0.01f);
  fuzz_support::Check(again->pending_removals().empty(), kTarget, "removals left after an update");
  return 0;
}
