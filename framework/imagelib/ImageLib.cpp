// Placeholder until the image loader lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
Image::~Image() {
  if (ownsBits_) delete[] bits;
}
std::unique_ptr<Image> GetImage(const std::string&, bool, uint32_t) { return nullptr; }
}  // namespace ImageLib
