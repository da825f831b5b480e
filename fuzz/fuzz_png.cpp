// The PNG reader on arbitrary bytes, read as a file through the
// package-aware file functions. Every input ends with an image or null,
// never a crash, a hang or a giant allocation. An image is within the size
// limits; the same bytes read again give the same pixels (nothing depends
// on memory left over from the last read); and the writer's file of it
// reads back as the very same pixels.
//
// Seeds (fuzz/corpus/fuzz_png/): every layout the reader expands (palettes
// of 1 to 8 bits with and without transparency, grey of 1 to 16 bits with
// a transparent grey, grey and alpha, RGB with a transparent colour, RGBA,
// 16-bit samples, interlaced images down to one pixel, text, gamma and
// chromaticity chunks with the image data over many IDAT chunks), a file
// cut in its image data, a bad header CRC, a size above the limits and a
// text chunk that claims far more bytes than the file holds.
// They are made by a generator kept with the reader's tests, from the same
// table of layouts; from the top folder (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_png build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Png
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_png -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_png
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_image_support.h"

namespace {

using fuzz_support::SamePixels;
constexpr const char* kTarget = "fuzz_png";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz_support::ScratchFolder(kTarget) + "input.png";
  fuzz_support::WriteFile(kTarget, input, data, size);
  const auto image = ImageLib::GetPNGImage(input);
  if (image == nullptr) return 0;
  Check(image->bits != nullptr && ImageLib::SizeAllowed(image->width, image->height),
        "an image outside the size limits");

  const auto again = ImageLib::GetPNGImage(input);
  Check(again != nullptr && SamePixels(*image, *again), "the same bytes read differently");

  const std::string output = fuzz_support::ScratchFolder(kTarget) + "output.png";
  Check(ImageLib::WritePNGImage(output, *image), "the writer refused a decoded image");
  const auto back = ImageLib::GetPNGImage(output);
  Check(back != nullptr && SamePixels(*image, *back), "the written file reads back differently");
  return 0;
}
