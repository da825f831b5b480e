// The drawing context: state and its stack, clipping, translation, and the
// image operations each primitive hands to the destination image.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/graphics_fakes.h"

namespace graphics_test {
namespace {

using Kovra::Graphics;

// Drives the drawing context against an image that records each operation handed to it, so that
// most checks compare rectangles, positions and tints instead of pixels. Fixture tests start with
// a fresh 200 x 100 destination, a context on it and a 32 x 32 source; dest is declared before g
// because g takes its address, so it is built first and destroyed last. Recorded calls pile up in
// dest.calls until a test clears them, which is why several tests clear between steps.
// Parameterised suites extend the fixture with tables of cases, and the GraphicsMemoryImageTest
// cases draw into real memory images to tie the operations to pixels.
class GraphicsTest : public ::testing::Test {
 protected:
  RecordingImage dest{200, 100};
  Graphics g{&dest};
  SizedImage image{32, 32};
};

TEST_F(GraphicsTest, NewContextStartsFromTheDestinationAndDefaults) {
  EXPECT_EQ(g.destImage, &dest);
  EXPECT_EQ(g.clipRect, Rect(0, 0, 200, 100));
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetFont(), nullptr);
  EXPECT_EQ(g.GetDrawMode(), 0);
  EXPECT_FALSE(g.GetColorizeImages());
  EXPECT_FALSE(g.GetFastStretch());
  EXPECT_TRUE(g.writeColoredString);
  EXPECT_FALSE(g.linearBlend);
  EXPECT_EQ(g.transX, 0.0f);
  EXPECT_EQ(g.scaleX, 1.0f);
  EXPECT_TRUE(g.stateStack.empty());
}

TEST_F(GraphicsTest, ContextWithoutDestinationDrawsNothingAndHasAnEmptyClip) {
  Graphics empty(nullptr);
  // A null destination is replaced by an image of zero size, so the drawing calls below have an
  // object to work on and an empty clip that lets nothing through.
  ASSERT_NE(empty.destImage, nullptr);
  EXPECT_EQ(empty.destImage->GetWidth(), 0);
  EXPECT_EQ(empty.clipRect, Rect(0, 0, 0, 0));
  empty.FillRect(0, 0, 10, 10);
  empty.DrawImage(&image, 0, 0);
  empty.DrawLine(0, 0, 10, 10);
  // Clearing goes back to the bounds of the destination, which are themselves empty here, so it
  // must not open the clip.
  empty.ClearClipRect();
  EXPECT_EQ(empty.clipRect, Rect(0, 0, 0, 0));
}

TEST_F(GraphicsTest, PopStateRestoresEveryFieldAndNests) {
  FixedFont font;
  g.PushState();
  g.Translate(5, 6);
  // The clip is given in translated coordinates, so it must follow Translate(5, 6): (10, 10)
  // becomes (15, 16) on the destination.
  g.SetClipRect(10, 10, 20, 20);
  g.SetColor(Color(1, 2, 3, 4));
  g.SetFont(&font);
  g.SetDrawMode(1);
  g.SetColorizeImages(true);
  g.SetFastStretch(true);
  g.SetLinearBlend(true);
  // The second save holds the changed state, not the defaults. The first pop must therefore bring
  // transX from 6 back to 5, and only the second one back to 0.
  g.PushState();
  g.Translate(1, 1);
  g.SetColor(Color(9, 9, 9));

  g.PopState();
  EXPECT_EQ(g.transX, 5.0f);
  EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
  EXPECT_EQ(g.clipRect, Rect(15, 16, 20, 20));
  EXPECT_EQ(g.GetFont(), &font);
  EXPECT_TRUE(g.linearBlend);

  g.PopState();
  EXPECT_EQ(g.transX, 0.0f);
  EXPECT_EQ(g.transY, 0.0f);
  EXPECT_EQ(g.clipRect, Rect(0, 0, 200, 100));
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetFont(), nullptr);
  EXPECT_EQ(g.GetDrawMode(), 0);
  EXPECT_FALSE(g.GetColorizeImages());
  EXPECT_FALSE(g.GetFastStretch());
  EXPECT_FALSE(g.linearBlend);
  EXPECT_TRUE(g.stateStack.empty());
}

TEST_F(GraphicsTest, PopStateOnAnEmptyStackChangesNothing) {
  g.Translate(3, 4);
  g.SetColor(Color(7, 8, 9));
  // An unmatched pop must leave the current state alone; it neither fails nor resets to the
  // defaults.
  g.PopState();
  EXPECT_EQ(g.transX, 3.0f);
  EXPECT_EQ(g.GetColor(), Color(7, 8, 9));
}

TEST_F(GraphicsTest, CopiesTakeTheStateButNotTheStack) {
  g.Translate(2, 3);
  g.SetClipRect(0, 0, 50, 50);
  // Puts one entry on the stack of g, so that the empty stack seen in the copy shows that saved
  // states are left behind.
  g.PushState();
  // The caller owns the context that CreateCopy returns, hence the unique_ptr.
  std::unique_ptr<Graphics> copy(g.CreateCopy());
  EXPECT_TRUE(copy->stateStack.empty());
  EXPECT_EQ(copy->transX, 2.0f);
  EXPECT_EQ(copy->clipRect, Rect(2, 3, 50, 50));
  // Moves the copy from 2 to 12. The final checks show that the two contexts share no translation:
  // g still has 2.
  copy->Translate(10, 10);
  copy->PopState();  // nothing saved in the copy
  EXPECT_EQ(copy->transX, 12.0f);
  EXPECT_EQ(g.transX, 2.0f);
}

TEST_F(GraphicsTest, SetClipRectOnlyNarrowsAndClearRestores) {
  g.SetClipRect(0, 0, 100, 100);
  // Columns 50..149 meet the earlier 0..99 in 50..99, so the width becomes 50, not 100; rows work
  // the same way.
  g.SetClipRect(50, 50, 100, 100);
  EXPECT_EQ(g.clipRect, Rect(50, 50, 50, 50));
  // Clearing drops both narrowings at once and returns to the whole destination, not to the
  // previous clip.
  g.ClearClipRect();
  EXPECT_EQ(g.clipRect, Rect(0, 0, 200, 100));
  g.Translate(10, 20);
  g.SetClipRect(0, 0, 5, 5);
  EXPECT_EQ(g.clipRect, Rect(10, 20, 5, 5));
}

// One fill position: x is what the caller passes, and expectedX is the column that reaches the
// image once transX is added and the fraction dropped.
struct TranslationCase {
  float transX;
  int x;
  int expectedX;
};

// GoogleTest finds this overload through the namespace of the type and uses it to describe a
// failing case; without it the parameter would be printed as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* os) {
  *os << "translation " << c.transX << " x " << c.x;
}

class FillTranslationTest : public GraphicsTest,
                            public ::testing::WithParamInterface<TranslationCase> {};

// The fraction of int + float translation is dropped toward zero.
TEST_P(FillTranslationTest, FillStartsAtTheTruncatedColumn) {
  const TranslationCase& c = GetParam();
  g.transX = c.transX;
  g.SetColor(Color(255, 0, 0));
  g.FillRect(c.x, 0, 5, 5);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "FillRect");
  EXPECT_EQ(dest.calls[0].rect, Rect(c.expectedX, 0, 5, 5));
}

// The values tell truncation from its neighbours: -0.5 must give 0 where rounding down would give
// -1, and 3 + 2.9 = 5.9 must give 5 where rounding to nearest would give 6.
INSTANTIATE_TEST_SUITE_P(Cases, FillTranslationTest,
                         ::testing::Values(TranslationCase{10.7f, 0, 10},
                                           TranslationCase{-0.5f, 0, 0},
                                           TranslationCase{0.5f, 1, 1},
                                           TranslationCase{2.9f, 3, 5}));

TEST_F(GraphicsTest, FillRectIsClippedAndSkippedWhenTransparent) {
  // With alpha 0 the fill returns before it reaches the image, so not even an empty call is
  // recorded.
  g.SetColor(Color(10, 20, 30, 0));
  g.FillRect(0, 0, 10, 10);
  EXPECT_TRUE(dest.calls.empty());

  g.SetColor(Color(10, 20, 30, 128));
  g.SetDrawMode(1);
  // The clip covers 5..104 both ways, so the fill of 0..9 keeps only 5..9, a 5 x 5 square.
  g.SetClipRect(5, 5, 100, 100);
  g.FillRect(0, 0, 10, 10);
  // Wholly outside: the empty intersection still goes to the image.
  g.FillRect(150, 0, 10, 3);
  ASSERT_EQ(dest.calls.size(), 2u);
  EXPECT_EQ(dest.calls[0].rect, Rect(5, 5, 5, 5));
  EXPECT_EQ(dest.calls[0].color, Color(10, 20, 30, 128));
  EXPECT_EQ(dest.calls[0].drawMode, 1);
  // The empty intersection arrives as all zeros and does not keep the position 150, so code on the
  // image side has to accept a rectangle of zero size.
  EXPECT_EQ(dest.calls[1].rect, Rect(0, 0, 0, 0));
}

TEST_F(GraphicsTest, DrawRectInsideTheClipIsOneOutline) {
  g.Translate(1, 2);
  // A 9 x 9 outline occupies 10 x 10 pixels, here columns 1..10 and rows 2..11. All of it lies in
  // the clip, so it can go to the image as a single call.
  g.DrawRect(0, 0, 9, 9);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "DrawRect");
  EXPECT_EQ(dest.calls[0].rect, Rect(1, 2, 9, 9));
}

TEST_F(GraphicsTest, DrawRectCrossingTheClipIsFourClippedFills) {
  // Leaves columns 0..7 visible, while the outline needs 0..9. The outline operation is then
  // replaced by fills that are clipped one by one, in the order top, bottom, left, right.
  g.SetClipRect(0, 0, 8, 100);
  g.DrawRect(0, 0, 9, 9);
  ASSERT_EQ(dest.calls.size(), 4u);
  for (const ImageCall& call : dest.calls) EXPECT_EQ(call.op, "FillRect");
  EXPECT_EQ(dest.calls[0].rect, Rect(0, 0, 8, 1));
  EXPECT_EQ(dest.calls[1].rect, Rect(0, 9, 8, 1));
  // The sides run over rows 1..8 only, because the top and bottom fills already hold the corners;
  // overlapping them would blend a translucent colour twice there.
  EXPECT_EQ(dest.calls[2].rect, Rect(0, 1, 1, 8));
  EXPECT_EQ(dest.calls[3].rect, Rect(0, 0, 0, 0));  // the right side lies outside
}

// Negative sizes outline nothing; sizes and places at the ends of the int
// range draw what lies on the image without overflowing.
TEST_F(GraphicsTest, DrawRectWithNegativeOrExtremeSizesStaysInRange) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  // A clip smaller than the outlines below makes them cross it, so their edges have to be worked
  // out and cut.
  g.SetClipRect(0, 0, 8, 8);
  // One negative side is enough to draw nothing. The smallest int is included because negating it,
  // or subtracting from it, would overflow.
  for (const auto& [w, h] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{kMin, kMin}}) {
    dest.calls.clear();
    g.DrawRect(0, 0, w, h);
    EXPECT_TRUE(dest.calls.empty()) << w << " x " << h;
  }
  dest.calls.clear();
  // Here position plus size exceeds the int range, so the far edges cannot be computed in plain
  // int arithmetic.
  g.DrawRect(kMax, kMax, kMax, kMax);
  g.DrawRect(0, 0, kMax, kMax);
  for (const ImageCall& call : dest.calls) {
    EXPECT_GE(call.rect.x, 0);
    // The sum is widened first so that the check itself cannot overflow on a bad rectangle.
    EXPECT_LE(static_cast<long long>(call.rect.x) + call.rect.width, 8);
    EXPECT_LE(static_cast<long long>(call.rect.y) + call.rect.height, 8);
  }
}

// The outline of a 9 x 9 rectangle covers 10 x 10 pixels of a real image,
// whether it goes as one outline or as four clipped fills.
TEST(GraphicsMemoryImageTest, DrawRectCoversTheOutlineOfTenByTenPixels) {
  // Width 20 holds the whole outline and takes the single call; width 8 cuts it and takes the four
  // fills. Both must agree on the pixels they share.
  for (int clipWidth : {20, 8}) {
    Kovra::MemoryImage target(nullptr);
    target.Create(20, 20);
    Graphics g(&target);
    g.SetClipRect(0, 0, clipWidth, 20);
    g.SetColor(Color(255, 255, 255));
    g.DrawRect(0, 0, 9, 9);
    const uint32_t* bits = target.GetBits();
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const bool onOutline = x < 10 && y < 10 && (x == 0 || x == 9 || y == 0 || y == 9);
        // With a clip of 8, columns 8 and 9 stay untouched, which removes the whole right side and
        // the ends of the top and bottom.
        const bool expected = onOutline && x < clipWidth;
        // Rows are 20 pixels long, so y * 20 + x finds a pixel. The zeros also check that nothing
        // was painted inside the outline or around it.
        EXPECT_EQ(bits[y * 20 + x], expected ? 0xFFFFFFFFu : 0u)
            << "clip " << clipWidth << " at " << x << "," << y;
      }
    }
  }
}

// A line, whether any of it is visible, and the ends expected after the cut. The expected ends are
// compared only when visible is true, so rejected cases just fill them with zeros.
struct ClipLineCase {
  const char* name;
  double x1, y1, x2, y2;
  bool visible;
  double ex1, ey1, ex2, ey2;
};

void PrintTo(const ClipLineCase& c, std::ostream* os) { *os << c.name; }

class ClipLineTest : public ::testing::TestWithParam<ClipLineCase> {};

// Clip (10, 10, 100, 50): columns 10..109, rows 10..59.
TEST_P(ClipLineTest, CutsToTheLastColumnAndRowInside) {
  const ClipLineCase& c = GetParam();
  RecordingImage dest(200, 100);
  Graphics g(&dest);
  g.SetClipRect(10, 10, 100, 50);
  // ClipLine moves the ends in place, so it works on copies and the parameter stays as given.
  double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
  ASSERT_EQ(g.ClipLine(x1, y1, x2, y2), c.visible) << c.name;
  // After a rejection nothing is asked of the four values; callers should rely on the return value
  // alone.
  if (!c.visible) return;
  EXPECT_DOUBLE_EQ(x1, c.ex1) << c.name;
  EXPECT_DOUBLE_EQ(y1, c.ey1) << c.name;
  EXPECT_DOUBLE_EQ(x2, c.ex2) << c.name;
  EXPECT_DOUBLE_EQ(y2, c.ey2) << c.name;
}

// NaN fails every ordered comparison, so a test that only looks for ends beyond an edge would let
// it through. ClipLine has to turn down both this and infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The last column inside is 10 + 100 - 1 = 109 and the last row 59, so 110 and 60 are just
// outside. The diagonal has slope 1 and enters at column 10, ten rows further down, at 20. In the
// upwards case x grows by 10 over 50 rows, so row 10 is met at 20 + 40 / 50 * 10 = 28, and that
// upper end comes out first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipLineTest,
    ::testing::Values(
        ClipLineCase{"inside", 20, 20, 30, 40, true, 20, 20, 30, 40},
        ClipLineCase{"exchanged to run left to right", 30, 40, 20, 20, true, 20, 20, 30, 40},
        ClipLineCase{"horizontal through", 0, 30, 200, 30, true, 10, 30, 109, 30},
        ClipLineCase{"vertical through", 50, 0, 50, 100, true, 50, 10, 50, 59},
        ClipLineCase{"diagonal from the left", 0, 10, 20, 30, true, 10, 20, 20, 30},
        ClipLineCase{"upwards, ends exchanged by y", 20, 50, 30, 0, true, 28, 10, 20, 50},
        ClipLineCase{"left of the clip", 0, 20, 9, 30, false, 0, 0, 0, 0},
        ClipLineCase{"right of the clip", 110, 20, 150, 30, false, 0, 0, 0, 0},
        ClipLineCase{"below the clip", 20, 60, 30, 90, false, 0, 0, 0, 0},
        ClipLineCase{"undefined end", kNaN, 20, 30, 30, false, 0, 0, 0, 0},
        ClipLineCase{"infinite end", -kInf, 20, 30, 30, false, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ClipLineCase>& info) {
      std::string name = info.param.name;
      // Test names may not hold spaces or punctuation, so each such character becomes an
      // underscore. The case names must stay different after this, since GoogleTest needs unique
      // names.
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(GraphicsTest, DrawLineKeepsTheFractionOfTheTranslation) {
  g.transX = 0.5f;
  g.SetColor(Color(1, 2, 3, 0));  // lines have no alpha test
  // Unlike a fill, which would start at column 1, the line reaches the image at 1 + 0.5 = 1.5.
  g.DrawLine(1, 2, 3, 4);
  g.DrawLine(-50, -50, -10, -10);  // outside: nothing
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "DrawLine");
  EXPECT_DOUBLE_EQ(dest.calls[0].x, 1.5);
  EXPECT_DOUBLE_EQ(dest.calls[0].y, 2.0);
  EXPECT_DOUBLE_EQ(dest.calls[0].x2, 3.5);
  EXPECT_DOUBLE_EQ(dest.calls[0].y2, 4.0);
}

TEST_F(GraphicsTest, DrawImageCutsTheSourceToTheClip) {
  g.DrawImage(&image, -10, -10);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "Blit");
  EXPECT_EQ(dest.calls[0].source, &image);
  // Blit takes a position and a source rectangle but no destination size, so only x and y of the
  // recorded rectangle are compared.
  EXPECT_EQ(dest.calls[0].rect.x, 0);
  EXPECT_EQ(dest.calls[0].rect.y, 0);
  // Ten columns and ten rows fall off the top left, so the source starts at (10, 10) and 32 - 10 =
  // 22 remain each way.
  EXPECT_EQ(dest.calls[0].srcRect, Rect(10, 10, 22, 22));
  EXPECT_EQ(dest.calls[0].color, Color::White);

  dest.calls.clear();
  g.DrawImage(&image, 300, 0);  // wholly outside
  EXPECT_TRUE(dest.calls.empty());
}

// src is the part asked for, in image coordinates; blitX, blitY and blitSrc are what should reach
// the destination. They are ignored when drawn is false.
struct SourceRectCase {
  const char* name;
  int x, y;
  Rect src;
  bool drawn;
  int blitX, blitY;
  Rect blitSrc;
};

void PrintTo(const SourceRectCase& c, std::ostream* os) { *os << c.name; }

class DrawImageSourceTest : public GraphicsTest,
                            public ::testing::WithParamInterface<SourceRectCase> {};

// Past the right or bottom edge the draw is skipped; a source reaching left
// of or above the image is cut to the image, never read outside it.
TEST_P(DrawImageSourceTest, SourceIsCheckedAgainstTheImage) {
  const SourceRectCase& c = GetParam();
  g.DrawImage(&image, c.x, c.y, c.src);
  if (!c.drawn) {
    EXPECT_TRUE(dest.calls.empty()) << c.name;
    return;
  }
  ASSERT_EQ(dest.calls.size(), 1u) << c.name;
  EXPECT_EQ(dest.calls[0].rect.x, c.blitX) << c.name;
  EXPECT_EQ(dest.calls[0].rect.y, c.blitY) << c.name;
  EXPECT_EQ(dest.calls[0].srcRect, c.blitSrc) << c.name;
}

// A source of 4 columns from 30 ends at 34, past 32, so the whole draw is dropped. Starting at
// (-4, -2) it loses 4 columns and 2 rows, and the position moves by the same amount, from (5, 5)
// to (9, 7), so the remaining pixels stay in place. For the clip, x = -3 hides 3 of 10 columns,
// and y = 95 leaves 5 rows above the edge at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawImageSourceTest,
    ::testing::Values(
        SourceRectCase{"inside", 5, 5, Rect(2, 3, 10, 10), true, 5, 5, Rect(2, 3, 10, 10)},
        SourceRectCase{"past the right edge", 5, 5, Rect(30, 0, 4, 4), false, 0, 0, Rect()},
        SourceRectCase{"past the bottom edge", 5, 5, Rect(0, 31, 4, 4), false, 0, 0, Rect()},
        SourceRectCase{"left of and above the image", 5, 5, Rect(-4, -2, 10, 10), true, 9, 7,
                       Rect(0, 0, 6, 8)},
        SourceRectCase{"wholly left of the image", 5, 5, Rect(-20, 0, 10, 10), false, 0, 0, Rect()},
        SourceRectCase{"negative size", 5, 5, Rect(0, 0, -3, 4), false, 0, 0, Rect()},
        SourceRectCase{"cut by the clip", -3, 95, Rect(0, 0, 10, 10), true, 0, 95,
                       Rect(3, 0, 7, 5)},
        // Far outside: the source offsets must not be summed with the
        // position (an overflow the sanitizer reports).
        SourceRectCase{"at the int range's low end", INT_MIN + 1, INT_MIN + 1, Rect(4, 4, 10, 10),
                       false, 0, 0, Rect()},
        SourceRectCase{"at the int range's high end", INT_MAX - 2, INT_MAX - 2, Rect(4, 4, 10, 10),
                       false, 0, 0, Rect()}));

TEST_F(GraphicsTest, ScaledDrawImageKeepsTheScaleOriginFixed) {
  g.scaleX = g.scaleY = 2.0f;
  g.scaleOrigX = g.scaleOrigY = 100.0f;
  g.SetFastStretch(true);
  // Distances from the origin double: x becomes 100 + (110 - 100) * 2 = 120, while y sits on the
  // origin and stays at 100. The size grows from 10 to 20.
  g.DrawImage(&image, 110, 100, Rect(0, 0, 10, 10));
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "BlitStretched");
  EXPECT_EQ(dest.calls[0].rect, Rect(120, 100, 20, 20));
  EXPECT_EQ(dest.calls[0].srcRect, Rect(0, 0, 10, 10));
  // The fast stretch setting travels to the image as this flag.
  EXPECT_TRUE(dest.calls[0].flag);

  // Without a source rectangle the whole image goes through the same path.
  dest.calls.clear();
  g.DrawImage(&image, 100, 100);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].rect, Rect(100, 100, 64, 64));
}

TEST_F(GraphicsTest, LinkViewsDrawFromTheirTargetMovedByTheLink) {
  SizedImage atlas(128, 128);
  SizedImage view(0, 0);
  // The view has no size of its own; the link gives it the 20 x 10 region of the atlas that starts
  // at (16, 32).
  view.SetLink(&atlas, Rect(16, 32, 20, 10));
  g.DrawImage(&view, 0, 0);
  g.DrawImage(&view, 0, 0, Rect(2, 3, 4, 5));
  g.DrawImage(&view, 0, 0, 40, 20);
  g.DrawImageRotated(&view, 0, 0, 0.5, 1, 2);
  ASSERT_EQ(dest.calls.size(), 4u);
  for (const ImageCall& call : dest.calls) EXPECT_EQ(call.source, &atlas) << call.op;
  EXPECT_EQ(dest.calls[0].srcRect, Rect(16, 32, 20, 10));
  // A source inside the view is counted from the corner of the view: 16 + 2 = 18 and 32 + 3 = 35.
  EXPECT_EQ(dest.calls[1].srcRect, Rect(18, 35, 4, 5));
  EXPECT_EQ(dest.calls[2].srcRect, Rect(16, 32, 20, 10));
  EXPECT_EQ(dest.calls[3].srcRect, Rect(16, 32, 20, 10));
}

// A source reaching outside a link view is cut to the view, never to its
// target: the rest of an atlas is not shown.
class LinkViewSourceTest : public GraphicsTest {
 protected:
  // The view shows atlas columns 16..35 and rows 32..41. The atlas goes on beyond them, so reading
  // too far would succeed there and show foreign pixels.
  LinkViewSourceTest() { view.SetLink(&atlas, Rect(16, 32, 20, 10)); }
  // This body runs before the members are destroyed, so the view no longer points at the atlas
  // when either of them goes.
  ~LinkViewSourceTest() override { view.linkTarget = nullptr; }

  SizedImage atlas{128, 128};
  SizedImage view{0, 0};
};

TEST_F(LinkViewSourceTest, SubpixelAndRotatedDrawsAreCutToTheView) {
  // Two columns and three rows lie before the view, so the position moves to 12.5 and 23 while the
  // source shrinks to the full 20 x 10.
  g.DrawImageF(&view, 10.5f, 20.0f, Rect(-2, -3, 30, 20));
  // Losing 2 columns moves x from 10 to 12 and the centre from 5 to 3, so both give the turning
  // point 15. Moving only one of them would make the image swing about another point.
  const Rect turned(-2, 0, 10, 10);
  g.DrawImageRotatedF(&view, 10.0f, 20.0f, 0.5, 5.0f, 6.0f, &turned);
  ASSERT_EQ(dest.calls.size(), 2u);
  EXPECT_EQ(dest.calls[0].source, &atlas);
  EXPECT_EQ(dest.calls[0].srcRect, Rect(16, 32, 20, 10));
  EXPECT_DOUBLE_EQ(dest.calls[0].x, 12.5);
  EXPECT_DOUBLE_EQ(dest.calls[0].y, 23.0);
  // The turn stays about the same point: position + centre is unchanged.
  EXPECT_EQ(dest.calls[1].srcRect, Rect(16, 32, 8, 10));
  EXPECT_DOUBLE_EQ(dest.calls[1].x, 12.0);
  EXPECT_EQ(dest.calls[1].centerX, 3.0f);
  EXPECT_EQ(dest.calls[1].centerY, 6.0f);
}

TEST_F(LinkViewSourceTest, StretchesDrawOnlyWhereTheSourceIsInsideTheView) {
  // Forty source columns go to 80, so the scale is 2. Only 20 of them exist in the view, and the
  // cut is made by narrowing the clip to 40 columns, which leaves the scale as it was.
  g.DrawImage(&view, Rect(0, 0, 80, 20), Rect(0, 0, 40, 10));
  g.DrawImageMirror(&view, Rect(0, 0, 80, 20), Rect(0, 0, 40, 10), true);
  // Source columns -10..9 go to 80 columns at a scale of 4. The ten that exist are the last ten,
  // so they fill 40..79.
  g.DrawImage(&view, Rect(0, 0, 80, 20), Rect(-10, 0, 20, 10));
  ASSERT_EQ(dest.calls.size(), 3u);
  EXPECT_EQ(dest.calls[0].op, "BlitStretched");
  EXPECT_EQ(dest.calls[0].clipRect, Rect(0, 0, 40, 20));  // the view's 20 columns, doubled
  EXPECT_EQ(dest.calls[1].op, "BlitStretchedMirrored");
  EXPECT_EQ(dest.calls[1].clipRect, Rect(40, 0, 40, 20));  // mirrored: on the right
  EXPECT_EQ(dest.calls[2].clipRect, Rect(40, 0, 40, 20));  // left of the view: cut on the left
}

TEST_F(LinkViewSourceTest, MirroredDrawPastTheViewIsSkipped) {
  // Columns 5..24 pass the end of the 20-column view though the atlas has them, so the check must
  // use the size of the view. The three calls cover the placed, the rectangle and the unmirrored
  // form.
  g.DrawImageMirror(&view, 0, 0, Rect(5, 0, 20, 10), true);
  g.DrawImageMirror(&view, Rect(0, 0, 20, 10), Rect(5, 0, 20, 10), true);
  g.DrawImageMirror(&view, 0, 0, Rect(5, 0, 20, 10), false);
  EXPECT_TRUE(dest.calls.empty());
}

TEST_F(GraphicsTest, ImagesAreTintedOnlyWhenColorizing) {
  g.SetColor(Color(10, 20, 30, 40));
  g.SetDrawMode(1);
  // The colour is already set, yet it must not reach the image: until colorizing is switched on,
  // the tint stays white.
  g.DrawImage(&image, 0, 0);
  g.SetColorizeImages(true);
  g.DrawImage(&image, 0, 0);
  ASSERT_EQ(dest.calls.size(), 2u);
  EXPECT_EQ(dest.calls[0].color, Color::White);
  EXPECT_EQ(dest.calls[1].color, Color(10, 20, 30, 40));
  EXPECT_EQ(dest.calls[1].drawMode, 1);
}

struct MirrorCase {
  int x;
  Rect src;
  int blitX;
  Rect blitSrc;
};

void PrintTo(const MirrorCase& c, std::ostream* os) { *os << "mirror at " << c.x; }

class DrawImageMirrorTest : public GraphicsTest,
                            public ::testing::WithParamInterface<MirrorCase> {};

// Clip columns 0..19: the visible columns come from the mirrored side.
TEST_P(DrawImageMirrorTest, VisibleColumnsComeFromTheMirroredSide) {
  const MirrorCase& c = GetParam();
  SizedImage strip(10, 4);
  g.SetClipRect(0, 0, 20, 100);
  g.DrawImageMirror(&strip, c.x, 0, c.src, true);
  ASSERT_EQ(dest.calls.size(), 1u);
  EXPECT_EQ(dest.calls[0].op, "BlitMirrored");
  EXPECT_EQ(dest.calls[0].rect.x, c.blitX);
  EXPECT_EQ(dest.calls[0].srcRect, c.blitSrc);
}

// Mirrored at -3, destination column 0 shows source column 6 and column 6 shows 0, so the source
// is 0..6. At 15 only five columns fit before 20, and they show 9 down to 5. With a source from
// -2, the missing columns belong at 13 and 14, on the right, so x stays 5 and only the width drops
// to 8.
INSTANTIATE_TEST_SUITE_P(Cases, DrawImageMirrorTest,
                         ::testing::Values(MirrorCase{5, Rect(0, 0, 10, 4), 5, Rect(0, 0, 10, 4)},
                                           MirrorCase{-3, Rect(0, 0, 10, 4), 0, Rect(0, 0, 7, 4)},
                                           MirrorCase{15, Rect(0, 0, 10, 4), 15, Rect(5, 0, 5, 4)},
                                           // Left of the image: the cut columns
                                           // would have landed on the right.
                                           MirrorCase{5, Rect(-2, 0, 10, 4), 5, Rect(0, 0, 8, 4)}));

TEST_F(GraphicsTest, MirrorSkipsSourcesPastTheImageAndFallsBackWithoutTheFlag) {
  SizedImage strip(10, 4);
  // Columns 5..14 run past the 10-column strip, so the draw is dropped, not shortened.
  g.DrawImageMirror(&strip, 0, 0, Rect(5, 0, 10, 4), true);
  EXPECT_TRUE(dest.calls.empty());
  g.DrawImageMirror(&strip, 3, 0, Rect(0, 0, 10, 4), false);
  // Equal sizes need no stretching, so the rectangle form becomes a plain mirrored blit; the next
  // call doubles the size and needs the stretched one.
  g.DrawImageMirror(&strip, Rect(0, 0, 10, 4), Rect(0, 0, 10, 4), true);
  g.DrawImageMirror(&strip, Rect(0, 0, 20, 8), Rect(0, 0, 10, 4), true);
  ASSERT_EQ(dest.calls.size(), 3u);
  EXPECT_EQ(dest.calls[0].op, "Blit");
  EXPECT_EQ(dest.calls[1].op, "BlitMirrored");
  EXPECT_EQ(dest.calls[2].op, "BlitStretchedMirrored");
  EXPECT_EQ(dest.calls[2].rect, Rect(0, 0, 20, 8));
}

TEST_F(GraphicsTest, FloatPrimitivesPassTheTranslationAndClipOn) {
  g.Translate(10, 20);
  // Set after the translation, so the clip handed on with each call is (10, 20, 50, 50).
  g.SetClipRect(0, 0, 50, 50);
  g.SetLinearBlend(true);
  g.DrawImageF(&image, 1.25f, 2.5f, Rect(0, 0, 8, 8));
  g.DrawImageRotatedF(&image, 1.5f, 2.5f, 0.75, 3.0f, 4.0f);
  Kovra::Matrix3x3 matrix;
  matrix.Rotate(0.25f);
  g.DrawImageMatrix(&image, matrix, Rect(1, 1, 4, 4), 5.0f, 6.0f);
  // The vertices keep their initial values, since only the arguments passed along are checked, not
  // what a triangle would look like.
  Kovra::TexturedVertex triangle[3];
  g.DrawTexturedTriangles(&image, triangle, 1);
  ASSERT_EQ(dest.calls.size(), 4u);

  EXPECT_EQ(dest.calls[0].op, "BlitSubpixel");
  EXPECT_DOUBLE_EQ(dest.calls[0].x, 11.25);
  EXPECT_DOUBLE_EQ(dest.calls[0].y, 22.5);
  EXPECT_EQ(dest.calls[0].clipRect, Rect(10, 20, 50, 50));

  EXPECT_EQ(dest.calls[1].op, "BlitRotated");
  EXPECT_DOUBLE_EQ(dest.calls[1].x, 11.5);
  EXPECT_DOUBLE_EQ(dest.calls[1].angle, 0.75);
  EXPECT_EQ(dest.calls[1].centerX, 3.0f);  // the centre is not translated
  EXPECT_EQ(dest.calls[1].srcRect, Rect(0, 0, 32, 32));

  EXPECT_EQ(dest.calls[2].op, "BlitTransformed");
  EXPECT_DOUBLE_EQ(dest.calls[2].x, 15.0);
  EXPECT_DOUBLE_EQ(dest.calls[2].y, 26.0);
  // This element is zero in an identity matrix, so comparing it shows that the rotation arrived.
  EXPECT_EQ(dest.calls[2].matrix.m[0][1], matrix.m[0][1]);
  EXPECT_TRUE(dest.calls[2].flag);

  EXPECT_EQ(dest.calls[3].op, "DrawTexturedTriangles");
  EXPECT_EQ(dest.calls[3].count, 1);
  // The translation is passed beside the vertices as an offset.
  EXPECT_DOUBLE_EQ(dest.calls[3].x, 10.0);
  EXPECT_DOUBLE_EQ(dest.calls[3].y, 20.0);
  EXPECT_TRUE(dest.calls[3].flag);

  dest.calls.clear();
  g.DrawTexturedTriangles(nullptr, triangle, 1);  // a texture is required
  EXPECT_TRUE(dest.calls.empty());
}

TEST_F(GraphicsTest, TransformWithOnlyATranslationPlacesTheCentre) {
  SizedImage wide(20, 10);
  Kovra::Transform2D t;
  t.Translate(5, 7);
  // The given point is where the centre goes, so half of 20 x 10 is subtracted. This form drops
  // the fraction of 95.5, while the F form keeps it.
  g.DrawImageTransform(&wide, t, 100, 50);
  g.DrawImageTransformF(&wide, t, 100, 50);
  ASSERT_EQ(dest.calls.size(), 2u);
  EXPECT_EQ(dest.calls[0].op, "Blit");
  EXPECT_EQ(dest.calls[0].rect.x, 95);  // integer part of 100 + 5 - 10 + 0.5
  EXPECT_EQ(dest.calls[0].rect.y, 52);  // integer part of 50 + 7 - 5 + 0.5
  EXPECT_EQ(dest.calls[1].op, "BlitSubpixel");
  EXPECT_DOUBLE_EQ(dest.calls[1].x, 95.5);
  EXPECT_DOUBLE_EQ(dest.calls[1].y, 52.5);
}

TEST_F(GraphicsTest, TransformKindsChooseTheirBlit) {
  SizedImage wide(20, 10);
  Kovra::Transform2D rotation;
  rotation.RotateRad(0.5f);
  rotation.Translate(3, 4);  // after the rotation: a post-translation
  g.DrawImageTransform(&wide, rotation, 100, 50);

  Kovra::Transform2D mirror;
  // A scale of -1 keeps the size, so a mirrored blit is enough, and the image still lies centred
  // from 100 - 10 = 90 and 50 - 5 = 45.
  mirror.Scale(-1, 1);
  g.DrawImageTransform(&wide, mirror, 100, 50);

  Kovra::Transform2D scale;
  // The size becomes 40 x 30, and centring it on (100, 50) puts the corner at (80, 35).
  scale.Scale(2, 3);
  g.DrawImageTransform(&wide, scale, 100, 50);

  Kovra::Transform2D complex;
  // Translating before the rotation, and scaling after it, no longer fits a simple blit, so the
  // order of these calls matters: the matrix itself is handed over.
  complex.Translate(1, 1);
  complex.RotateRad(0.25f);
  complex.Scale(2, 2);
  g.DrawImageTransform(&wide, complex, 100, 50);

  ASSERT_EQ(dest.calls.size(), 4u);
  EXPECT_EQ(dest.calls[0].op, "BlitRotated");
  EXPECT_DOUBLE_EQ(dest.calls[0].x, 93.0);  // integer part of 100 + 3 - 10 + 0.5
  EXPECT_DOUBLE_EQ(dest.calls[0].y, 49.0);  // integer part of 50 + 4 - 5 + 0.5
  EXPECT_EQ(dest.calls[0].centerX, 10.0f);
  EXPECT_EQ(dest.calls[0].centerY, 5.0f);
  EXPECT_NEAR(dest.calls[0].angle, 0.5, 1e-7);

  EXPECT_EQ(dest.calls[1].op, "BlitMirrored");
  EXPECT_EQ(dest.calls[1].rect.x, 90);
  EXPECT_EQ(dest.calls[1].rect.y, 45);

  EXPECT_EQ(dest.calls[2].op, "BlitStretched");
  EXPECT_EQ(dest.calls[2].rect, Rect(80, 35, 40, 30));

  EXPECT_EQ(dest.calls[3].op, "BlitTransformed");
  EXPECT_EQ(dest.calls[3].matrix.m[0][0], complex.GetMatrix().m[0][0]);
}

TEST_F(GraphicsTest, ImageBoxRepeatsEdgesAndCutsTheLastAtTheInnerEdge) {
  SizedImage skin(30, 30);
  // The skin splits into thirds of 10. Between the corners lie 75 columns and 20 rows, so the top
  // and bottom need 8 parts each, the last one partial, the sides 2 each and the centre 8 * 2 =
  // 16.
  g.DrawImageBox(Rect(0, 0, 95, 40), &skin);
  int corners = 0, top = 0, bottom = 0, left = 0, right = 0, centre = 0;
  for (const ImageCall& call : dest.calls) {
    ASSERT_EQ(call.op, "Blit");
    const Rect& s = call.srcRect;
    // Parts are sorted by the third of the skin they start in; a cut part still starts at the
    // beginning of its third, so it is counted correctly.
    const bool midX = s.x >= 10 && s.x < 20;
    const bool midY = s.y >= 10 && s.y < 20;
    if (!midX && !midY) {
      ++corners;
      EXPECT_EQ(s.width, 10);
      EXPECT_EQ(s.height, 10);
    } else if (midX && s.y == 0) {
      ++top;
    } else if (midX && s.y == 20) {
      ++bottom;
    } else if (midY && s.x == 0) {
      ++left;
    } else if (midY && s.x == 20) {
      ++right;
    } else {
      ++centre;
    }
  }
  EXPECT_EQ(corners, 4);
  EXPECT_EQ(top, 8);
  EXPECT_EQ(bottom, 8);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 2);
  EXPECT_EQ(centre, 16);

  // The eighth top part starts at column 80 and is cut after 5 columns.
  bool sawEighth = false;
  for (const ImageCall& call : dest.calls) {
    if (call.srcRect.y == 0 && call.rect.x == 80) {
      sawEighth = true;
      // The right corner begins at 95 - 10 = 85, which leaves 5 columns for a part from 80. The
      // part is cut there so that it does not run under the corner.
      EXPECT_EQ(call.srcRect, Rect(10, 0, 5, 10));
    }
  }
  EXPECT_TRUE(sawEighth);
}

TEST_F(GraphicsTest, ImageBoxOfATinySourceHasOnlyAMiddle) {
  SizedImage skin(2, 2);
  // A third of 2 is 0 in whole numbers, so there are no corners or edges, and the entire skin
  // repeats twice to fill 4 columns.
  g.DrawImageBox(Rect(0, 0, 4, 2), &skin);
  ASSERT_EQ(dest.calls.size(), 2u);
  EXPECT_EQ(dest.calls[0].srcRect, Rect(0, 0, 2, 2));
  EXPECT_EQ(dest.calls[0].rect.x, 0);
  EXPECT_EQ(dest.calls[1].rect.x, 2);

  dest.calls.clear();
  // One rectangle without width is enough to draw nothing, whatever the size of the other.
  g.DrawImageBox(Rect(0, 0, 0, 5), Rect(0, 0, 50, 50), &skin);
  EXPECT_TRUE(dest.calls.empty());
}

// A box far larger than the destination draws only what it can reach (a walk
// over every part would make billions of calls).
TEST_F(GraphicsTest, HugeImageBoxDrawsOnlyWhatItCanReach) {
  SizedImage skin(3, 3);
  g.DrawImageBox(Rect(-1000000000, -1000000000, 2000000000, 2000000000), &skin);
  // One-pixel parts can fill the 200 x 100 destination 20,000 times over; the limit leaves ample
  // slack and only rules out a walk over the whole box.
  EXPECT_LE(dest.calls.size(), 2000u * 1000u);
}

// Scaled, the parts walked are still every one that lands in the clip: the
// top edge's stretched parts leave no column of the clip uncovered.
TEST_F(GraphicsTest, ScaledHugeImageBoxStillCoversTheClip) {
  SizedImage skin(30, 30);
  g.scaleX = g.scaleY = 2.0f;
  // Each 10-column top part is stretched to 20, so the choice of parts to walk must take the scale
  // into account or gaps would appear.
  g.DrawImageBox(Rect(-500000000, 0, 1000000000, 40), &skin);
  std::vector<bool> covered(200, false);
  for (const ImageCall& call : dest.calls) {
    // Keeps only uncut middle parts of the top edge, because these alone must cover the full
    // width.
    if (call.op != "BlitStretched" || call.srcRect != Rect(10, 0, 10, 10)) continue;
    // Cutting to the clip also keeps x within the 200 entries of covered.
    const Rect visible = call.rect.Intersection(call.clipRect);
    for (int x = visible.x; x < visible.x + visible.width; ++x) covered[x] = true;
  }
  for (int x = 0; x < 200; ++x) EXPECT_TRUE(covered[x]) << "column " << x;
}

// Drawing real pixels: a translated, clipped draw puts exactly the visible
// part where the image operation itself puts it when given that part.
TEST(GraphicsMemoryImageTest, TranslatedClippedDrawMatchesTheDirectBlit) {
  Kovra::MemoryImage source(nullptr);
  source.Create(4, 4);
  uint32_t* src = source.GetBits();
  ASSERT_NE(src, nullptr);
  // Every pixel is opaque and different from the others, so a source shifted by a row or column
  // would show up in the comparison.
  for (int i = 0; i < 16; ++i) src[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x101010 + 0x40);
  // The pixels were written straight through the pointer, so the image is told of the change
  // before it is used as a source.
  source.BitsChanged();

  Kovra::MemoryImage target(nullptr);
  target.Create(6, 6);
  Graphics g(&target);
  g.Translate(2, 2);
  g.SetClipRect(0, 0, 3, 3);  // destination columns and rows 2..4
  // The image lands at (1, 1), one step before the clip, so its first row and column are cut and
  // source pixels 1..3 fill 2..4.
  g.DrawImage(&source, -1, -1);

  Kovra::MemoryImage direct(nullptr);
  direct.Create(6, 6);
  direct.Blit(&source, 2, 2, Rect(1, 1, 3, 3), Color::White, 0);

  const uint32_t* bits = target.GetBits();
  const uint32_t* expected = direct.GetBits();
  ASSERT_NE(bits, nullptr);
  ASSERT_NE(expected, nullptr);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(bits[y * 6 + x], expected[y * 6 + x]) << x << "," << y;
      // Comparing the two targets alone would also pass if both were blank, so the visible square
      // is checked separately for being painted and its surroundings for being empty.
      const bool inside = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      if (inside) {
        EXPECT_NE(bits[y * 6 + x], 0u) << x << "," << y;
      } else {
        EXPECT_EQ(bits[y * 6 + x], 0u) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace graphics_test
