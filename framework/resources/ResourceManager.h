#pragma once
// The resource manager: reads resource manifests (XML files naming every
// image, sound and font by id, in resource groups) into records, and loads
// the records' objects group by group or one by one.
//
// Where each member is defined:
//   ResourceManager.cpp   construction, errors, the manifest reader
//   ResourceLoading.cpp   groups, the per-type loaders, access by id,
//                         deletion
//
// Reading a manifest loads nothing. A group is started (its count goes up),
// loaded one resource per LoadNextResource or whole by LoadResources, and
// marked loaded; DeleteResources takes its count down and releases its
// objects when the count comes back to 0. Only the first error counts until
// the next group start clears it. The manager takes no lock: one thread at a
// time.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/graphics/SharedImage.h"

namespace halvo {
class LogChannel;
}

namespace Kovra {

class DDImage;
class Font;
class MemoryImage;
class ResourceHost;
class XMLElement;
class XMLParser;

enum ResourceType {
  ResType_Image = 0,
  ResType_Sound = 1,
  ResType_Font = 2,
};

// Raised by the throwing accessors, with the manager's error text.
class ResourceManagerException : public std::exception {
 public:
  explicit ResourceManagerException(const std::string& errorText) : text(errorText) {}
  // The standard message stays unset: callers show `text`.
  std::string text;
};

class ResourceManager {
 public:
  class BaseRes {
   public:
    BaseRes() = default;
    BaseRes(const BaseRes&) = delete;
    BaseRes& operator=(const BaseRes&) = delete;

    virtual ~BaseRes() = default;
    // Releases the loaded object; the record stays, ready to load again.
    virtual void DeleteResource() {}

    int type = ResType_Image;
    std::string id;
    std::string group;
    std::string path;
    // Every attribute of the manifest element, as written.
    std::map<std::wstring, std::wstring> attributes;
    // The path is "!program": the program supplies the object itself.
    bool fromProgram = false;
  };

  class ImageRes : public BaseRes {
   public:
    ImageRes() { type = ResType_Image; }
    void DeleteResource() override;

    SharedImageHandle image;
    std::string alphaImage;
    std::string alphaGrid;
    std::string variant;
    bool palletize = true;
    bool a4r4g4b4 = false;
    bool a8r8g8b8 = false;
    bool ddSurface = false;
    bool purgeBits = false;
    bool minSubdivide = false;
    int rows = 1;
    int cols = 1;
    uint32_t alphaColor = 0xFFFFFF;
    AnimInfo animInfo;
  };

  class SoundRes : public BaseRes {
   public:
    SoundRes() { type = ResType_Sound; }
    void DeleteResource() override;

    int soundId = -1;
    double volume = -1.0;  // below 0: not given
    int pan = 0;           // 0: not given
    // Whose sound manager releases the sound (it may be made after the
    // manifest was read, so it is asked for at release).
    ResourceHost* host = nullptr;
  };

  class FontRes : public BaseRes {
   public:
    FontRes();
    ~FontRes() override;
    void DeleteResource() override;

    std::unique_ptr<Font> font;
    // The glyph strip of a font given by image and widths file; the font
    // draws from it, so it goes after the font.
    std::unique_ptr<MemoryImage> fontImage;
    std::string imagePath;
    std::string tags;
    bool sysFont = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int size = 0;
  };

  using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;
  using ResList = std::vector<BaseRes*>;

  explicit ResourceManager(ResourceHost* host);
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  // ResourceManager.cpp: the manifest's elements.
  virtual bool ParseCommonResource(XMLElement* element, BaseRes* res, ResMap* map);
  virtual bool ParseSoundResource(XMLElement* element);
  virtual bool ParseImageResource(XMLElement* element);
  virtual bool ParseFontResource(XMLElement* element);
  virtual bool ParseSetDefaults(XMLElement* element);
  virtual bool ParseResources();
  // ResourceLoading.cpp
  virtual void DeleteResources(const std::string& group);
  virtual void DeleteMap(ResMap* map, const std::string& group);
  virtual bool DoLoadImage(ImageRes* res);
  virtual bool DoLoadFont(FontRes* res);
  virtual bool DoLoadSound(SoundRes* res);
  virtual ~ResourceManager();
  virtual bool LoadNextResource();
  // Called after every successful load.
  virtual void ResourceLoaded(BaseRes* res);
  virtual void StartLoadResources(const std::string& group);
  virtual void MarkGroupLoaded(const std::string& group);
  virtual bool LoadResources(const std::string& group);
  virtual SharedImageHandle GetImageOrThrow(const std::string& id);
  virtual int GetSoundOrThrow(const std::string& id);
  virtual Font* GetFontOrThrow(const std::string& id);

  // ---- Manifests and errors (ResourceManager.cpp). ------------------------
  // Reads one manifest into the records already there; false on the first
  // error, or when an earlier one still stands.
  bool ParseResourcesFile(const std::string& fileName);
  // Records the error unless one stands; while a manifest is read the line
  // and the file are appended. Returns false.
  bool Fail(const std::string& text);
  bool HadError() const { return hasFailed; }
  std::string GetErrorText() const { return errorText; }

  // ---- Access and counting (ResourceLoading.cpp). -------------------------
  bool IsGroupLoaded(const std::string& group) const;
  // Loads on demand; empty / null when the id is unknown, from the program
  // and not supplied, or when loading fails.
  SharedImageHandle FetchImage(const std::string& id);
  Font* FetchFont(const std::string& id);
  // The present state, never loading.
  SharedImageHandle PeekImage(const std::string& id);
  Font* PeekFont(const std::string& id);
  // The records of the group that the manager loads ("!program" ones are
  // left out); for the empty group name, every record of the type.
  int GetNumImages(const std::string& group) const;
  int GetNumSounds(const std::string& group) const;
  int GetNumFonts(const std::string& group) const;
  int GetNumResources(const std::string& group) const;

  // The names the engine layer calls the loaders and the group count by.
  bool LoadImageResource(ImageRes* res) { return DoLoadImage(res); }
  bool LoadFontResource(FontRes* res) { return DoLoadFont(res); }
  bool LoadSoundResource(SoundRes* res) { return DoLoadSound(res); }
  int GetGroupResourceCount(const std::string& group) const { return GetNumResources(group); }

  // Merge the record's alpha image (its blue channel becomes the alpha) or
  // alpha grid (one cel's mask for every cel) into the loaded image.
  bool LoadAlphaImage(ImageRes* res, DDImage* image);
  bool LoadAlphaGridImage(ImageRes* res, DDImage* image);

  // ---- Fields. --------------------------------------------------------------
  ResMap imageMap;
  ResMap soundMap;
  ResMap fontMap;
  // Exists only while a manifest is read.
  std::unique_ptr<XMLParser> xmlParser;
  std::string errorText;
  bool hasFailed = false;
  ResourceHost* app;
  std::string currentGroup;
  std::string defaultPath;
  std::string defaultIdPrefix;
  std::map<std::string, ResList> groupMap;
  // The group being loaded and the index of its next record.
  ResList* currentResList = nullptr;
  size_t currentResPos = 0;
  std::set<std::string> loadedGroups;
  std::map<std::string, int> groupCounts;

 protected:
  // Where the manager reports what it mended ("kovra.resources", warnings).
  static halvo::LogChannel& Warnings();

 private:
  // The manifest's body after its root tag, then the parser goes.
  bool ReadGroups();
  // Counts the group's records of one map.
  int CountGroup(const ResMap& map, const std::string& group) const;
};

}  // namespace Kovra
