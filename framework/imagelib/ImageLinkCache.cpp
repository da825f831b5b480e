#include "framework/imagelib/ImageLinkCache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"

namespace Kovra {

namespace {

constexpr std::string_view kRectKey = "rect=";
constexpr std::string_view kTextureKey = "texture=";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// An optionally signed decimal after blanks. A number beyond the int range
// is not read, which ends the list like any other unreadable number.
bool ReadInt(std::string_view text, size_t& pos, int& value) {
  size_t p = pos;
  SkipBlanks(text, p);
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !IsDigit(text[p])) return false;
  int64_t magnitude = 0;
  while (p < text.size() && IsDigit(text[p])) {
    magnitude = magnitude * 10 + (text[p++] - '0');
    if (magnitude > int64_t{INT_MAX} + 1) return false;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) return false;
  value = static_cast<int>(signedValue);
  pos = p;
  return true;
}

// Any one character after blanks, digits included: "1 2 3 4" reads the
// 2 and the 4 as separators.
bool ReadSeparator(std::string_view text, size_t& pos) {
  SkipBlanks(text, pos);
  if (pos >= text.size()) return false;
  ++pos;
  return true;
}

void ApplyRect(std::string_view text, Rect& rect) {
  int values[4] = {};
  int count = 0;
  size_t pos = 0;
  int value = 0;
  while (ReadInt(text, pos, value)) {
    if (count < 4) values[count] = value;
    ++count;
    if (!ReadSeparator(text, pos)) break;
  }
  if (count == 4) rect = Rect(values[0], values[1], values[2], values[3]);
}

void ApplyLine(std::string_view line, ImageLinkRecord& record) {
  if (line.substr(0, kRectKey.size()) == kRectKey) {
    ApplyRect(line.substr(kRectKey.size()), record.rect);
  } else if (line.substr(0, kTextureKey.size()) == kTextureKey) {
    record.textureName = std::string(line.substr(kTextureKey.size()));
  }
}

std::unique_ptr<MemoryImage> NewImage() {
  if (gImageHost != nullptr) {
    if (MemoryImage* image = gImageHost->NewDisplayImage())
      return std::unique_ptr<MemoryImage>(image);
  }
  return std::make_unique<MemoryImage>();
}

bool InsideTexture(const Rect& rect, const MemoryImage& texture) {
  return int64_t{rect.x} + rect.width <= texture.GetWidth() &&
         int64_t{rect.y} + rect.height <= texture.GetHeight();
}

}  // namespace

ImageLinkCache& ImageLinkCache::Instance() {
  static ImageLinkCache* const instance = new ImageLinkCache();
  return *instance;
}

// ---- The steps of a load ---------------------------------------------------------

ImageLinkRecord ImageLinkCache::ParseLinkFile(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), kMaxLinkFileBytes));
  ImageLinkRecord record;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    // The byte before the line feed goes with it. A line feed right after
    // another (or at the very start) has no byte of its own to drop: that
    // empty line is skipped.
    if (i > start) ApplyLine(bytes.substr(start, i - 1 - start), record);
    start = i + 1;
  }
  ApplyLine(bytes.substr(start), record);
  return record;
}

std::string ImageLinkCache::LinkPathOf(const std::string& name) {
  // A dot in a folder name is no extension: "my.images/button" links
  // through "my.images/button.ilnk".
  const size_t dot = name.rfind('.');
  const size_t separator = name.find_last_of("/\\");
  const bool hasExtension =
      dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return (hasExtension ? name.substr(0, dot) : name) + ".ilnk";
}

std::string ImageLinkCache::FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string ImageLinkCache::TexturePathOf(const std::string& folder,
                                          const std::string& textureName) {
  if (textureName.empty() || textureName.find('\0') != std::string::npos) return std::string();
  // The name comes from a data file: it stays inside the link's folder.
  if (textureName[0] == '/' || textureName[0] == '\\') return std::string();
  if (textureName.size() >= 2 && textureName[1] == ':') return std::string();
  size_t start = 0;
  while (start <= textureName.size()) {
    size_t end = textureName.find_first_of("/\\", start);
    if (end == std::string::npos) end = textureName.size();
    if (textureName.compare(start, end - start, "..") == 0) return std::string();
    start = end + 1;
  }
  // Without a folder the name stands alone: "/" + name would be a path
  // from the root of the file system.
  return folder.empty() ? textureName : folder + "/" + textureName;
}

// ---- The cache -------------------------------------------------------------------

bool ImageLinkCache::GetLinkRecord(const std::string& linkPath, ImageLinkRecord* record) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = records_.find(linkPath);
    if (it != records_.end()) {
      *record = it->second;
      return true;
    }
  }
  // Read without the lock; should two threads read the same file at once,
  // the first record stored is the one kept.
  if (!PakFileExists(linkPath)) return false;
  PakFileHandle* file = PakFOpen(linkPath, "rb");
  if (file == nullptr) return false;
  std::string bytes(kMaxLinkFileBytes, '\0');
  bytes.resize(PakFRead(bytes.data(), 1, bytes.size(), file));
  PakFClose(file);
  ImageLinkRecord parsed = ParseLinkFile(bytes);

  std::lock_guard<std::mutex> guard(lock_);
  *record = records_.try_emplace(linkPath, std::move(parsed)).first->second;
  return true;
}

MemoryImage* ImageLinkCache::AcquireTexture(const std::string& texturePath, const Rect& rect,
                                            bool commit) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = textures_.find(texturePath);
    if (it != textures_.end()) {
      MemoryImage* texture = it->second.get();
      if (!InsideTexture(rect, *texture)) return nullptr;
      ++refs_[texture].count;
      return texture;
    }
  }

  // Decoded without the lock, so other links are served meanwhile.
  std::unique_ptr<ImageLib::Image> decoded = ImageLib::GetImage(texturePath);
  if (decoded == nullptr) return nullptr;
  std::shared_ptr<MemoryImage> made(NewImage().release());
  made->filePath = texturePath;
  made->SetBits(decoded->bits, decoded->width, decoded->height, commit);
  decoded.reset();

  // Whatever is not kept is deleted when this function returns, after the
  // lock is left.
  std::shared_ptr<MemoryImage> unused;
  std::lock_guard<std::mutex> guard(lock_);
  auto [it, inserted] = textures_.try_emplace(texturePath, made);
  MemoryImage* texture = it->second.get();
  if (!inserted) unused = std::move(made);  // another thread loaded it first
  if (!InsideTexture(rect, *texture)) {
    if (inserted) {
      unused = std::move(it->second);
      textures_.erase(it);
    }
    return nullptr;
  }
  TextureRef& ref = refs_[texture];
  if (inserted) ref.path = texturePath;
  ++ref.count;
  return texture;
}

std::unique_ptr<MemoryImage> ImageLinkCache::LoadImageLink(const std::string& name, bool commit) {
  ImageLinkRecord record;
  if (!GetLinkRecord(LinkPathOf(name), &record)) return nullptr;
  const std::string texturePath = TexturePathOf(FolderOf(name), record.textureName);
  if (texturePath.empty()) return nullptr;
  const Rect& rect = record.rect;
  if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0) return nullptr;
  MemoryImage* texture = AcquireTexture(texturePath, rect, commit);
  if (texture == nullptr) return nullptr;
  std::unique_ptr<MemoryImage> view = NewImage();
  view->SetLink(texture, rect);
  return view;
}

void ImageLinkCache::RetainTexture(Image* texture) {
  if (texture == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  TextureRef& ref = refs_[texture];
  if (ref.count == 0) ref.adopted.reset(texture);
  ++ref.count;
}

void ImageLinkCache::ReleaseTexture(Image* texture) {
  if (texture == nullptr) return;
  // Deleted after the lock is left: a texture's destructor takes the
  // display's lock, and one that is itself a view releases its own target.
  std::shared_ptr<MemoryImage> loaded;
  std::unique_ptr<Image> adopted;
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = refs_.find(texture);
  if (it == refs_.end()) return;
  if (--it->second.count > 0) return;
  if (!it->second.path.empty()) {
    const auto loadedIt = textures_.find(it->second.path);
    if (loadedIt != textures_.end() && loadedIt->second.get() == texture) {
      loaded = std::move(loadedIt->second);
      textures_.erase(loadedIt);
    }
  }
  adopted = std::move(it->second.adopted);
  refs_.erase(it);
}

// ---- What the cache holds --------------------------------------------------------

int ImageLinkCache::ReferenceCount(const Image* texture) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = refs_.find(texture);
  return it == refs_.end() ? 0 : it->second.count;
}

MemoryImage* ImageLinkCache::FindTexture(const std::string& texturePath) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = textures_.find(texturePath);
  return it == textures_.end() ? nullptr : it->second.get();
}

bool ImageLinkCache::FindLinkRecord(const std::string& linkPath, ImageLinkRecord* record) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = records_.find(linkPath);
  if (it == records_.end()) return false;
  if (record != nullptr) *record = it->second;
  return true;
}

}  // namespace Kovra
