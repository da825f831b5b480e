// Placeholder until the TGA reader lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
std::unique_ptr<Image> GetTGAImage(const std::string&) { return nullptr; }
}  // namespace ImageLib
