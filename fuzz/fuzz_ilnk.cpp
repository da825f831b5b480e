// Image link files on arbitrary bytes: reading one never crashes, reads
// nothing past its first 1024 bytes, and the names built from it (the link
// path of a requested name, the texture path of the link) stay well formed:
// a texture never leaves the link's folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/imagelib/ImageLinkCache.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_ilnk";

// Splits at both slash kinds and compares whole segments, so "a/../b" and "..\x" match while
// "a..b" does not.
bool HasParentSegment(const std::string& path) {
  size_t start = 0;
  // The bound includes size() because a trailing slash leaves start there, where compare still
  // accepts an empty segment. After the last segment start is size() + 1, which ends the loop
  // before compare could throw.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void CheckTexturePath(const std::string& folder, const std::string& name) {
  using fuzz_support::Check;
  const std::string path = Kovra::ImageLinkCache::TexturePathOf(folder, name);
  // An empty path means no texture was taken, so the checks below bind only accepted names.
  if (path.empty()) return;
  // Tests the name alone, so a ".." in the caller's folder would not count against it.
  Check(!HasParentSegment(name), kTarget, "a texture name with '..' was taken");
  Check(path.find('\0') == std::string::npos, kTarget, "a texture path holds a zero byte");
  if (folder.empty()) {
    Check(path == name, kTarget, "without a folder the texture name must stand alone");
    Check(path[0] != '/' && path[0] != '\\', kTarget, "a texture path starts at the root");
  } else {
    Check(path == folder + "/" + name, kTarget, "the texture path is not folder/name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  using Kovra::ImageLinkCache;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Kovra::ImageLinkRecord record = ImageLinkCache::ParseLinkFile(bytes);
  if (size > ImageLinkCache::kMaxLinkFileBytes) {
    const Kovra::ImageLinkRecord head =
        ImageLinkCache::ParseLinkFile(bytes.substr(0, ImageLinkCache::kMaxLinkFileBytes));
    Check(record == head, kTarget, "bytes past the first 1024 changed the record");
  }
  Check(record.textureName.size() < ImageLinkCache::kMaxLinkFileBytes, kTarget,
        "the texture name is longer than the bytes read");
  Check(record.textureName.find('\n') == std::string::npos, kTarget,
        "a texture name runs over a line feed");
  // The search covers the whole input, so a key found only past the limit skips this check; the
  // comparison with the cut input above covers that case.
  if (bytes.find("rect=") == std::string_view::npos)
    Check(record.rect == Kovra::Rect(), kTarget, "a rectangle without a rect line");
  if (bytes.find("texture=") == std::string_view::npos)
    Check(record.textureName.empty(), kTarget, "a texture without a texture line");

  // The two calls reach both branches: no folder, then a folder joined with a slash.
  CheckTexturePath("", record.textureName);
  CheckTexturePath("images", record.textureName);

  // The bytes as a requested image name.
  const std::string name(bytes);
  const std::string linkPath = ImageLinkCache::LinkPathOf(name);
  // The length is tested first so that size() - 5 cannot wrap.
  Check(linkPath.size() >= 5 && linkPath.compare(linkPath.size() - 5, 5, ".ilnk") == 0, kTarget,
        "a link path without .ilnk");
  // Only the part before the suffix is compared, so the name may go on after it: a link path
  // "a/b.ilnk" fits the name "a/b.png".
  Check(linkPath.compare(0, linkPath.size() - 5, name, 0, linkPath.size() - 5) == 0, kTarget,
        "the link path does not start with the name");
  const std::string folder = ImageLinkCache::FolderOf(name);
  // An empty folder is let through because an empty name has nothing shorter.
  Check(folder.size() < name.size() || folder.empty(), kTarget, "the folder is the whole name");
  Check(name.compare(0, folder.size(), folder) == 0, kTarget, "the folder is not a prefix");
  return 0;
}
