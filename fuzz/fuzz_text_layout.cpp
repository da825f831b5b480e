// The text spot's line layout over arbitrary text, width and font metrics,
// and its drawing. The layout must end, place every character of the text
// once (lines joined by the space or line break each break dropped, in
// order), and keep every line within the width when breaking anywhere and
// the width is at least the widest glyph and the paragraph indent. An image
// font's layout (kerned widths added up) equals the one through a font of
// another kind (each candidate measured whole). Drawing never touches a
// pixel outside the spot plus one pixel right and below.
//
// Input layout (missing bytes read as 0):
//   byte 0      flags: 1 break anywhere, 2 draw too
//   bytes 1-2   the spot's width, int16 little-endian
//   bytes 3-8   paragraph x, paragraph y, ascent (int8), height (uint8),
//               line spacing offset, spacing (int8)
//   byte 9      glyph count (mod 17), then per glyph: character (uint16
//               little-endian), advance (int8), bar width (uint8 mod 32)
//   then        kerning count (mod 9), then per pair: first and second
//               glyph (indexes mod the glyph count), offset (int8)
//   then        visible chars, fading chars (int8), fade factor kFades[b mod
//               4], spot x, spot y (int8), spot height (uint8), alignments
//               (bits 0-1 line, 2-3 horizontal, 4-5 vertical)
//   the rest    the text, uint16 little-endian units, at most 1024
//
// The seeds in fuzz/corpus/fuzz_text_layout are written by the spots test
// (TextLayoutFuzzSeeds): words, long words with and without break anywhere,
// a spot narrower than a glyph, escapes and paragraph offsets, kerning and
// negative spacing, zero-width glyphs before a space, the typewriter reveal
// with alignments, characters of other pages and negative metrics. A longer
// run (a folder of your own first: libFuzzer adds what it finds to it):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_text_layout -max_total_time=60 WORK fuzz/corpus/fuzz_text_layout

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "tests/engine/mobrin/spots/spots_test_support.h"

namespace {

constexpr const char* kTarget = "fuzz_text_layout";
constexpr size_t kMaxText = 1024;
constexpr float kFades[4] = {0.5f, 0.0f, 1.0f, 2.5f};
constexpr uint32_t kBackground = 0xFF000000u;
constexpr int kCanvas = 64;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int8_t signed_byte() { return static_cast<int8_t>(byte()); }
  uint16_t unit() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

// Walks the lines along the text: each line is the text's next characters,
// and between two lines lies at most one dropped space or line break.
void CheckEveryCharacterPlacedOnce(const halvo::mobrin::TextSpot& spot) {
  const std::wstring& text = spot.text();
  size_t pos = 0;
  const int count = spot.line_count();
  for (int i = 0; i < count; ++i) {
    const std::wstring line = spot.line_text(i);
    Check(text.compare(pos, line.size(), line) == 0, "a line is not the text's next characters");
    pos += line.size();
    if (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\n')) ++pos;
  }
  Check(pos == text.size(), "characters left out of the lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t flags = in.byte();
  const int width = static_cast<int16_t>(in.unit());
  const int paragraph_x = in.signed_byte();
  const int paragraph_y = in.signed_byte();

  spots_test::GlyphFontSpec spec;
  spec.ascent = in.signed_byte();
  spec.height = in.byte();
  spec.line_spacing_offset = in.signed_byte();
  spec.spacing = in.signed_byte();
  const int glyph_count = in.byte() % 17;
  for (int i = 0; i < glyph_count; ++i) {
    const wchar_t c = in.unit();
    const int advance = in.signed_byte();
    spec.glyphs.push_back({c, advance, in.byte() % 32});
  }
  const int kerning_count = in.byte() % 9;
  for (int i = 0; i < kerning_count; ++i) {
    const uint8_t first = in.byte(), second = in.byte();
    const int8_t offset = in.signed_byte();
    if (glyph_count == 0) continue;
    spec.kerning.push_back(
        {spec.glyphs[first % glyph_count].c, spec.glyphs[second % glyph_count].c, offset});
  }
  const int visible = in.signed_byte();
  const int fading = in.signed_byte();
  const float fade = kFades[in.byte() % 4];
  const int spot_x = in.signed_byte();
  const int spot_y = in.signed_byte();
  const int spot_height = in.byte();
  const uint8_t alignments = in.byte();
  std::wstring text;
  while (!in.done() && text.size() < kMaxText) text.push_back(static_cast<wchar_t>(in.unit()));

  spots_test::GlyphFont font(spec);
  halvo::mobrin::TextSpot spot;
  spot.set_font(font.font.get());
  spot.set_break_anywhere((flags & 1) != 0);
  spot.set_paragraph_offset({paragraph_x, paragraph_y});
  spot.set_rect(Kovra::Rect(spot_x, spot_y, width, spot_height));
  spot.set_text(text);

  CheckEveryCharacterPlacedOnce(spot);

  spots_test::CountingFont whole(font.font.get());
  halvo::mobrin::TextSpot measured;
  measured.set_font(&whole);
  measured.set_break_anywhere((flags & 1) != 0);
  measured.set_paragraph_offset({paragraph_x, paragraph_y});
  measured.set_rect(spot.rect());
  measured.set_text(text);
  Check(measured.line_count() == spot.line_count() &&
            measured.text_dimensions() == spot.text_dimensions(),
        "adding kerned widths and measuring whole lay out apart");
  for (int i = 0; i < spot.line_count(); ++i)
    Check(measured.line_text(i) == spot.line_text(i) &&
              measured.line_position(i) == spot.line_position(i),
          "adding kerned widths and measuring whole break apart");

  int widest = 0;
  for (const wchar_t c : std::set<wchar_t>(spot.text().begin(), spot.text().end()))
    widest = std::max(widest, font.font->CharWidth(c));
  if ((flags & 1) != 0 && width >= widest && paragraph_x <= width) {
    for (int i = 0; i < spot.line_count(); ++i) {
      const int64_t line_width =
          int64_t{spot.line_position(i).x} + font.font->StringWidth(spot.line_text(i));
      Check(line_width <= width, "a line is wider than the spot");
    }
  }

  if ((flags & 2) != 0) {
    spots_test::Canvas canvas(kCanvas, kCanvas, kBackground);
    spot.set_color(Kovra::Color(255, 255, 255, 255));
    spot.set_line_alignment(alignments & 3);
    spot.set_horizontal_alignment((alignments >> 2) & 3);
    spot.set_vertical_alignment((alignments >> 4) & 3);
    spot.set_visible_chars(visible);
    spot.set_fading_chars(fading, fade);
    spot.draw(canvas.g());
    const Kovra::Rect allowed(spot_x, spot_y, width + 1, spot_height + 1);
    const Kovra::Rect drawn = canvas.changed(kBackground);
    Check(drawn == Kovra::Rect() || drawn.Intersection(allowed) == drawn, "drawn outside the spot");
  }
  return 0;
}
