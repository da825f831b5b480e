#pragma once
// Image files: turns an image name into 32-bit ARGB pixels, trying the known
// formats in a fixed order and merging a companion image that carries the
// alpha channel; writes PNG and JPEG files. Readers open their files through
// the package-aware file functions, so an image may lie in a package or on
// disk; the writers write plain files.
#include <cstdint>
#include <memory>
#include <string>

namespace ImageLib {

// Decoded pixels: width x height words, row after row from the top, each
// 0xAARRGGBB.
class Image {
 public:
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  virtual ~Image();

  // Pixels of `width` x `height` that stay the caller's: the image reads
  // them and never frees them (for writing out pixels held elsewhere).
  static std::unique_ptr<Image> Borrow(uint32_t* bits, int width, int height);

  // Makes room for width x height zeroed pixels, freeing any earlier ones;
  // false (and no pixels) when the size is refused by SizeAllowed.
  bool Allocate(int width, int height);

  int width = 0;
  int height = 0;
  uint32_t* bits = nullptr;

 private:
  bool ownsBits_ = true;
};

// Decoders refuse sizes above these before they allocate, so a damaged or
// hostile header can never ask for a giant block.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 25;
bool SizeAllowed(int64_t width, int64_t height);

// The colour of an image found only as an alpha companion (the companion's
// blue channel becomes the alpha).
constexpr uint32_t kDefaultAlphaOnlyColor = 0xFFFFFF;

// The alpha-only colour of the calling thread, for loads by name that do not
// pass one (the application's LoadImageFile); kDefaultAlphaOnlyColor unless
// a scope below sets another. Per thread, so that a loading thread never
// sees the colour another thread set.
uint32_t CurrentAlphaOnlyColor();

// Sets the calling thread's alpha-only colour for its life and puts the
// earlier one back.
class ScopedAlphaOnlyColor {
 public:
  explicit ScopedAlphaOnlyColor(uint32_t color);
  ~ScopedAlphaOnlyColor();
  ScopedAlphaOnlyColor(const ScopedAlphaOnlyColor&) = delete;
  ScopedAlphaOnlyColor& operator=(const ScopedAlphaOnlyColor&) = delete;

 private:
  uint32_t previous_;
};

// `name` with or without extension; without one every format is tried in
// order (.tga .jpg .gif .png .j2k .jp2). With `lookForAlpha` the companions
// "_<file>" and "<base>_" supply the alpha. Null when nothing loads.
std::unique_ptr<Image> GetImage(const std::string& name, bool lookForAlpha = true,
                                uint32_t alphaOnlyColor = kDefaultAlphaOnlyColor);

// One format each, from the full file name; null when the file cannot be
// opened or does not decode.
std::unique_ptr<Image> GetTGAImage(const std::string& fileName);
std::unique_ptr<Image> GetJPEGImage(const std::string& fileName);
std::unique_ptr<Image> GetGIFImage(const std::string& fileName);
std::unique_ptr<Image> GetPNGImage(const std::string& fileName);
std::unique_ptr<Image> GetJPEG2000Image(const std::string& fileName);

// Plain files; false when the file cannot be created or the coder fails
// (what was written stays). JPEG drops the alpha; quality is 0..100.
bool WriteJPEGImage(const std::string& fileName, const Image& image, int quality);
bool WritePNGImage(const std::string& fileName, const Image& image);

// The JPEG 2000 decoder is optional: until InitJPEG2000 has found it (and
// after CloseJPEG2000), .j2k and .jp2 files are simply not found.
void InitJPEG2000();
void CloseJPEG2000();

}  // namespace ImageLib
