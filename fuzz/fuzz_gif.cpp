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

using fuzz_support::CountingPak;
using fuzz_support::Published;
using fuzz_support::SamePixels;
using fuzz_support::ScratchFolder;
constexpr const char* kTarget = "fuzz_gif";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string folder = ScratchFolder(kTarget);
  fuzz_support::WriteFile(kTarget, folder + "in.gif", bytes.data(), bytes.size());
  fuzz_support::WriteFile(kTarget, folder + "_in.gif", bytes.data(), bytes.size());
  const std::string package = fuzz_support::PackageOf(kTarget, "gif\\entry.gif", bytes);
  fuzz_support::WriteFile(kTarget, folder + "gif.pak", package.data(), package.size());

  CountingPak pak;
  Check(pak.AddPakFile(folder + "gif.pak"), "cannot add the package");
  const Published published(&pak);

  std::unique_ptr<ImageLib::Image> image = ImageLib::GetGIFImage(folder + "in.gif");
  Check(pak.open == 0, "a file left open");
  if (image) {
    Check(ImageLib::SizeAllowed(image->width, image->height) && image->bits != nullptr,
          "a size not allowed");
    // A few bytes can ask for the largest allowed image; reading it twice
    // more would only slow the run down.
    if (int64_t{image->width} * image->height > (int64_t{1} << 20)) return 0;
  }
  std::unique_ptr<ImageLib::Image> entry = ImageLib::GetGIFImage("GIF/Entry.gif");
  Check(pak.open == 0, "a package entry left open");
  Check((image == nullptr) == (entry == nullptr), "the package entry loads otherwise");

  std::unique_ptr<ImageLib::Image> probed = ImageLib::GetImage(folder + "in", true, 0x123456);
  Check(pak.open == 0, "a probed file left open");
  Check((image == nullptr) == (probed == nullptr), "the probe loads otherwise");
  if (!image) return 0;

  Check(SamePixels(*image, *entry), "the package entry reads otherwise");
  Check(probed->width == image->width && probed->height == image->height,
        "the probe's size differs");
  const size_t count = static_cast<size_t>(image->width) * image->height;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = image->bits[i];
    Check(p == 0 || p >> 24 == 0xFF, "a colour neither opaque nor transparent black");
    Check(probed->bits[i] == ((p & 0xFFFFFF) | (p & 0xFF) << 24),
          "the companion's alpha is not its blue");
  }
  return 0;
}
