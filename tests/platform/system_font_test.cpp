// System fonts over FreeType and fontconfig: sizes, the faces Windows names
// resolve to, metrics, measuring, drawing and the styles made up for faces
// that lack them.
#include "platform/system_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::FontMatch;
using platform::PixelBox;
using platform::SystemFont;

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and bytes from 0x80 up are negative where char is signed. The result is compared with the
// small-letter family names in the match table.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A grey canvas the fonts draw into, with where the ink went.
struct Canvas {
  // The sizes are widened before multiplying. The canvas starts at 0, which the tests read as
  // untouched black.
  Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0u) {}

  // Row-major lookup with no range check, so x and y must lie inside the canvas.
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // The low byte is enough because drawn pixels are grey with equal channels, which
  // GlyphsAreGreyCoverageAtThePen checks.
  bool inked(int x, int y) const { return (at(x, y) & 0xFF) != 0; }

  // The ink's bounding box; left > right when there is none.
  PixelBox ink() const {
    // Starts inside out, so the first inked pixel sets all four sides through min and max. Without
    // ink it stays {width, height, 0, 0}, which is why tests compare left with right before they
    // use the box.
    PixelBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (inked(x, y)) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          // Right and bottom are exclusive: a lone inked pixel at (5, 7) gives the box {5, 7, 6,
          // 8}.
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
  }
  int inkCount() const {
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFF) != 0; }));
  }
  void draw(SystemFont& font, char32_t c, int penX, int baseline) {
    // The second width is the row pitch in pixels, equal to the width because rows are packed
    // here. The clip is the whole canvas.
    font.render(c, pixels.data(), width, height, width, penX, baseline,
                PixelBox{0, 0, width, height});
  }

  int width;
  int height;
  std::vector<uint32_t> pixels;
};

TEST(SystemFontSize, PointsBecomePixelsAsWindowsRoundsThem) {
  struct Case {
    int points;
    int dpi;
    int pixels;
  };
  // The size is points * dpi / 72, rounded to nearest and held to 1..128: 1000 points at 96 dpi
  // would be 1333 and end at 128, while 1 point at 1 dpi rounds to 0 and is raised to 1. INT_MIN
  // has no positive int counterpart, so its magnitude cannot be taken in plain int.
  const Case cases[] = {
      {12, 96, 16},       {9, 96, 12},        {8, 96, 11},  // 10.67 rounds up
      {10, 96, 13},                                         // 13.33 rounds down
      {12, 72, 12},       {-12, 96, 16},       // a negative size counts as its magnitude
      {0, 96, 1},         {1, 1, 1},           // never below one pixel
      {96, 96, 128},      {1000, 96, 128},     // held to the largest size
      {INT_MIN, 96, 128}, {12, INT_MIN, 128},  // no overflow on the way
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::font_pixel_size(c.points, c.dpi), c.pixels)
        << c.points << " points at " << c.dpi << " dpi";
}

TEST(SystemFontMatch, WindowsNamesResolveToInstalledFaces) {
  struct Case {
    const char* name;
    const char* family;
    bool monospace;
  };
  // Families are in small letters because the check lowers what match_font returns. The table
  // needs Liberation Mono and the DejaVu faces to be installed.
  const Case cases[] = {
      {"Courier New", "liberation mono", true},
      {"COURIER NEW", "liberation mono", true},  // names ignore case
      {"Arial", "dejavu sans", false},
      {"Tahoma", "dejavu sans", false},
      {"MS Sans Serif", "dejavu sans", false},
      {"Times New Roman", "dejavu serif", false},
      {"Lucida Console", "dejavu sans mono", true},
      {"DejaVu Serif", "dejavu serif", false},        // installed: taken as it is
      {"No Such Face At All", "dejavu sans", false},  // unknown: the fallback
      {"", "dejavu sans", false},
  };
  for (const Case& c : cases) {
    const FontMatch match = platform::match_font(c.name, false, false);
    EXPECT_EQ(Lower(match.family), c.family) << c.name;
    EXPECT_EQ(match.monospace, c.monospace) << c.name;
    EXPECT_FALSE(match.file.empty()) << c.name;
    // The arguments after the name are pixel size, bold, italic and underline. Opening the same
    // name through the constructor shows that it leads to a face that loads and has real advances.
    SystemFont font(c.name, 16, false, false, false);
    EXPECT_TRUE(font.loaded()) << c.name;
    EXPECT_GT(font.advance(U'W'), 0) << c.name;
  }
}

TEST(SystemFontMatch, CourierNewKeepsOneAdvanceForEveryCharacter) {
  SystemFont font("Courier New", 16, false, false, false);
  ASSERT_TRUE(font.loaded());
  const int width = font.advance(U'M');
  EXPECT_GT(width, 0);
  // Printable ASCII, 0x20 to 0x7E. The cast to int makes a failure show the character's number.
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(font.advance(c), width) << int(c);
  // The Cyrillic letters U+0410 to U+044F must share the cell width of the Latin ones, or mixed
  // text would lose its columns.
  for (char32_t c = 0x410; c < 0x450; ++c) EXPECT_EQ(font.advance(c), width) << int(c);
}

TEST(SystemFontMatch, TheStyleIsTheFacesOwnWhenInstalledElseMadeUp) {
  // DejaVu's bold face is always installed; its slanted faces may not be.
  const FontMatch bold = platform::match_font("Arial", true, false);
  EXPECT_TRUE(bold.bold);
  EXPECT_FALSE(bold.italic);
  SystemFont boldFont("Arial", 16, true, false, false);
  // A face that is already bold must not be thickened a second time.
  EXPECT_FALSE(boldFont.synthetic_bold());

  const FontMatch italic = platform::match_font("Arial", false, true);
  SystemFont italicFont("Arial", 16, false, true, false);
  // Either outcome passes, depending on the machine: a slanted face that was found is used as it
  // is, and an upright one found in its place has to be slanted by the font.
  EXPECT_EQ(italicFont.synthetic_italic(), !italic.italic);

  const FontMatch regular = platform::match_font("Arial", false, false);
  EXPECT_FALSE(regular.bold);
  EXPECT_FALSE(regular.italic);
  // Different files show that the bold match is not just the regular face with its flag set.
  EXPECT_NE(regular.file, bold.file);
}

TEST(SystemFontMetrics, AscentAndHeightComeFromTheWindowsMetricsRoundedUp) {
  // DejaVu Sans: Windows ascent 1901 and descent 483 of 2048 units;
  // Liberation Mono: 1705 and 615.
  struct Case {
    const char* name;
    int pixels;
    int ascent;
    int height;
  };
  // Ascent and descent are rounded up separately and then added. Arial at 13 shows it: 12.07
  // becomes 13 and 3.07 becomes 4, giving 17, whereas rounding the sum 15.13 would give 16.
  const Case cases[] = {
      {"Arial", 16, 15, 19},        // 14.85 + 3.77
      {"Arial", 13, 13, 17},        // 12.07 + 3.07
      {"Courier New", 16, 14, 19},  // 13.32 + 4.80
      {"Arial", 128, 119, 150},     // 118.8 + 30.2
  };
  for (const Case& c : cases) {
    SystemFont font(c.name, c.pixels, false, false, false);
    EXPECT_EQ(font.pixel_size(), c.pixels);
    EXPECT_EQ(font.ascent(), c.ascent) << c.name << " " << c.pixels;
    EXPECT_EQ(font.height(), c.height) << c.name << " " << c.pixels;
  }
}

TEST(SystemFontMetrics, LettersStayInsideTheLine) {
  for (const char* name : {"Arial", "Courier New", "Times New Roman"}) {
    SystemFont font(name, 16, false, false, false);
    // A baseline in the middle of an 80-row canvas leaves room on both sides, so ink that strays
    // out of the line is seen and not cut off by the canvas.
    const int baseline = 40;
    // (Marks over some capitals, the breve of U+0419 in Liberation Mono for
    // one, reach above the Windows ascent, there as on Windows.)
    for (char32_t c : {U'\u00C7', U'g', U'j', U'\u0444', U'|', U'Q', U'\u0424'}) {
      Canvas canvas(80, 80);
      canvas.draw(font, c, 20, baseline);
      const PixelBox ink = canvas.ink();
      // Must come first: the box of an empty canvas has top 80 and bottom 0, which would pass both
      // checks below.
      ASSERT_LT(ink.left, ink.right) << name << " " << int(c);
      EXPECT_GE(ink.top, baseline - font.ascent()) << name << " " << int(c);
      // The line runs from baseline - ascent for height rows. For Arial at 16 that is 40 - 15 = 25
      // up to, but not including, 25 + 19 = 44.
      EXPECT_LE(ink.bottom, baseline - font.ascent() + font.height()) << name << " " << int(c);
    }
  }
}

TEST(SystemFontMeasure, TextIsItsWidestLineOfWholeAdvances) {
  SystemFont font("Arial", 16, false, false, false);
  // Expected widths are built from the font's own advances, so the test checks how measure adds
  // them up and not the numbers of one face.
  const int a = font.advance(U'A');
  const int v = font.advance(U'V');
  const int w = font.advance(U'W');
  const int ya = font.advance(U'\u042F');
  ASSERT_GT(a, 0);
  struct Case {
    std::wstring text;
    int width;
  };
  // The result is the widest line, not the sum of lines. A lone \r ends a line too: "A\rWW" gives
  // two W, where a \r that was merely skipped would give A plus two W.
  const std::vector<Case> cases = {
      {L"", 0},
      {L"A", a},
      {L"AV", a + v},  // no kerning, though the face kerns this pair
      {L"AV\nW", a + v},
      {L"W\nAV", a + v},
      {L"W\r\nAVA", a + v + a},
      {L"A\rWW", w + w},
      {L"\n\n", 0},
      {L"\x01\t\x1f", 0},  // control characters have no advance
      {L"A\tV", a + v},
      {std::wstring(1, wchar_t(0x42F)), ya},
  };
  for (const Case& c : cases) EXPECT_EQ(font.measure(c.text), c.width) << c.text.size();
}

TEST(SystemFontMeasure, ACharacterTheFaceLacksAdvancesAsTheBoxDrawnForIt) {
  SystemFont font("Arial", 16, false, false, false);
  // U+E000 is private use, which DejaVu leaves empty.
  const int missing = font.advance(U'\uE000');
  // A width of 0 would make missing characters pile up on their neighbours.
  EXPECT_GT(missing, 0);
  Canvas canvas(80, 60);
  canvas.draw(font, U'\uE000', 10, 40);
  const PixelBox ink = canvas.ink();
  ASSERT_LT(ink.left, ink.right);
  // The box may reach one pixel past the advance from the pen at 10, but no further.
  EXPECT_LE(ink.right, 10 + missing + 1);
}

TEST(SystemFontDraw, GlyphsAreGreyCoverageAtThePen) {
  SystemFont font("Arial", 16, false, false, false);
  Canvas canvas(60, 60);
  canvas.draw(font, U'H', 20, 30);
  const PixelBox ink = canvas.ink();
  ASSERT_LT(ink.left, ink.right);
  // H stands on the baseline, just right of the pen, below the ascent.
  EXPECT_EQ(ink.bottom, 30);
  // The pen is at 20, so the left stem may start up to two pixels to its right but not before it.
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.left, 22);
  EXPECT_LE(ink.right, 20 + font.advance(U'H'));
  EXPECT_GE(ink.top, 30 - font.ascent());
  bool solid = false;
  for (uint32_t p : canvas.pixels) {
    const uint32_t grey = p & 0xFF;
    // Multiplying by 0x010101 copies the grey into the three low bytes: 0x80 gives 0x00808080.
    EXPECT_EQ(p, grey * 0x010101u);  // white on black: equal channels, top byte 0
    if (grey == 255) solid = true;
  }
  EXPECT_TRUE(solid);  // the stems are fully covered
}

TEST(SystemFontDraw, DrawingKeepsToTheClipAndTheBufferAndSkipsControls) {
  // The font is underlined so that the bar, and not just the glyph, is held to the clip and left
  // out for control characters.
  SystemFont font("Arial", 16, false, false, true);
  struct Case {
    const char* what;
    char32_t c;
    int penX;
    int baseline;
    PixelBox clip;
    bool inked;
  };
  // The extreme pens check that adding glyph offsets to INT_MIN or INT_MAX does not wrap round
  // into view. In the oversized clip case ten columns remain right of the pen, so a wider glyph
  // has to be cut at the buffer's edge.
  const Case cases[] = {
      {"inside", U'M', 10, 30, {0, 0, 40, 40}, true},
      {"clipped away", U'M', 10, 30, {30, 0, 40, 40}, false},
      {"empty clip", U'M', 10, 30, {20, 20, 20, 20}, false},
      {"clip larger than the buffer", U'M', 30, 30, {-100, -100, 1000, 1000}, true},
      {"far left", U'M', INT_MIN, 30, {0, 0, 40, 40}, false},
      {"far right", U'M', INT_MAX, 30, {0, 0, 40, 40}, false},
      {"far up", U'M', 10, INT_MIN, {0, 0, 40, 40}, false},
      {"far down", U'M', 10, INT_MAX, {0, 0, 40, 40}, false},
      {"line feed", U'\n', 10, 30, {0, 0, 40, 40}, false},
      {"control", U'\x1f', 10, 30, {0, 0, 40, 40}, false},
  };
  for (const Case& c : cases) {
    // A guard column right of a 40-pixel row and guard rows below.
    const int pitch = 48;
    std::vector<uint32_t> pixels(size_t(pitch) * 48, 0u);
    font.render(c.c, pixels.data(), 40, 40, pitch, c.penX, c.baseline, c.clip);
    bool inked = false;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint32_t p = pixels[size_t(y) * pitch + size_t(x)];
        // The whole value is tested here, not the low byte, so a stray write in another channel
        // counts as well.
        if (p == 0) continue;
        inked = true;
        EXPECT_TRUE(x < 40 && y < 40) << c.what << " wrote outside the buffer at " << x << "," << y;
        EXPECT_TRUE(x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom)
            << c.what << " wrote outside the clip at " << x << "," << y;
      }
    EXPECT_EQ(inked, c.inked) << c.what;
  }
  // Nothing to draw into.
  font.render(U'M', nullptr, 40, 40, 40, 0, 30, PixelBox{0, 0, 40, 40});
  // A zero width and then a zero pitch must leave this single pixel alone; the null buffer before
  // them must simply return.
  uint32_t one = 0;
  font.render(U'M', &one, 0, 1, 1, 0, 0, PixelBox{0, 0, 1, 1});
  font.render(U'M', &one, 1, 1, 0, 0, 0, PixelBox{0, 0, 1, 1});
  EXPECT_EQ(one, 0u);
}

TEST(SystemFontDraw, UnderlineIsABarAcrossTheAdvanceBelowTheBaseline) {
  SystemFont plain("Arial", 16, false, false, false);
  SystemFont underlined("Arial", 16, false, false, true);
  // Underlining must not move the text that follows.
  EXPECT_EQ(underlined.advance(U'o'), plain.advance(U'o'));
  // The space has no ink of its own, so it shows that the bar does not depend on a glyph outline.
  for (char32_t c : {U'o', U' ', U'\u0436'}) {
    Canvas withBar(60, 60);
    Canvas without(60, 60);
    withBar.draw(underlined, c, 10, 30);
    without.draw(plain, c, 10, 30);
    const int advance = plain.advance(c);
    // Rows below the baseline solid across the advance, and only across it.
    int barRows = 0;
    // Row 30 is the first below the baseline, since the ink of an H there ends at an exclusive
    // bottom of 30.
    for (int y = 30; y < 60; ++y) {
      bool full = true;
      for (int x = 10; x < 10 + advance; ++x)
        if ((withBar.at(x, y) & 0xFF) != 255) full = false;
      // Rows with a gap are skipped; they are not part of the bar.
      if (!full) continue;
      ++barRows;
      // The columns just before the pen and just after the advance must stay empty, which fixes
      // the bar's length to exactly the advance.
      EXPECT_FALSE(withBar.inked(9, y));
      EXPECT_FALSE(withBar.inked(10 + advance, y));
    }
    EXPECT_GE(barRows, 1) << int(c);
    EXPECT_LE(barRows, 2) << int(c);
    EXPECT_GT(withBar.inkCount(), without.inkCount()) << int(c);
  }
}

TEST(SystemFontDraw, MadeUpBoldIsThickerAndOneWholePixelWider) {
  // The regular face opened for bold has to thicken its outlines.
  const FontMatch regular = platform::match_font("Arial", false, false);
  ASSERT_FALSE(regular.bold);
  // This constructor takes a match directly, so the style asked for can differ from the face's
  // own. That forces the made-up bold even though a real bold face is installed.
  SystemFont plain(regular, 16, false, false, false);
  SystemFont bold(regular, 16, true, false, false);
  EXPECT_TRUE(bold.synthetic_bold());
  for (char32_t c : {U'l', U'W', U'\u0416'}) {
    // The extra pixel of advance keeps the thickened glyph from touching the next one.
    EXPECT_EQ(bold.advance(c), plain.advance(c) + 1) << int(c);
    Canvas a(60, 60);
    Canvas b(60, 60);
    a.draw(plain, c, 10, 30);
    b.draw(bold, c, 10, 30);
    EXPECT_GT(b.inkCount(), a.inkCount()) << int(c);
    EXPECT_GE(b.ink().right, a.ink().right) << int(c);
  }
  // The face's own bold is taken as it is.
  const FontMatch face = platform::match_font("Arial", true, false);
  SystemFont own(face, 16, true, false, false);
  EXPECT_FALSE(own.synthetic_bold());
  EXPECT_GE(own.advance(U'W'), plain.advance(U'W'));
}

TEST(SystemFontDraw, MadeUpItalicLeansTheTopRight) {
  const FontMatch regular = platform::match_font("Arial", false, false);
  ASSERT_FALSE(regular.italic);
  // At 32 pixels the lean covers several columns; at 16 it would be harder to tell from rounding.
  SystemFont upright(regular, 32, false, false, false);
  SystemFont slanted(regular, 32, false, true, false);
  EXPECT_TRUE(slanted.synthetic_italic());
  EXPECT_EQ(slanted.advance(U'l'), upright.advance(U'l'));  // the advance stays
  Canvas a(80, 80);
  Canvas b(80, 80);
  a.draw(upright, U'l', 20, 60);
  b.draw(slanted, U'l', 20, 60);
  // Gives the first inked column of a row, or -1 for a row without ink.
  auto leftmost = [](const Canvas& canvas, int y) {
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.inked(x, y)) return x;
    return -1;
  };
  const PixelBox ink = a.ink();
  // Both rows lie one inside the ink, away from partly covered edge rows. The bottom is exclusive,
  // so the last inked row is bottom - 1 and the one above it is bottom - 2.
  const int top = ink.top + 1;
  const int bottom = ink.bottom - 2;
  // The upright stem is straight; the slanted one moves right by about a
  // fifth of its height from its foot to its top.
  EXPECT_EQ(leftmost(a, top), leftmost(a, bottom));
  const int lean = leftmost(b, top) - leftmost(b, bottom);
  // The bounds bracket one fifth loosely. Over 22 rows a fifth is 4.4 pixels, and integer division
  // allows 3 to 7.
  EXPECT_GE(lean, (bottom - top) / 6);
  EXPECT_LE(lean, (bottom - top) / 3);
}

TEST(SystemFontFaceless, AFaceThatCannotBeOpenedMeasuresNothingAndDrawsNothing) {
  struct Case {
    const char* file;
    int index;
  };
  const Case cases[] = {
      {"/nonexistent/font.ttf", 0},
      {"/proc/self/status", 0},  // not a font
      {"", 0},
  };
  const FontMatch real = platform::match_font("Arial", false, false);
  for (const Case& c : cases) {
    FontMatch match;
    match.family = "Broken";
    match.file = c.file;
    // Every style is requested, so the made-up bold, the slant and the underline bar must also
    // cope with having no face.
    SystemFont font(match, 16, true, true, true);
    EXPECT_FALSE(font.loaded()) << c.file;
    // The height falls back to the pixel size, and the ascent stays strictly between 0 and it, so
    // callers can still lay out lines.
    EXPECT_EQ(font.height(), 16) << c.file;
    EXPECT_GT(font.ascent(), 0) << c.file;
    EXPECT_LT(font.ascent(), font.height()) << c.file;
    EXPECT_EQ(font.measure(L"Hello"), 0) << c.file;
    Canvas canvas(40, 40);
    canvas.draw(font, U'H', 5, 30);
    EXPECT_EQ(canvas.inkCount(), 0) << c.file;
  }
  // A real file with a face index it does not have.
  FontMatch badIndex = real;
  // The rest of the match is valid, so the index alone makes the opening fail.
  badIndex.index = 99;
  SystemFont font(badIndex, 16, false, false, false);
  EXPECT_FALSE(font.loaded());
}

TEST(SystemFontThreads, OneFontMeasuredAndDrawnFromManyThreadsGivesOneAnswer) {
  // The expected width and picture come from a separate font used on this thread alone. The shared
  // one is first used inside the threads, so whatever it prepares on first use is prepared under
  // contention.
  SystemFont reference("Times New Roman", 16, true, false, true);
  std::wstring text;
  for (wchar_t c = 0x20; c < 0x7F; ++c) text += c;
  for (wchar_t c = 0x400; c < 0x460; ++c) text += c;
  const int width = reference.measure(text);
  Canvas expected(64, 64);
  expected.draw(reference, U'\u0436', 16, 40);

  SystemFont shared("Times New Roman", 16, true, false, true);
  std::vector<int> widths(4, 0);
  std::vector<bool> drawnAlike(4, true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Each thread writes its own element, and the results are read after the joins.
        widths[size_t(t)] = shared.measure(text);
        Canvas canvas(64, 64);
        canvas.draw(shared, U'\u0436', 16, 40);
        if (canvas.pixels != expected.pixels) drawnAlike[size_t(t)] = false;
      }
    });
  // The threads refer to locals of this test by reference, so they must end before the checks and
  // before those locals go away.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(widths[size_t(t)], width) << t;
    EXPECT_TRUE(drawnAlike[size_t(t)]) << t;
  }
}

}  // namespace
