/*
 * Holds the data of one font and fills it, either by running a descriptor through the parser or by
 * cutting a glyph strip with a widths file. The layers live in a list and layerMap points into it,
 * while a character's record is found by page and low byte. Both loaders refuse to run once loaded
 * is set. Problems go through Error, which keeps the text and shows it if there is a host. The
 * object deletes itself on its last Release, so it has to be created with new and counted with
 * AddRef by each holder.
 */
#include "framework/fonts/FontData.h"

#include <climits>
#include <cstdint>
#include <fstream>
#include <locale>

#include "framework/base/Utils.h"
#include "framework/fonts/FontHost.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace Kovra {

namespace {

// Texts shown in an error box go through fixed buffers of 256 bytes; longer
// ones are cut, never split inside a surrogate pair.
constexpr size_t kErrorTextBytes = 255;

std::string ErrorBoxText(const std::wstring& text) {
  std::wstring cut = text.substr(0, kErrorTextBytes);
  // A high surrogate in the last place has its partner beyond the cut, so it is dropped too and
  // 254 units remain.
  if (cut.size() == kErrorTextBytes && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
  // Every unit becomes exactly one byte, so the cut holds after conversion.
  return platform::utf16_to_cp1251(cut);
}

// Characters are 16-bit units wherever they come from.
unsigned CharIndex(wchar_t c) { return static_cast<unsigned>(c) & 0xFFFF; }

}  // namespace

// ---- FontLayer ------------------------------------------------------------------

FontLayer::FontLayer(FontData* owner) : owner(owner) {}

// Each member is listed by hand because the pages are unique pointers and cannot be copied by
// default. A field added to the class has to be added here as well, or layers made by
// CreateLayerFrom would silently get its default value.
FontLayer::FontLayer(const FontLayer& other)
    : owner(other.owner),
      requiredTags(other.requiredTags),
      excludedTags(other.excludedTags),
      colorMult(other.colorMult),
      colorAdd(other.colorAdd),
      image(other.image),
      drawMode(other.drawMode),
      offsetX(other.offsetX),
      offsetY(other.offsetY),
      spacing(other.spacing),
      minPointSize(other.minPointSize),
      maxPointSize(other.maxPointSize),
      pointSize(other.pointSize),
      ascent(other.ascent),
      ascentPadding(other.ascentPadding),
      height(other.height),
      defaultHeight(other.defaultHeight),
      lineSpacingOffset(other.lineSpacingOffset),
      baseOrder(other.baseOrder) {
  for (int page = 0; page < kPageCount; ++page)
    if (other.pages[page]) pages[page] = std::make_unique<Page>(*other.pages[page]);
}

CharData* FontLayer::FindChar(wchar_t c) {
  // Wider values are refused here, while GetOrAddChar cuts them to 16 bits. A result that is not
  // null means that the page exists, not that this character was ever set: it may be a default
  // record.
  if (static_cast<unsigned>(c) > 0xFFFF) return nullptr;
  const unsigned index = CharIndex(c);
  // Character 0x0416 is entry 0x16 of page 4.
  Page* page = pages[index >> 8].get();
  return page != nullptr ? &(*page)[index & 0xFF] : nullptr;
}

// Does not count against the page allowance; the commands reach it through WriteChar, which does.
CharData* FontLayer::GetOrAddChar(wchar_t c) {
  const unsigned index = CharIndex(c);
  std::unique_ptr<Page>& page = pages[index >> 8];
  if (!page) page = std::make_unique<Page>();
  return &(*page)[index & 0xFF];
}

// ---- FontData ---------------------------------------------------------------------

FontData::FontData() {
  for (int i = 0; i < 256; ++i) charMap[i] = static_cast<uint8_t>(i);
}

FontData::~FontData() {
  for (auto& define : defines) delete define.second;
  defines.clear();
  imageCache.clear();
}

void FontData::AddRef() { ++refCount; }

void FontData::Release() {
  // The old count is compared, so the release that takes it from 1 to 0 deletes the object.
  // Nothing may touch a member after this line.
  if (refCount-- == 1) delete this;
}

bool FontData::Load(FontHost* host, const std::string& fileName) {
  if (loaded) return false;
  app = host;
  currentCommand.clear();
  // The header and sourceFile must be set before the descriptor is read, since Error and
  // LayerSetImage use them while commands run. Clearing currentCommand keeps an early error from
  // quoting a line.
  errorHeader = "Font Descriptor Error in " + fileName + "\r\n";
  sourceFile = fileName;
  loaded = LoadDescriptor(fileName);
  return true;
}

// The result is false on both paths, so callers can write "return Error(...)".
bool FontData::Error(const std::wstring& message) {
  errorText = message;
  if (app == nullptr) return false;
  std::string text = errorHeader + ErrorBoxText(message);
  if (!currentCommand.empty())
    text += " on Line " + FormatString("%d:\r\n\r\n", currentLine) + ErrorBoxText(currentCommand);
  app->ShowFatalErrorA(text);
  return false;
}

bool FontData::GetLayer(const DataElement* parameter, FontLayer** out) {
  *out = nullptr;
  // A missing or list parameter fails without a message here; an unknown name is reported.
  if (parameter == nullptr || parameter->isList) return false;
  const auto* single = static_cast<const SingleDataElementW*>(parameter);
  const auto it = layerMap.find(WStringToUpper(single->text));
  if (it == layerMap.end()) {
    Error(L"Undefined Layer");
    return false;
  }
  *out = it->second;
  return true;
}

bool FontData::LoadFromWidthsFile(MemoryImage* image, const std::string& widthsFileName) {
  if (loaded || image == nullptr) return false;

  layers.emplace_back(this);
  FontLayer* layer = &layers.back();
  if (!layerMap.emplace(std::wstring(), layer).second) return false;

  layer->image = image;
  layer->defaultHeight = image->GetHeight();
  layer->ascent = image->GetHeight();

  std::ifstream in(platform::fs::to_native(widthsFileName), std::ios::in);
  if (!in) return false;
  // The classic locale keeps a global locale with digit grouping from changing how the numbers are
  // read.
  in.imbue(std::locale::classic());
  sourceFile = widthsFileName;

  // Characters in this file are single bytes, so page 0 can hold them all.
  FontLayer::Page& page = *(layer->pages[0] = std::make_unique<FontLayer::Page>());
  int blankWidth = 0;
  int ascent = 0;
  // A damaged head (no numbers, or a negative blank) leaves the font without
  // widths rather than unloaded, as a damaged pair ends the list.
  if (in >> blankWidth && blankWidth >= 0) {
    page[' '].width = blankWidth;
    if (in >> ascent) {
      layer->ascent = ascent;
      int64_t x = 0;
      char c = 0;
      int width = 0;
      // Widths are advances and strip positions: a negative one, or a strip
      // that would run past the int range, ends the list.
      while (in >> c && c != 0 && in >> width && width >= 0 && x + width <= INT32_MAX) {
        // With widths A 8 and B 7 the strip is cut at x = 0 and x = 8. The space has a width of
        // its own from the head of the file.
        CharData& record = page[static_cast<unsigned char>(c)];
        record.imageRect = Rect(static_cast<int>(x), 0, width, image->GetHeight());
        record.width = width;
        x += width;
      }
    }
  }

  // A letter without a width borrows the other case: a strip with capitals alone maps a to A. If
  // neither case has a width, both map to themselves. The loops change charMap and not the widths,
  // so the first does not affect the second.
  for (char upper = 'A'; upper <= 'Z'; ++upper) {
    const char lower = static_cast<char>(upper - 'A' + 'a');
    if (page[upper].width == 0 && page[lower].width != 0) charMap[upper] = lower;
  }
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    const char upper = static_cast<char>(lower - 'a' + 'A');
    if (page[lower].width == 0 && page[upper].width != 0) charMap[lower] = upper;
  }

  loaded = true;
  return true;
}

}  // namespace Kovra
