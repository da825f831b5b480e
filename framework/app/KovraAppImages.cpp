// The application's images: the set of live images, the shared images with
// their loading and purge, loading an image file into a display image, the
// image copies, and the link-view references the image link cache counts.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/imagelib/ImageLinkCache.h"

namespace Kovra {

namespace {

std::unique_ptr<DDImage> MakeDisplayImage(DDInterface* display) {
  // Without a display the image still registers with the program's host.
  return display != nullptr ? std::make_unique<DDImage>(display) : std::make_unique<DDImage>();
}

// Copies the part of `source` under `rect` into `copy` (of the rectangle's
// size, transparent) word for word, following link views to the pixels
// they show. Drawing the source in instead would lay it over the
// transparent image, which takes 1/256 off every colour channel. False
// when the pixels cannot be reached this way.
bool CopyPixels(Image* source, const Rect& rect, DDImage& copy) {
  const Rect part = rect.Intersection(Rect(0, 0, source->GetWidth(), source->GetHeight()));
  if (part.width <= 0 || part.height <= 0) return true;
  Image* from = source;
  Rect fromRect = part;
  for (int depth = 0; from->linkTarget != nullptr; ++depth) {
    if (depth == 16 || !MoveSourceToLinkTarget(from, fromRect)) return false;
  }
  auto* memory = dynamic_cast<MemoryImage*>(from);
  if (memory == nullptr ||
      fromRect.Intersection(Rect(0, 0, memory->GetWidth(), memory->GetHeight())) != fromRect)
    return false;
  const uint32_t* in = memory->GetBits();
  uint32_t* out = copy.GetBits();
  if (in == nullptr || out == nullptr) return false;
  const size_t inPitch = static_cast<size_t>(memory->GetWidth());
  const size_t outPitch = static_cast<size_t>(copy.GetWidth());
  const size_t toX = static_cast<size_t>(int64_t{part.x} - rect.x);
  const size_t toY = static_cast<size_t>(int64_t{part.y} - rect.y);
  for (int row = 0; row < part.height; ++row) {
    std::memcpy(out + (toY + row) * outPitch + toX,
                in + (static_cast<size_t>(fromRect.y) + row) * inPitch + fromRect.x,
                static_cast<size_t>(part.width) * sizeof(uint32_t));
  }
  copy.BitsChanged();
  return true;
}

}  // namespace

// ---- Live images -----------------------------------------------------------------

// The live and shared images are guarded by the display lock, since images
// are made and destroyed on the loading thread too; before a display exists
// a lock of the application's own stands in.
CriticalSection& KovraAppBase::ImageLock() {
  return ddInterface != nullptr ? ddInterface->lock : imageLockWithoutDisplay;
}

NativeDisplay* KovraAppBase::GetNativeDisplay() { return ddInterface; }

void KovraAppBase::AddMemoryImage(MemoryImage* image) {
  CriticalSectionLock lock(ImageLock());
  liveImages.insert(image);
}

void KovraAppBase::RemoveMemoryImage(MemoryImage* image) {
  CriticalSectionLock lock(ImageLock());
  liveImages.erase(image);
  if (ddInterface != nullptr) ddInterface->ForgetImage(image);
}

void KovraAppBase::RemoveImageTexture(MemoryImage* image) {
  if (ddInterface != nullptr) ddInterface->ForgetImage(image);
}

bool KovraAppBase::ReadBackImageTexture(MemoryImage* image) {
  return ddInterface != nullptr && ddInterface->d3dInterface != nullptr &&
         ddInterface->d3dInterface->ReadBackImage(image);
}

MemoryImage* KovraAppBase::NewDisplayImage() { return MakeDisplayImage(ddInterface).release(); }

// ---- Link views ------------------------------------------------------------------

void KovraAppBase::RetainLinkedTexture(Image* target) {
  ImageLinkCache::Instance().RetainTexture(target);
}

// A target the cache never counted is left alone, so a stray release can
// never free an image twice.
void KovraAppBase::ReleaseLinkedTexture(Image* target) {
  ImageLinkCache::Instance().ReleaseTexture(target);
}

// ---- Shared images ---------------------------------------------------------------

SharedImageHandle KovraAppBase::GetSharedImage(const std::string& fileName,
                                               const std::string& variant, bool* isNew) {
  const std::pair<std::string, std::string> key(StringToUpper(fileName), StringToUpper(variant));
  SharedImageHandle handle;
  SharedImageEntry* entry = nullptr;
  bool inserted = false;
  {
    CriticalSectionLock lock(ImageLock());
    const auto found = sharedImages.try_emplace(key);
    entry = &found.first->second;
    inserted = found.second;
    if (inserted) {
      entry->purgeFlag = &purgeSharedImages;
      std::lock_guard<std::mutex> loadGuard(sharedImageLoadLock);
      entry->loading = true;
      entry->loader = std::this_thread::get_id();
    }
    // Counted before the lock is left, so no purge can take the entry.
    handle = entry;
  }
  if (isNew != nullptr) *isNew = inserted;

  if (!inserted) {
    // The entry is filled outside the display lock; a caller that comes
    // while it is being filled waits for the image rather than taking an
    // empty entry. The loading thread itself (a load that asks for its own
    // name again) does not wait for itself.
    std::unique_lock<std::mutex> loadGuard(sharedImageLoadLock);
    if (entry->loader != std::this_thread::get_id())
      sharedImageLoaded.wait(loadGuard, [entry] { return !entry->loading; });
    return handle;
  }

  auto finish = [this, entry](std::unique_ptr<DDImage> image) {
    {
      std::lock_guard<std::mutex> loadGuard(sharedImageLoadLock);
      entry->ddImage = image.get();
      entry->image = image.release();
      entry->loading = false;
      entry->loader = std::thread::id();
    }
    sharedImageLoaded.notify_all();
  };
  std::unique_ptr<DDImage> image;
  try {
    // A name starting with '!' is an image the caller draws itself: it never
    // reaches the file system.
    if (!fileName.empty() && fileName[0] == '!') {
      image = MakeDisplayImage(ddInterface);
    } else {
      image = LoadImageFile(fileName, false);
    }
  } catch (...) {
    finish(nullptr);
    throw;
  }
  finish(std::move(image));
  return handle;
}

void KovraAppBase::PurgeUnusedSharedImages() {
  if (!purgeSharedImages.load()) return;
  std::vector<decltype(sharedImages)::node_type> purged;
  {
    CriticalSectionLock lock(ImageLock());
    purgeSharedImages = false;
    for (auto it = sharedImages.begin(); it != sharedImages.end();) {
      const auto next = std::next(it);
      if (it->second.refCount.load() == 0) purged.push_back(sharedImages.extract(it));
      it = next;
    }
  }
  // The images are deleted after the display lock is left: a purged image
  // may be a link view, whose destructor takes the link cache's lock, and
  // that lock is never taken inside the display's.
  purged.clear();
}

// ---- Loading and copying ---------------------------------------------------------

std::unique_ptr<DDImage> KovraAppBase::LoadImageFile(const std::string& path, bool commitBits) {
  if (std::unique_ptr<MemoryImage> view =
          ImageLinkCache::Instance().LoadImageLink(path, commitBits)) {
    if (auto* display = dynamic_cast<DDImage*>(view.get())) {
      view.release();
      return std::unique_ptr<DDImage>(display);
    }
  }
  // The colour of an image found only as its alpha companion is the one the
  // calling thread's loader asked for (a resource's alphacolor).
  std::unique_ptr<ImageLib::Image> decoded =
      ImageLib::GetImage(path, true, ImageLib::CurrentAlphaOnlyColor());
  if (decoded == nullptr) return nullptr;
  std::unique_ptr<DDImage> image = MakeDisplayImage(ddInterface);
  image->filePath = path;
  image->SetBits(decoded->bits, decoded->width, decoded->height, commitBits);
  return image;
}

std::unique_ptr<DDImage> KovraAppBase::CopyImageRegion(Image* image, const Rect& rect) {
  if (image == nullptr || rect.width < 0 || rect.height < 0) return nullptr;
  // The source is drawn at (-x, -y), which must be an int too.
  if (rect.x == INT32_MIN || rect.y == INT32_MIN) return nullptr;
  std::unique_ptr<DDImage> copy = MakeDisplayImage(ddInterface);
  copy->Create(rect.width, rect.height);
  if (copy->GetWidth() != rect.width || copy->GetHeight() != rect.height) return nullptr;
  if (!CopyPixels(image, rect, *copy)) {
    Graphics g(copy.get());
    g.DrawImage(image, -rect.x, -rect.y);
  }
  copy->CopyAttributes(image);
  return copy;
}

std::unique_ptr<DDImage> KovraAppBase::CopyImage(Image* image) {
  if (image == nullptr) return nullptr;
  return CopyImageRegion(image, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

}  // namespace Kovra
