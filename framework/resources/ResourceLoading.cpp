// The resource manager's groups, per-type loaders, access by id and
// deletion.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/resources/ResourceHost.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/xml/XMLParser.h"
#include "halvo/Log.h"

namespace Kovra {

namespace {

// Loaded state by type: an image whose handle yields a display image, a sound
// with an id, a font that exists.
bool IsLoaded(const ResourceManager::BaseRes& res) {
  // The casts rest on the type field alone, so a record's type must match its real class.
  // LoadNextResource uses the result to pass over what needs no work, and a released resource
  // counts as not loaded, so it can load again.
  switch (res.type) {
    case ResType_Image:
      return static_cast<const ResourceManager::ImageRes&>(res).image.GetDDImage() != nullptr;
    case ResType_Sound:
      return static_cast<const ResourceManager::SoundRes&>(res).soundId != -1;
    case ResType_Font:
      return static_cast<const ResourceManager::FontRes&>(res).font != nullptr;
  }
  return false;
}

// The static_cast is unchecked: Res must be the class whose records this map holds. An unknown id
// gives null and adds nothing to the map.
template <typename Res>
Res* FindRecord(const ResourceManager::ResMap& map, const std::string& id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : static_cast<Res*>(found->second.get());
}

bool IsTagSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// ---- Records ---------------------------------------------------------------------

void ResourceManager::ImageRes::DeleteResource() { image.Release(); }

// Setting the id back to -1 makes a second call do nothing and lets the sound load again. Without
// a host or sound manager the id is simply dropped.
void ResourceManager::SoundRes::DeleteResource() {
  if (soundId < 0) return;
  if (SoundManager* sounds = host != nullptr ? host->GetSoundManager() : nullptr)
    sounds->ReleaseSound(soundId);
  soundId = -1;
}

// The type set here is what IsLoaded and LoadNextResource go by when they cast a BaseRes to
// FontRes.
ResourceManager::FontRes::FontRes() { type = ResType_Font; }

ResourceManager::FontRes::~FontRes() { DeleteResource(); }

// The font goes before the strip, because an ImageFont made from a strip was handed a bare pointer
// to it while the record owns it. Both resets accept null, so the destructor may repeat this after
// an explicit release.
void ResourceManager::FontRes::DeleteResource() {
  font.reset();
  fontImage.reset();
}

// Sound records reach the sound manager through their host here, so the host must still be alive.
// The group lists hold plain pointers to records; they dangle once the maps are cleared and are
// dropped without being followed.
ResourceManager::~ResourceManager() {
  for (ResMap* map : {&imageMap, &soundMap, &fontMap}) {
    for (auto& entry : *map) entry.second->DeleteResource();
    map->clear();
  }
  groupMap.clear();
}

// ---- Groups ----------------------------------------------------------------------

void ResourceManager::StartLoadResources(const std::string& group) {
  errorText.clear();
  hasFailed = false;
  currentGroup = group;
  // An unknown group gets an empty list here, so loading it finds nothing to do and is no error.
  currentResList = &groupMap[group];
  currentResPos = 0;
  // Each start counts as one user of the group, even when everything in it is loaded already.
  // DeleteResources takes one user off again.
  ++groupCounts[group];
}

// Makes at most one load attempt per call, so a caller can do other work between resources. With
// three records of which the second is loaded, the first call loads the first, the next call skips
// to the third, and the one after returns false. False means either the end of the list or a
// failure; hasFailed tells them apart.
bool ResourceManager::LoadNextResource() {
  if (hasFailed || currentResList == nullptr) return false;
  while (currentResPos < currentResList->size()) {
    BaseRes* res = (*currentResList)[currentResPos++];
    // Records marked fromProgram are not loaded from a file here, nor by FetchImage or FetchFont.
    if (res->fromProgram || IsLoaded(*res)) continue;
    switch (res->type) {
      case ResType_Image:
        return DoLoadImage(static_cast<ImageRes*>(res));
      case ResType_Sound:
        return DoLoadSound(static_cast<SoundRes*>(res));
      case ResType_Font:
        return DoLoadFont(static_cast<FontRes*>(res));
    }
  }
  return false;
}

void ResourceManager::ResourceLoaded(BaseRes*) {}

void ResourceManager::MarkGroupLoaded(const std::string& group) { loadedGroups.insert(group); }

bool ResourceManager::LoadResources(const std::string& group) {
  errorText.clear();
  hasFailed = false;
  StartLoadResources(group);
  // The check follows StartLoadResources on purpose: a group that is loaded already still gains a
  // user, so that one user's DeleteResources does not release it under another.
  if (IsGroupLoaded(group)) return true;
  while (LoadNextResource()) {
  }
  // What loaded before a failure stays loaded; the group is not marked.
  if (hasFailed) return false;
  MarkGroupLoaded(group);
  return true;
}

bool ResourceManager::IsGroupLoaded(const std::string& group) const {
  return loadedGroups.count(group) != 0;
}

void ResourceManager::DeleteResources(const std::string& group) {
  // A group without a count is entered at 0 and not decremented, so its resources are released at
  // once. One started twice goes from 2 to 1 on the first call and keeps everything; the second
  // call reaches 0 and releases.
  const auto [count, added] = groupCounts.try_emplace(group, 0);
  if (!added) --count->second;
  // Another user of the group remains (or it was deleted more often than
  // started).
  if (count->second != 0) return;
  DeleteMap(&imageMap, group);
  DeleteMap(&soundMap, group);
  DeleteMap(&fontMap, group);
  loadedGroups.erase(group);
}

// An empty group name matches every record. The records themselves stay in the map, only what they
// loaded is released, so the ids remain valid and can be loaded again.
void ResourceManager::DeleteMap(ResMap* map, const std::string& group) {
  for (auto& entry : *map)
    if (group.empty() || entry.second->group == group) entry.second->DeleteResource();
}

// ---- Images ----------------------------------------------------------------------

bool ResourceManager::DoLoadImage(ImageRes* res) {
  if (app == nullptr) return Fail(FormatString("Failed to load image: %s", res->path.c_str()));
  bool isNew = false;
  SharedImageHandle handle;
  {
    // An image found only as its alpha companion takes the record's colour.
    ImageLib::ScopedAlphaOnlyColor color(res->alphaColor);
    handle = app->GetSharedImage(res->path, res->variant, &isNew);
  }
  DDImage* image = handle.GetDDImage();
  if (image == nullptr) return Fail(FormatString("Failed to load image: %s", res->path.c_str()));

  // Only the record that made the shared image merges its masks.
  if (isNew) {
    // Both masks replace the alpha byte rather than combine with it. When a record names both, the
    // grid is applied second and decides wherever its cels reach.
    if (!res->alphaImage.empty() && !LoadAlphaImage(res, image)) return false;
    if (!res->alphaGrid.empty() && !LoadAlphaGridImage(res, image)) return false;
  }

  image->CommitBits();
  // The record takes the handle only after the masks have merged, so a failure up to here leaves
  // its previous handle in place.
  res->image = handle;
  image->purgeRequested = res->purgeBits;
  if (res->ddSurface) {
    image->CommitBits();
    // Only an image without alpha is given a surface, and its bits are then marked for purging
    // even if the record did not ask for it.
    if (!image->HasAlpha) {
      image->wantsSurface = true;
      image->purgeRequested = true;
    }
  }
  if (res->palletize) {
    // With a surface already made, the application's pending reductions
    // palettize it later.
    if (!image->HasSurface()) {
      image->Palletize();
    } else {
      image->palletizeRequested = true;
    }
  }
  // These flags are only added. The image is shared, so flags set through another record with the
  // same path and variant remain.
  if (res->a4r4g4b4) image->textureFlags |= TextureFlag_A4R4G4B4;
  if (res->a8r8g8b8) image->textureFlags |= TextureFlag_A8R8G8B8;
  if (res->minSubdivide) image->textureFlags |= TextureFlag_MinSubdivide;
  // The image holds its animation data by a plain pointer. An earlier record may have set it on
  // the same shared image, so the old one is deleted before a copy of this record's takes its
  // place.
  if (res->animInfo.animType != AnimType_None) {
    delete image->animInfo;
    image->animInfo = new AnimInfo(res->animInfo);
  }
  image->numRows = res->rows;
  image->numCols = res->cols;
  // Purging waits until the end because the masks and palettizing above work on the image first.
  if (image->purgeRequested) image->PurgeBits();
  ResourceLoaded(res);
  return true;
}

bool ResourceManager::LoadAlphaImage(ImageRes* res, DDImage* image) {
  const std::unique_ptr<ImageLib::Image> alpha = ImageLib::GetImage(res->alphaImage, true);
  if (alpha == nullptr)
    return Fail(FormatString("Failed to load image: %s", res->alphaImage.c_str()));
  // The sizes must be equal, since one running index walks both pixel arrays below.
  if (alpha->width != image->GetWidth() || alpha->height != image->GetHeight())
    return Fail(FormatString("AlphaImage size mismatch between %s and %s", res->path.c_str(),
                             res->alphaImage.c_str()));
  uint32_t* bits = image->GetBits();
  if (bits == nullptr) return Fail(FormatString("Failed to load image: %s", res->path.c_str()));
  // The lowest byte of each mask pixel becomes the alpha and the colour is kept: image pixel
  // 0x00123456 with mask pixel 0xFF808080 becomes 0x80123456.
  const size_t count = static_cast<size_t>(alpha->width) * static_cast<size_t>(alpha->height);
  for (size_t i = 0; i < count; ++i)
    bits[i] = (bits[i] & 0xFFFFFF) | ((alpha->bits[i] & 0xFF) << 24);
  image->BitsChanged();
  return true;
}

// Stamps one mask the size of a single cel onto every cel of the image. An image of 100 by 60 with
// 2 rows and 5 columns has cels of 20 by 30, and the grid image must have exactly that size.
bool ResourceManager::LoadAlphaGridImage(ImageRes* res, DDImage* image) {
  const std::unique_ptr<ImageLib::Image> grid = ImageLib::GetImage(res->alphaGrid, true);
  if (grid == nullptr)
    return Fail(FormatString("Failed to load image: %s", res->alphaGrid.c_str()));
  // The cel size divides by the rows and columns: none (or fewer) counts as
  // one.
  int rows = res->rows;
  int cols = res->cols;
  if (rows < 1 || cols < 1) {
    Warnings().line() << "Image " << res->id << " has " << rows << " rows and " << cols
                      << " columns; its alpha grid counts each below 1 as 1";
    if (rows < 1) rows = 1;
    if (cols < 1) cols = 1;
  }
  const int width = image->GetWidth();
  // The division rounds down. With a width of 103 and 5 columns a cel is 20 wide, and the last 3
  // pixel columns keep the alpha they had.
  const int celWidth = width / cols;
  const int celHeight = image->GetHeight() / rows;
  // The grid image goes with this scope, whatever the outcome.
  if (grid->width != celWidth || grid->height != celHeight)
    return Fail(FormatString("GridAlphaImage size mismatch between %s and %s", res->path.c_str(),
                             res->alphaGrid.c_str()));
  uint32_t* bits = image->GetBits();
  if (bits == nullptr) return Fail(FormatString("Failed to load image: %s", res->path.c_str()));
  if (celWidth > 0 && celHeight > 0) {
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        for (int y = 0; y < celHeight; ++y) {
          // Start of line y of this cel in the full image. With width 100 and cels of 20 by 30,
          // row 1, column 2, y 3 gives (30 + 3) * 100 + 40 = 3340.
          uint32_t* out = bits + (static_cast<size_t>(row) * celHeight + y) * width +
                          static_cast<size_t>(col) * celWidth;
          const uint32_t* in = grid->bits + static_cast<size_t>(y) * celWidth;
          for (int x = 0; x < celWidth; ++x) out[x] = (out[x] & 0xFFFFFF) | ((in[x] & 0xFF) << 24);
        }
      }
    }
  }
  image->BitsChanged();
  return true;
}

// ---- Sounds ----------------------------------------------------------------------

bool ResourceManager::DoLoadSound(SoundRes* res) {
  SoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  // Without a sound manager (before the program's initialisation) nothing
  // can load.
  if (sounds == nullptr) return Fail(FormatString("Failed to load sound: %s", res->path.c_str()));
  const int id = sounds->GetFreeSoundId();
  if (id < 0) return Fail("Out of free sound ids");
  if (!sounds->LoadSound(id, res->path))
    return Fail(FormatString("Failed to load sound: %s", res->path.c_str()));
  // A negative volume means none was given, while 0.0 is a real setting and is applied.
  if (res->volume >= 0.0) sounds->SetBaseVolume(id, res->volume);
  if (res->pan != 0) sounds->SetBasePan(id, res->pan);
  // The id is stored only after the load succeeded, so a failed sound still counts as not loaded.
  res->soundId = id;
  ResourceLoaded(res);
  return true;
}

// ---- Fonts -----------------------------------------------------------------------

bool ResourceManager::DoLoadFont(FontRes* res) {
  std::unique_ptr<Font> font;
  // Only a system font can be made without the application. The check covers "!ref:" fonts as
  // well, though they use only other records.
  if (app == nullptr && !res->sysFont)
    return Fail(FormatString("Failed to load font: %s", res->path.c_str()));
  // The source is chosen in a fixed order: system font, image strip, reference to another font,
  // then descriptor file. A record with an image path therefore does not have its path read as a
  // reference.
  if (res->sysFont) {
    const bool bold = res->bold && !IsWindows9x();
    font = std::make_unique<SysFont>(res->path, res->size, bold, res->italic, res->underline);
  } else if (!res->imagePath.empty()) {
    std::unique_ptr<DDImage> strip = app->LoadImageFile(res->imagePath, true);
    if (strip == nullptr)
      return Fail(FormatString("Failed to load image: %s", res->imagePath.c_str()));
    // The record keeps the strip even when the font then fails, until it is
    // released.
    res->fontImage = std::move(strip);
    font = std::make_unique<ImageFont>(res->fontImage.get(), res->path);
  } else if (res->path.compare(0, 5, "!ref:") == 0) {
    const std::string refId = res->path.substr(5);
    // PeekFont does not load, so the referenced font must be loaded before this one, for instance
    // by standing earlier in the group.
    Font* referenced = PeekFont(refId);
    if (referenced == nullptr) return Fail("Ref font not found: " + refId);
    // The record owns the duplicate, so releasing either font record leaves the other's font
    // object in place.
    font.reset(referenced->Duplicate());
  } else {
    font = std::make_unique<ImageFont>(app->GetFontHost(), res->path);
  }

  // A SysFont gives null here and skips both the data check and the tags.
  if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
    if (imageFont->fontData == nullptr || !imageFont->fontData->loaded)
      return Fail(FormatString("Failed to load font: %s", res->path.c_str()));
    if (!res->tags.empty()) {
      const std::string& tags = res->tags;
      size_t pos = 0;
      // Splits the tags at runs of separators. "bold, shadow" gives "bold" from 0 to 4, then skips
      // the comma and blank and gives "shadow".
      while (pos < tags.size()) {
        while (pos < tags.size() && IsTagSeparator(tags[pos])) ++pos;
        size_t end = pos;
        while (end < tags.size() && !IsTagSeparator(tags[end])) ++end;
        // After trailing separators end equals pos, and no empty tag is added.
        if (end > pos) imageFont->AddTag(tags.substr(pos, end - pos));
        pos = end;
      }
      imageFont->Prepare();
    }
  }
  // The font reaches the record only now, so a failure above leaves the record's font as it was.
  res->font = std::move(font);
  ResourceLoaded(res);
  return true;
}

// ---- Access by id ----------------------------------------------------------------

SharedImageHandle ResourceManager::FetchImage(const std::string& id) {
  ImageRes* res = FindRecord<ImageRes>(imageMap, id);
  if (res == nullptr) return SharedImageHandle();
  // Loads on first use. This neither counts a user nor marks the group as loaded, and a group's
  // release also releases what was fetched here.
  if (res->image.GetDDImage() != nullptr) return res->image;
  if (!res->fromProgram && DoLoadImage(res)) return res->image;
  return SharedImageHandle();
}

// The record keeps ownership of the font. The pointer is good only until the record is released,
// by DeleteResources or with the manager.
Font* ResourceManager::FetchFont(const std::string& id) {
  FontRes* res = FindRecord<FontRes>(fontMap, id);
  if (res == nullptr) return nullptr;
  if (res->font != nullptr) return res->font.get();
  if (!res->fromProgram && DoLoadFont(res)) return res->font.get();
  return nullptr;
}

// Does not load: the handle of a known but unloaded record yields no image.
SharedImageHandle ResourceManager::PeekImage(const std::string& id) {
  ImageRes* res = FindRecord<ImageRes>(imageMap, id);
  return res != nullptr ? res->image : SharedImageHandle();
}

// An unknown id and a font not loaded yet both give null.
Font* ResourceManager::PeekFont(const std::string& id) {
  FontRes* res = FindRecord<FontRes>(fontMap, id);
  return res != nullptr ? res->font.get() : nullptr;
}

SharedImageHandle ResourceManager::GetImageOrThrow(const std::string& id) {
  ImageRes* res = FindRecord<ImageRes>(imageMap, id);
  if (res != nullptr && res->image.GetDDImage() != nullptr) return res->image;
  // Fail comes first because the exception takes its message from GetErrorText.
  Fail(FormatString("Image resource not found: %s", id.c_str()));
  throw ResourceManagerException(GetErrorText());
}

int ResourceManager::GetSoundOrThrow(const std::string& id) {
  SoundRes* res = FindRecord<SoundRes>(soundMap, id);
  // Like the image and font forms, this does not load: a known sound that is not loaded throws
  // just as an unknown id does.
  if (res != nullptr && res->soundId != -1) return res->soundId;
  Fail(FormatString("Sound resource not found: %s", id.c_str()));
  throw ResourceManagerException(GetErrorText());
}

Font* ResourceManager::GetFontOrThrow(const std::string& id) {
  FontRes* res = FindRecord<FontRes>(fontMap, id);
  if (res != nullptr && res->font != nullptr) return res->font.get();
  Fail(FormatString("Font resource not found: %s", id.c_str()));
  throw ResourceManagerException(GetErrorText());
}

// ---- Counting --------------------------------------------------------------------

int ResourceManager::CountGroup(const ResMap& map, const std::string& group) const {
  int count = 0;
  for (const auto& entry : map) {
    const BaseRes& res = *entry.second;
    // An empty group counts every record, those from the program included; a named group leaves
    // those out. Three records in a group, one of them from the program, count as 2 by name and 3
    // with an empty name.
    if (group.empty() || (res.group == group && !res.fromProgram)) ++count;
  }
  return count;
}

int ResourceManager::GetNumImages(const std::string& group) const {
  return CountGroup(imageMap, group);
}

int ResourceManager::GetNumSounds(const std::string& group) const {
  return CountGroup(soundMap, group);
}

int ResourceManager::GetNumFonts(const std::string& group) const {
  return CountGroup(fontMap, group);
}

// The counts cover records whether loaded or not, so the sum can serve as a total before loading
// begins.
int ResourceManager::GetNumResources(const std::string& group) const {
  return GetNumImages(group) + GetNumSounds(group) + GetNumFonts(group);
}

}  // namespace Kovra
