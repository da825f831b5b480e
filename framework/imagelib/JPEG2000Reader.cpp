// Placeholder until the JPEG 2000 reader lands.
#include "framework/imagelib/ImageLib.h"

namespace ImageLib {
std::unique_ptr<Image> GetJPEG2000Image(const std::string&) { return nullptr; }
void InitJPEG2000() {}
void CloseJPEG2000() {}
}  // namespace ImageLib
