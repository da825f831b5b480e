// The JPEG 2000 reader on arbitrary bytes, read as a file through the
// package-aware file functions and the platform's decoder. Every input
// ends with an image or null, never a crash, a hang or a giant allocation.
// An image is within the size limits and opaque, and the same bytes read
// again give the same pixels. The decoder is also called directly on the
// bytes: it must report the size the reader gave, and its decode into a
// buffer with padded rows must leave the padding alone and hold the
// reader's pixels (with their alpha) in the rows.
//
// Seeds (fuzz/corpus/fuzz_j2k/): codestreams and JP2 files of grey, grey
// and alpha (marked in a JP2 channel definition), RGB and RGBA; 4, 8, 10,
// 12 and 16 bits, signed and unsigned; the first component sub-sampled;
// one to five resolution levels; tiles with a position-first progression,
// SOP and EPH markers and precincts; lossy files (irreversible wavelet,
// three quality layers); an image offset on the grid; one pixel; a
// codestream cut in its image data and one above the size limits. They
// are made with opj_compress (libopenjp2-tools) by a generator kept with
// the reader's tests, from the same table of files; from the top folder
// (one command):
//   FUZZ_SEED_FOLDER=fuzz/corpus/fuzz_j2k build/bin/imagelib_codecs_test
//     --gtest_also_run_disabled_tests --gtest_filter=FuzzSeeds.DISABLED_Jpeg2000
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_j2k -max_len=65536 -timeout=10 WORK fuzz/corpus/fuzz_j2k
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_support.h"
#include "platform/j2k_codec.h"

namespace {

constexpr const char* kTarget = "fuzz_j2k";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at;
};

bool Seek(void* user, uint64_t offset) {
  auto* b = static_cast<Bytes*>(user);
  if (offset > b->size) return false;
  b->at = size_t(offset);
  return true;
}

size_t Read(void* user, void* buffer, size_t size) {
  auto* b = static_cast<Bytes*>(user);
  const size_t n = std::min(size, b->size - b->at);
  if (n > 0) std::memcpy(buffer, b->data + b->at, n);
  b->at += n;
  return n;
}

// The decoder called directly agrees with the reader's image.
void DecodeDirectly(const uint8_t* data, size_t size, const ImageLib::Image& image) {
  Bytes bytes{data, size, 0};
  platform::J2KLimits limits;
  limits.maxSide = ImageLib::kMaxImageSide;
  limits.maxPixels = ImageLib::kMaxImagePixels;
  platform::J2KDecoder* d = platform::j2k_open_custom({Seek, Read, nullptr}, &bytes, limits);
  Check(d != nullptr, "the decoder refuses what the reader read");
  int width = 0, height = 0, components = 0;
  Check(platform::j2k_get_info(d, &width, &height, &components) == platform::kJ2KOk &&
            width == image.width && height == image.height && components >= 1 && components <= 4,
        "the decoder reports another size");
  constexpr uint32_t kPadding = 0xA5A5A5A5;
  const size_t stride = size_t(width) + 2;
  std::vector<uint32_t> buffer(stride * size_t(height), kPadding);
  uint32_t* bits = buffer.data();
  size_t bytesInBuffer = buffer.size() * 4;
  int pitch = int(stride * 4);
  Check(platform::j2k_decode(d, &bits, &bytesInBuffer, "bpp=4,rl=0", &pitch) == platform::kJ2KOk,
        "the decoder fails where the reader did not");
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      Check((buffer[size_t(y) * stride + x] | 0xFF000000u) == image.bits[size_t(y) * width + x],
            "the decoder's pixels differ from the reader's");
    Check(buffer[size_t(y) * stride + width] == kPadding &&
              buffer[size_t(y) * stride + width + 1] == kPadding,
          "the decoder wrote past a row");
  }
  platform::j2k_close(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = [] {
    ImageLib::InitJPEG2000();
    return true;
  }();
  (void)loaded;
  const std::string input = fuzz_support::ScratchFolder(kTarget) + "input.j2k";
  fuzz_support::WriteFile(kTarget, input, data, size);
  const auto image = ImageLib::GetJPEG2000Image(input);
  if (image == nullptr) return 0;
  Check(image->bits != nullptr && ImageLib::SizeAllowed(image->width, image->height),
        "an image outside the size limits");
  const size_t count = size_t(image->width) * size_t(image->height);
  for (size_t i = 0; i < count; ++i) Check(image->bits[i] >> 24 == 0xFF, "a pixel not opaque");

  const auto again = ImageLib::GetJPEG2000Image(input);
  Check(again != nullptr && again->width == image->width && again->height == image->height &&
            std::memcmp(again->bits, image->bits, count * 4) == 0,
        "the same bytes read differently");
  DecodeDirectly(data, size, *image);
  return 0;
}
