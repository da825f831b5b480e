#pragma once
// What the image-file fuzz targets share: the same bytes as a package entry,
// a package interface that counts the handles its readers leave open, and a
// pixel comparison.
#include <cstdint>
#include <cstring>
#include <memory>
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

// One input read three ways: as a file by `reader`, as a package entry by
// `reader`, and by name through the probe with the same bytes as its own
// alpha companion ("_in.<ext>"). Every way leaves no file open and all three
// agree on whether the bytes load. An image above `morePixels` is returned
// alone: a few bytes can ask for the largest allowed image, and reading it
// twice more would only slow the run down.
struct ThreeReads {
  std::unique_ptr<ImageLib::Image> file, entry, probed;
};
inline ThreeReads ReadThreeWays(const char* target, const std::string& bytes, const char* ext,
                                std::unique_ptr<ImageLib::Image> (*reader)(const std::string&),
                                int64_t morePixels) {
  const std::string folder = ScratchFolder(target);
  const std::string in = folder + "in." + ext;
  WriteFile(target, in, bytes.data(), bytes.size());
  WriteFile(target, folder + "_in." + ext, bytes.data(), bytes.size());
  const std::string package = PackageOf(target, std::string(ext) + "\\entry." + ext, bytes);
  WriteFile(target, folder + "images.pak", package.data(), package.size());

  CountingPak pak;
  Check(pak.AddPakFile(folder + "images.pak"), target, "cannot add the package");
  const Published published(&pak);

  ThreeReads reads;
  reads.file = reader(in);
  Check(pak.open == 0, target, "a file left open");
  if (reads.file != nullptr) {
    Check(
        ImageLib::SizeAllowed(reads.file->width, reads.file->height) && reads.file->bits != nullptr,
        target, "a size not allowed");
    if (int64_t{reads.file->width} * reads.file->height > morePixels) return reads;
  }
  reads.entry = reader(std::string(ext) + "/Entry." + ext);
  Check(pak.open == 0, target, "a package entry left open");
  Check((reads.file == nullptr) == (reads.entry == nullptr), target,
        "the package entry loads otherwise");
  reads.probed = ImageLib::GetImage(folder + "in", true, 0x123456);
  Check(pak.open == 0, target, "a probed file left open");
  Check((reads.file == nullptr) == (reads.probed == nullptr), target, "the probe loads otherwise");
  if (reads.file == nullptr) return reads;

  Check(SamePixels(*reads.file, *reads.entry), target, "the package entry reads otherwise");
  Check(reads.probed->width == reads.file->width && reads.probed->height == reads.file->height,
        target, "the probe's size differs");
  const size_t count = static_cast<size_t>(reads.file->width) * reads.file->height;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = reads.file->bits[i];
    Check(reads.probed->bits[i] == ((p & 0xFFFFFF) | (p & 0xFF) << 24), target,
          "the companion's alpha is not its blue");
  }
  return reads;
}

}  // namespace fuzz_support
