#pragma once
// What images need of the program that holds them: the set of live images,
// the references on link targets, the display's native format, whether
// drawing goes through the 3D device, and new images for its display. The
// application implements it, so images never see the application's own
// header.
#include <cstdint>

namespace Kovra {

class Image;
class MemoryImage;
class NativeDisplay;

class ImageHost {
 public:
  virtual void AddMemoryImage(MemoryImage* image) = 0;
  virtual void RemoveMemoryImage(MemoryImage* image) = 0;
  // A link view holds one reference on its target; the target is deleted
  // with the last one given back.
  virtual void RetainLinkedTexture(Image* target) = 0;
  virtual void ReleaseLinkedTexture(Image* target) = 0;
  // The display, or null while there is none; its format fields stay 0
  // until its surfaces are made.
  virtual NativeDisplay* GetNativeDisplay() = 0;
  virtual bool Is3DActive() = 0;
  // Saturates the sum of two 8-bit channels: entry i is min(i, 255).
  virtual const uint8_t* GetAddClampTable() = 0;
  // The 3D back-end's textures of an image: copied back into its bits
  // (false when none are current), or dropped. A host without the back-end
  // has none.
  virtual bool ReadBackImageTexture(MemoryImage*) { return false; }
  virtual void RemoveImageTexture(MemoryImage*) {}
  // A new, empty image for the program's display (owned by the caller), for
  // code below the display that loads images. Null when the host makes no
  // display images; the caller then makes a plain memory image.
  virtual MemoryImage* NewDisplayImage() { return nullptr; }

 protected:
  ~ImageHost() = default;
};

// The program's image host, set while the application lives; images made
// while it is null stand alone.
extern ImageHost* gImageHost;

}  // namespace Kovra
