/*
 * Measures and draws text with glyphs cut from images, on top of font data that copies of a font
 * share by reference count. Changing the size, scale or tags just marks the active layers as
 * stale; Prepare rebuilds them before the next measurement or draw, choosing the layers that apply
 * and stretching their glyphs if needed. A draw first queues its glyphs by draw order and then
 * paints the queue. One static lock covers the queue and the active layers of all image fonts, and
 * it is taken again by methods called under it, so it has to be re-entrant.
 */
#include "framework/fonts/ImageFont.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace Kovra {

namespace {

// DrawText adds 128 to a glyph's order to pick its list, so orders -128 to 127 have a list each
// and anything beyond shares the first or last.
constexpr int kOrderLists = 256;

// The one draw queue of every image font: a fixed pool of entries, reused
// from its first record by every draw, and one list per draw order. Plain
// static storage, ready before any constructor runs.
struct DrawQueue {
  GlyphDrawEntry pool[ImageFont::kDrawQueueSize];
  GlyphDrawEntry* heads[kOrderLists];
  GlyphDrawEntry* tails[kOrderLists];
  // The number of pool entries taken by the current draw, and so the index of the next free one.
  int used;
};
// Must be touched under sDrawLock alone, since draws of different fonts use the same entries.
DrawQueue sDrawQueue;

int ClampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Truncation toward zero, held to the int range (NaN gives 0): a scale or
// point size from a descriptor may be anything.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  // Both limits are tested before the cast, because converting a double outside the int range is
  // undefined.
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Characters below 256 go through the font data's character map; the rest
// are used as they are. The unsigned view keeps negative wchar_t values out
// of the map.
uint32_t MapChar(const FontData& data, uint32_t c) { return c < 256 ? data.charMap[c] : c; }

// Page c >> 8, else page 0 when that page is missing (a value beyond 16 bits
// has no page of its own). Null when the layer has neither.
template <typename Page>
const typename Page::value_type* LookUp(const std::array<std::unique_ptr<Page>, 256>& pages,
                                        uint32_t c) {
  // With page 4 missing, character 0x0416 falls back to entry 0x16 of page 0, so the result is a
  // record for another character rather than null.
  const uint32_t page = c >> 8;
  const Page* p = page < 256 ? pages[page].get() : nullptr;
  if (p == nullptr) p = pages[0].get();
  if (p == nullptr) return nullptr;
  return &(*p)[c & 255];
}

const CharData* FindGlyph(const FontLayer& layer, uint32_t c) { return LookUp(layer.pages, c); }

int KerningOffset(const CharData* glyph, uint32_t next) {
  // Kerning keys are 16-bit characters. Without this test a wider value could be cut by the cast
  // where wchar_t is 16 bits and match the wrong key.
  if (glyph == nullptr || next > 0xFFFF) return 0;
  const auto it = glyph->kerningOffsets.find(static_cast<wchar_t>(next));
  return it == glyph->kerningOffsets.end() ? 0 : it->second;
}

int32_t Channel(int32_t colour, int32_t multiplier, int32_t addend) {
  // Colour 200 with multiplier 127 and addend 10 gives 25400 / 255 = 99, then 109. The product is
  // made in 64 bits because the factors can come from a descriptor and be as large as an int.
  const int64_t v = int64_t{colour} * multiplier / 255 + addend;
  if (v >= 255) return 255;
  // The low end is held to the int range and not to 0, so a negative sum is passed on as it is.
  return static_cast<int32_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()));
}

Color LayerColor(const Color& colour, const FontLayer& layer) {
  return Color(Channel(colour.red, layer.colorMult.red, layer.colorAdd.red),
               Channel(colour.green, layer.colorMult.green, layer.colorAdd.green),
               Channel(colour.blue, layer.colorMult.blue, layer.colorAdd.blue),
               Channel(colour.alpha, layer.colorMult.alpha, layer.colorAdd.alpha));
}

// Layer tags are stored in upper case, so the font's tags are brought to the same form before they
// are compared.
std::wstring TagKey(const std::string& tag) { return WStringToUpper(StringToWString(tag)); }

}  // namespace

CriticalSection ImageFont::sDrawLock;

// ---- ActiveFontLayer -------------------------------------------------------

int ActiveFontLayer::Scale(int64_t v) const {
  if (!rescaled) return ClampToInt(v);
  // With numerator 18 and divisor 12, a value of 10 becomes 15, and 7 becomes 10.5 and so 10.
  // Every measure of the layer goes through here, so glyph sizes, offsets and advances are rounded
  // the same way.
  return TruncToInt(static_cast<double>(v) * scaleNumerator / scaleDivisor);
}

// An image that is not owned is shared by pointer with the source. It belongs to the layer, which
// the font data keeps alive for both fonts.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : baseLayer(other.baseLayer),
      image(other.image),
      ownsImage(other.ownsImage),
      scaleNumerator(other.scaleNumerator),
      scaleDivisor(other.scaleDivisor),
      rescaled(other.rescaled) {
  // An exact copy of the rescaled image: the copy may outlive the source.
  if (ownsImage && other.image != nullptr) image = new MemoryImage(*other.image);
  for (size_t p = 0; p < glyphRects.size(); ++p)
    if (other.glyphRects[p]) glyphRects[p] = std::make_unique<RectPage>(*other.glyphRects[p]);
}

ActiveFontLayer::~ActiveFontLayer() {
  // An image that is not owned belongs to the layer's handle and must not be deleted here.
  if (ownsImage) delete image;
}

// ---- Construction ------------------------------------------------------------

ImageFont::ImageFont(FontHost* app, const std::string& descriptorFileName)
    : fontData(new FontData()) {
  // The count starts at 0, so this font has to add itself as a holder before Release can balance
  // it.
  fontData->AddRef();
  fontData->Load(app, descriptorFileName);
  // Read after Load, because the descriptor may set the default size while it is parsed.
  pointSize = fontData->defaultPointSize;
  BuildActiveLayers();
  activeLayersValid = true;
}

ImageFont::ImageFont(MemoryImage* image, const std::string& widthsFileName)
    : fontData(new FontData()) {
  fontData->AddRef();
  fontData->LoadFromWidthsFile(image, widthsFileName);
  pointSize = fontData->defaultPointSize;
  // If the widths file could not be loaded this builds nothing, and the font then draws nothing
  // and measures 0.
  BuildActiveLayers();
  activeLayersValid = true;
}

// Sets up one layer with the empty name but no glyph pages and no active layers. Until records are
// added, a lookup in this layer finds nothing.
ImageFont::ImageFont(MemoryImage* image) : fontData(new FontData()) {
  fontData->AddRef();
  fontData->loaded = true;
  FontLayer& layer = fontData->layers.emplace_back(fontData);
  fontData->layerMap[std::wstring()] = &layer;
  layer.image = image;
  const int imageHeight = image != nullptr ? image->GetHeight() : 0;
  layer.defaultHeight = imageHeight;
  layer.ascent = imageHeight;
  pointSize = fontData->defaultPointSize;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other), fontData(other.fontData), pointSize(other.pointSize), scale(other.scale) {
  CriticalSectionLock lock(sDrawLock);
  fontData->AddRef();
  tags = other.tags;
  activeLayersValid = other.activeLayersValid;
  // Copying built layers saves stretching the glyphs again. If the source's layers are stale the
  // copy starts with none, and its own Prepare builds them on first use.
  if (activeLayersValid)
    for (const ActiveFontLayer& active : other.activeLayers) activeLayers.emplace_back(active);
}

ImageFont::~ImageFont() {
  // The active layers point into the font data, so they go before the release that may delete it.
  activeLayers.clear();
  fontData->Release();
}

Font* ImageFont::Duplicate() { return new ImageFont(*this); }

// ---- Active layers -----------------------------------------------------------

void ImageFont::BuildActiveLayers() {
  CriticalSectionLock lock(sDrawLock);
  // Without loaded data the font is left as it is, with no active layers and its measures
  // unchanged.
  if (!fontData->loaded) return;
  activeLayers.clear();
  ascent = 0;
  ascentPadding = 0;
  height = 0;
  lineSpacingOffset = 0;
  // Marks the first layer that applies, whose padding and line offset are taken as they are.
  // Comparing with the zeros above would be wrong: paddings 3 and 5 have to give 3, not 0, and a
  // negative line offset has to survive the maximum.
  bool first = true;

  auto hasTag = [this](const std::wstring& tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  };

  for (FontLayer& layer : fontData->layers) {
    if (pointSize < layer.minPointSize) continue;
    if (layer.maxPointSize != -1 && pointSize > layer.maxPointSize) continue;
    // A layer without required tags passes, because all_of is true for an empty list. One excluded
    // tag is enough to leave a layer out.
    if (!std::all_of(layer.requiredTags.begin(), layer.requiredTags.end(), hasTag)) continue;
    if (std::any_of(layer.excludedTags.begin(), layer.excludedTags.end(), hasTag)) continue;

    ActiveFontLayer& active = activeLayers.emplace_back();
    active.baseLayer = &layer;
    // A layer point size of 0 means that the font's size has no effect, leaving scale as the one
    // reason to stretch. When nothing changes, the original image is used without resampling.
    active.rescaled = scale != 1.0 || (layer.pointSize != 0 && layer.pointSize != pointSize);
    if (active.rescaled) {
      active.scaleNumerator = scale;
      // For a layer made at 12, a font at 18 and scale 2, the fraction is 36 / 12, so glyphs grow
      // threefold. The test against 0 also keeps the divisor from being 0.
      if (layer.pointSize != 0) {
        active.scaleDivisor = layer.pointSize;
        active.scaleNumerator = pointSize * scale;
      }
    }

    MemoryImage* layerImage = layer.image.GetMemoryImage();
    if (!active.rescaled) {
      // Borrowed from the layer's handle, not copied.
      active.image = layerImage;
      for (int p = 0; p < FontLayer::kPageCount; ++p) {
        if (!layer.pages[p]) continue;
        auto page = std::make_unique<ActiveFontLayer::RectPage>();
        for (int i = 0; i < FontLayer::kPageSize; ++i) (*page)[i] = (*layer.pages[p])[i].imageRect;
        active.glyphRects[p] = std::move(page);
      }
    } else {
      // One row of stretched glyphs. A negative scaled size takes no room.
      int64_t runningX = 0;
      int maxHeight = 0;
      // This pass just lays out the row, since the image cannot be created until its total width
      // and greatest height are known. The glyphs are drawn in a second pass.
      for (int p = 0; p < FontLayer::kPageCount; ++p) {
        if (!layer.pages[p]) continue;
        auto page = std::make_unique<ActiveFontLayer::RectPage>();
        for (int i = 0; i < FontLayer::kPageSize; ++i) {
          const Rect& source = (*layer.pages[p])[i].imageRect;
          const int w = std::max(0, active.Scale(source.width));
          const int h = std::max(0, active.Scale(source.height));
          (*page)[i] = Rect(ClampToInt(runningX), 0, w, h);
          maxHeight = std::max(maxHeight, h);
          runningX += w;
        }
        active.glyphRects[p] = std::move(page);
      }
      auto image = std::make_unique<MemoryImage>();
      // Each side is tested before the product is formed, so the multiplication works on bounded
      // numbers. If the row is too large the image is not created and nothing is stretched, but
      // the rectangles stay, so text still has its measures.
      const bool fits = runningX <= kMaxRescaledPixels && maxHeight <= kMaxRescaledPixels &&
                        runningX * maxHeight <= kMaxRescaledPixels;
      if (fits) image->Create(static_cast<int>(runningX), maxHeight);
      if (fits && layerImage != nullptr && image->GetWidth() > 0 && image->GetHeight() > 0) {
        Graphics g(image.get());
        for (int p = 0; p < FontLayer::kPageCount; ++p) {
          if (!layer.pages[p]) continue;
          for (int i = 0; i < FontLayer::kPageSize; ++i) {
            const Rect& dest = (*active.glyphRects[p])[i];
            // Records that were never given a rectangle take no room in the row and are skipped.
            if (dest.width <= 0 || dest.height <= 0) continue;
            g.DrawImage(layerImage, dest, (*layer.pages[p])[i].imageRect);
          }
        }
      }
      image->Palletize();
      // Ownership passes from the unique pointer to the active layer, and ownsImage tells its
      // destructor to delete the image.
      active.image = image.release();
      active.ownsImage = true;
    }

    ascent = std::max(ascent, active.Scale(layer.ascent));
    // An explicit layer height wins over the one derived from the glyphs. The font takes the
    // greatest of its layers.
    height = std::max(height, active.Scale(layer.height != 0 ? layer.height : layer.defaultHeight));
    const int padding = active.Scale(layer.ascentPadding);
    const int lineOffset = active.Scale(layer.lineSpacingOffset);
    ascentPadding = first ? padding : std::min(ascentPadding, padding);
    lineSpacingOffset = first ? lineOffset : std::max(lineSpacingOffset, lineOffset);
    first = false;
  }
}

void ImageFont::Prepare() {
  // Callers that measure or draw already hold this lock and take it a second time here.
  CriticalSectionLock lock(sDrawLock);
  if (activeLayersValid) return;
  BuildActiveLayers();
  activeLayersValid = true;
}

// ---- Settings ----------------------------------------------------------------

void ImageFont::SetPointSize(int newPointSize) {
  CriticalSectionLock lock(sDrawLock);
  pointSize = newPointSize;
  // The rebuild is put off to the next Prepare, so a change of size, scale and tags together costs
  // one rebuild.
  activeLayersValid = false;
}

int ImageFont::GetPointSize() { return pointSize; }

void ImageFont::SetScale(double newScale) {
  CriticalSectionLock lock(sDrawLock);
  scale = newScale;
  activeLayersValid = false;
}

int ImageFont::GetDefaultPointSize() { return fontData->defaultPointSize; }

bool ImageFont::AddTag(const std::string& tag) {
  CriticalSectionLock lock(sDrawLock);
  const std::wstring key = TagKey(tag);
  // Refusing duplicates means that RemoveTag can erase a single entry and be sure the tag is gone.
  if (std::find(tags.begin(), tags.end(), key) != tags.end()) return false;
  tags.push_back(key);
  activeLayersValid = false;
  return true;
}

bool ImageFont::RemoveTag(const std::string& tag) {
  CriticalSectionLock lock(sDrawLock);
  const auto it = std::find(tags.begin(), tags.end(), TagKey(tag));
  if (it == tags.end()) return false;
  tags.erase(it);
  activeLayersValid = false;
  return true;
}

bool ImageFont::HasTag(const std::string& tag) {
  CriticalSectionLock lock(sDrawLock);
  return std::find(tags.begin(), tags.end(), TagKey(tag)) != tags.end();
}

std::wstring ImageFont::GetDefine(const std::string& name) {
  const DataElement* value = fontData->GetDefine(StringToWString(name));
  return value != nullptr ? DescParserW::DataElementToString(value) : std::wstring();
}

// ---- Measuring ---------------------------------------------------------------

// The caller holds the lock and has prepared the layers; both characters are
// unmapped, `previous` 0 for none.
int ImageFont::MeasureKerned(uint32_t c, uint32_t previous) {
  c = MapChar(*fontData, c);
  // The test for 0 comes before the mapping, because a descriptor may map code 0 to some other
  // character and "none" would then turn into a real one.
  if (previous != 0) previous = MapChar(*fontData, previous);
  int result = 0;
  for (const ActiveFontLayer& active : activeLayers) {
    const FontLayer& layer = *active.baseLayer;
    const CharData* glyph = FindGlyph(layer, c);
    // No page and no page 0: the layer has no glyph for it.
    if (glyph == nullptr) continue;
    // Advance 10 with kerning -2 and layer spacing 1 gives 9. Spacing and kerning apply between
    // two characters, so the first character of a text gets neither.
    const int64_t advance = active.Scale(glyph->width);
    int64_t spacing = 0;
    if (previous != 0)
      spacing = active.Scale(int64_t{KerningOffset(FindGlyph(layer, previous), c)} + layer.spacing);
    // The widest layer decides. The result starts at 0, so strong negative kerning cannot make it
    // negative.
    result = std::max<int64_t>(result, ClampToInt(advance + spacing));
  }
  return result;
}

int ImageFont::MeasureString(const std::wstring& text) {
  // The caller must hold the lock, so that the layers cannot be rebuilt between here and the end
  // of the loop.
  Prepare();
  int64_t total = 0;
  uint32_t previous = 0;
  for (wchar_t ch : text) {
    const uint32_t c = static_cast<uint32_t>(ch);
    total += MeasureKerned(c, previous);
    // The unmapped character is kept, since MeasureKerned maps both of its arguments; a mapped one
    // would be mapped twice.
    previous = c;
  }
  return ClampToInt(total);
}

int ImageFont::CharWidthKerned(wchar_t c, wchar_t previous) {
  CriticalSectionLock lock(sDrawLock);
  Prepare();
  return MeasureKerned(static_cast<uint32_t>(c), static_cast<uint32_t>(previous));
}

int ImageFont::CharWidth(wchar_t c) { return CharWidthKerned(c, 0); }

int ImageFont::StringWidth(const std::wstring& text) {
  CriticalSectionLock lock(sDrawLock);
  return MeasureString(text);
}

// The 8-bit forms: every byte is the character of its code, 0 to 255, which
// the character map sends to another code below 256, so only page 0 is met.
int ImageFont::CharWidthKerned(char c, char previous) {
  CriticalSectionLock lock(sDrawLock);
  Prepare();
  // Through unsigned char, byte 0xC0 stays 192. As a negative char it would turn into a value far
  // outside the character map.
  return MeasureKerned(static_cast<unsigned char>(c), static_cast<unsigned char>(previous));
}

int ImageFont::CharWidth(char c) { return CharWidthKerned(c, static_cast<char>(0)); }

int ImageFont::StringWidth(const std::string& text) {
  CriticalSectionLock lock(sDrawLock);
  return MeasureString(StringToWString(text));
}

// ---- Drawing -----------------------------------------------------------------

void ImageFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                           const Rect& clipRect) {
  DrawStringEx(g, x, y, text, color, clipRect, nullptr, nullptr);
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                           const Rect& clipRect) {
  DrawStringEx(g, x, y, text, color, clipRect, nullptr, nullptr);
}

void ImageFont::DrawStringEx(Graphics* g, int x, int y, const std::wstring& text,
                             const Color& color, const Rect& clipRect,
                             std::vector<Rect>* glyphRects, int* width) {
  DrawText(g, x, y, text, color, clipRect, glyphRects, width);
}

void ImageFont::DrawStringEx(Graphics* g, int x, int y, const std::string& text, const Color& color,
                             const Rect& clipRect, std::vector<Rect>* glyphRects, int* width) {
  DrawText(g, x, y, StringToWString(text), color, clipRect, glyphRects, width);
}

void ImageFont::DrawText(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                         const Rect& clipRect, std::vector<Rect>* glyphRects, int* width) {
  // Held until the queue has been painted, because the pool belongs to all fonts and another draw
  // would overwrite it.
  CriticalSectionLock lock(sDrawLock);
  DrawQueue& queue = sDrawQueue;
  // Clearing the lists and the count is enough to empty the queue: old records in the pool are
  // overwritten when they are taken again, their links included.
  std::fill(std::begin(queue.heads), std::end(queue.heads), nullptr);
  std::fill(std::begin(queue.tails), std::end(queue.tails), nullptr);
  queue.used = 0;
  // Cleared before the test below, so that a font without data gives the caller an empty list and
  // not the last one.
  if (glyphRects != nullptr) glyphRects->clear();

  if (!fontData->loaded) {
    if (width != nullptr) *width = 0;
    return;
  }

  Prepare();
  const bool wasColorizing = g->GetColorizeImages();
  g->SetColorizeImages(true);

  int64_t penX = x;
  bool full = false;
  for (size_t index = 0; index < text.size() && !full; ++index) {
    const uint32_t c = MapChar(*fontData, static_cast<uint32_t>(text[index]));
    // Mapped like the current character, because kerning is looked up by mapped codes. 0 means
    // that nothing follows, and then there is no kerning or spacing.
    const uint32_t next =
        index + 1 < text.size() ? MapChar(*fontData, static_cast<uint32_t>(text[index + 1])) : 0;
    // Starts at the pen, so a character with a negative total does not move the pen back. Each
    // layer is placed from the same pen position.
    int64_t rightEdge = penX;
    for (const ActiveFontLayer& active : activeLayers) {
      const FontLayer& layer = *active.baseLayer;
      const CharData* glyph = FindGlyph(layer, c);
      // The rectangle comes from the active layer and fits its possibly stretched image, while the
      // glyph record holds unscaled measures that go through Scale.
      const Rect* source = LookUp(active.glyphRects, c);
      // No page and no page 0: nothing to queue and no advance.
      if (glyph == nullptr || source == nullptr) continue;
      if (queue.used == kDrawQueueSize) {
        // The pool is spent: this character ends at the edge reached so far
        // and nothing after it is queued.
        full = true;
        // Leaves the layer loop alone; the flag then ends the loop over the text.
        break;
      }

      const int glyphX = ClampToInt(penX + active.Scale(int64_t{layer.offsetX} + glyph->offsetX));
      // y is the baseline: at y = 100 with ascent 20 and a glyph offset of 3, the glyph's top is
      // at 83. The terms are added before scaling so that truncation happens once.
      const int glyphY = ClampToInt(
          int64_t{y} - active.Scale(int64_t{layer.ascent} - layer.offsetY - glyph->offsetY));
      const int64_t advance = active.Scale(glyph->width);
      const int64_t spacing =
          next != 0 ? active.Scale(int64_t{KerningOffset(glyph, next)} + layer.spacing) : 0;

      const int64_t order = int64_t{layer.baseOrder} + glyph->order;
      // Base order 10 and glyph order 5 go to list 143, while -200 is held to list 0.
      const int list = static_cast<int>(std::clamp<int64_t>(order + 128, 0, kOrderLists - 1));

      GlyphDrawEntry& entry = queue.pool[queue.used++];
      entry.image = active.image;
      entry.x = glyphX;
      entry.y = glyphY;
      entry.sourceRect = *source;
      entry.drawMode = layer.drawMode;
      entry.color = LayerColor(color, layer);
      entry.next = nullptr;
      // Appending at the tail keeps glyphs of equal order in the order they were queued, so later
      // characters are painted over earlier ones.
      if (queue.tails[list] != nullptr)
        queue.tails[list]->next = &entry;
      else
        queue.heads[list] = &entry;
      queue.tails[list] = &entry;

      // One rectangle is added for each queued glyph, so a character drawn by two layers gives
      // two. They are not cut to the clip.
      if (glyphRects != nullptr)
        glyphRects->push_back(Rect(glyphX, glyphY, source->width, source->height));

      rightEdge = std::max(rightEdge, penX + advance + spacing);
    }
    penX = rightEdge;
  }

  // The distance the pen has travelled, which can differ from the extent of the painted glyphs.
  if (width != nullptr) *width = ClampToInt(penX - x);

  // The clip argument, in destination pixels, narrows the context's own clip
  // for this draw; the all-zero default leaves it as it is.
  const Rect savedClip = g->clipRect;
  if (clipRect != Rect()) g->clipRect = savedClip.Intersection(clipRect);
  const Color savedColor = g->GetColor();
  // Lists are painted from the lowest order up, across the whole text. A layer with a lower order,
  // such as a shadow, therefore lies under all letters and not just under its own.
  for (int list = 0; list < kOrderLists; ++list) {
    for (const GlyphDrawEntry* entry = queue.heads[list]; entry != nullptr; entry = entry->next) {
      // The mode is saved and put back for each glyph, so a layer with mode -1 is drawn in the
      // context's own mode and not in that of the glyph before it.
      const int savedMode = g->GetDrawMode();
      if (entry->drawMode != -1) g->SetDrawMode(entry->drawMode);
      g->SetColor(entry->color);
      // A layer without an image still takes part in measuring and in the pen's movement; it just
      // paints nothing.
      if (entry->image != nullptr)
        g->DrawImage(entry->image, entry->x, entry->y, entry->sourceRect);
      g->SetDrawMode(savedMode);
    }
  }
  // The caller's graphics state is put back in full: colour, colorizing and clip were all changed
  // for this draw.
  g->SetColor(savedColor);
  g->SetColorizeImages(wasColorizing);
  g->clipRect = savedClip;
}

}  // namespace Kovra
