// A system font: measured by the platform's font layer, drawn from glyph
// cells rendered into an image font on the first draw.
#include "framework/fonts/SysFont.h"

#include <algorithm>
#include <cstdint>

#include "framework/base/Utils.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/system_font.h"

namespace Kovra {

namespace {

// The most pixels one rendered image may take. The cells are generous (four
// times a glyph's box), so a large point size asks for a large image; one
// beyond this gets narrower cells instead of a giant allocation.
constexpr int64_t kMaxRenderPixels = int64_t{1} << 26;

// The character drawn in cell k of the first render.
wchar_t CharacterOfCell(int k) {
  return k < SysFont::kCyrillicFirstCell
             ? static_cast<wchar_t>(SysFont::kFirstCharacter + k)
             : static_cast<wchar_t>(0x400 + (k - SysFont::kCyrillicFirstCell));
}
constexpr int kRenderedCells = SysFont::kCyrillicFirstCell + 256;

// The image the glyphs go into: the host's when the font's host also keeps
// images (the application does), else one of its own.
std::unique_ptr<MemoryImage> NewGlyphImage(FontHost* host) {
  return std::make_unique<MemoryImage>(dynamic_cast<ImageHost*>(host));
}

// White everywhere, the rendered grey as alpha.
void GreyToAlpha(MemoryImage* image) {
  uint32_t* bits = image->GetBits();
  if (bits == nullptr) return;
  const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < count; ++i) bits[i] = ((bits[i] & 0xFFu) << 24) | 0x00FFFFFFu;
  image->BitsChanged();
}

}  // namespace

SysFont::SysFont(FontHost* host, const std::string& face, int points, int characterSet, bool isBold,
                 bool isItalic, bool isUnderlined)
    : app(host),
      faceName(face),
      pointSize(points),
      charSet(characterSet),
      bold(isBold),
      italics(isItalic),
      underline(isUnderlined) {
  OpenFace(kScreenDpi);
}

SysFont::SysFont(const std::string& face, int points, bool isBold, bool isItalic, bool isUnderlined)
    : SysFont(gFontHost, face, points, kRussianCharSet, isBold, isItalic, isUnderlined) {}

SysFont::SysFont(const SysFont& other)
    : Font(other),
      app(other.app),
      faceName(other.faceName),
      pointSize(other.pointSize),
      charSet(other.charSet),
      bold(other.bold),
      italics(other.italics),
      underline(other.underline) {
  OpenFace(other.dpi_);
  // The copy reports what the original reported, whatever the face says now.
  height = other.height;
  ascent = other.ascent;
}

SysFont::~SysFont() {
  // The image font draws from the images, so it goes first.
  delete imageFont;
  imageFont = nullptr;
  images_.clear();
}

void SysFont::OpenFace(int dpi) {
  dpi_ = dpi;
  face_ = std::make_unique<platform::SystemFont>(
      faceName, platform::font_pixel_size(pointSize, dpi), bold, italics, underline);
  height = face_->height();
  ascent = face_->ascent();
}

int SysFont::StringWidth(const std::wstring& text) {
  if (text.empty()) return 0;
  return face_->measure(text);
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                         const Rect& clipRect) {
  std::call_once(rendered_, [this] { RenderToImageFont(); });
  if (imageFont == nullptr) return;
  RenderMissingPages(text);
  imageFont->DrawString(g, x, y, text, color, clipRect);
}

Font* SysFont::Duplicate() { return new SysFont(*this); }

void SysFont::RenderToImageFont() {
  if (imageFont != nullptr) return;
  // Cells twice as wide as a capital W and twice as high as a line, the
  // pen a quarter cell in and the line's top half a line down.
  const int lineHeight = std::max(height, 1);
  int cw = 2 * std::max(CharWidth(L'W'), 1);
  const int imageHeight = 2 * lineHeight;
  cw = static_cast<int>(std::min<int64_t>(
      cw, std::max<int64_t>(1, kMaxRenderPixels / (int64_t{kCellCount} * imageHeight))));
  cellWidth = cw;
  const int xo = cw / 4;
  const int yo = height / 2;

  auto image = NewGlyphImage(app);
  image->Create(kCellCount * cw, imageHeight);
  if (uint32_t* bits = image->GetBits()) {
    const int width = image->width;
    std::fill_n(bits, static_cast<size_t>(width) * static_cast<size_t>(imageHeight), 0u);
    for (int k = 0; k < kRenderedCells; ++k) {
      // Each glyph is kept to its own cell, so a mark that reaches left of
      // its pen never shows in its neighbour's cell.
      face_->render(static_cast<char32_t>(CharacterOfCell(k)), bits, width, imageHeight, width,
                    xo + k * cw, yo + ascent,
                    platform::PixelBox{k * cw, 0, (k + 1) * cw, imageHeight});
    }
    GreyToAlpha(image.get());
  }

  auto font = std::make_unique<ImageFont>(image.get());
  FontLayer& layer = font->fontData->layers.back();
  layer.ascent = ascent;
  layer.height = height;
  // Characters 0 to 30 keep the empty records of page 0.
  for (int k = 0; k < kRenderedCells; ++k) {
    const wchar_t c = CharacterOfCell(k);
    CharData* glyph = layer.GetOrAddChar(c);
    glyph->imageRect = Rect(k * cw, 0, cw, imageHeight);
    glyph->offsetX = -xo;
    glyph->offsetY = -yo;
    glyph->width = CharWidth(c);
  }
  font->BuildActiveLayers();
  font->activeLayersValid = true;

  images_.push_back(std::move(image));
  pageRendered_[0] = true;
  pageRendered_[4] = true;
  imageFont = font.release();
}

void SysFont::RenderMissingPages(const std::wstring& text) {
  for (const wchar_t c : text) {
    // Text is 16-bit units; anything wider has no page to render.
    if (c < 0 || c > 0xFFFF) continue;
    const int page = static_cast<int>(c) >> 8;
    if (!pageRendered_[page].load(std::memory_order_acquire)) RenderPage(page);
  }
}

void SysFont::RenderPage(int page) {
  std::lock_guard<std::mutex> once(pagesMutex_);
  if (pageRendered_[page].load(std::memory_order_acquire)) return;

  // One row of 256 cells of the first render's geometry.
  const int cw = cellWidth;
  const int imageHeight = 2 * std::max(height, 1);
  const int xo = cw / 4;
  const int yo = height / 2;
  auto image = NewGlyphImage(app);
  image->Create(256 * cw, imageHeight);
  if (uint32_t* bits = image->GetBits()) {
    const int width = image->width;
    std::fill_n(bits, static_cast<size_t>(width) * static_cast<size_t>(imageHeight), 0u);
    for (int i = 0; i < 256; ++i)
      face_->render(static_cast<char32_t>(page * 256 + i), bits, width, imageHeight, width,
                    xo + i * cw, yo + ascent,
                    platform::PixelBox{i * cw, 0, (i + 1) * cw, imageHeight});
    GreyToAlpha(image.get());
  }
  std::array<int, 256> widths{};
  for (int i = 0; i < 256; ++i) widths[size_t(i)] = CharWidth(static_cast<wchar_t>(page * 256 + i));

  {
    // Other threads may be drawing this font: its layers change under the
    // lock every image-font draw holds.
    CriticalSectionLock lock(ImageFont::sDrawLock);
    FontData* data = imageFont->fontData;
    // The first layer gets an empty page, so that it no longer stands in
    // page 0's glyph of the same low byte for these characters.
    data->layers.front().GetOrAddChar(static_cast<wchar_t>(page * 256));
    // The page's own layer holds only this page: it has nothing for any
    // other character.
    data->layers.emplace_back(data);
    FontLayer& layer = data->layers.back();
    layer.image = image.get();
    layer.ascent = ascent;
    layer.height = height;
    layer.defaultHeight = imageHeight;
    for (int i = 0; i < 256; ++i) {
      CharData* glyph = layer.GetOrAddChar(static_cast<wchar_t>(page * 256 + i));
      glyph->imageRect = Rect(i * cw, 0, cw, imageHeight);
      glyph->offsetX = -xo;
      glyph->offsetY = -yo;
      glyph->width = widths[size_t(i)];
    }
    data->layerMap[L"PAGE " + std::to_wstring(page)] = &layer;
    imageFont->BuildActiveLayers();
    imageFont->activeLayersValid = true;
    images_.push_back(std::move(image));
  }
  pageRendered_[page].store(true, std::memory_order_release);
}

}  // namespace Kovra
