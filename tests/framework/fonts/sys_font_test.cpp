// System fonts: measured by the platform's font layer, drawn from the glyph
// cells rendered into an image font on the first draw. The expected glyphs
// come from the platform font itself, drawn straight into a buffer, so that
// every cell, offset and pen position is checked against the face.
#include "framework/fonts/SysFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/system_font.h"

namespace Kovra {
// Its own namespace: the program compiles its test files a few to a unit.
namespace sys_font_test {
namespace {

// A black, opaque picture to draw on.
class Canvas {
 public:
  // The picture starts as 0xFF000000 in every pixel, so whatever a test draws shows up as a
  // non-zero colour. The graphics is made last because it is built on the finished image's raw
  // pointer.
  Canvas(int w, int h) : image_(std::make_unique<MemoryImage>(nullptr)) {
    const std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF000000u);
    image_->SetBits(px.data(), w, h);
    g_ = std::make_unique<Graphics>(image_.get());
  }
  Graphics* g() { return g_.get(); }
  MemoryImage* image() { return image_.get(); }
  int Width() const { return image_->GetWidth(); }
  int Height() const { return image_->GetHeight(); }
  // Rows lie one after another with the width as stride: on a 64 wide canvas, (20, 30) is element
  // 30 * 64 + 20 = 1940. The caller keeps x and y inside the picture, as nothing here checks them.
  uint32_t At(int x, int y) { return image_->GetBits()[size_t(y) * size_t(Width()) + size_t(x)]; }
  std::vector<uint32_t> Pixels() {
    const uint32_t* bits = image_->GetBits();
    return std::vector<uint32_t>(bits, bits + size_t(Width()) * size_t(Height()));
  }
  // The alpha byte is masked off before the test: the background is opaque, so comparing the whole
  // pixel with zero would count the empty canvas as fully inked.
  int Inked() {
    int count = 0;
    for (uint32_t p : Pixels())
      if ((p & 0xFFFFFF) != 0) ++count;
    return count;
  }

 private:
  // Declared before g_, so it is constructed first and destroyed last; g_ is made from its raw
  // pointer and has to go before it.
  std::unique_ptr<MemoryImage> image_;
  std::unique_ptr<Graphics> g_;
};

// The first (rendered) layer of a font that has drawn.
FontLayer& RenderedLayer(SysFont& font) {
  // Rendering happens on the first draw, even of an empty string, so a font that has not drawn yet
  // is given one on a throwaway canvas. A font that already has its image font is left as it is.
  // Either way the first render is the front layer; layers for further pages come after it.
  if (font.imageFont == nullptr) {
    Canvas canvas(4, 4);
    font.DrawString(canvas.g(), 0, 0, L"", Color::White, Rect());
  }
  return font.imageFont->fontData->layers.front();
}

MemoryImage* RenderedImage(SysFont& font) { return RenderedLayer(font).image.GetMemoryImage(); }

// What the face draws for c with its pen at (penX, baseline), as grey.
std::vector<uint32_t> FaceGlyph(const std::string& face, int pixels, bool bold, bool underline,
                                wchar_t c, int w, int h, int penX, int baseline) {
  // The arguments after the size are bold, italic and underline, so italic stays off here. The
  // buffer is tightly packed, which is why w is passed again as the stride, and the clip box is
  // the whole buffer. Callers read the coverage from the low byte of each value.
  platform::SystemFont font(face, pixels, bold, false, underline);
  std::vector<uint32_t> grey(size_t(w) * size_t(h), 0u);
  font.render(static_cast<char32_t>(c), grey.data(), w, h, w, penX, baseline,
              platform::PixelBox{0, 0, w, h});
  return grey;
}

// Points become pixels by a factor of 96/72, rounded to the nearest: 12 gives 16 and 9 gives 12
// exactly, 8 gives 10.67 and so 11, 20 gives 26.67 and so 27. The last two would fail if the size
// were truncated.
TEST(SysFontMetrics, PointsAtTheScreenResolutionGiveThePixelSize) {
  struct Case {
    int points;
    int pixels;
  };
  for (const Case& c : {Case{12, 16}, Case{9, 12}, Case{8, 11}, Case{20, 27}}) {
    platform::SystemFont face("Arial", c.pixels, false, false, false);
    SysFont first(nullptr, "Arial", c.points, 0);
    SysFont second("Arial", c.points);
    // Both constructors have to arrive at the same metrics, so each is held against the face
    // opened directly at the pixel size.
    for (SysFont* font : {&first, &second}) {
      EXPECT_EQ(font->height, face.height()) << c.points;
      EXPECT_EQ(font->ascent, face.ascent()) << c.points;
      EXPECT_EQ(font->ascentPadding, 0);
      EXPECT_EQ(font->lineSpacingOffset, 0);
    }
  }
  SysFont twelve("Arial", 12);
  EXPECT_EQ(twelve.height, 19);  // DejaVu Sans at 16 pixels
  EXPECT_EQ(twelve.ascent, 15);
}

TEST(SysFontMetrics, TheSecondFormIsTheProgramsHostWithTheCyrillicSet) {
  struct Host : FontHost {
    SharedImageHandle GetSharedImage(const std::string&, const std::string&, bool*) override {
      return SharedImageHandle();
    }
    void ShowFatalErrorA(const std::string&) override {}
  } host;
  // The global host is replaced only while the font is constructed, since that is when this
  // constructor picks it up. It is put back before the checks, so the global is not left pointing
  // at a local object.
  FontHost* saved = gFontHost;
  gFontHost = &host;
  SysFont font("Tahoma", 10, true, false, true);
  gFontHost = saved;
  EXPECT_EQ(font.app, &host);
  EXPECT_EQ(font.charSet, SysFont::kRussianCharSet);
  EXPECT_EQ(font.faceName, "Tahoma");
  EXPECT_EQ(font.pointSize, 10);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italics);
  EXPECT_TRUE(font.underline);
}

TEST(SysFontMeasure, CharacterWidthsAreOneCharacterStringsAndTextIsItsWidestLine) {
  SysFont font("Arial", 12);
  platform::SystemFont face("Arial", 16, false, false, false);
  // Two full pages of 256 characters, 0 to 0xFF and 0x400 to 0x4FF, control characters included.
  std::vector<wchar_t> characters;
  for (wchar_t c = 0; c < 0x100; ++c) characters.push_back(c);
  for (wchar_t c = 0x400; c < 0x500; ++c) characters.push_back(c);
  for (wchar_t c : characters) {
    const std::wstring one(1, c);
    EXPECT_EQ(font.CharWidth(c), font.StringWidth(one)) << int(c);
    EXPECT_EQ(font.CharWidth(c), face.advance(static_cast<char32_t>(c))) << int(c);
    // The width is the same with a following character given: no kerning is applied in front of an
    // A.
    EXPECT_EQ(font.CharWidthKerned(c, L'A'), font.CharWidth(c)) << int(c);
  }
  struct Case {
    std::wstring text;
    int width;
  };
  const int a = font.CharWidth(L'A');
  const int v = font.CharWidth(L'V');
  // For the three-line case the lines measure a, a + v and v. The result is the largest of them, a
  // + v, and not the sum 2a + 2v; the line breaks themselves add nothing.
  const std::vector<Case> cases = {
      {L"", 0},
      {L"AV", a + v},
      {L"A\nAV\nV", a + v},
      {L"\x01\x1f", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(font.StringWidth(c.text), c.width) << c.text.size();
}

TEST(SysFontMeasure, WindowsFacesMeasureAsTheFacesTheyAreMatchedTo) {
  struct Case {
    const char* name;
    const char* face;
  };
  // The left name is what a caller asks for, the right one the face whose widths it must get. A
  // name that matches nothing still measures, as DejaVu Sans.
  const Case cases[] = {
      {"Arial", "DejaVu Sans"},
      {"Tahoma", "DejaVu Sans"},
      {"Courier New", "Liberation Mono"},
      {"Face That Is Not Installed", "DejaVu Sans"},
  };
  const std::wstring text = L"Wide iii \x0416\x0438\x0448";
  for (const Case& c : cases) {
    SysFont font(c.name, 12);
    platform::SystemFont face(c.face, 16, false, false, false);
    EXPECT_EQ(font.StringWidth(text), face.measure(text)) << c.name;
    // Keeps the comparison above from passing with both widths at zero.
    EXPECT_GT(font.StringWidth(text), 0) << c.name;
  }
  // In a fixed-pitch face a narrow and a wide letter advance equally, in Cyrillic as in Latin. The
  // proportional face below shows that the equality comes from the face and not from the
  // measuring.
  SysFont mono("Courier New", 12);
  EXPECT_EQ(mono.CharWidth(L'i'), mono.CharWidth(L'W'));
  EXPECT_EQ(mono.CharWidth(L'\x0416'), mono.CharWidth(L'.'));
  SysFont sans("Arial", 12);
  EXPECT_LT(sans.CharWidth(L'i'), sans.CharWidth(L'W'));
}

TEST(SysFontRender, TheImageIs514CellsOfTwiceTheCapitalWByTwoLinesAllWhite) {
  for (int points : {8, 12, 20}) {
    SysFont font("Arial", points);
    MemoryImage* image = RenderedImage(font);
    // Fatal, because the pointer is dereferenced just below.
    ASSERT_NE(image, nullptr);
    const int cw = 2 * font.CharWidth(L'W');
    EXPECT_EQ(font.cellWidth, cw);
    EXPECT_EQ(image->GetWidth(), 514 * cw) << points;
    EXPECT_EQ(image->GetHeight(), 2 * font.height) << points;
    const uint32_t* bits = image->GetBits();
    size_t inked = 0;
    const size_t count = size_t(image->GetWidth()) * size_t(image->GetHeight());
    for (size_t i = 0; i < count; ++i) {
      // Coverage lives in the alpha byte alone, so even fully transparent pixels must have white
      // colour bits. The check is fatal to stop at the first wrong pixel instead of reporting each
      // of a large image's pixels.
      ASSERT_EQ(bits[i] & 0xFFFFFF, 0xFFFFFFu) << points << " at " << i;
      if ((bits[i] >> 24) != 0) ++inked;
    }
    EXPECT_GT(inked, 0u);
  }
}

TEST(SysFontRender, EachCellHoldsItsCharacterAtTheQuarterCellPenOnTheLinesTop) {
  SysFont font("Arial", 12);
  MemoryImage* image = RenderedImage(font);
  const int cw = font.cellWidth;
  const int h = 2 * font.height;
  // The pen stands a quarter cell in and half a line down, which leaves room for ink that reaches
  // left of the pen or above the line. At 12 points the height is 19 and the ascent 15, so yo is
  // 9, the baseline falls on row 9 + 15 = 24, and the cell is 38 rows high.
  const int xo = cw / 4;
  const int yo = font.height / 2;
  struct Case {
    wchar_t c;
    int cell;
  };
  // Cells run without a gap over two ranges. Up to 0xFF the cell is the code less 31: 'A' is 65 -
  // 31 = 34 and 0xFF is 224. From 0x400 it is the code less 0x400 plus 225: 0x410 gives 16 + 225 =
  // 241 and 0x4FF gives 480.
  const Case cases[] = {
      {L' ', 1},      {L'A', 34},      {L'W', 56},      {L'g', 72},      {L'\xE9', 202},
      {L'\xFF', 224}, {L'\x400', 225}, {L'\x410', 241}, {L'\x44F', 304}, {L'\x4FF', 480},
  };
  const uint32_t* bits = image->GetBits();
  for (const Case& c : cases) {
    const std::vector<uint32_t> expected =
        FaceGlyph("Arial", 16, false, false, c.c, cw, h, xo, yo + font.ascent);
    // Mismatches are counted and checked once, so a bad cell gives one message with its character
    // and not one for each pixel.
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < cw; ++x) {
        const uint32_t alpha =
            bits[size_t(y) * size_t(image->GetWidth()) + size_t(c.cell * cw + x)] >> 24;
        if (alpha != (expected[size_t(y) * size_t(cw) + size_t(x)] & 0xFF)) ++differing;
      }
    EXPECT_EQ(differing, 0) << "character " << int(c.c) << " in cell " << c.cell;

    // The record takes in the whole cell, not just the ink, and its offsets undo the pen's place
    // in the cell: drawn at pen 20, the cell's left edge goes to 20 - xo, and the glyph's own pen
    // lands on 20 again. The width is the advance, independent of the cell's size.
    const CharData* glyph = RenderedLayer(font).FindChar(c.c);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->imageRect, Rect(c.cell * cw, 0, cw, h)) << int(c.c);
    EXPECT_EQ(glyph->offsetX, -xo);
    EXPECT_EQ(glyph->offsetY, -yo);
    EXPECT_EQ(glyph->width, font.CharWidth(c.c)) << int(c.c);
  }
  // Characters 0 to 30 keep empty records.
  for (wchar_t c = 0; c < 31; ++c) {
    // The record has to exist for these characters too; it is only its rectangle and width that
    // are empty.
    const CharData* glyph = RenderedLayer(font).FindChar(c);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->imageRect, Rect()) << int(c);
    EXPECT_EQ(glyph->width, 0) << int(c);
  }
  FontLayer& layer = RenderedLayer(font);
  EXPECT_EQ(layer.ascent, font.ascent);
  EXPECT_EQ(layer.height, font.height);
  EXPECT_EQ(font.imageFont->ascent, font.ascent);
  EXPECT_EQ(font.imageFont->height, font.height);
}

// Draws each character alone, white on black, and compares the picture with
// the face's own glyph at the same pen and baseline: the cell, its offset
// and the layer's ascent all have to agree for the two to match.
TEST(SysFontDraw, ACharacterIsDrawnAsTheFaceDrawsItAtThePenOnTheBaseline) {
  struct Case {
    const char* face;
    bool bold;
    bool underline;
    wchar_t c;
  };
  const Case cases[] = {
      {"Arial", false, false, L'A'},
      {"Arial", false, false, L'g'},
      {"Arial", false, false, L'\xE9'},
      {"Arial", false, false, L'\x410'},  // cell 241
      {"Arial", false, false, L'\x44F'},
      {"Courier New", false, false, L'W'},
      {"Arial", true, false, L'\x416'},
      {"Arial", false, true, L'y'},
      // Pages the first render leaves out: each gets its own glyph.
      {"Arial", false, false, L'\x141'},   // low byte 'A'
      {"Arial", false, false, L'\x2014'},  // low byte a control character
      {"Arial", false, false, L'\x20AC'},
      {"Courier New", false, false, L'\x3A9'},
  };
  for (const Case& c : cases) {
    // A new font for each case, so that each one goes through its own first render and, for the
    // later cases, its own further page.
    SysFont font(c.face, 12, c.bold, false, c.underline);
    Canvas canvas(64, 48);
    // The pen and baseline stand well inside the 64 by 48 picture, leaving room for overhangs,
    // descenders and the underline. Canvas and expected buffer have the same size and pen, so they
    // compare pixel by pixel with no shift.
    const int penX = 20;
    const int baseline = 30;
    font.DrawString(canvas.g(), penX, baseline, std::wstring(1, c.c), Color::White, Rect());
    const std::vector<uint32_t> expected =
        FaceGlyph(c.face, 16, c.bold, c.underline, c.c, 64, 48, penX, baseline);
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const int want = int(expected[size_t(y) * 64 + size_t(x)] & 0xFF);
        const uint32_t got = canvas.At(x, y);
        if (want != 0) ++inked;
        // White blended over black: each channel carries the coverage.
        const int red = int((got >> 16) & 0xFF);
        // Two levels of slack allow for rounding in the blend. Blue is compared with red exactly,
        // since white text over black must stay grey.
        if (std::abs(red - want) > 2 || (got & 0xFF) != ((got >> 16) & 0xFF)) ++differing;
      }
    // Without ink in the expected glyph, a draw that did nothing would match it.
    EXPECT_GT(inked, 0) << c.face << " " << int(c.c);
    EXPECT_EQ(differing, 0) << c.face << " " << int(c.c);
  }
}

TEST(SysFontDraw, TheDrawnAdvanceIsTheMeasuredWidth) {
  SysFont font("Arial", 12, false, false, false);
  std::vector<wchar_t> characters;
  for (wchar_t c = 0x20; c < 0x100; ++c) characters.push_back(c);
  for (wchar_t c = 0x400; c < 0x500; ++c) characters.push_back(c);
  // Characters from pages outside the first render, such as 0x01, 0x20, 0xE0 and 0xFF, among them
  // a private use code and the replacement character.
  for (wchar_t c : {L'\x100', L'\x141', L'\x2014', L'\x20AC', L'\xE000', L'\xFFFD'})
    characters.push_back(c);
  Canvas canvas(64, 48);
  for (wchar_t c : characters) {
    // This draw has to come first: it creates the image font and adds the layer for the
    // character's page. The direct call to the image font after it then finds the glyph and
    // reports its advance.
    font.DrawString(canvas.g(), 0, 30, std::wstring(1, c), Color::White, Rect());
    // Starts at -1, which is no valid width, so an advance that is never written fails the check.
    int drawn = -1;
    font.imageFont->DrawStringEx(canvas.g(), 0, 30, std::wstring(1, c), Color::White, Rect(),
                                 nullptr, &drawn);
    EXPECT_EQ(drawn, font.CharWidth(c)) << int(c);
    EXPECT_EQ(font.imageFont->CharWidth(c), font.CharWidth(c)) << int(c);
  }
  // The d is written as \x64 because a hex escape takes in every hex digit that follows: \xF3 with
  // a plain d after it would be read as the single character 0xF3D.
  const std::wstring text =
      L"Mixed \x0422\x0435\x043A\x0441\x0442 \x2014 \x20AC 12,50 \x141\xF3\x64\x17A";
  font.DrawString(canvas.g(), 0, 30, text, Color::White, Rect());
  int drawn = -1;
  font.imageFont->DrawStringEx(canvas.g(), 0, 30, text, Color::White, Rect(), nullptr, &drawn);
  EXPECT_EQ(drawn, font.StringWidth(text));
}

TEST(SysFontDraw, AFurtherPageIsRenderedOnceAsALayerOfItsOwn) {
  SysFont font("Arial", 12);
  Canvas canvas(200, 48);
  // A page is the code divided by 256: 0x141 and 0x142 are both on page 1, so this draw adds one
  // layer. In the next draw 0x100 finds page 1 already there, and 0x2014 and 0x2013 share page
  // 0x20, which adds one more.
  font.DrawString(canvas.g(), 0, 30, L"\x141\x142", Color::White, Rect());
  font.DrawString(canvas.g(), 0, 30, L"\x100\x2014\x2013", Color::White, Rect());
  FontData* data = font.imageFont->fontData;
  ASSERT_EQ(data->layers.size(), 3u);  // pages 0 and 4, page 1, page 0x20
  // Layers stand in the order their pages were first drawn, so the second one is page 1.
  const FontLayer& pageLayer = *std::next(data->layers.begin());
  EXPECT_TRUE(pageLayer.HasPage(1));
  EXPECT_FALSE(pageLayer.HasPage(0));
  // One cell for each of the page's 256 characters, with the same cell size as the first render.
  EXPECT_EQ(pageLayer.image.GetMemoryImage()->GetWidth(), 256 * font.cellWidth);
  EXPECT_EQ(pageLayer.image.GetMemoryImage()->GetHeight(), 2 * font.height);
  // The first layer has empty records there, so it adds nothing of its own.
  const FontLayer& first = data->layers.front();
  // Fatal, as the loop below dereferences both pages.
  ASSERT_TRUE(first.HasPage(1));
  ASSERT_TRUE(first.HasPage(0x20));
  for (const FontLayer::Page* page : {first.pages[1].get(), first.pages[0x20].get()})
    for (const CharData& glyph : *page) {
      EXPECT_EQ(glyph.imageRect, Rect());
      EXPECT_EQ(glyph.width, 0);
    }
  // Drawing the same pages again renders nothing new.
  font.DrawString(canvas.g(), 0, 30, L"\x101\x2026", Color::White, Rect());
  EXPECT_EQ(data->layers.size(), 3u);
  // Text of the first render's pages only adds nothing either.
  font.DrawString(canvas.g(), 0, 30, L"Plain \x0416", Color::White, Rect());
  EXPECT_EQ(data->layers.size(), 3u);
}

TEST(SysFontDraw, EmptyTextAndControlsDrawNothing) {
  // Underlined on purpose: text of no width must not leave a piece of line behind either.
  SysFont font("Arial", 12, false, false, true);
  for (const std::wstring& text :
       {std::wstring(), std::wstring(L"\x01\x1e\x1f"), std::wstring(L"\n")}) {
    Canvas canvas(64, 48);
    font.DrawString(canvas.g(), 10, 30, text, Color::White, Rect());
    EXPECT_EQ(canvas.Inked(), 0) << text.size();
    EXPECT_EQ(font.StringWidth(text), 0) << text.size();
  }
  EXPECT_NE(font.imageFont, nullptr);  // the first draw renders, whatever it draws
}

TEST(SysFontDraw, BoldIsAtLeastAsWideAndUnderlineDrawsALine) {
  SysFont plain("Arial", 12);
  SysFont bold("Arial", 12, true);
  const std::wstring text = L"Hello, \x041C\x0438\x0440";
  // At least as wide, not wider: a bold face may give some characters the same advance as the
  // plain one.
  EXPECT_GE(bold.StringWidth(text), plain.StringWidth(text));
  for (wchar_t c : text) EXPECT_GE(bold.CharWidth(c), plain.CharWidth(c)) << int(c);

  // Spaces have no ink of their own, so whatever shows on the underlined canvas is the line, and
  // the plain font's canvas must stay black.
  SysFont underlined("Arial", 12, false, false, true);
  Canvas withLine(120, 48);
  Canvas without(120, 48);
  underlined.DrawString(withLine.g(), 10, 30, L"   ", Color::White, Rect());
  plain.DrawString(without.g(), 10, 30, L"   ", Color::White, Rect());
  EXPECT_EQ(without.Inked(), 0);
  // A line below the baseline, unbroken across the three spaces.
  const int width = underlined.StringWidth(L"   ");
  int solidRows = 0;
  // Looks at each row from the baseline down, between the pen at 10 and the end of the measured
  // width. A row counts only if every pixel is full white, so a gap where one space meets the next
  // would rule it out. One such row is enough, whatever the line's thickness.
  for (int y = 30; y < 48; ++y) {
    bool solid = true;
    for (int x = 10; x < 10 + width; ++x)
      if ((withLine.At(x, y) & 0xFFFFFF) != 0xFFFFFF) solid = false;
    if (solid) ++solidRows;
  }
  EXPECT_GE(solidRows, 1);
}

TEST(SysFontDuplicate, ADuplicateRendersOnItsOwnAndOutlivesTheOriginal) {
  auto original = std::make_unique<SysFont>(nullptr, "Courier New", 12, 0, true, false, true);
  // Besides Latin and Cyrillic the text has 0x2116, on page 0x21, so the duplicate must also be
  // able to render a further page by itself.
  const std::wstring text = L"Dup \x0414\x0443\x0431 \x2116";
  Canvas before(160, 48);
  original->DrawString(before.g(), 4, 30, text, Color::White, Rect());
  ASSERT_NE(original->imageFont, nullptr);

  // The raw pointer from Duplicate is owned by the caller. The cast below only borrows it, so copy
  // has to stay alive as long as duplicate is used.
  std::unique_ptr<Font> copy(original->Duplicate());
  auto* duplicate = dynamic_cast<SysFont*>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  // The original has drawn by now, yet the duplicate starts with no image font: settings and
  // metrics are copied, rendered glyphs are not.
  EXPECT_EQ(duplicate->imageFont, nullptr);
  EXPECT_EQ(duplicate->height, original->height);
  EXPECT_EQ(duplicate->ascent, original->ascent);
  EXPECT_EQ(duplicate->app, original->app);
  EXPECT_EQ(duplicate->faceName, original->faceName);
  EXPECT_EQ(duplicate->StringWidth(text), original->StringWidth(text));
  // The original goes before the duplicate's first draw, so the render that follows cannot lean on
  // anything the original owned.
  original.reset();

  Canvas after(160, 48);
  duplicate->DrawString(after.g(), 4, 30, text, Color::White, Rect());
  ASSERT_NE(duplicate->imageFont, nullptr);
  // Compared exactly, with no slack, as both pictures come from the same kind of render and the
  // same blend.
  EXPECT_EQ(after.Pixels(), before.Pixels());
}

// A host that also keeps images, as the application does: the rendered
// images are its, and all of them go with the font.
class ImageKeepingHost : public FontHost, public ImageHost {
 public:
  SharedImageHandle GetSharedImage(const std::string&, const std::string&, bool*) override {
    return SharedImageHandle();
  }
  void ShowFatalErrorA(const std::string&) override {}
  void AddMemoryImage(MemoryImage* image) override { live.insert(image); }
  void RemoveMemoryImage(MemoryImage* image) override { live.erase(image); }
  void RetainLinkedTexture(Image*) override {}
  void ReleaseLinkedTexture(Image*) override {}
  NativeDisplay* GetNativeDisplay() override { return nullptr; }
  bool Is3DActive() override { return false; }
  const uint8_t* GetAddClampTable() override {
    // Entry i is i capped at 255, so index 200 + 100 = 300 gives 255. The 512 entries cover 510,
    // the largest sum of two bytes. The table is built on the first call and, being static, stays
    // valid after the return.
    static const auto table = [] {
      std::array<uint8_t, 512> t{};
      for (int i = 0; i < 512; ++i) t[size_t(i)] = uint8_t(std::min(i, 255));
      return t;
    }();
    return table.data();
  }

  // The images added and not yet removed, told apart by address. The host does not own or delete
  // them.
  std::set<MemoryImage*> live;
};

TEST(SysFontHost, TheRenderedImagesAreTheHostsAndGoWithTheFont) {
  // Outside the inner block, so it outlives the font, whose images report their removal to it as
  // they are destroyed.
  ImageKeepingHost host;
  {
    SysFont font(&host, "Arial", 12, 0);
    Canvas canvas(64, 48);
    font.DrawString(canvas.g(), 0, 30, L"A\x141", Color::White, Rect());
    EXPECT_EQ(host.live.size(), 2u);  // the first render and page 1
    EXPECT_EQ(host.live.count(RenderedImage(font)), 1u);
  }
  EXPECT_TRUE(host.live.empty());
}

// Counts its renders and holds each one up, so that threads that would all
// render a font with no guard get the time to.
class CountingSysFont : public SysFont {
 public:
  using SysFont::SysFont;
  void RenderToImageFont() override {
    // Counted before the pause, so a second thread that gets in while the first one sleeps is
    // counted as well. The base class then does the real render.
    ++renders;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SysFont::RenderToImageFont();
  }
  // Atomic, since without a guard in the font several threads would increment it at once.
  std::atomic<int> renders{0};
};

TEST(SysFontThreads, ANewFontDrawnFromManyThreadsAtOnceRendersOnce) {
  const std::wstring text = L"Threads \x0416 \x141 \x2014 \x20AC \x3A9";
  Canvas expected(200, 48);
  {
    // Drawn from a single thread by a separate font, this is the picture each thread's canvas has
    // to equal.
    SysFont reference("Arial", 12);
    reference.DrawString(expected.g(), 4, 30, text, Color::White, Rect());
  }
  CountingSysFont font(nullptr, "Arial", 12, 0);
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Canvas>> canvases;
  // A canvas for each thread, so the font is the only thing they draw with in common. Canvases and
  // widths are complete before the first thread starts, so neither vector reallocates while
  // threads index into it.
  for (int t = 0; t < kThreads; ++t) canvases.push_back(std::make_unique<Canvas>(200, 48));
  std::vector<int> widths(kThreads, -1);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread checks in and then waits until the count is zero, so that all four reach the
      // new font at about the same moment and not one by one as they are started.
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      // Measured while the font may be rendering in another thread. Each thread writes only its
      // own element, so the results need no lock.
      widths[size_t(t)] = font.StringWidth(text);
      font.DrawString(canvases[size_t(t)]->g(), 4, 30, text, Color::White, Rect());
    });
  // All threads are joined before the counter, the layers and the canvases are read, so the checks
  // below see finished work.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(font.renders.load(), 1);
  // Pages 0 and 4, and one layer for each of pages 1, 3 and 0x20.
  EXPECT_EQ(font.imageFont->fontData->layers.size(), 4u);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(widths[size_t(t)], font.StringWidth(text));
    EXPECT_EQ(canvases[size_t(t)]->Pixels(), expected.Pixels()) << t;
  }
}

}  // namespace

}  // namespace sys_font_test
}  // namespace Kovra
