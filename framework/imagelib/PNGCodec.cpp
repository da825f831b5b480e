// Placeholder until the PNG codec lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
std::unique_ptr<Image> GetPNGImage(const std::string&) { return nullptr; }
bool WritePNGImage(const std::string&, const Image&) { return false; }
}  // namespace ImageLib
