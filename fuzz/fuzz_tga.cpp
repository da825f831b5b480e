// The TGA reader on arbitrary bytes, read from a disk file and from a
// package entry, and through the name probe with the same bytes as the alpha
// companion. Every input ends in an image or in nothing without crashing,
// reading past the file or allocating more than the file can fill; the file
// is closed on every way out; an image has the header's size, is no larger
// than the pixels the file holds, and reads the same both ways; the probe's
// result is that image with its own blue channel as the alpha.
//
// Seeds (fuzz/corpus/fuzz_tga/): 32-bit files bottom-up and top-down, with an
// ID field, with colour maps of 24-bit and 15-bit entries, map fields without
// a map, and the refused kinds: depth 24, run-length and colour-mapped types,
// an unknown map type, a file cut short, a header asking for a huge size.
// They are written by the generator in
// tests/framework/imagelib/seeds_test.cpp, whose test checks that the files
// match it and that each seed loads or is refused as its name says; it
// rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/imagelib_loading_test --gtest_filter='FuzzSeeds.*'
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_tga -max_len=4096 -timeout=10 WORK fuzz/corpus/fuzz_tga
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_image_support.h"

namespace {

constexpr const char* kTarget = "fuzz_tga";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fuzz_support::ThreeReads reads = fuzz_support::ReadThreeWays(
      kTarget, bytes, "tga", ImageLib::GetTGAImage, ImageLib::kMaxImagePixels);
  if (reads.file == nullptr) return 0;

  Check(size >= 18, "an image from less than a header");
  const int width = data[12] | data[13] << 8;
  const int height = data[14] | data[15] << 8;
  Check(reads.file->width == width && reads.file->height == height, "not the header's size");
  Check(size >= 18 + static_cast<size_t>(width) * height * 4, "more pixels than the file holds");
  return 0;
}
