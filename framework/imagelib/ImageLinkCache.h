#pragma once
// Image links: a small text file "<name>.ilnk" standing where an image file
// would be makes that image a rectangle of a larger texture, so that many
// small pictures share one texture file. The one cache of the process reads
// each link file once, loads each texture once, hands out view images on
// it, counts the views per texture and lets the texture go with the last
// view. Images are made through the program's image host, since this layer
// sees no display.
//
// A link file: only its first 1024 bytes count. Lines end with a line feed,
// and the byte before each line feed goes with it (so CRLF lines come out
// clean, and LF-only lines lose their last character); the bytes after the
// last line feed form the last line whole. "rect=x,y,w,h" sets the
// rectangle (exactly four integers, each followed by one separator
// character, blanks allowed before either), "texture=<name>" the texture
// file, named relative to the link's folder; later lines win, others are
// ignored.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/base/Rect.h"

namespace Kovra {

class Image;
class MemoryImage;

// What one link file says; all empty until its lines set them.
struct ImageLinkRecord {
  Rect rect;
  std::string textureName;

  bool operator==(const ImageLinkRecord&) const = default;
};

class ImageLinkCache {
 public:
  static constexpr size_t kMaxLinkFileBytes = 1024;

  // The process's cache. It is never destroyed, so images released while
  // the process ends still find it.
  static ImageLinkCache& Instance();

  // ---- The steps of a load, without files ----------------------------------
  // The record that a link file's bytes describe.
  static ImageLinkRecord ParseLinkFile(std::string_view bytes);
  // The requested name with its extension (a last '.' after the last
  // separator) replaced by ".ilnk".
  static std::string LinkPathOf(const std::string& name);
  // The part of the name before its last '/', or empty.
  static std::string FolderOf(const std::string& name);
  // The texture file of a link in `folder`: the folder, '/' and the name;
  // the name alone when there is no folder. Empty (no texture) when the
  // name is empty or would leave the link's folder: absolute, a drive
  // letter, a ".." segment or a zero byte.
  static std::string TexturePathOf(const std::string& folder, const std::string& textureName);

  // ---- The cache -------------------------------------------------------------
  // A new view on the texture of the link that stands for `name`, owned by
  // the caller; null when there is no link file, it names no texture, the
  // texture does not decode, or the rectangle does not lie inside the
  // texture (then the caller decodes an image file of the name itself).
  // `commit` goes to the texture's SetBits. The link record stays cached
  // whatever the outcome.
  std::unique_ptr<MemoryImage> LoadImageLink(const std::string& name, bool commit);

  // One more reference on a texture, for a copy of a view. An image the
  // cache does not know yet is taken over with this first reference and
  // deleted with its last one, as the texture of a link is.
  void RetainTexture(Image* texture);
  // Gives one reference back; the last one drops the texture. Nothing
  // happens for an image the cache does not count.
  void ReleaseTexture(Image* texture);

  // ---- What the cache holds --------------------------------------------------
  // References held on the image; 0 when it is not counted.
  int ReferenceCount(const Image* texture) const;
  // The loaded texture of a texture path, or null.
  MemoryImage* FindTexture(const std::string& texturePath) const;
  // False when the link file was never read.
  bool FindLinkRecord(const std::string& linkPath, ImageLinkRecord* record) const;

 private:
  struct TextureRef {
    std::string path;  // empty for an image taken over by RetainTexture
    int count = 0;
    std::unique_ptr<Image> adopted;
  };

  ImageLinkCache() = default;

  bool GetLinkRecord(const std::string& linkPath, ImageLinkRecord* record);
  MemoryImage* AcquireTexture(const std::string& texturePath, const Rect& rect, bool commit);

  // Guards the three maps. Images are never made or deleted while it is
  // held: their constructors and destructors take the display's lock, and a
  // deleted texture may itself be a view that comes back here.
  mutable std::mutex lock_;
  std::map<std::string, ImageLinkRecord> records_;
  std::map<std::string, std::shared_ptr<MemoryImage>> textures_;
  std::map<const Image*, TextureRef> refs_;
};

}  // namespace Kovra
