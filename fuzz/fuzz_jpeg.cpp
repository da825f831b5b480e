// The JPEG reader on arbitrary bytes, read as a file through the
// package-aware file functions. Every input ends with an image or null,
// never a crash, a hang (progressive files with too many scans are
// refused) or a giant allocation. An image is within the size limits and
// opaque; the same bytes read again give the same pixels (nothing depends
// on memory left over from the last read); and the writer's file of it
// reads back as an opaque image of the same size.
//
// Seeds (fuzz/corpus/fuzz_jpeg/): baseline 4:4:4, 4:2:2, 4:2:0, 4:4:0 and
// 4:1:1, progressive in three subsamplings, grey baseline and progressive,
// restart markers in baseline and progressive files, CMYK (Adobe) baseline
// and progressive, YCCK, one pixel, one row, quality 5, a file cut in its
// last scan, repeated scans and a size above the limits. They are made by
// a generator kept with the reader's tests, from the same table of
// layouts; from the top folder (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_jpeg build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Jpeg
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_jpeg -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_jpeg
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_jpeg";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

bool Opaque(const ImageLib::Image& image) {
  const size_t count = size_t(image.width) * size_t(image.height);
  for (size_t i = 0; i < count; ++i)
    if (image.bits[i] >> 24 != 0xFF) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz_support::ScratchFolder(kTarget) + "input.jpg";
  fuzz_support::WriteFile(kTarget, input, data, size);
  const auto image = ImageLib::GetJPEGImage(input);
  if (image == nullptr) return 0;
  Check(image->bits != nullptr && ImageLib::SizeAllowed(image->width, image->height),
        "an image outside the size limits");
  Check(Opaque(*image), "a JPEG pixel that is not opaque");

  const auto again = ImageLib::GetJPEGImage(input);
  Check(again != nullptr && again->width == image->width && again->height == image->height &&
            std::memcmp(again->bits, image->bits, size_t(image->width) * image->height * 4) == 0,
        "the same bytes read differently");

  const std::string output = fuzz_support::ScratchFolder(kTarget) + "output.jpg";
  Check(ImageLib::WriteJPEGImage(output, *image, 75), "the writer refused a decoded image");
  const auto back = ImageLib::GetJPEGImage(output);
  Check(back != nullptr && back->width == image->width && back->height == image->height &&
            Opaque(*back),
        "the written file does not read back");
  return 0;
}
