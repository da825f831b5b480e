#pragma once
// What the resource manager needs of the program that holds it: shared
// display images by name, image files decoded into display images, whether
// drawing goes through the 3D device, the sound effects manager and the font
// host. The application implements it, so resources never see the
// application's own header.
#include <memory>
#include <string>

#include "framework/graphics/SharedImage.h"

namespace Kovra {

class DDImage;
class FontHost;
class SoundManager;

class ResourceHost {
 public:
  // A handle on the one shared image of the name and variant; *isNew tells
  // whether this call made (and loaded) the entry. The handle yields no image
  // when the file does not load.
  virtual SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                           bool* isNew = nullptr) = 0;
  // The file decoded into a new display image owned by the caller; null when
  // nothing decodes.
  virtual std::unique_ptr<DDImage> LoadImageFile(const std::string& path, bool commitBits) = 0;
  virtual bool Is3DActive() = 0;
  // Null while the program has none (before its initialisation).
  virtual SoundManager* GetSoundManager() = 0;
  // The host descriptor fonts load their images through.
  virtual FontHost* GetFontHost() = 0;

 protected:
  ~ResourceHost() = default;
};

}  // namespace Kovra
