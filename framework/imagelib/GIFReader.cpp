// Placeholder until the GIF reader lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
std::unique_ptr<Image> GetGIFImage(const std::string&) { return nullptr; }
}  // namespace ImageLib
