// Text of the drawing context (colour codes, justification, word wrap) and
// the font interface, measured with a font of fixed advances.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/graphics_fakes.h"

namespace graphics_test {
namespace {

using Kovra::Graphics;

// Checks how Graphics turns wide strings with embedded colour codes into drawn pieces, widths and
// wrapped heights, and what a Font supplies when little of it is overridden. A fixture joins a
// Graphics to a recording image and a fixed-advance font. Text goes in through WriteString or
// WriteWordWrapped, and the font's list of drawn pieces shows the text, position and colour that
// came out. Tables of cases drive the code, justification and wrap rules, while single tests cover
// limits, clipping and the in-out width arguments. Drawn pieces accumulate within a test, so
// measuring checks come before drawing ones.
const Color kWhite(255, 255, 255, 255);

// Members are built in declaration order, so dest exists before g receives its address. The font
// is declared after g, so it is attached in the constructor body, once all three exist.
class GraphicsTextTest : public ::testing::Test {
 protected:
  GraphicsTextTest() {
    g.SetFont(&font);
    g.SetColor(kWhite);
  }

  RecordingImage dest{400, 300};
  Graphics g{&dest};
  FixedFont font;
};

TEST_F(GraphicsTextTest, ColourCodesSwitchTheColourBetweenPieces) {
  // The codes take no width: "Red" is 30 pixels, so the second piece starts at 5 + 30 = 35. With
  // no old colour passed, "oldclr" goes back to the colour that was set when the call began.
  const int width = g.WriteString(L"^FF0000^Red^oldclr^ rest", 5, 40);
  EXPECT_EQ(width, font.StringWidth(L"Red") + font.StringWidth(L" rest"));
  ASSERT_EQ(font.drawn.size(), 2u);
  EXPECT_EQ(font.drawn[0].text, L"Red");
  EXPECT_EQ(font.drawn[0].x, 5);
  EXPECT_EQ(font.drawn[0].y, 40);
  EXPECT_EQ(font.drawn[0].color, Color(255, 0, 0, 255));
  EXPECT_EQ(font.drawn[1].text, L" rest");
  EXPECT_EQ(font.drawn[1].x, 35);
  EXPECT_EQ(font.drawn[1].color, kWhite);
}

// One text with its expected result, for drawing and measuring alike. The width excludes the
// codes, and colorAfter is what WriteString leaves set on the context, since it does not put the
// starting colour back.
struct CodeCase {
  const char* name;
  const wchar_t* text;
  bool codesOn;
  const wchar_t* drawnText;  // all pieces joined
  int width;
  Color colorAfter;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. Without it a failing case is shown as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ColourCodeTest : public GraphicsTextTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ColourCodeTest, DrawsAndMeasuresAsTheCodesSay) {
  const CodeCase& c = GetParam();
  // An alpha of 200 rather than 255 shows that a colour code replaces only red, green and blue and
  // keeps the alpha in force.
  g.SetColor(Color(1, 2, 3, 200));
  g.writeColoredString = c.codesOn;
  // The last argument turns drawing off. This pass has to come first: the drawing pass below may
  // change the colour and fills font.drawn.
  const int measured = g.WriteString(c.text, 0, 0, -1, -1, false);
  EXPECT_EQ(measured, c.width) << c.name;
  EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 200)) << c.name << ": measuring changes no colour";
  EXPECT_TRUE(font.drawn.empty());

  EXPECT_EQ(g.WriteString(c.text, 0, 0), c.width) << c.name;
  // A code or an escaped caret may split the text into several pieces, so the pieces are joined
  // and the case does not depend on where the splits fall.
  std::wstring drawn;
  for (const DrawnText& piece : font.drawn) drawn += piece.text;
  EXPECT_EQ(drawn, c.drawnText) << c.name;
  EXPECT_EQ(g.GetColor(), c.colorAfter) << c.name;
}

// In "^zz00FF^" the pairs are zz, 00 and FF, giving 0, 0, 255. "^oldxxx^" is different: read as
// digits, its middle pair "dx" would give a green of 0xD0, so the expected black shows that a
// leading "o" is not parsed as hex. A code cut short by the end of the text is dropped along with
// its characters, so "ab^FF00" measures 20. With codes off every character counts: "^FF0000^" is 8
// x 10 = 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourCodeTest,
    ::testing::Values(
        CodeCase{"doubled caret", L"5^^3", true, L"5^3", 30, Color(1, 2, 3, 200)},
        CodeCase{"incomplete code ends the text", L"ab^FF00", true, L"ab", 20, Color(1, 2, 3, 200)},
        CodeCase{"non-digits count as 0", L"^zz00FF^x", true, L"x", 10, Color(0, 0, 255, 200)},
        CodeCase{"lower-case digits", L"^a0b0c0^x", true, L"x", 10, Color(0xA0, 0xB0, 0xC0, 200)},
        CodeCase{"o but not oldclr is black", L"^oldxxx^x", true, L"x", 10, Color(0, 0, 0, 200)},
        CodeCase{"codes off", L"^FF0000^", false, L"^FF0000^", 80, Color(1, 2, 3, 200)},
        CodeCase{"lone caret at the end", L"ab^", true, L"ab", 20, Color(1, 2, 3, 200)}),
    [](const ::testing::TestParamInfo<CodeCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite. The cast is needed because isalnum is undefined for negative
        // char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(GraphicsTextTest, OldColourIsTheCallersOrTheCurrentOne) {
  // The last argument is the old colour as 0xRRGGBB. It takes precedence over the white set on the
  // context, and the alpha drawn is still 255.
  g.WriteString(L"^00FF00^a^oldclr^b", 0, 0, -1, -1, true, 0, -1, 0x123456);
  ASSERT_EQ(font.drawn.size(), 2u);
  EXPECT_EQ(font.drawn[1].color, Color(0x12, 0x34, 0x56, 255));
}

TEST_F(GraphicsTextTest, OffsetAndLengthPickTheRange) {
  EXPECT_EQ(g.WriteString(L"abcdef", 0, 0, -1, -1, true, 2, 3), 30);
  // Only two characters remain from offset 4, so a length of 99 is cut to 2 and the width is 20.
  EXPECT_EQ(g.WriteString(L"abcdef", 0, 0, -1, -1, true, 4, 99), 20);
  // An offset past the end gives width 0 and adds no piece, which is why only two pieces are
  // expected below.
  EXPECT_EQ(g.WriteString(L"abcdef", 0, 0, -1, -1, true, 9, 2), 0);
  ASSERT_EQ(font.drawn.size(), 2u);
  EXPECT_EQ(font.drawn[0].text, L"cde");
  EXPECT_EQ(font.drawn[1].text, L"ef");
}

// One justification in a given width: 0 centres, 1 aligns right, and other values leave the text
// at the starting x of 10.
struct JustifyCase {
  int justification;
  int width;
  int expectedX;
};

void PrintTo(const JustifyCase& c, std::ostream* os) {
  *os << "justification " << c.justification << " in " << c.width;
}

class JustificationTest : public GraphicsTextTest,
                          public ::testing::WithParamInterface<JustifyCase> {};

// "aaaai" is 41 pixels wide.
TEST_P(JustificationTest, MovesTheTextInsideTheWidth) {
  const JustifyCase& c = GetParam();
  // The return value is the text's own width, 41, whatever the justification or the width offered.
  EXPECT_EQ(g.WriteString(L"aaaai", 10, 0, c.width, c.justification), 41);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].x, c.expectedX);
}

// Centring adds (100 - 41) / 2 = 29 and right alignment adds 100 - 41 = 59. In a width of 20 the
// text is too wide: -21 / 2 truncates toward zero to -10, so x becomes 0 and the text sticks out
// on both sides.
INSTANTIATE_TEST_SUITE_P(Cases, JustificationTest,
                         ::testing::Values(JustifyCase{0, 100, 39},   // 10 + 29
                                           JustifyCase{1, 100, 69},   // 10 + 59
                                           JustifyCase{-1, 100, 10},  // left
                                           JustifyCase{7, 100, 10},   // any other value: left
                                           JustifyCase{0, 20, 0}));   // 10 + (-21 / 2)

// Measured with codes: centring leaves the codes out of the width.
TEST_F(GraphicsTextTest, CentringMeasuresWithoutTheCodes) {
  // "ab" is 20 wide, so x is (100 - 20) / 2 = 40. Counting the eight code characters as well would
  // put it at 0.
  g.WriteString(L"^FF0000^ab", 0, 0, 100, 0);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].x, 40);
}

TEST_F(GraphicsTextTest, WithoutAFontNothingIsDrawnAndWidthsAreZero) {
  g.SetFont(nullptr);
  EXPECT_EQ(g.WriteString(L"abc", 0, 0), 0);
  g.DrawString(L"abc", 0, 0);
  EXPECT_TRUE(font.drawn.empty());
  EXPECT_TRUE(dest.calls.empty());
}

// ---- word wrap ------------------------------------------------------------
// Lines lie 20 apart; the first baseline is 10 below the rectangle's top;
// the height of n lines is 10 + 4 + (n - 1) * 20.

struct WrapLine {
  std::wstring text;
  int x;
  int y;
};

// Makes one entry per drawn piece, not per wrapped line. The two agree only while no colour code
// splits a line, and an empty line gives no entry.
std::vector<WrapLine> Lines(const FixedFont& font) {
  std::vector<WrapLine> lines;
  for (const DrawnText& piece : font.drawn) lines.push_back({piece.text, piece.x, piece.y});
  return lines;
}

struct WrapCase {
  const char* name;
  const wchar_t* text;
  int width;
  int justification;
  // Pieces expected to be drawn. Empty lines are absent here but still count in the height.
  std::vector<WrapLine> lines;
  int height;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class WordWrapTest : public GraphicsTextTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WordWrapTest, BreaksIntoTheLinesAndHeight) {
  const WrapCase& c = GetParam();
  // The rectangle starts at (5, 100), so left-aligned lines have x = 5 and the first baseline is
  // 110. A line spacing of -1 selects the font's own, 20.
  const int height = g.WriteWordWrapped(Rect(5, 100, c.width, 200), c.text, -1, c.justification);
  EXPECT_EQ(height, c.height) << c.name;
  const std::vector<WrapLine> lines = Lines(font);
  // This must stop the test on a mismatch, because the loop indexes both lists with one counter.
  ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, c.lines[i].text) << c.name << " line " << i;
    EXPECT_EQ(lines[i].x, c.lines[i].x) << c.name << " line " << i;
    EXPECT_EQ(lines[i].y, c.lines[i].y) << c.name << " line " << i;
  }
  // Measuring alone must give the same height as drawing, so both have to break lines by the same
  // rules.
  EXPECT_EQ(g.GetWordWrappedHeight(c.width, c.text), c.height) << c.name;
}

// A break at a space drops that one space. In "aaa   bbb" at width 60 the three spaces still fit
// and "b" overflows, so the last space is dropped and two stay. In "aaaaa   bbb" at width 50 the
// first space overflows, so all three go. A line takes at least one character, so a width of 5
// still moves forward. Empty text has n = 0 and gives 14 - 20 = -6. Centring "aa" in 50 gives 5 +
// 15 = 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordWrapTest,
    ::testing::Values(
        WrapCase{"fits on one line", L"aaa bb", 60, -1, {{L"aaa bb", 5, 110}}, 14},
        WrapCase{
            "breaks at the space", L"aaa bbb", 60, -1, {{L"aaa", 5, 110}, {L"bbb", 5, 130}}, 34},
        WrapCase{"spaces before the break stay on the line",
                 L"aaa   bbb",
                 60,
                 -1,
                 {{L"aaa  ", 5, 110}, {L"bbb", 5, 130}},
                 34},
        WrapCase{"spaces after the break are skipped",
                 L"aaaaa   bbb",
                 50,
                 -1,
                 {{L"aaaaa", 5, 110}, {L"bbb", 5, 130}},
                 34},
        WrapCase{"a long word splits where it overflows",
                 L"abcdefgh",
                 35,
                 -1,
                 {{L"abc", 5, 110}, {L"def", 5, 130}, {L"gh", 5, 150}},
                 54},
        WrapCase{"narrower than a character",
                 L"abc",
                 5,
                 -1,
                 {{L"a", 5, 110}, {L"b", 5, 130}, {L"c", 5, 150}},
                 54},
        WrapCase{"an empty middle line", L"a\n\nb", 100, -1, {{L"a", 5, 110}, {L"b", 5, 150}}, 54},
        WrapCase{"a trailing line feed counts a line", L"a\n", 100, -1, {{L"a", 5, 110}}, 34},
        WrapCase{"empty text", L"", 100, -1, {}, -6},
        WrapCase{"codes are not measured",
                 L"^FF0000^aaa bbb",
                 60,
                 -1,
                 {{L"aaa", 5, 110}, {L"bbb", 5, 130}},
                 34},
        WrapCase{"centred lines", L"aa bbbb", 50, 0, {{L"aa", 20, 110}, {L"bbbb", 10, 130}}, 34},
        WrapCase{
            "right-aligned lines", L"aa bbbb", 50, 1, {{L"aa", 35, 110}, {L"bbbb", 15, 130}}, 34}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(GraphicsTextTest, MaximumCharactersStopsTheWrap) {
  // The limit of 5 ends the text after "hello", so the second line is neither drawn nor counted in
  // the height.
  const int height = g.WriteWordWrapped(Rect(0, 0, 50, 100), L"hello world", -1, -1, nullptr, 5);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].text, L"hello");
  EXPECT_EQ(height, 14);  // the first line only
}

TEST_F(GraphicsTextTest, MaximumCharactersCutsALine) {
  g.WriteWordWrapped(Rect(0, 0, 200, 100), L"hello world", -1, -1, nullptr, 8);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].text, L"hello wo");
}

TEST_F(GraphicsTextTest, ExplicitLineSpacing) {
  // Spacing 7 replaces the font's 20 between baselines only. The first baseline stays at 10,
  // followed by 17 and 24.
  const int height = g.WriteWordWrapped(Rect(0, 0, 35, 100), L"abcdefgh", 7);
  const std::vector<WrapLine> lines = Lines(font);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].y, 17);
  EXPECT_EQ(lines[2].y, 24);
  // Descent 4 + (10 + 3 x 7) - 7.
  EXPECT_EQ(height, 28);
}

TEST_F(GraphicsTextTest, ColourCarriesAcrossLinesAndIsRestoredAfterwards) {
  // "aaa bbb" and "bbb ccc" each need 70 of the 60 pixels, so every word gets its own line. The
  // second line has no code of its own and must inherit red from the first.
  g.WriteWordWrapped(Rect(0, 0, 60, 100), L"^FF0000^aaa bbb ^oldclr^ccc");
  const std::vector<DrawnText>& drawn = font.drawn;
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].color, Color(255, 0, 0, 255));
  EXPECT_EQ(drawn[1].text, L"bbb");
  EXPECT_EQ(drawn[1].color, Color(255, 0, 0, 255));
  // Opaque white travels as 0x00FFFFFF, not as "no old colour", so
  // "oldclr" gives white back rather than the red of the line.
  EXPECT_EQ(drawn[2].text, L"ccc");
  EXPECT_EQ(drawn[2].color, kWhite);
  EXPECT_EQ(g.GetColor(), kWhite);
}

TEST_F(GraphicsTextTest, LinesBrokenAtASpaceOutsideTheClipAreSkipped) {
  g.SetClipRect(0, 25, 400, 20);  // rows 25..44
  // Each word fills the width of 30 exactly, giving five lines at 10, 30, 50, 70 and 90. "ddd" at
  // 70 is past the limit of 65, while "eee" at 90 is drawn only because it is the last line.
  g.WriteWordWrapped(Rect(0, 0, 30, 200), L"aaa bbb ccc ddd eee");
  // Line tops (baseline offsets) 10, 30, 50, 70: drawn while the top is at
  // least 25 and below 25 + 20 + 20; the last line always goes through.
  const std::vector<WrapLine> lines = Lines(font);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, L"bbb");
  EXPECT_EQ(lines[1].text, L"ccc");
  EXPECT_EQ(lines[2].text, L"eee");
}

TEST_F(GraphicsTextTest, WidestAndLastLineWidths) {
  int widest = -1;
  // This argument is read as well as written: its starting value is the width already used on the
  // first line, so it must be set before the call.
  int lastWidth = 0;
  // "aaaaa " fills 60 and the next character overflows, so the first line is "aaaaa" at 50. The
  // rest, "bb c", is 40 wide.
  g.WriteWordWrapped(Rect(0, 0, 60, 100), L"aaaaa bb c", -1, -1, &widest, -1, &lastWidth);
  EXPECT_EQ(widest, 50);  // the drawn width of "aaaaa"
  EXPECT_EQ(lastWidth, 40);
  int measuredWidest = -1;
  g.GetWordWrappedHeight(60, L"aaaaa bb c", -1, &measuredWidest);
  EXPECT_EQ(measuredWidest, 50);
}

TEST_F(GraphicsTextTest, LastWidthContinuesALine) {
  int lastWidth = 40;
  // The first line starts with 40 of its 60 pixels used, and "aa" fits exactly. The space after it
  // overflows, so "bb" moves to the left edge and its 20 pixels are returned in lastWidth.
  g.WriteWordWrapped(Rect(0, 0, 60, 100), L"aa bb", -1, -1, nullptr, -1, &lastWidth);
  const std::vector<WrapLine> lines = Lines(font);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, L"aa");
  EXPECT_EQ(lines[0].x, 40);  // after the pixels already on the line
  EXPECT_EQ(lines[1].text, L"bb");
  EXPECT_EQ(lines[1].x, 0);
  EXPECT_EQ(lastWidth, 20);
}

TEST_F(GraphicsTextTest, WrappedHeightDrawsNothingAndKeepsTheColour) {
  g.SetColor(Color(9, 8, 7, 6));
  // Any two of the words need 70 pixels, so there are three lines: 10 + 4 + 2 x 20 = 54. The red
  // code must not remain set on the context.
  EXPECT_EQ(g.GetWordWrappedHeight(60, L"^FF0000^aaa bbb ccc"), 54);
  EXPECT_EQ(g.GetColor(), Color(9, 8, 7, 6));
  EXPECT_TRUE(dest.calls.empty());
}

// Measuring depends only on the font, so a context without a destination image gives the same
// numbers as the fixture.
TEST(GraphicsTextNoDestinationTest, MeasuresTextNormally) {
  FixedFont font;
  Graphics g(nullptr);
  g.SetFont(&font);
  EXPECT_EQ(g.WriteString(L"abc", 0, 0, -1, -1, false), 30);
  EXPECT_EQ(g.GetWordWrappedHeight(35, L"abcdefgh"), 54);
}

// ---- the font interface ----------------------------------------------------

class MetricsOnlyFont : public Kovra::Font {
 public:
  // The caller owns the returned font and must delete it. The copy constructor carries the metric
  // fields over.
  Font* Duplicate() override { return new MetricsOnlyFont(*this); }
};

// Replaces only the string width, as the system font does.
class StringWidthFont : public Kovra::Font {
 public:
  int StringWidth(const std::wstring& text) override {
    asked.push_back(text);
    // Seven pixels per character, plus 5 only when the whole string is "W". That makes 12, a width
    // only a query for exactly that string can return.
    return static_cast<int>(text.size()) * 7 + (text == L"W" ? 5 : 0);
  }
  Font* Duplicate() override { return new StringWidthFont(*this); }
  // Strings queried so far, in order, which lets a test see what CharWidth passes on.
  std::vector<std::wstring> asked;
};

TEST(FontTest, MetricsDeriveFromTheFourFields) {
  MetricsOnlyFont font;
  EXPECT_EQ(font.GetAscent(), 0);
  EXPECT_EQ(font.GetLineSpacing(), 0);
  font.height = 20;
  font.ascent = 15;
  font.ascentPadding = 3;
  font.lineSpacingOffset = -2;
  // Descent is height minus ascent, 20 - 15 = 5. Line spacing is height plus its offset, 20 - 2 =
  // 18, and the ascent padding enters neither.
  EXPECT_EQ(font.GetDescent(), 5);
  EXPECT_EQ(font.GetLineSpacing(), 18);
  EXPECT_EQ(font.GetHeight(), 20);
  EXPECT_EQ(font.GetAscentPadding(), 3);
  EXPECT_EQ(font.GetLineSpacingOffset(), -2);

  std::unique_ptr<Kovra::Font> copy(font.Duplicate());
  EXPECT_EQ(copy->GetAscent(), 15);
  EXPECT_EQ(copy->GetAscentPadding(), 3);
  EXPECT_EQ(copy->GetHeight(), 20);
  EXPECT_EQ(copy->GetLineSpacingOffset(), -2);
}

TEST(FontTest, BaseMeasuresAndDrawsNothing) {
  MetricsOnlyFont font;
  EXPECT_EQ(font.StringWidth(L"anything"), 0);
  EXPECT_EQ(font.CharWidth(L'x'), 0);
  RecordingImage dest(50, 50);
  Graphics g(&dest);
  g.SetFont(&font);
  g.DrawString(L"text", 1, 2);
  // The result is the text's width, 0 for the base font, and not the 100 it was centred in.
  EXPECT_EQ(g.WriteString(L"text", 0, 0, 100, 0), 0);
  EXPECT_TRUE(dest.calls.empty());
}

TEST(FontTest, CharacterWidthsMeasureTheOneCharacterString) {
  StringWidthFont font;
  EXPECT_EQ(font.CharWidth(L'W'), 12);
  // Checked before the loop, whose further width queries would add to the list.
  ASSERT_EQ(font.asked.size(), 1u);
  EXPECT_EQ(font.asked[0], L"W");
  for (wchar_t previous : {wchar_t(0), L'A', L'W', wchar_t(0xFFFF)}) {
    // Without an override the previous character makes no difference, so the kerned width equals
    // the plain one.
    EXPECT_EQ(font.CharWidthKerned(L'W', previous), font.CharWidth(L'W'));
    EXPECT_EQ(font.CharWidthKerned(L'i', previous), 7);
  }
}

}  // namespace
}  // namespace graphics_test
