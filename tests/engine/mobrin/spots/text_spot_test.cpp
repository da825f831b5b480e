// The text spot: line layout, escapes, alignment, the typewriter reveal, the
// layout cache and the clip, with a fixed-width image font made in memory
// (every character 10 pixels wide and drawn as a 9-pixel bar) and checked
// in the pixels of a memory image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Font.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "spots_test_support.h"
#include "support/FuzzCorpus.h"

namespace {

using halvo::mobrin::TextSpot;
using Kovra::Color;
using Kovra::Rect;
using spots_test::Canvas;
using spots_test::CountingFont;
using spots_test::GlyphFont;
using Point = halvo::math::Point2<int>;
using Size = halvo::math::Dimensions2<int>;
using Offset = halvo::math::Vector2<int>;

constexpr int kAdvance = 10;
constexpr int kAscent = 10;
constexpr int kHeight = 12;
constexpr int kLineSpacingOffset = 3;
// Distance from the top of one line to the top of the next, 12 + 3 = 15. No spacing follows the
// last line, so a block of n lines is n * kLineStep - kLineSpacingOffset high: 27 for two lines.
constexpr int kLineStep = kHeight + kLineSpacingOffset;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

class TextSpotTest : public ::testing::Test {
 protected:
  // The spot gets a raw pointer, so the font has to outlive it: font is declared before spot and
  // is therefore built first and destroyed last.
  TextSpotTest() { spot.set_font(font.font.get()); }

  GlyphFont font{spots_test::FixedWidthSpec(kAdvance, kAscent, kHeight, kLineSpacingOffset)};
  TextSpot spot;
};

// ---- Layout ------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::wstring text;
  int width;
  bool break_anywhere;
  Offset paragraph;
  // Text and position expected of each line. The position holds only the paragraph offset, not the
  // line's place in the stack, which is why a second wrapped line still has {0, 0}.
  std::vector<std::pair<std::wstring, Point>> lines;
  Size size;
};

// Widths follow from 10 pixels a character. "aaaa bbbb" is 90 and fits in 100, adding " cccc"
// makes 140, so the line breaks at the second space and that space belongs to neither line. The
// paragraph x offset counts towards the width: 20 + 90 for "bbbb cccc" overflows 100, so "cccc"
// wraps. The y offset adds to the height once per line break, not on the first line: 15 + 7 + 15 -
// 3 = 34.
TEST_F(TextSpotTest, LaysLinesOut) {
  const LayoutCase cases[] = {
      {"three words wrap after the second",
       L"aaaa bbbb cccc",
       100,
       true,
       {},
       {{L"aaaa bbbb", {0, 0}}, {L"cccc", {0, 0}}},
       {90, 2 * kHeight + kLineSpacingOffset}},
      {"a long word is cut where it overflows",
       L"abcdefghijklmno",
       100,
       true,
       {},
       {{L"abcdefghij", {0, 0}}, {L"klmno", {0, 0}}},
       {100, 2 * kHeight + kLineSpacingOffset}},
      {"a long word stays whole without break anywhere",
       L"abcdefghijklmno",
       100,
       false,
       {},
       {{L"abcdefghijklmno", {0, 0}}},
       {150, kHeight}},
      {"a spot narrower than a character: an empty line, then one each",
       L"abc",
       5,
       true,
       {},
       {{L"", {0, 0}}, {L"a", {0, 0}}, {L"b", {0, 0}}, {L"c", {0, 0}}},
       {10, 4 * kLineStep - kLineSpacingOffset}},
      {"a line break gets the paragraph offset",
       L"a\\nb",
       100,
       true,
       {5, 7},
       {{L"a", {5, 0}}, {L"b", {5, 7}}},
       {15, kLineStep + 7 + kLineStep - kLineSpacingOffset}},
      {"a wrapped line after a paragraph has no offset",
       L"aaaa\nbbbb cccc",
       100,
       true,
       {20, 4},
       {{L"aaaa", {20, 0}}, {L"bbbb", {20, 4}}, {L"cccc", {0, 0}}},
       {60, 3 * kLineStep + 4 - kLineSpacingOffset}},
      {"two line breaks give an empty line; a final one none",
       L"a\n\nb\n",
       100,
       true,
       {},
       {{L"a", {0, 0}}, {L"", {0, 0}}, {L"b", {0, 0}}},
       {10, 3 * kLineStep - kLineSpacingOffset}},
      {"a space that overflows is dropped",
       L"abcd efgh",
       40,
       true,
       {},
       {{L"abcd", {0, 0}}, {L"efgh", {0, 0}}},
       {40, 2 * kLineStep - kLineSpacingOffset}},
      {"empty text", L"", 100, true, {}, {}, {0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new spot for each case, so no setting or cached layout carries over from the one before.
    TextSpot s;
    s.set_font(font.font.get());
    s.set_break_anywhere(c.break_anywhere);
    s.set_paragraph_offset(c.paragraph);
    s.set_dimensions({c.width, 50});
    s.set_text(c.text);
    // Has to stop the test on a mismatch, because the loop below asks for lines by the expected
    // count.
    ASSERT_EQ(s.line_count(), static_cast<int>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(s.line_text(static_cast<int>(i)), c.lines[i].first) << "line " << i;
      EXPECT_EQ(s.line_position(static_cast<int>(i)), c.lines[i].second) << "line " << i;
    }
    EXPECT_EQ(s.text_dimensions(), c.size);
    // An index past the end or below zero is answered with an empty string or the origin.
    EXPECT_EQ(s.line_text(static_cast<int>(c.lines.size())), L"");
    EXPECT_EQ(s.line_position(-1), Point(0, 0));
  }
}

// The layout measures an image font's candidates by adding kerned character
// widths; through a font of another kind it measures each candidate whole.
// Both give the same lines.
TEST(TextSpotLayout, ImageFontLinesAreThoseOfWholeMeasuring) {
  // Negative spacing and kerning of both signs make a line's width differ from the sum of its
  // advances, so an error in the running sum would move a break.
  spots_test::GlyphFontSpec spec = spots_test::FixedWidthSpec(8, kAscent, kHeight, 0);
  spec.spacing = -1;
  spec.kerning = {{L'a', L'b', -6}, {L'b', L'c', 5}, {L' ', L'a', -4}};
  GlyphFont font(spec);
  // Wraps the same font and counts the measuring calls. It is not an image font itself, so the
  // spot takes the whole-measuring path with identical metrics.
  CountingFont whole(font.font.get());
  const std::wstring text = L"abc ab abcabc  cab\nbca abcabcabcabc a b c abab";
  for (int width : {0, 7, 20, 33, 50, 90}) {
    for (bool anywhere : {true, false}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " anywhere " << anywhere);
      TextSpot added, measured;
      for (TextSpot* s : {&added, &measured}) {
        s->set_dimensions({width, 10});
        s->set_break_anywhere(anywhere);
        s->set_paragraph_offset({3, 0});
        s->set_text(text);
      }
      // The fonts come after the text and all other settings, so the layout must not depend on the
      // font being there when the text is set.
      added.set_font(font.font.get());
      measured.set_font(&whole);
      ASSERT_EQ(added.line_count(), measured.line_count());
      for (int i = 0; i < added.line_count(); ++i) {
        EXPECT_EQ(added.line_text(i), measured.line_text(i)) << i;
        EXPECT_EQ(added.line_position(i), measured.line_position(i)) << i;
      }
      EXPECT_EQ(added.text_dimensions(), measured.text_dimensions());
    }
  }
  // Guards the comparison: if the wrapper had never been asked to measure, both spots could have
  // taken the same path and the equal lines would prove nothing.
  EXPECT_GT(whole.measured, 0);
}

TEST_F(TextSpotTest, WithoutAFontThereAreNoLines) {
  TextSpot s;
  s.set_dimensions({100, 50});
  s.set_text(L"abc");
  EXPECT_EQ(s.line_count(), 0);
  EXPECT_EQ(s.text_dimensions(), Size(0, 0));
}

// A character carried past a break at a space is measured again on its new
// line: with zero-width characters before the space it may still not fit.
TEST(TextSpotLayout, LinesStayWithinTheWidthWhenBreakingAnywhere) {
  // Each glyph is a character, its advance and its bar width. "z w" measures 10 and fits, "z ww"
  // measures 20 and breaks at the space. The carried "ww" is again 20 wide and must be cut once
  // more, which gives "z" and three lines of "w".
  spots_test::GlyphFontSpec spec;
  spec.glyphs = {{L' ', 0, 0}, {L'z', 0, 0}, {L'w', 10, 9}};
  GlyphFont font(spec);
  TextSpot s;
  s.set_font(font.font.get());
  s.set_dimensions({10, 50});
  s.set_text(L"z www");
  ASSERT_EQ(s.line_count(), 4);
  EXPECT_EQ(s.line_text(0), L"z");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(s.line_text(i), L"w");
  EXPECT_EQ(s.text_dimensions().width, 10);
}

// ---- Text and escapes ----------------------------------------------------------

TEST_F(TextSpotTest, ReplacesEscapes) {
  // In the fourth case the text is two backslashes and an n: the first backslash stays and the
  // second pairs with the n, so a doubled backslash is not an escape of its own. An escaped tab
  // becomes one space.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"a\\nb", L"a\nb"},  {L"say &quot;hi&quot;", L"say \"hi\""},
      {L"a\\tb", L"a b"},   {L"\\\\n&quot;\\t", L"\\\n\" "},
      {L"plain", L"plain"},
  };
  for (const auto& [given, stored] : cases) {
    spot.set_text(given);
    EXPECT_EQ(spot.text(), stored);
  }
}

// The given text is compared with the stored one before escapes are replaced. "abc" equals what is
// stored and is ignored the second time. A backslash and n never equal the stored line feed, so
// both of those calls report, and the count goes from 1 to 3.
TEST_F(TextSpotTest, SettingTheStoredTextChangesNothing) {
  int changed = 0;
  spot.set_on_text_changed([&] { ++changed; });
  spot.set_text(L"abc");
  spot.set_text(L"abc");
  EXPECT_EQ(changed, 1);
  // The stored text is the replaced one: an escape is applied and reported
  // again each time.
  spot.set_text(L"a\\nb");
  spot.set_text(L"a\\nb");
  EXPECT_EQ(changed, 3);
}

// ---- Drawing -------------------------------------------------------------------

// The colour of the bar of character `column` on line `line` of a spot at
// (0, 0): the middle of its cell.
uint32_t BarAt(Canvas& canvas, int column, int line) {
  return canvas.at(column * kAdvance + 4, line * kLineStep + kHeight / 2);
}

TEST_F(TextSpotTest, DrawsNothingWithoutTextOrFont) {
  Canvas canvas(60, 30);
  spot.set_color(Color(255, 255, 255, 255));
  spot.set_dimensions({50, 20});
  spot.draw(canvas.g());
  spot.set_text(L"abc");
  spot.set_font(nullptr);
  spot.draw(canvas.g());
  EXPECT_EQ(canvas.changed(), Rect());
  // Restoring the font shows that the text was kept and that the blank canvas above was not due to
  // the setup. Three characters span 29 pixels, as the last bar ends one pixel short of its cell.
  spot.set_font(font.font.get());
  spot.draw(canvas.g());
  EXPECT_EQ(canvas.changed(), Rect(0, 0, 29, kHeight));
}

TEST_F(TextSpotTest, RevealsVisibleThenFadingCharacters) {
  Canvas canvas(60, 40);
  spot.set_color(Color(255, 255, 255, 255));
  spot.set_dimensions({40, 40});
  spot.set_text(L"abcd ef");
  ASSERT_EQ(spot.line_count(), 2);
  // The counts run over the laid-out characters and pass from line to line. The space dropped at
  // the wrap uses up none: after "abc" the two fading characters are "d" and the "e" of the next
  // line, and "f" stays undrawn.
  spot.set_visible_chars(3);
  spot.set_fading_chars(2, 0.5f);
  spot.draw(canvas.g());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(BarAt(canvas, c, 0), kWhite) << c;
  const uint32_t faded = BarAt(canvas, 3, 0);
  // Alpha 127 (half of 255, truncated) over black.
  EXPECT_NEAR(static_cast<int>(faded & 0xFFu), 127, 1);
  EXPECT_EQ(BarAt(canvas, 0, 1), faded);
  EXPECT_EQ(BarAt(canvas, 1, 1), kBlack);
}

// A text drawn in two parts lies where it lies drawn whole, kerning between
// the parts included.
TEST(TextSpotReveal, TheRestGoesOnAfterTheKernedAdvance) {
  // The kerned pair straddles the split after one character. "b" must start at 10 - 3 = 7 in both
  // drawings; if the second part began at the plain advance it would start at 10.
  spots_test::GlyphFontSpec spec = spots_test::FixedWidthSpec(kAdvance, kAscent, kHeight, 0);
  spec.kerning = {{L'a', L'b', -3}};
  GlyphFont font(spec);
  Canvas whole(40, 20), parts(40, 20);
  TextSpot s;
  s.set_font(font.font.get());
  s.set_color(Color(255, 255, 255, 255));
  s.set_dimensions({40, 20});
  s.set_text(L"abc");
  s.draw(whole.g());
  s.set_visible_chars(1);
  // At full opacity the fading part must match the plain drawing pixel for pixel. The count of 5
  // exceeds the two characters left, which simply ends the text.
  s.set_fading_chars(5, 1.0f);
  s.draw(parts.g());
  EXPECT_EQ(parts.changed(), whole.changed());
  for (int x = 0; x < 40; ++x) ASSERT_EQ(parts.at(x, 5), whole.at(x, 5)) << x;
}

struct AlignCase {
  const char* name;
  // All three alignments use 0 for left or top, 1 for the middle and 2 for right or bottom.
  int line;
  int horizontal;
  int vertical;
  std::wstring text;
  std::vector<Rect> lines;  // where each line's bars are
};

// The spot covers x 20 to 120 and y 10 to 60. With line alignment 0 the block moves as one, so "b"
// starts at 50 under "aaaa". Otherwise each line is placed in the spot's width by itself, "b" at
// 20 + (100 - 10) / 2 = 65, and the horizontal setting has no effect, which is why those cases
// give it a differing value. Halves round down: a 27-pixel block sits (50 - 27) / 2 = 11 below the
// top.
TEST_F(TextSpotTest, AlignsLinesAndTheBlock) {
  const AlignCase cases[] = {
      {"top left", 0, 0, 0, L"ab", {Rect(20, 10, 19, kHeight)}},
      {"centred block", 0, 1, 0, L"ab", {Rect(60, 10, 19, kHeight)}},
      {"right block", 0, 2, 0, L"ab", {Rect(100, 10, 19, kHeight)}},
      {"middle", 0, 0, 1, L"ab", {Rect(20, 29, 19, kHeight)}},
      {"bottom", 0, 0, 2, L"ab", {Rect(20, 48, 19, kHeight)}},
      {"centred lines",
       1,
       2,
       0,
       L"aaaa\nb",
       {Rect(50, 10, 39, kHeight), Rect(65, 10 + kLineStep, 9, kHeight)}},
      {"right lines",
       2,
       0,
       0,
       L"aaaa\nb",
       {Rect(80, 10, 39, kHeight), Rect(110, 10 + kLineStep, 9, kHeight)}},
      {"centred block of two lines",
       0,
       1,
       0,
       L"aaaa\nb",
       {Rect(50, 10, 39, kHeight), Rect(50, 10 + kLineStep, 9, kHeight)}},
      {"middle block of two lines",
       0,
       0,
       1,
       L"aaaa\nb",
       {Rect(20, 21, 39, kHeight), Rect(20, 21 + kLineStep, 9, kHeight)}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(140, 70);
    TextSpot s;
    s.set_font(font.font.get());
    s.set_color(Color(255, 255, 255, 255));
    s.set_rect(Rect(20, 10, 100, 50));
    s.set_line_alignment(c.line);
    s.set_horizontal_alignment(c.horizontal);
    s.set_vertical_alignment(c.vertical);
    s.set_text(c.text);
    s.draw(canvas.g());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // A band as wide as the canvas isolates one line, since the changed area of the whole canvas
      // would join them, and still catches pixels drawn too far left or right.
      const Rect band(0, c.lines[i].y, canvas.width(), kHeight);
      EXPECT_EQ(canvas.changed_in(band), c.lines[i]) << "line " << i;
    }
  }
}

TEST_F(TextSpotTest, FitToTextTakesTheTextSize) {
  spot.set_dimensions({500, 100});
  spot.set_text(L"abc");
  spot.fit_to_text();
  EXPECT_EQ(spot.dimensions(), Size(30, kHeight));
  // The fitted width of 30 equals the text's width exactly, and a line that exactly fills the spot
  // must not wrap.
  EXPECT_EQ(spot.line_count(), 1);
  EXPECT_EQ(spot.line_text(0), L"abc");
}

TEST_F(TextSpotTest, MovingKeepsTheLayoutAndResizingDropsIt) {
  CountingFont counting(font.font.get());
  spot.set_font(&counting);
  spot.set_dimensions({100, 50});
  spot.set_text(L"aaaa bbbb cccc");
  spot.update_layout();
  const int first = counting.measured;
  ASSERT_GT(first, 0);
  spot.update_layout();
  spot.set_position({30, 40});
  // Same size as before, so this only moves the spot. What drops the layout is a change of size,
  // not the call.
  spot.set_rect(Rect(5, 6, 100, 50));
  spot.set_color(Color(1, 2, 3));
  spot.set_horizontal_alignment(1);
  // Breaking anywhere is on by default, so this is a real change, yet the cached lines are
  // expected to stay.
  spot.set_break_anywhere(false);
  EXPECT_EQ(spot.line_count(), 2);
  EXPECT_EQ(counting.measured, first);

  spot.set_dimensions({50, 50});
  EXPECT_EQ(counting.measured, first);  // laid out when next asked
  // Asking for the line count triggers the layout. Two words need 90 pixels and the spot now has
  // 50, so each word gets its own line.
  EXPECT_EQ(spot.line_count(), 3);
  EXPECT_GT(counting.measured, first);
}

// The text never draws outside its spot plus one pixel right and below: the
// spot narrows the font's clip, and the font honours it.
TEST_F(TextSpotTest, ClipsToTheSpot) {
  struct ClipCase {
    const char* name;
    int translate_x, translate_y;
    Rect spot_rect;
    Rect drawn;
  };
  // The text is 150 pixels wide and ends inside the 180-pixel canvas even when translated, so only
  // the clip can cut it. The eleventh bar starts 100 pixels into the spot, which paints the one
  // extra column and gives a width of 101. A height of 5 likewise becomes 6.
  const ClipCase cases[] = {
      {"a word wider than the spot", 0, 0, Rect(10, 10, 100, 30), Rect(10, 10, 101, kHeight)},
      {"a spot lower than the text", 0, 0, Rect(10, 10, 100, 5), Rect(10, 10, 101, 6)},
      {"translated", 5, 7, Rect(10, 10, 100, 5), Rect(15, 17, 101, 6)},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(180, 40);
    canvas.g().Translate(c.translate_x, c.translate_y);
    // Taken after the translation, so the check below shows that drawing puts back the very clip
    // it was given.
    const Rect context_clip = canvas.g().clipRect;
    TextSpot s;
    s.set_font(font.font.get());
    s.set_color(Color(255, 255, 255, 255));
    // Keeps the word on one line; broken at 100 pixels it would never reach the right edge of the
    // clip.
    s.set_break_anywhere(false);
    s.set_rect(c.spot_rect);
    s.set_text(L"abcdefghijklmno");
    s.draw(canvas.g());
    EXPECT_EQ(canvas.changed(), c.drawn);
    EXPECT_EQ(canvas.g().clipRect, context_clip);
  }
}

TEST(ImageFontClip, TheClipArgumentNarrowsTheContextsClip) {
  GlyphFont font(spots_test::FixedWidthSpec(kAdvance, kAscent, kHeight, 0));
  Canvas clipped(60, 20), unclipped(60, 20);
  // Columns 12 and 26, the clip's outer ones, fall inside the bars of "b" and "c", so the changed
  // area fills the whole clip. The y argument is the baseline, hence the ascent to put the glyph
  // tops at 0.
  font.font->DrawString(&clipped.g(), 0, kAscent, L"abcd", Color::White, Rect(12, 2, 15, 5));
  EXPECT_EQ(clipped.changed(), Rect(12, 2, 15, 5));
  EXPECT_EQ(clipped.g().clipRect, Rect(0, 0, 60, 20));
  // The all-zero rectangle adds no clip.
  font.font->DrawString(&unclipped.g(), 0, kAscent, L"abcd", Color::White, Rect());
  EXPECT_EQ(unclipped.changed(), Rect(0, 0, 39, kHeight));
}

// ---- The fuzz target's seeds -------------------------------------------------------

// One seed in the target's input layout (see fuzz/fuzz_text_layout.cpp).
struct Seed {
  // The low bit is what separates the two long-word seeds: set, the word may be cut anywhere;
  // clear, it stays whole.
  uint8_t flags = 1;
  int16_t width = 100;
  int8_t paragraph_x = 0, paragraph_y = 0;
  int8_t ascent = 10;
  uint8_t height = 12;
  int8_t line_spacing_offset = 0, spacing = 0;
  std::vector<spots_test::GlyphSpec> glyphs;
  std::vector<std::array<int, 3>> kerning;  // first glyph index, second glyph index, offset
  int8_t visible = 127, fading = 0;
  uint8_t fade = 0;
  int8_t spot_x = 0, spot_y = 0;
  uint8_t spot_height = 40, alignments = 0;
  std::wstring text;

  // Order and width of each field are the format, so a change here must be matched by the target
  // and the stored corpus. Two-byte values go low byte first: a width of -50 is written as CE FF.
  // Glyphs and kerning are preceded by one-byte counts, so neither may exceed 255 entries. The
  // three-word seed comes to 62 bytes.
  std::string bytes() const {
    std::string out;
    const auto put = [&](int v) { out.push_back(static_cast<char>(static_cast<uint8_t>(v))); };
    put(flags);
    put(width & 0xFF);
    put((width >> 8) & 0xFF);
    // The braces widen each field to int, because a braced list in a range for needs a single
    // element type.
    for (int v : {int{paragraph_x}, int{paragraph_y}, int{ascent}, int{height},
                  int{line_spacing_offset}, int{spacing}})
      put(v);
    put(static_cast<int>(glyphs.size()));
    for (const spots_test::GlyphSpec& g : glyphs) {
      put(g.c & 0xFF);
      put((g.c >> 8) & 0xFF);
      put(g.advance);
      put(g.bar_width);
    }
    put(static_cast<int>(kerning.size()));
    for (const auto& k : kerning)
      for (int v : k) put(v);
    for (int v : {int{visible}, int{fading}, int{fade}, int{spot_x}, int{spot_y}, int{spot_height},
                  int{alignments}})
      put(v);
    // The text comes last and has no count: it runs to the end of the input.
    for (wchar_t c : text) {
      put(c & 0xFF);
      put((c >> 8) & 0xFF);
    }
    return out;
  }
};

std::vector<spots_test::GlyphSpec> Letters(const std::wstring& letters, int advance, int bar) {
  std::vector<spots_test::GlyphSpec> out;
  for (wchar_t c : letters) out.push_back({c, advance, bar});
  return out;
}

test_support::Seeds TextLayoutSeeds() {
  test_support::Seeds seeds;
  // The bytes are made at once, so a seed can be altered and added again under another name
  // without touching the earlier entry.
  const auto add = [&](const char* name, const Seed& seed) {
    seeds.emplace_back(name, seed.bytes());
  };

  Seed words;
  words.glyphs = Letters(L" abc", 10, 9);
  words.text = L"aaaa bbbb cccc";
  add("three_words", words);

  Seed long_word = words;
  long_word.text = L"abcabcabcabcabc";
  add("long_word_break_anywhere", long_word);
  long_word.flags = 0;
  add("long_word_whole", long_word);

  Seed narrow = words;
  narrow.width = 5;
  narrow.text = L"abc";
  add("narrow", narrow);

  Seed escapes = words;
  escapes.paragraph_x = 5;
  escapes.paragraph_y = 7;
  escapes.text = L"a\\nb &quot;c&quot;\\tc\n\nab\n";
  // The quote needs a glyph too, since the replaced escapes leave one in the text.
  escapes.glyphs = Letters(L" abc\"", 10, 9);
  add("escapes_and_paragraphs", escapes);

  Seed kerned;
  kerned.width = 40;
  kerned.spacing = -2;
  kerned.line_spacing_offset = -3;
  kerned.glyphs = Letters(L" abc", 8, 7);
  // The first two numbers index the glyph list " abc", so {1, 2, -5} is the pair "ab". The -128 on
  // space and "a" is the lowest value a signed byte holds and outweighs the 8-pixel advance, so a
  // line can get narrower as it grows.
  kerned.kerning = {{1, 2, -5}, {2, 3, 4}, {0, 1, -128}};
  kerned.text = L"abc cab bca abcabc";
  add("kerning_and_spacing", kerned);

  Seed zero_width;
  zero_width.width = 10;
  zero_width.glyphs = {{L' ', 0, 0}, {L'z', 0, 0}, {L'w', 10, 9}};
  zero_width.text = L"z www zz w";
  add("zero_width_before_space", zero_width);

  Seed reveal = words;
  reveal.flags = 3;
  reveal.width = 40;
  reveal.visible = 3;
  reveal.fading = 2;
  reveal.fade = 2;
  reveal.spot_x = 4;
  reveal.spot_y = 3;
  reveal.spot_height = 20;
  // Three choices packed at bits 0, 2 and 4: 1 + 4 + 32 = 37.
  reveal.alignments = 1 | 1 << 2 | 2 << 4;
  reveal.text = L"abcd ef cab";
  add("draw_reveal_aligned", reveal);

  Seed pages = words;
  pages.flags = 3;
  pages.glyphs = {
      {L'a', 10, 9}, {wchar_t(0x0416), 14, 13}, {wchar_t(0x2014), 20, 19}, {L' ', 6, 0}};
  // 0x0141 and 0xFFFF are in the text but not among the glyphs. 0xFFFF is appended separately
  // because a hex escape takes every hex digit after it and would swallow the "aa".
  pages.text = std::wstring(L"a\x0416 \x2014\x0141 ") + wchar_t(0xFFFF) + L"aa";
  pages.spot_x = -8;
  pages.spot_y = -4;
  pages.alignments = 2 << 2 | 1 << 4;
  add("other_pages_and_negative_spot", pages);

  Seed negative;
  negative.width = -50;
  negative.paragraph_x = -20;
  negative.ascent = -5;
  negative.height = 0;
  negative.glyphs = Letters(L"ab ", -3, 2);
  negative.text = L"ab ba ab";
  negative.flags = 3;
  add("negative_metrics", negative);

  Seed empty = words;
  empty.text.clear();
  add("empty_text", empty);
  return seeds;
}

// Editing a seed, its name or the byte layout changes what the corpus files must hold, so they
// have to be written anew along with it.
TEST(TextLayoutFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_TEXT_LAYOUT_CORPUS,
                                                     TextLayoutSeeds(), 1024);
}

}  // namespace
