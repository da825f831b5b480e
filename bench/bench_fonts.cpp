// Text drawing against the blits it is made of.
//   - Image font: 16,000 glyph draws per frame (200 lines of 80 characters)
//     through ImageFont::DrawString into a 1024 x 768 memory image, against
//     the same glyph rectangles drawn one by one with Graphics::DrawImage at
//     the same places. The difference is what the font adds per glyph:
//     lookup, kerning, the draw queue and its order lists.
// Each case reports glyphs per second; at the end a table gives the ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include "bench_common.h"

namespace {

// ------------------------------------------------------------ image font

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kCellW = 8, kCellH = 14, kFirstChar = 32, kGlyphs = 95;
constexpr int kLines = 200, kLineLength = 80;
constexpr int kGlyphDraws = kLines * kLineLength;  // per frame

// 95 glyphs of 8 x 14 in one row: opaque strokes with translucent edges on
// a transparent ground, as rendered text has.
std::unique_ptr<Kovra::MemoryImage> GlyphAtlas() {
  std::vector<uint32_t> px(size_t{kGlyphs} * kCellW * kCellH, 0);
  const int w = kGlyphs * kCellW;
  for (int g = 0; g < kGlyphs; ++g)
    for (int y = 1; y < kCellH - 2; ++y)
      for (int x = 1; x < kCellW - 1; ++x) {
        const int v = (x * 7 + y * 3 + g * 5) % 9;
        const uint32_t alpha = v < 3 ? 255 : v < 5 ? 128 : 0;
        px[size_t(y) * size_t(w) + size_t(g * kCellW + x)] = (alpha << 24) | 0xFFFFFF;
      }
  auto atlas = std::make_unique<Kovra::MemoryImage>();
  atlas->SetBits(px.data(), w, kCellH);
  return atlas;
}

// One layer over the atlas at its own size, with a few kerning pairs.
std::unique_ptr<Kovra::ImageFont> AtlasFont(Kovra::MemoryImage* atlas) {
  auto font = std::make_unique<Kovra::ImageFont>(atlas);
  Kovra::FontLayer& layer = font->fontData->layers.front();
  for (int g = 0; g < kGlyphs; ++g) {
    Kovra::CharData* glyph = layer.GetOrAddChar(static_cast<wchar_t>(kFirstChar + g));
    glyph->imageRect = Kovra::Rect(g * kCellW, 0, kCellW, kCellH);
    glyph->width = kCellW - 1;
  }
  layer.GetOrAddChar(L'A')->kerningOffsets[L'V'] = -1;
  layer.GetOrAddChar(L'T')->kerningOffsets[L'o'] = -1;
  layer.ascent = 11;
  font->BuildActiveLayers();
  font->activeLayersValid = true;
  return font;
}

std::wstring Line(int i) {
  static const std::wstring words =
      L"AVery quick brown fox jumps over The lazy dog; To be, or not to be: 0123456789 ";
  std::wstring line;
  for (int k = 0; k < kLineLength; ++k) line += words[size_t(i * 7 + k) % words.size()];
  return line;
}

struct Placement {
  int x, y;  // the baseline's start
};

Placement LinePlace(int i) { return {(i / 50) * 96, 12 + (i % 50) * 15}; }

std::unique_ptr<Kovra::MemoryImage> Screen() {
  std::vector<uint32_t> px = bench_common::OpaquePixels(kScreenW, kScreenH, 1);
  auto screen = std::make_unique<Kovra::MemoryImage>();
  screen->SetBits(px.data(), kScreenW, kScreenH);
  return screen;
}

void BM_ImageFontText(benchmark::State& state) {
  auto atlas = GlyphAtlas();
  auto font = AtlasFont(atlas.get());
  auto screen = Screen();
  Kovra::Graphics g(screen.get());
  std::vector<std::wstring> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(Line(i));
  const Kovra::Rect clip(0, 0, kScreenW, kScreenH);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      const Placement at = LinePlace(i);
      font->DrawString(&g, at.x, at.y, lines[size_t(i)], Kovra::Color::White, clip);
    }
    benchmark::DoNotOptimize(screen->bits.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kGlyphDraws});
}

// The same rectangles at the same places, as the font queued them.
void BM_GlyphBlits(benchmark::State& state) {
  auto atlas = GlyphAtlas();
  auto font = AtlasFont(atlas.get());
  auto screen = Screen();
  Kovra::Graphics g(screen.get());
  struct Blit {
    int x, y;
    Kovra::Rect source;
  };
  std::vector<Blit> blits;
  for (int i = 0; i < kLines; ++i) {
    const Placement at = LinePlace(i);
    const std::wstring line = Line(i);
    std::vector<Kovra::Rect> placed;
    font->DrawStringEx(&g, at.x, at.y, line, Kovra::Color::White, Kovra::Rect(), &placed, nullptr);
    for (size_t k = 0; k < placed.size(); ++k)
      blits.push_back({placed[k].x, placed[k].y,
                       Kovra::Rect((int(line[k]) - kFirstChar) * kCellW, 0, kCellW, kCellH)});
  }
  g.SetColorizeImages(true);
  g.SetColor(Kovra::Color::White);
  for (auto _ : state) {
    for (const Blit& b : blits) g.DrawImage(atlas.get(), b.x, b.y, b.source);
    benchmark::DoNotOptimize(screen->bits.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(blits.size()));
}

BENCHMARK(BM_ImageFontText);
BENCHMARK(BM_GlyphBlits);

void PrintImageFontRatio() {
  const double font = bench_common::Rate("BM_ImageFontText");
  const double blits = bench_common::Rate("BM_GlyphBlits");
  if (font <= 0) return;
  std::printf("\n%-16s %16s %16s %10s\n", "case", "font glyphs/s", "blits glyphs/s", "/blits");
  std::printf("%-16s %16.4g %16.4g %10.3f\n", "ImageFontText", font, blits,
              bench_common::Ratio(font, blits));
}

// Prints the runs as usual, then each case's speed as a ratio to what it
// is measured against (above 1: the font is faster).
class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    PrintImageFontRatio();
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
