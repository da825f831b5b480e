#pragma once
// What the spot tests, the text-layout fuzz target and its benchmark share:
// an image font made in memory, one layer over a generated image in which
// every glyph is a solid white bar (a drawn character shows as a bar in the
// text colour; metrics, advances, spacing and kerning are the caller's), and
// an opaque canvas to draw on.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace spots_test {

struct GlyphSpec {
  wchar_t c = 0;
  int advance = 0;    // the glyph's width record
  int bar_width = 0;  // the drawn bar, from the pen position; 0 draws nothing
};

struct Kerning {
  wchar_t first = 0;
  wchar_t second = 0;
  int8_t offset = 0;
};

struct GlyphFontSpec {
  int ascent = 10;
  int height = 12;  // also the bars' height, from ascent above the baseline
  int line_spacing_offset = 0;
  int spacing = 0;  // added between characters
  std::vector<GlyphSpec> glyphs;
  std::vector<Kerning> kerning;
};

// The image must outlive the font: the layer does not own it.
struct GlyphFont {
  std::unique_ptr<Kovra::MemoryImage> image;
  std::unique_ptr<Kovra::ImageFont> font;

  explicit GlyphFont(const GlyphFontSpec& spec) : image(std::make_unique<Kovra::MemoryImage>()) {
    const int bar_height = std::max(spec.height, 1);
    int total = 0;
    for (const GlyphSpec& g : spec.glyphs) total += std::max(g.bar_width, 0);
    std::vector<uint32_t> pixels(static_cast<size_t>(std::max(total, 1)) * bar_height, 0xFFFFFFFFu);
    image->SetBits(pixels.data(), std::max(total, 1), bar_height);

    font = std::make_unique<Kovra::ImageFont>(image.get());
    Kovra::FontLayer& layer = font->fontData->layers.front();
    layer.ascent = spec.ascent;
    layer.height = spec.height;
    layer.lineSpacingOffset = spec.line_spacing_offset;
    layer.spacing = spec.spacing;
    int x = 0;
    for (const GlyphSpec& g : spec.glyphs) {
      Kovra::CharData* glyph = layer.GetOrAddChar(g.c);
      const int w = std::max(g.bar_width, 0);
      glyph->imageRect = Kovra::Rect(x, 0, w, w > 0 ? bar_height : 0);
      glyph->width = g.advance;  // no offsets: the bar's top lies at ascent above the baseline
      x += w;
    }
    for (const Kerning& k : spec.kerning)
      layer.GetOrAddChar(k.first)->kerningOffsets[k.second] = k.offset;
    font->BuildActiveLayers();
    font->activeLayersValid = true;
  }
};

// Every character from ' ' to '~' `advance` pixels wide, drawn as a bar one
// pixel narrower (so neighbours stay apart); the space draws nothing.
inline GlyphFontSpec FixedWidthSpec(int advance, int ascent, int height, int line_spacing_offset) {
  GlyphFontSpec spec;
  spec.ascent = ascent;
  spec.height = height;
  spec.line_spacing_offset = line_spacing_offset;
  for (wchar_t c = L' '; c <= L'~'; ++c)
    spec.glyphs.push_back({c, advance, c == L' ' ? 0 : std::max(advance - 1, 1)});
  return spec;
}

// Counts the width measurements of the font it wraps, so a test can see
// whether a layout ran again. Not an image font: the text spot measures
// every candidate through it whole.
class CountingFont : public Kovra::Font {
 public:
  explicit CountingFont(Kovra::Font* inner) : inner_(inner) {
    ascent = inner->GetAscent();
    height = inner->GetHeight();
    lineSpacingOffset = inner->GetLineSpacingOffset();
  }
  int StringWidth(const std::wstring& text) override {
    ++measured;
    return inner_->StringWidth(text);
  }
  int CharWidth(wchar_t c) override { return inner_->CharWidth(c); }
  int CharWidthKerned(wchar_t c, wchar_t previous) override {
    return inner_->CharWidthKerned(c, previous);
  }
  void DrawString(Kovra::Graphics* g, int x, int y, const std::wstring& text,
                  const Kovra::Color& color, const Kovra::Rect& clip) override {
    inner_->DrawString(g, x, y, text, color, clip);
  }
  Kovra::Font* Duplicate() override { return inner_->Duplicate(); }

  int measured = 0;

 private:
  Kovra::Font* inner_;
};

// An opaque picture of one colour with a drawing context over it.
class Canvas {
 public:
  Canvas(int w, int h, uint32_t background = 0xFF000000u)
      : image_(std::make_unique<Kovra::MemoryImage>()) {
    const std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), background);
    image_->SetBits(px.data(), w, h);
    g_ = std::make_unique<Kovra::Graphics>(image_.get());
  }
  Kovra::Graphics& g() { return *g_; }
  Kovra::MemoryImage& image() { return *image_; }
  int width() const { return image_->GetWidth(); }
  int height() const { return image_->GetHeight(); }
  uint32_t at(int x, int y) {
    return image_
        ->GetBits()[static_cast<size_t>(y) * static_cast<size_t>(width()) + static_cast<size_t>(x)];
  }
  // The smallest rectangle holding every pixel that is not `background`
  // ((0, 0, 0, 0) when there is none).
  Kovra::Rect changed(uint32_t background = 0xFF000000u) {
    return changed_in(Kovra::Rect(0, 0, width(), height()), background);
  }
  // The same within a part of the canvas.
  Kovra::Rect changed_in(const Kovra::Rect& part, uint32_t background = 0xFF000000u) {
    int left = width(), top = height(), right = -1, bottom = -1;
    for (int y = std::max(part.y, 0); y < std::min(part.y + part.height, height()); ++y)
      for (int x = std::max(part.x, 0); x < std::min(part.x + part.width, width()); ++x)
        if (at(x, y) != background) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    if (right < 0) return Kovra::Rect();
    return Kovra::Rect(left, top, right - left + 1, bottom - top + 1);
  }

 private:
  std::unique_ptr<Kovra::MemoryImage> image_;
  std::unique_ptr<Kovra::Graphics> g_;
};

}  // namespace spots_test
