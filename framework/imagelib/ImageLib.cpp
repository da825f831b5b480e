// The image object, the size limit every decoder obeys, and the name probe
// with its alpha companions.
#include "framework/imagelib/ImageLib.h"

#include <cstddef>
#include <new>

namespace ImageLib {

Image::~Image() {
  if (ownsBits_) delete[] bits;
}

std::unique_ptr<Image> Image::Borrow(uint32_t* bits, int width, int height) {
  auto image = std::make_unique<Image>();
  image->bits = bits;
  image->width = width;
  image->height = height;
  image->ownsBits_ = false;
  return image;
}

bool Image::Allocate(int newWidth, int newHeight) {
  if (ownsBits_) delete[] bits;
  bits = nullptr;
  ownsBits_ = true;
  width = 0;
  height = 0;
  if (!SizeAllowed(newWidth, newHeight)) return false;
  // Zeroed: a decoder that stops early leaves the rest transparent black.
  try {
    bits = new uint32_t[static_cast<size_t>(newWidth) * newHeight]();
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = newWidth;
  height = newHeight;
  return true;
}

// An empty image is of no use to anyone, so zero sizes are refused too.
bool SizeAllowed(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return false;
  if (width > kMaxImageSide || height > kMaxImageSide) return false;
  return width * height <= kMaxImagePixels;
}

namespace {

using Reader = std::unique_ptr<Image> (*)(const std::string&);

struct Format {
  const char* extension;  // as the file name is built: lower case
  Reader read;
};

// Cheap formats first: a name without extension costs one failed open for
// each format tried before the one that exists.
constexpr Format kFormats[] = {
    {".tga", GetTGAImage}, {".jpg", GetJPEGImage},     {".gif", GetGIFImage},
    {".png", GetPNGImage}, {".j2k", GetJPEG2000Image}, {".jp2", GetJPEG2000Image},
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The position just after the last separator of either kind (0 when none).
size_t FilePartStart(const std::string& name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::unique_ptr<Image> GetColorImage(const std::string& name, std::string& base) {
  // The extension is the text from the last dot, unless that dot lies in a
  // folder name.
  std::string extension;
  base = name;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot >= FilePartStart(name)) {
    extension = name.substr(dot);
    base = name.substr(0, dot);
  }
  for (const Format& format : kFormats) {
    if (!extension.empty() && !EqualsIgnoringCase(extension, format.extension)) continue;
    if (std::unique_ptr<Image> image = format.read(base + format.extension)) return image;
  }
  return nullptr;
}

}  // namespace

namespace {
thread_local uint32_t tCurrentAlphaOnlyColor = kDefaultAlphaOnlyColor;
}  // namespace

uint32_t CurrentAlphaOnlyColor() { return tCurrentAlphaOnlyColor; }

ScopedAlphaOnlyColor::ScopedAlphaOnlyColor(uint32_t color) : previous_(tCurrentAlphaOnlyColor) {
  tCurrentAlphaOnlyColor = color;
}

ScopedAlphaOnlyColor::~ScopedAlphaOnlyColor() { tCurrentAlphaOnlyColor = previous_; }

std::unique_ptr<Image> GetImage(const std::string& name, bool lookForAlpha,
                                uint32_t alphaOnlyColor) {
  std::string base;
  std::unique_ptr<Image> image = GetColorImage(name, base);
  if (!lookForAlpha) return image;

  // "images/sky" looks for "images/_sky", then "images/sky_".
  const size_t filePart = FilePartStart(name);
  std::unique_ptr<Image> alpha =
      GetImage(name.substr(0, filePart) + "_" + name.substr(filePart), false);
  if (!alpha) alpha = GetImage(base + "_", false);
  if (!alpha) return image;

  // The companion's blue channel is the alpha.
  const size_t count = static_cast<size_t>(alpha->width) * alpha->height;
  if (image) {
    if (image->width == alpha->width && image->height == alpha->height) {
      for (size_t i = 0; i < count; ++i)
        image->bits[i] = (image->bits[i] & 0xFFFFFF) | ((alpha->bits[i] & 0xFF) << 24);
    }
    return image;
  }
  // The colour is given per load: a colour shared by all loads was changed
  // under one thread's feet by another's.
  const uint32_t color = alphaOnlyColor & 0xFFFFFF;
  for (size_t i = 0; i < count; ++i) alpha->bits[i] = (alpha->bits[i] << 24) | color;
  return alpha;
}

}  // namespace ImageLib
