#pragma once
// What the image-file fuzz targets share: the same bytes as a package entry,
// a package interface that counts the handles its readers leave open, and a
// pixel comparison.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "fuzz/fuzz_support.h"

namespace fuzz_support {

// A package holding the bytes as its one entry `name`.
inline std::string PackageOf(const char* target, const std::string& name,
                             const std::string& bytes) {
  Kovra::pak::DirectoryEntry entry;
  entry.name = name;
  entry.size = static_cast<uint32_t>(bytes.size());
  std::string out, error;
  Check(Kovra::pak::EncodeDirectory({entry}, out, error), target, "cannot build the package");
  std::string data = bytes;
  Kovra::pak::Scramble(data.data(), data.size());
  return out + data;
}

// Counts the handles its readers leave open.
class CountingPak : public PakInterface {
 public:
  PakFileHandle* FOpen(const std::string& name, const std::string& mode) override {
    PakFileHandle* handle = PakInterface::FOpen(name, mode);
    if (handle) ++open;
    return handle;
  }
  int FClose(PakFileHandle* handle) override {
    --open;
    return PakInterface::FClose(handle);
  }
  int open = 0;
};

inline bool SamePixels(const ImageLib::Image& a, const ImageLib::Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.bits, b.bits, size_t(a.width) * size_t(a.height) * 4) == 0;
}

}  // namespace fuzz_support
