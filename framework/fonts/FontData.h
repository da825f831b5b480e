#pragma once
// The parsed form of one font descriptor: named layers, each a complete
// bitmap font drawn from one image, with per-character glyph records, plus a
// character map and a default point size. Filled by the descriptor's
// commands, or from a glyph strip and a widths file, or directly by the
// image font and the system font (one layer with the empty name).
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/fonts/DescParser.h"
#include "framework/graphics/SharedImage.h"

namespace Kovra {

class FontData;
class FontHost;
class MemoryImage;

// The glyph record of one character in one layer.
class CharData {
 public:
  CharData() = default;
  CharData(const CharData&) = default;
  CharData& operator=(const CharData&) = default;
  virtual ~CharData() = default;

  Rect imageRect;  // where the glyph lies in the layer's image
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // Added to the advance when the keyed character follows.
  std::map<wchar_t, int8_t> kerningOffsets;
  int32_t width = 0;  // the advance
  int32_t order = 0;  // added to the layer's base order
};

class FontLayer {
 public:
  static constexpr int kPageCount = 256;
  static constexpr int kPageSize = 256;
  using Page = std::array<CharData, kPageSize>;

  explicit FontLayer(FontData* owner);
  FontLayer(const FontLayer& other);  // deep: tags, pages, image handle
  FontLayer& operator=(const FontLayer&) = delete;
  virtual ~FontLayer() = default;

  // The record of c, or null when its page was never written.
  CharData* FindChar(wchar_t c);
  // The record of c, allocating its page (256 default records) if missing.
  CharData* GetOrAddChar(wchar_t c);
  bool HasPage(int page) const { return page >= 0 && page < kPageCount && pages[page] != nullptr; }

  FontData* owner;
  std::vector<std::wstring> requiredTags;  // upper-cased
  std::vector<std::wstring> excludedTags;  // upper-cased
  // Character c is entry c & 255 of page c >> 8.
  std::array<std::unique_ptr<Page>, kPageCount> pages;
  Color colorMult = Color(255, 255, 255, 255);
  Color colorAdd = Color(0, 0, 0, 0);
  SharedImageHandle image;
  int32_t drawMode = -1;  // -1: none of its own; 0 normal, 1 additive
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t spacing = 0;
  int32_t minPointSize = -1;
  int32_t maxPointSize = -1;  // -1: no upper bound
  int32_t pointSize = 0;      // 0: glyphs not scaled by point size
  int32_t ascent = 0;
  int32_t ascentPadding = 0;
  int32_t height = 0;  // when not 0, used in place of defaultHeight
  int32_t defaultHeight = 0;
  int32_t lineSpacingOffset = 0;
  int32_t baseOrder = 0;
};

class FontData : public DescParserW {
 public:
  using ImageCache = std::map<std::string, SharedImageHandle>;

  FontData();
  ~FontData() override;

  bool Error(const std::wstring& message) override;
  bool HandleCommand(const ListDataElement& command) override;

  void AddRef();
  // Deletes the font data when the count was 1.
  void Release();

  // True unless already loaded; whether the descriptor loaded is `loaded`.
  bool Load(FontHost* app, const std::string& fileName);
  bool LoadFromWidthsFile(MemoryImage* image, const std::string& widthsFileName);
  bool GetLayer(const DataElement* parameter, FontLayer** out);
  // The define command copies define values too, under the same allowance.
  using DescParserW::ChargeDefineCopy;

  bool loaded = false;
  int32_t refCount = 0;
  FontHost* app = nullptr;  // error boxes, layer images
  int32_t defaultPointSize = 0;
  std::array<uint8_t, 256> charMap{};  // entry i = i at construction
  ImageCache imageCache;
  std::list<FontLayer> layers;                  // addresses stay fixed
  std::map<std::wstring, FontLayer*> layerMap;  // upper-cased name
  std::string sourceFile;
  std::string errorHeader;

  // Character pages the descriptor's commands have allocated over all
  // layers, copies included. Bounded, so that a short descriptor that copies
  // full layers over and over cannot ask for gigabytes (a full layer is
  // about 6 MB); real fonts use a few pages per layer.
  static constexpr int32_t kMaxCommandPages = 1024;
  int32_t commandPages = 0;
};

}  // namespace Kovra
