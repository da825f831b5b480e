// Placeholder until the JPEG codec lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
std::unique_ptr<Image> GetJPEGImage(const std::string&) { return nullptr; }
bool WriteJPEGImage(const std::string&, const Image&, int) { return false; }
}  // namespace ImageLib
