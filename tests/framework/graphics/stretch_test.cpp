// Stretched blits into memory images: the nearest-pixel and the smooth
// resampler, exact pixel values on small images, clipping, and sources or
// destinations that reach outside the images.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"

#include "blit_test_support.h"

namespace {

using Kovra::Color;
using Kovra::DoubleRect;
using Kovra::MemoryImage;
using Kovra::Rect;

constexpr uint32_t kSentinel = 0x5A123456;

using blit_test::Argb;
using blit_test::TestImage;

// ---- Clipping of the rectangles ------------------------------------------

TEST(ClipStretchRects, ScalesTheCutIntoTheSource) {
  DoubleRect src;
  Rect dest;
  // 10 source pixels onto 20: the clip cuts 4 destination pixels on the left
  // and 6 on the right.
  ASSERT_TRUE(MemoryImage::ClipStretchRects(Rect(0, 0, 10, 10), Rect(4, 0, 10, 20),
                                            Rect(0, 0, 20, 20), src, dest));
  EXPECT_EQ(dest, Rect(4, 0, 10, 20));
  EXPECT_EQ(src, DoubleRect(2, 0, 5, 10));

  // Mirrored, the source loses on its left what the destination lost on its right.
  ASSERT_TRUE(MemoryImage::ClipStretchRectsMirrored(Rect(0, 0, 10, 10), Rect(4, 0, 10, 20),
                                                    Rect(0, 0, 20, 20), src, dest));
  EXPECT_EQ(dest, Rect(4, 0, 10, 20));
  EXPECT_EQ(src, DoubleRect(3, 0, 5, 10));
}

TEST(ClipStretchRects, FailsWithoutArea) {
  DoubleRect src;
  Rect dest;
  EXPECT_FALSE(MemoryImage::ClipStretchRects(Rect(0, 0, 10, 10), Rect(50, 50, 5, 5),
                                             Rect(0, 0, 20, 20), src, dest));
  EXPECT_FALSE(MemoryImage::ClipStretchRects(Rect(0, 0, 10, 10), Rect(0, 0, 50, 50),
                                             Rect(0, 0, 0, 20), src, dest));
  EXPECT_FALSE(MemoryImage::ClipStretchRects(Rect(0, 0, 10, 10), Rect(0, 0, 50, 50),
                                             Rect(0, 0, 20, 0), src, dest));
}

// Destinations at the far left or top of the int range: the distance from
// their edge to the clip's does not fit an int, and nothing may be drawn.
TEST(ClipStretchRects, DestinationsNearIntMinDrawNothing) {
  constexpr int kMin = std::numeric_limits<int>::min();
  const Rect dests[] = {Rect(kMin, 0, 10, 10), Rect(0, kMin, 10, 10), Rect(kMin, kMin, 10, 10),
                        Rect(kMin + 1, kMin + 1, 7, 3)};
  for (const Rect& destRect : dests) {
    SCOPED_TRACE(testing::Message() << destRect.x << ", " << destRect.y);
    DoubleRect src;
    Rect dest;
    EXPECT_FALSE(
        MemoryImage::ClipStretchRects(Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), destRect, src, dest));
    EXPECT_FALSE(MemoryImage::ClipStretchRectsMirrored(Rect(0, 0, 10, 10), Rect(0, 0, 20, 20),
                                                       destRect, src, dest));
    for (const bool fast : {true, false}) {
      TestImage from(10, 10, 0xFFFFFFFFu);
      TestImage to(20, 20, kSentinel);
      to.BlitStretched(&from, destRect, Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Color::White, 0,
                       fast);
      EXPECT_EQ(to.Pixels(), std::vector<uint32_t>(20 * 20, kSentinel));
    }
  }
}

// ---- Smooth resampler ----------------------------------------------------

TEST(StretchSmooth, SameSizeKeepsAveragesAndDarkensOpaque255) {
  const std::vector<uint32_t> source = {Argb(255, 255, 100, 0), Argb(255, 1, 2, 3),
                                        Argb(128, 200, 40, 8),  Argb(0, 77, 77, 77),
                                        Argb(255, 0, 255, 254), Argb(255, 255, 255, 255)};
  TestImage src(3, 2, source);
  TestImage dst(3, 2, 0u);
  dst.BlitStretched(&src, Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), Color::White, 0,
                    false);
  // Over transparent black: alpha a, each channel (c * a) >> 8.
  const std::vector<uint32_t> expected = {Argb(255, 254, 99, 0),  Argb(255, 0, 1, 2),
                                          Argb(128, 100, 20, 4),  0u,
                                          Argb(255, 0, 254, 253), Argb(255, 254, 254, 254)};
  EXPECT_EQ(dst.Pixels(), expected);
}

TEST(StretchSmooth, HalvingAveragesTransparentBlackIntoTheColour) {
  // Left column opaque white, right column transparent black.
  const uint32_t white = 0xFFFFFFFF;
  TestImage src(2, 2, {white, 0u, white, 0u});
  struct Case {
    uint32_t before;
    uint32_t after;
  };
  // The averages are 127 for alpha and every colour.
  const Case cases[] = {
      {0u, Argb(127, 63, 63, 63)},
      {Argb(255, 0, 0, 0), Argb(255, 63, 63, 63)},
      {Argb(255, 255, 0, 0), Argb(255, 191, 63, 63)},
  };
  for (const Case& c : cases) {
    TestImage dst(1, 1, c.before);
    dst.BlitStretched(&src, Rect(0, 0, 1, 1), Rect(0, 0, 2, 2), Rect(0, 0, 1, 1), Color::White, 0,
                      false);
    EXPECT_EQ(dst.At(0, 0), c.after) << std::hex << c.before;
  }
}

TEST(StretchSmooth, EnlargingMapsEndsOntoEndPixels) {
  const uint32_t red = Argb(255, 255, 0, 0);
  const uint32_t blue = Argb(255, 0, 0, 255);
  // Across: 2 x 1 onto 4 x 1 (weights out of 257: 171 : 86, then 85 : 172);
  // down: 1 x 2 onto 1 x 4 (out of 256: 170 : 86, then 85 : 171).
  {
    TestImage src(2, 1, {red, blue});
    TestImage dst(4, 1, 0u);
    dst.BlitStretched(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White, 0,
                      false);
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{Argb(255, 254, 0, 0), Argb(255, 169, 0, 84),
                                                   Argb(255, 83, 0, 170), Argb(255, 0, 0, 254)}));
  }
  {
    TestImage src(1, 2, {red, blue});
    TestImage dst(1, 4, 0u);
    dst.BlitStretched(&src, Rect(0, 0, 1, 4), Rect(0, 0, 1, 2), Rect(0, 0, 1, 4), Color::White, 0,
                      false);
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{Argb(255, 254, 0, 0), Argb(255, 168, 0, 84),
                                                   Argb(255, 83, 0, 169), Argb(255, 0, 0, 254)}));
  }
}

TEST(StretchSmooth, ClippedShrinkCountsOnlyTheCoveredPartOfTheEdgePixel) {
  // 5 pixels onto 2; the clip keeps the second destination pixel, whose
  // source starts at 2.5: pixel 2 covers a fifth of it, pixels 3 and 4 two
  // fifths each.
  const uint32_t white = 0xFFFFFFFF;
  const uint32_t black = Argb(255, 0, 0, 0);
  TestImage src(5, 1, {black, black, white, black, black});
  TestImage dst(2, 1, {kSentinel, 0u});
  dst.BlitStretched(&src, Rect(0, 0, 2, 1), Rect(0, 0, 5, 1), Rect(1, 0, 1, 1), Color::White, 0,
                    false);
  EXPECT_EQ(dst.At(0, 0), kSentinel);
  // Weights 51 + 102 + 102 of 257: alpha 254, white 50 before the composite.
  EXPECT_EQ(dst.At(1, 0), Argb(254, 49, 49, 49));
}

// Clipped to a window of less than one source pixel, the linear step runs
// backwards and one neighbour weighs negatively; the averages stay within
// 0..255 instead of wrapping into another colour.
TEST(StretchSmooth, EnlargedSubPixelWindowStaysInRange) {
  TestImage src(2, 1, {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0)});
  TestImage dst(20, 1, 0u);
  dst.BlitStretched(&src, Rect(0, 0, 20, 1), Rect(0, 0, 2, 1), Rect(0, 0, 5, 1), Color::White, 0,
                    false);
  const auto pixels = dst.Pixels();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pixels[i], Argb(255, 254, 0, 0)) << i;
  for (size_t i = 5; i < 20; ++i) EXPECT_EQ(pixels[i], 0u) << i;
}

// Fractional source rectangles handed to the smooth resampler directly (as
// the display image does): enlarging onto a single column or row, and
// windows that reach past the image's edges, where the last column or row
// of the window stands in for the ones beyond. Over transparent black, so
// each channel comes out as (average * 255) >> 8.
TEST(StretchSmooth, EnlargingFractionalWindowsAtTheEdges) {
  const uint32_t red = Argb(255, 255, 0, 0);
  const uint32_t blue = Argb(255, 0, 0, 255);
  const uint32_t darkBlue = Argb(255, 0, 0, 254);
  struct Case {
    const char* name;
    bool across;  // the source is red, blue side by side; otherwise stacked
    DoubleRect from;
    int destWidth;
    int destHeight;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      // Half a pixel onto one: weights 192 : 65 of 257 across.
      {"one column", true, DoubleRect(0.25, 0, 0.5, 1), 1, 1, {Argb(255, 190, 0, 63)}},
      // Down, the window holds only the red row, which stands in for the next.
      {"one row", false, DoubleRect(0, 0.25, 1, 0.5), 1, 1, {Argb(255, 254, 0, 0)}},
      // Steps of 2/3 from 0.5: weights 128 : 129 across, then only blue.
      {"past the right edge",
       true,
       DoubleRect(0.5, 0, 3, 1),
       4,
       1,
       {Argb(255, 126, 0, 127), darkBlue, darkBlue, darkBlue}},
      {"past the bottom edge",
       false,
       DoubleRect(0, 0.5, 1, 3),
       1,
       4,
       {Argb(255, 126, 0, 126), darkBlue, darkBlue, darkBlue}},
      // Above the image the row fraction is taken toward zero (-0.5, not
      // 0.5): the first rows weigh red above 256 and come out pure red.
      {"above the top edge",
       false,
       DoubleRect(0, -0.5, 1, 2),
       1,
       4,
       {Argb(255, 254, 0, 0), Argb(255, 254, 0, 0), Argb(255, 211, 0, 41), Argb(255, 126, 0, 126)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(c.across ? 2 : 1, c.across ? 1 : 2, {red, blue});
    TestImage dst(c.destWidth, c.destHeight, 0u);
    dst.StretchSmooth(&src, Rect(0, 0, c.destWidth, c.destHeight), c.from, Color::White, 0);
    EXPECT_EQ(dst.Pixels(), c.expected);
  }
}

TEST(StretchSmooth, IgnoresColourAndDrawMode) {
  TestImage src(3, 3, Argb(200, 10, 150, 250));
  std::vector<uint32_t> reference;
  {
    TestImage dst(2, 2, Argb(100, 50, 60, 70));
    dst.BlitStretched(&src, Rect(0, 0, 2, 2), Rect(0, 0, 3, 3), Rect(0, 0, 2, 2), Color::White, 0,
                      false);
    reference = dst.Pixels();
  }
  for (int mode : {1, 2}) {
    TestImage dst(2, 2, Argb(100, 50, 60, 70));
    dst.BlitStretched(&src, Rect(0, 0, 2, 2), Rect(0, 0, 3, 3), Rect(0, 0, 2, 2),
                      Color(10, 20, 30, 40), mode, false);
    EXPECT_EQ(dst.Pixels(), reference) << mode;
  }
}

TEST(StretchSmooth, PaletteSourceGivesTheSameAsArgb) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 5 * 4; ++i) {
    words.push_back(Argb(static_cast<uint32_t>(i * 13 % 256), static_cast<uint32_t>(i * 7),
                         static_cast<uint32_t>(255 - i), static_cast<uint32_t>(i * 11)));
  }
  TestImage argb(5, 4, words);
  TestImage palette(5, 4, words);
  ASSERT_TRUE(palette.Palletize());
  for (const Rect dest : {Rect(1, 0, 3, 2), Rect(0, 1, 9, 7)}) {
    TestImage a(10, 10, Argb(255, 9, 9, 9));
    TestImage b(10, 10, Argb(255, 9, 9, 9));
    a.BlitStretched(&argb, dest, Rect(0, 0, 5, 4), Rect(0, 0, 10, 10), Color::White, 0, false);
    b.BlitStretched(&palette, dest, Rect(0, 0, 5, 4), Rect(0, 0, 10, 10), Color::White, 0, false);
    EXPECT_EQ(a.Pixels(), b.Pixels());
  }
}

// ---- Fast resampler -------------------------------------------------------

TEST(StretchFast, TakesTheNearestPixelAndBlendsOver) {
  const uint32_t p0 = Argb(255, 10, 20, 30);
  const uint32_t p1 = Argb(0, 99, 99, 99);
  const uint32_t p2 = Argb(128, 200, 100, 50);
  const uint32_t p3 = Argb(255, 255, 255, 255);
  TestImage src(4, 1, {p0, p1, p2, p3});
  struct Case {
    uint32_t before;
    uint32_t translucent;  // p2 after the over operator
    uint32_t opaque255;    // p3 after the over operator
  };
  const Case cases[] = {
      // Over transparent black the colour is kept at w = 255.
      {0u, Argb(128, 199, 99, 49), Argb(255, 254, 254, 254)},
      // Over opaque black at w = 128.
      {Argb(255, 0, 0, 0), Argb(255, 100, 50, 25), Argb(255, 254, 254, 254)},
  };
  for (const Case& c : cases) {
    // 4 columns onto 3: source columns 0, 1 and 2 (steps of 4/3).
    TestImage dst(3, 1, c.before);
    dst.BlitStretched(&src, Rect(0, 0, 3, 1), Rect(0, 0, 4, 1), Rect(0, 0, 3, 1), Color::White, 0,
                      true);
    // An opaque pixel at w = 255, iw = 1 over a black destination.
    EXPECT_EQ(dst.At(0, 0), Argb(255, 9, 19, 29));
    EXPECT_EQ(dst.At(1, 0), c.before) << "alpha 0 leaves the destination";
    EXPECT_EQ(dst.At(2, 0), c.translucent);
    // 1 column onto 2: the last pixel twice.
    TestImage wide(2, 1, c.before);
    wide.BlitStretched(&src, Rect(0, 0, 2, 1), Rect(3, 0, 1, 1), Rect(0, 0, 2, 1), Color::White, 0,
                       true);
    EXPECT_EQ(wide.At(0, 0), c.opaque255);
    EXPECT_EQ(wide.At(1, 0), c.opaque255);
  }
}

TEST(StretchFast, EnlargesByRepeatingPixels) {
  const uint32_t a = Argb(255, 255, 0, 0);
  const uint32_t b = Argb(255, 0, 255, 0);
  const uint32_t c = Argb(255, 0, 0, 255);
  const uint32_t d = Argb(255, 255, 255, 0);
  TestImage src(2, 2, {a, b, c, d});
  // Opaque white destination: the over operator with w = 255 keeps 255 over
  // 255 in red and green, but blue, rounded in two halves, gives 254.
  TestImage dst(4, 4, Argb(255, 255, 255, 255));
  dst.BlitStretched(&src, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, 1,
                    true);
  const uint32_t A = Argb(255, 255, 0, 0);
  const uint32_t B = Argb(255, 0, 255, 0);
  const uint32_t C = Argb(255, 0, 0, 254);
  const uint32_t D = Argb(255, 255, 255, 0);
  EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}));
}

TEST(StretchFast, AnyColourButOpaqueWhiteLeavesTheDestination) {
  TestImage src(2, 2, Argb(255, 1, 2, 3));
  for (const Color& color :
       {Color(255, 255, 255, 254), Color(0, 0, 0, 255), Color(254, 255, 255)}) {
    TestImage dst(2, 2, kSentinel);
    const int changes = dst.bitsChangedCount;
    dst.BlitStretched(&src, Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), color, 0, true);
    EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(4, kSentinel));
    EXPECT_EQ(dst.bitsChangedCount, changes + 1) << "still counts as a change";
  }
}

TEST(BlitStretchedMirrored, LeavesAMemoryImageUnchanged) {
  TestImage src(2, 2, Argb(255, 1, 2, 3));
  for (bool fast : {false, true}) {
    TestImage dst(4, 4, kSentinel);
    const int changes = dst.bitsChangedCount;
    dst.BlitStretchedMirrored(&src, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4),
                              Color::White, 0, fast);
    EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(16, kSentinel));
    EXPECT_EQ(dst.bitsChangedCount, changes);
  }
}

// ---- Bad input --------------------------------------------------------------

TEST(BlitStretchedBadInput, EmptyRectanglesDrawNothing) {
  TestImage src(4, 4, Argb(255, 1, 2, 3));
  const struct {
    Rect dest;
    Rect source;
  } cases[] = {
      {Rect(0, 0, 0, 4), Rect(0, 0, 4, 4)},  {Rect(0, 0, 4, 0), Rect(0, 0, 4, 4)},
      {Rect(0, 0, -4, 4), Rect(0, 0, 4, 4)}, {Rect(0, 0, 4, 4), Rect(0, 0, 0, 4)},
      {Rect(0, 0, 4, 4), Rect(0, 0, 4, -1)},
  };
  for (bool fast : {false, true}) {
    for (const auto& c : cases) {
      TestImage dst(4, 4, kSentinel);
      const int changes = dst.bitsChangedCount;
      dst.BlitStretched(&src, c.dest, c.source, Rect(0, 0, 4, 4), Color::White, 0, fast);
      EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(16, kSentinel));
      EXPECT_EQ(dst.bitsChangedCount, changes);
    }
  }
}

TEST(BlitStretchedBadInput, ClipOutsideTheDestinationWritesOnlyInside) {
  TestImage src(2, 2, Argb(255, 255, 255, 255));
  for (bool fast : {false, true}) {
    // A destination rectangle and a clip far larger than the image.
    TestImage dst(3, 2, 0u);
    dst.BlitStretched(&src, Rect(-50, -50, 200, 200), Rect(0, 0, 2, 2), Rect(-100, -100, 400, 400),
                      Color::White, 0, fast);
    for (uint32_t p : dst.Pixels()) EXPECT_EQ(p >> 24, 255u);
    // A clip entirely outside.
    TestImage untouched(3, 2, kSentinel);
    untouched.BlitStretched(&src, Rect(0, 0, 3, 2), Rect(0, 0, 2, 2), Rect(10, 10, 5, 5),
                            Color::White, 0, fast);
    EXPECT_EQ(untouched.Pixels(), std::vector<uint32_t>(6, kSentinel));
  }
}

// A source rectangle reaching outside the source image keeps its scale; the
// destination pixels that would come from outside are left alone.
TEST(BlitStretchedBadInput, SourceOutsideTheImageIsClipped) {
  const uint32_t p = Argb(255, 200, 0, 0);
  const uint32_t q = Argb(255, 0, 200, 0);
  TestImage src(2, 1, {p, q});
  // Over opaque white an opaque pixel comes out exactly.
  const uint32_t P = p;
  const uint32_t Q = q;
  const uint32_t S = 0xFFFFFFFF;
  struct Case {
    Rect source;
    std::vector<uint32_t> fast;
  };
  const Case cases[] = {
      // Scale 2: source -2..1 onto 0..7.
      {Rect(-2, 0, 4, 1), {S, S, S, S, P, P, Q, Q}}, {Rect(0, 0, 4, 1), {P, P, Q, Q, S, S, S, S}},
      {Rect(-1, 0, 4, 1), {S, S, P, P, Q, Q, S, S}}, {Rect(5, 0, 4, 1), {S, S, S, S, S, S, S, S}},
      {Rect(-9, 0, 4, 1), {S, S, S, S, S, S, S, S}},
  };
  for (const Case& c : cases) {
    TestImage fastDst(8, 1, S);
    fastDst.BlitStretched(&src, Rect(0, 0, 8, 1), c.source, Rect(0, 0, 8, 1), Color::White, 0,
                          true);
    EXPECT_EQ(fastDst.Pixels(), c.fast) << c.source.x;
    // The smooth resampler writes the same pixels (with its own values).
    TestImage smoothDst(8, 1, S);
    smoothDst.BlitStretched(&src, Rect(0, 0, 8, 1), c.source, Rect(0, 0, 8, 1), Color::White, 0,
                            false);
    for (size_t i = 0; i < c.fast.size(); ++i) {
      EXPECT_EQ(smoothDst.Pixels()[i] == S, c.fast[i] == S) << c.source.x << " at " << i;
    }
  }
  // Below and above the image too.
  TestImage tall(1, 2, {p, q});
  TestImage dst(1, 8, S);
  dst.BlitStretched(&tall, Rect(0, 0, 1, 8), Rect(0, -2, 1, 4), Rect(0, 0, 1, 8), Color::White, 0,
                    true);
  EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{S, S, S, S, P, P, Q, Q}));
}

TEST(BlitStretchedBadInput, LinkViewReadsOnlyInsideItsTarget) {
  const uint32_t p = Argb(255, 200, 0, 0);
  const uint32_t q = Argb(255, 0, 200, 0);
  TestImage target(3, 1, {q, p, q});
  // A view of the middle pixel and, wrongly, one beyond the target.
  MemoryImage view(nullptr);
  view.SetLink(&target, Rect(1, 0, 3, 1));
  for (bool fast : {false, true}) {
    TestImage dst(6, 1, kSentinel);
    dst.BlitStretched(&view, Rect(0, 0, 6, 1), Rect(0, 0, 3, 1), Rect(0, 0, 6, 1), Color::White, 0,
                      fast);
    const auto pixels = dst.Pixels();
    // Columns 0..3 come from target pixels 1 and 2; 4..5 would lie beyond it.
    for (int i = 0; i < 4; ++i) EXPECT_NE(pixels[static_cast<size_t>(i)], kSentinel) << i;
    EXPECT_EQ(pixels[4], kSentinel);
    EXPECT_EQ(pixels[5], kSentinel);
    // The view starts at the target's middle pixel.
    EXPECT_GT((pixels[0] >> 16) & 0xFF, (pixels[0] >> 8) & 0xFF);
  }
  view.linkTarget = nullptr;  // the view took no reference
}

TEST(BlitStretchedBadInput, DegenerateImages) {
  TestImage empty(0, 0, 0u);
  TestImage one(1, 1, Argb(255, 10, 20, 30));
  TestImage wide(5000, 1, Argb(255, 10, 20, 30));
  for (bool fast : {false, true}) {
    // From and into an empty image.
    TestImage dst(2, 2, kSentinel);
    dst.BlitStretched(&empty, Rect(0, 0, 2, 2), Rect(0, 0, 1, 1), Rect(0, 0, 2, 2), Color::White, 0,
                      fast);
    EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(4, kSentinel));
    empty.BlitStretched(&one, Rect(0, 0, 5, 5), Rect(0, 0, 1, 1), Rect(0, 0, 5, 5), Color::White, 0,
                        fast);
    // 1 x 1 enlarged and a very wide image shrunk to one pixel.
    TestImage big(3, 3, 0u);
    big.BlitStretched(&one, Rect(0, 0, 3, 3), Rect(0, 0, 1, 1), Rect(0, 0, 3, 3), Color::White, 0,
                      fast);
    for (uint32_t p : big.Pixels()) EXPECT_EQ(p >> 24, 255u);
    TestImage dot(1, 1, 0u);
    dot.BlitStretched(&wide, Rect(0, 0, 1, 1), Rect(0, 0, 5000, 1), Rect(0, 0, 1, 1), Color::White,
                      0, fast);
    // The smooth weights of a 5000 : 1 shrink truncate to 0: nothing shows.
    EXPECT_EQ(dot.At(0, 0) >> 24, fast ? 255u : 0u);
  }
}

}  // namespace
