// The text spot's line layout and drawing against the framework's own word
// wrap doing the same work in the same run.
//   - Layout and draw: a 2,000-character dialog text (words, punctuation,
//     three paragraphs) in a 600-pixel-wide spot of a 1024 x 768 memory
//     image, with a proportional image font, laid out afresh and drawn each
//     time (TextSpot), against Graphics::WriteWordWrapped of the same text
//     in the same rectangle with the same font.
//   - Layout only: TextSpot::update_layout against
//     Graphics::GetWordWrappedHeight, which walks the same wrap without
//     drawing.
// Each case reports characters per second; at the end a table gives the
// ratios (above 1: the text spot is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_common.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "tests/engine/mobrin/spots/spots_test_support.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kTextLength = 2000;
const Kovra::Rect kBox(100, 80, 600, 600);

// Printable ASCII with advances from 4 to 11 pixels, as a proportional
// dialog font has; bars one pixel narrower than the advance.
spots_test::GlyphFontSpec DialogFontSpec() {
  spots_test::GlyphFontSpec spec;
  spec.ascent = 13;
  spec.height = 17;
  spec.line_spacing_offset = 2;
  for (wchar_t c = L' '; c <= L'~'; ++c) {
    const int advance = 4 + (static_cast<int>(c) * 5) % 8;
    spec.glyphs.push_back({c, advance, c == L' ' ? 0 : advance - 1});
  }
  spec.kerning = {{L'A', L'V', -1}, {L'T', L'o', -1}};
  return spec;
}

std::wstring DialogText() {
  static const std::wstring words[] = {
      L"The",   L"lantern",   L"flickered,", L"and",     L"Mirela", L"looked", L"at",
      L"the",   L"old",       L"map",        L"again",   L"-",      L"where",  L"was",
      L"the",   L"key?",      L"\"Follow",   L"the",     L"river",  L"until",  L"the",
      L"stone", L"bridge,\"", L"whispered",  L"Tobiah;", L"it",     L"seemed", L"simple."};
  std::wstring text;
  size_t k = 0;
  while (text.size() < kTextLength) {
    text += words[k % std::size(words)];
    ++k;
    text += (k % 120 == 0) ? L'\n' : L' ';
  }
  text.resize(kTextLength);
  return text;
}

struct Scene {
  spots_test::GlyphFont font{DialogFontSpec()};
  std::unique_ptr<Kovra::MemoryImage> screen = std::make_unique<Kovra::MemoryImage>();
  std::wstring text = DialogText();

  Scene() {
    const auto px = bench_common::OpaquePixels(kScreenW, kScreenH, 1);
    screen->SetBits(px.data(), kScreenW, kScreenH);
  }
};

void BM_TextSpotLayoutAndDraw(benchmark::State& state) {
  Scene scene;
  Kovra::Graphics g(scene.screen.get());
  halvo::mobrin::TextSpot spot;
  spot.set_rect(kBox);
  spot.set_color(Kovra::Color::White);
  spot.set_text(scene.text);
  for (auto _ : state) {
    spot.set_font(scene.font.font.get());  // drops the layout
    spot.draw(g);
    benchmark::DoNotOptimize(scene.screen->bits.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kTextLength});
}

void BM_WriteWordWrapped(benchmark::State& state) {
  Scene scene;
  Kovra::Graphics g(scene.screen.get());
  g.SetFont(scene.font.font.get());
  g.SetColor(Kovra::Color::White);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.WriteWordWrapped(kBox, scene.text));
    benchmark::DoNotOptimize(scene.screen->bits.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kTextLength});
}

void BM_TextSpotLayout(benchmark::State& state) {
  Scene scene;
  halvo::mobrin::TextSpot spot;
  spot.set_rect(kBox);
  spot.set_text(scene.text);
  for (auto _ : state) {
    spot.set_font(scene.font.font.get());
    spot.update_layout();
    benchmark::DoNotOptimize(spot.text_dimensions());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kTextLength});
}

void BM_WordWrappedHeight(benchmark::State& state) {
  Scene scene;
  Kovra::Graphics g(scene.screen.get());
  g.SetFont(scene.font.font.get());
  for (auto _ : state) benchmark::DoNotOptimize(g.GetWordWrappedHeight(kBox.width, scene.text));
  state.SetItemsProcessed(state.iterations() * int64_t{kTextLength});
}

BENCHMARK(BM_TextSpotLayoutAndDraw);
BENCHMARK(BM_WriteWordWrapped);
BENCHMARK(BM_TextSpotLayout);
BENCHMARK(BM_WordWrappedHeight);

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const struct {
      const char* name;
      const char* ours;
      const char* theirs;
    } rows[] = {{"layout and draw", "BM_TextSpotLayoutAndDraw", "BM_WriteWordWrapped"},
                {"layout only", "BM_TextSpotLayout", "BM_WordWrappedHeight"}};
    std::printf("\n%-16s %16s %16s %10s\n", "case", "spot chars/s", "framework chars/s",
                "/framework");
    for (const auto& row : rows) {
      const double ours = bench_common::Rate(row.ours);
      const double theirs = bench_common::Rate(row.theirs);
      if (ours <= 0) continue;
      std::printf("%-16s %16.4g %16.4g %10.3f\n", row.name, ours, theirs,
                  bench_common::Ratio(ours, theirs));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
