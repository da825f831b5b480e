// JPEG 2000 files (.j2k codestreams and .jp2 box files) through the
// platform's decoder, which reads through the package-aware file functions.
// The decoder is optional: until InitJPEG2000 has found it usable, and after
// CloseJPEG2000, such files are simply not found.
#include <atomic>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"
#include "platform/j2k_codec.h"

namespace ImageLib {

namespace {

// The version of the decoder's interface this reader was written for.
constexpr uint32_t kRequiredVersion = 0x120000;

// Whether the decoder may be used; the only state the readers share.
std::atomic<bool> gDecoderAvailable{false};

bool SeekInFile(void* user, uint64_t offset) {
  if (offset > uint64_t{0x7FFFFFFF}) return false;
  return PakFSeek(static_cast<PakFileHandle*>(user), static_cast<long>(offset), 0) == 0;
}

size_t ReadFromFile(void* user, void* buffer, size_t size) {
  return PakFRead(buffer, 1, size, static_cast<PakFileHandle*>(user));
}

// The file is closed by the reader that opened it.
void KeepFileOpen(void*) {}

// The decoded image, or null; the handle is closed on every way out.
std::unique_ptr<Image> Decode(platform::J2KDecoder* decoder) {
  int width = 0, height = 0, components = 0;
  if (platform::j2k_get_info(decoder, &width, &height, &components) != platform::kJ2KOk ||
      platform::j2k_get_resolution_dimensions(decoder, 0, &width, &height) != platform::kJ2KOk)
    return nullptr;
  auto image = std::make_unique<Image>();
  if (!image->Allocate(width, height)) return nullptr;
  uint32_t* bits = image->bits;
  size_t size = size_t(width) * size_t(height) * 4;
  int pitch = width * 4;
  if (platform::j2k_decode(decoder, &bits, &size, "bpp=4,rl=0", &pitch) != platform::kJ2KOk)
    return nullptr;
  // The alpha of a JPEG 2000 image comes from its companion, as for JPEG.
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) image->bits[i] |= 0xFF000000u;
  return image;
}

}  // namespace

void InitJPEG2000() { gDecoderAvailable = platform::j2k_version() >= kRequiredVersion; }

void CloseJPEG2000() { gDecoderAvailable = false; }

std::unique_ptr<Image> GetJPEG2000Image(const std::string& fileName) {
  if (!gDecoderAvailable) return nullptr;
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return nullptr;
  const platform::J2KStream stream{SeekInFile, ReadFromFile, KeepFileOpen};
  platform::J2KLimits limits;
  limits.maxSide = kMaxImageSide;
  limits.maxPixels = kMaxImagePixels;
  std::unique_ptr<Image> image;
  if (platform::J2KDecoder* decoder = platform::j2k_open_custom(stream, file, limits)) {
    image = Decode(decoder);
    platform::j2k_close(decoder);
  }
  PakFClose(file);
  return image;
}

}  // namespace ImageLib
