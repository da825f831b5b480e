// Measuring text with a system font: 10,000 strings (Latin, Cyrillic and
// punctuation, 4 to 40 characters) measured by Kovra::SysFont against
// FreeType used directly on the same face at the same size, summing the
// advances of the glyphs it loads. Our font keeps every advance it has
// measured, so besides the font measuring again and again (as layout does)
// the run with a new font per batch shows what the first measurements cost,
// face opening included. FreeType is run hinted (the same whole-pixel
// answers as ours, checked) and on its fast unhinted advance path.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "framework/fonts/SysFont.h"
#include "platform/system_font.h"

namespace {

constexpr int kStrings = 10000;
constexpr int kPoints = 12;
constexpr int kPixels = 16;  // 12 points at 96 dpi
const char* const kFace = "Arial";

const std::vector<std::wstring>& Strings() {
  static const std::vector<std::wstring> strings = [] {
    std::mt19937 rng(16);
    const std::wstring alphabet =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?-'()"
        L"\x0430\x0431\x0432\x0433\x0434\x0435\x0436\x0437\x0438\x0439\x043A\x043B\x043C"
        L"\x043D\x043E\x043F\x0440\x0441\x0442\x0443\x0444\x0445\x0446\x0447\x0448\x0449"
        L"\x0410\x0411\x0412\x0413\x0414\x0415\x0416\x0417\x0418\x041A\x041B\x041C\x041D";
    std::vector<std::wstring> out;
    for (int i = 0; i < kStrings; ++i) {
      std::wstring s(4 + rng() % 37, L' ');
      for (wchar_t& c : s) c = alphabet[rng() % alphabet.size()];
      out.push_back(s);
    }
    return out;
  }();
  return strings;
}

size_t Characters() {
  size_t n = 0;
  for (const std::wstring& s : Strings()) n += s.size();
  return n;
}

// FreeType on the face our font resolves to.
class RawFace {
 public:
  RawFace() {
    const platform::FontMatch match = platform::match_font(kFace, false, false);
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, match.file.c_str(), match.index, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face_, 0, kPixels);
  }
  ~RawFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  RawFace(const RawFace&) = delete;
  RawFace& operator=(const RawFace&) = delete;

  FT_Face face() const { return face_; }

  // Hinted advances in whole pixels, as our font gives them.
  long Hinted(const std::wstring& s) const {
    long width = 0;
    for (wchar_t c : s) {
      if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, FT_ULong(c)), FT_LOAD_DEFAULT) != 0)
        continue;
      width += (face_->glyph->advance.x + 32) >> 6;
    }
    return width;
  }

  // Unhinted advances (16.16 pixels), summed and then rounded.
  long Fast(const std::wstring& s) const {
    FT_Fixed width = 0;
    for (wchar_t c : s) {
      FT_Fixed advance = 0;
      if (FT_Get_Advance(face_, FT_Get_Char_Index(face_, FT_ULong(c)), FT_LOAD_NO_HINTING,
                         &advance) == 0)
        width += advance;
    }
    return (width + 0x8000) >> 16;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void BM_SysFont_Measure(benchmark::State& state) {
  Kovra::SysFont font(kFace, kPoints);
  const auto& strings = Strings();
  for (auto _ : state) {
    long total = 0;
    for (const std::wstring& s : strings) total += font.StringWidth(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
}

void BM_SysFont_NewFont(benchmark::State& state) {
  const auto& strings = Strings();
  for (auto _ : state) {
    Kovra::SysFont font(kFace, kPoints);
    long total = 0;
    for (const std::wstring& s : strings) total += font.StringWidth(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
}

void BM_FreeType_Hinted(benchmark::State& state) {
  RawFace raw;
  if (raw.face() == nullptr) return state.SkipWithError("no face");
  const auto& strings = Strings();
  // The same answers as ours, or the comparison means nothing.
  Kovra::SysFont font(kFace, kPoints);
  for (const std::wstring& s : strings)
    if (raw.Hinted(s) != font.StringWidth(s)) return state.SkipWithError("widths differ");
  for (auto _ : state) {
    long total = 0;
    for (const std::wstring& s : strings) total += raw.Hinted(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
}

void BM_FreeType_Fast(benchmark::State& state) {
  RawFace raw;
  if (raw.face() == nullptr) return state.SkipWithError("no face");
  const auto& strings = Strings();
  for (auto _ : state) {
    long total = 0;
    for (const std::wstring& s : strings) total += raw.Fast(s);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
}

BENCHMARK(BM_SysFont_Measure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysFont_NewFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeType_Hinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeType_Fast)->Unit(benchmark::kMillisecond);

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%zu characters in %d strings\n", Characters(), kStrings);
    std::printf("%-22s %16s %12s %12s\n", "case", "strings/s", "/hinted", "/fast");
    const double hinted = bench_common::Rate("BM_FreeType_Hinted");
    const double fast = bench_common::Rate("BM_FreeType_Fast");
    for (const char* name :
         {"BM_SysFont_Measure", "BM_SysFont_NewFont", "BM_FreeType_Hinted", "BM_FreeType_Fast"}) {
      const double rate = bench_common::Rate(name);
      if (rate <= 0) continue;
      std::printf("%-22s %16.4g %12.3f %12.3f\n", name, rate, bench_common::Ratio(rate, hinted),
                  bench_common::Ratio(rate, fast));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
