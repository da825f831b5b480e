// Reading .a3d animations from arbitrary bytes. One input is a selector byte,
// then a stream: an .a3d file with its object stream header, or a headerless
// (legacy) body. The selector's bit 1 masks the stream's exceptions off, bit
// 2 reads through a buffer that cannot seek (as a pipe); higher bits are
// ignored.
//
// A read may end in the core library's failures (halvo::Exception and what
// derives from it: stream failures, unknown factories, data that drawing
// could not use), nothing else: never a crash, leak, double free, hang or
// unbounded allocation. An animation that reads is written back, read again
// and written again: the same bytes. Its copy writes the same bytes too, and
// its transforms, materials and morphs are then driven at a few times.
//
// The seed corpus in fuzz/corpus/fuzz_a3d is written by the animation tests
// (tests/engine/mobrin/a3d/a3d_test_support.h tells how), from the system's
// writer and from hand-made damaged streams. A longer run (a folder of your
// own first: libFuzzer adds what it finds to the first folder):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_a3d -max_total_time=60 WORK fuzz/corpus/fuzz_a3d

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/stream.h"

namespace {

namespace a3d = halvo::mobrin::a3d;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_a3d: %s\n", what);
  std::abort();
}

// The animation, or null when the stream failed or its data was refused.
std::shared_ptr<a3d::Animation> read(const std::string& bytes, bool exceptions, bool sequential) {
  std::unique_ptr<std::streambuf> buffer;
  if (sequential)
    buffer = std::make_unique<fuzz_support::SequentialBuf>(bytes);
  else
    buffer = std::make_unique<std::stringbuf>(bytes, std::ios_base::in);
  halvo::io::IStream in(buffer.get());
  in.set_exceptions(exceptions ? 13 : 0);
  try {
    return a3d::read_a3d(in);
  } catch (const halvo::Exception&) {
    return nullptr;
  }
}

std::string write(const a3d::Animation& animation) {
  std::stringbuf buffer(std::ios_base::out);
  halvo::io::OStream out(&buffer);
  a3d::write_a3d(out, animation);
  if (!out.good()) fail("writing to memory failed");
  return buffer.str();
}

void drive(a3d::Animation& animation) {
  for (const float t : {0.0f, 0.5f, 3.0f, -1.0f, 1e30f}) {
    for (a3d::MeshObject& object : animation.mesh_objects) {
      object.transform.apply(t);
      if (object.has_discrete_transform) object.discrete_transform.apply(t);
      object.material.set_time(t);
      object.morph.set_time(t);
    }
  }
}

void check_input(const std::string& input) {
  if (input.empty()) return;
  const auto selector = static_cast<uint8_t>(input[0]);
  const auto animation = read(input.substr(1), (selector & 1) == 0, (selector & 2) != 0);
  if (!animation) return;
  const std::string written = write(*animation);
  const auto again = read(written, true, false);
  if (!again || write(*again) != written) fail("what was read does not write back the same");
  {
    a3d::Animation copy(*animation);
    if (write(copy) != written) fail("a copy writes other bytes");
    drive(copy);
  }
  drive(*animation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Failures are reported to the log; nothing of it is wanted here.
  static const bool silenced = (halvo::set_log_limit(7, -2147483647), true);
  (void)silenced;
  check_input(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
