// The GIF reader on arbitrary bytes, read from a disk file and from a
// package entry, and through the name probe with the same bytes as the alpha
// companion. Every input ends in an image or in nothing without crashing or
// hanging, reading outside its tables, its image or the file; the file is
// closed on every way out; an image has an allowed size, reads the same
// both ways, and holds only opaque colours and transparent black (0) where
// the transparent index was or nothing was decoded; the probe's result is
// that image with its own blue channel as the alpha.
//
// Seeds (fuzz/corpus/fuzz_gif/): GIF87a and GIF89a files with a global table,
// a graphic control extension with a transparent index, comment, application
// and plain-text extensions, a local table, interlaced images (also one
// shorter than a pass), a long run (codes naming the entry being made),
// clear codes every few codes, a full table never cleared,
// no colour table, indices beyond the table, and damaged ones: GIF88a, a
// code above the free code, data cut short. They are written by the generator in
// tests/framework/imagelib/seeds_test.cpp, whose test checks that the files
// match it and that each seed loads or is refused as its name says; it
// rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/imagelib_loading_test --gtest_filter='FuzzSeeds.*'
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_gif -max_len=16384 -timeout=10 WORK fuzz/corpus/fuzz_gif
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_image_support.h"

namespace {

constexpr const char* kTarget = "fuzz_gif";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fuzz_support::ThreeReads reads =
      fuzz_support::ReadThreeWays(kTarget, bytes, "gif", ImageLib::GetGIFImage, int64_t{1} << 20);
  if (reads.file == nullptr) return 0;
  const size_t count = static_cast<size_t>(reads.file->width) * reads.file->height;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = reads.file->bits[i];
    fuzz_support::Check(p == 0 || p >> 24 == 0xFF, kTarget,
                        "a colour neither opaque nor transparent black");
  }
  return 0;
}
