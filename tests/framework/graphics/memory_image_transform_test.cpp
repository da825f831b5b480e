// The memory image's transformed blit, textured triangle list and coverage
// spans: placement and exact turns of the quad, the destination description
// handed to the rasteriser, link views as sources and textures, clipping to
// the image, refused textures, and the coverage blend with its clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace memory_image_transform_test {

namespace {

using Kovra::Color;
using Kovra::Matrix3x3;
using Kovra::MemoryImage;
using Kovra::Rect;
using Kovra::Span;
using Kovra::TexturedVertex;

constexpr uint32_t kSentinel = 0x5A123456;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// An image with no application, filled row by row from the given words.
class Picture : public MemoryImage {
 public:
  Picture(int w, int h, const std::vector<uint32_t>& words) : MemoryImage(nullptr) {
    SetBits(words.data(), w, h, true);
  }
  Picture(int w, int h, uint32_t fill) : MemoryImage(nullptr) {
    std::vector<uint32_t> words(static_cast<size_t>(w) * h, fill);
    SetBits(words.data(), w, h, true);
  }
  uint32_t At(int x, int y) { return GetBits()[static_cast<size_t>(y) * width + x]; }
  std::vector<uint32_t> Pixels() {
    return std::vector<uint32_t>(GetBits(), GetBits() + static_cast<size_t>(width) * height);
  }
  // The word past the last pixel: any overrun of a row loop lands on it.
  bool GuardIntact() { return GetBits()[static_cast<size_t>(width) * height] == kGuardWord; }
};

// Opaque, pairwise different pixels.
std::vector<uint32_t> OpaqueWords(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> words;
  for (int i = 0; i < w * h; ++i) {
    words.push_back(0xFF000000u |
                    ((static_cast<uint32_t>(i) * 0x010203u + (rng() & 0x3F3F3F)) & 0xFFFFFF));
  }
  return words;
}

Matrix3x3 MatrixOf(float a, float b, float c, float d) {
  Matrix3x3 m;
  m.m[0][0] = a;
  m.m[0][1] = b;
  m.m[1][0] = c;
  m.m[1][1] = d;
  return m;
}

// The bounding box of the pixels that differ from the sentinel.
Rect WrittenBox(Picture& image) {
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) == kSentinel) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return Rect();
  return Rect(left, top, right - left + 1, bottom - top + 1);
}

// A destination that is not a memory image's own pixels: rows wider than
// the picture and guard rows and columns around it, all checked afterwards.
template <class Pixel>
class GuardedSurface {
 public:
  static constexpr int kBand = 5;
  GuardedSurface(int w, int h, Pixel fill)
      : width(w),
        height(h),
        stride(w + 2 * kBand + 3),
        words(static_cast<size_t>(stride) * (h + 2 * kBand), fill),
        fill_(fill) {}
  void* Origin() { return &words[static_cast<size_t>(kBand) * stride + kBand]; }
  int Pitch() const { return stride * static_cast<int>(sizeof(Pixel)); }
  Pixel At(int x, int y) const {
    return words[static_cast<size_t>(y + kBand) * stride + x + kBand];
  }
  // True when every word outside rect (picture coordinates) still holds the fill.
  bool UntouchedOutside(const Rect& rect) const {
    for (int y = -kBand; y < height + kBand; ++y) {
      for (int x = -kBand; x < stride - kBand; ++x) {
        const bool inside =
            x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
        if (!inside && At(x, y) != fill_) return false;
      }
    }
    return true;
  }
  int width, height, stride;
  std::vector<Pixel> words;

 private:
  Pixel fill_;
};

// Two triangles covering the square of size n whose top-left pixel is at
// (0, 0), with texture coordinates 0..1 across it.
std::vector<TexturedVertex> SquareOfTwoTriangles(float n, uint32_t colour = 0) {
  const float lo = -0.5f, hi = n - 0.5f;
  return {
      {lo, lo, 0, 0, colour}, {hi, lo, 1, 0, colour}, {lo, hi, 0, 1, colour},
      {hi, lo, 1, 0, colour}, {hi, hi, 1, 1, colour}, {lo, hi, 0, 1, colour},
  };
}

// ---- Transformed blit --------------------------------------------------------

// The pixels of a sentinel-filled w x h image after a word-for-word copy of
// the source rectangle to (dx, dy).
std::vector<uint32_t> CopiedInto(Picture& src, const Rect& part, int w, int h, int dx, int dy) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, kSentinel);
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; ++x) {
      out[static_cast<size_t>(dy + y) * w + dx + x] = src.At(part.x + x, part.y + y);
    }
  }
  return out;
}

struct CopyCase {
  std::string name;
  int srcW, srcH;
  Rect srcRect;
  int dx, dy;
  bool forcedOpaqueDest;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class IdentityBlit : public testing::TestWithParam<CopyCase> {};

TEST_P(IdentityBlit, CopiesTheTexelsAroundTheRectanglesCentre) {
  const CopyCase& c = GetParam();
  Picture src(c.srcW, c.srcH, OpaqueWords(c.srcW, c.srcH, 7));
  Picture turned(16, 12, kSentinel);
  if (c.forcedOpaqueDest) turned.SetAlphaFlags(false, false);
  // The position is where the centre of the source rectangle lands.
  const float x = static_cast<float>(c.dx) + static_cast<float>(c.srcRect.width) / 2;
  const float y = static_cast<float>(c.dy) + static_cast<float>(c.srcRect.height) / 2;
  turned.BlitTransformed(&src, x, y, Matrix3x3(), Rect(0, 0, 16, 12), Color::White, 0, c.srcRect,
                         false);
  EXPECT_EQ(turned.Pixels(), CopiedInto(src, c.srcRect, 16, 12, c.dx, c.dy));
  EXPECT_EQ(WrittenBox(turned), Rect(c.dx, c.dy, c.srcRect.width, c.srcRect.height));
  EXPECT_TRUE(turned.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(
    MemoryImageTransform, IdentityBlit,
    testing::Values(CopyCase{"WholeImage", 5, 4, Rect(0, 0, 5, 4), 3, 2, false},
                    CopyCase{"PartOfTheImage", 8, 6, Rect(2, 1, 3, 4), 6, 5, false},
                    CopyCase{"OddSizesAtTheCorner", 7, 5, Rect(0, 0, 7, 5), 0, 0, false},
                    CopyCase{"ReachesLastRowAndColumn", 6, 4, Rect(1, 0, 5, 4), 11, 8, false},
                    CopyCase{"ForcedOpaqueDestination", 5, 4, Rect(0, 0, 5, 4), 3, 2, true}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

struct PlacementCase {
  std::string name;
  float x, y;
  Rect written;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class IdentityPlacement : public testing::TestWithParam<PlacementCase> {};

// Corners at (x - sw / 2 - 0.5, y - sh / 2 - 0.5) and (x + sw / 2 - 0.5,
// y + sh / 2 - 0.5); pixels whose integer position lies on the left or top
// edge are in, on the right or bottom edge out.
TEST_P(IdentityPlacement, CornersSitHalfAPixelUpAndLeftOfTheCentredRectangle) {
  const PlacementCase& c = GetParam();
  Picture src(4, 2, OpaqueWords(4, 2, 3));
  Picture dst(20, 12, kSentinel);
  dst.BlitTransformed(&src, c.x, c.y, Matrix3x3(), Rect(0, 0, 20, 12), Color::White, 0,
                      Rect(0, 0, 4, 2), false);
  EXPECT_EQ(WrittenBox(dst), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryImageTransform, IdentityPlacement,
    testing::Values(PlacementCase{"Whole", 10.0f, 5.0f, Rect(8, 4, 4, 2)},
                    PlacementCase{"QuarterRight", 10.25f, 5.0f, Rect(8, 4, 4, 2)},
                    PlacementCase{"EdgesOnPixels", 10.5f, 5.5f, Rect(8, 4, 4, 2)},
                    PlacementCase{"ThreeQuartersRight", 10.75f, 5.75f, Rect(9, 5, 4, 2)}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct TurnCase {
  std::string name;
  Matrix3x3 matrix;
  float x, y;
  Rect written;
  // Source texel (column, row) for destination pixel (column, row) in written.
  std::pair<int, int> (*source)(int column, int row);
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ExactTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(ExactTurn, MovesEveryTexelToItsTurnedPixel) {
  const TurnCase& c = GetParam();
  const auto words = OpaqueWords(4, 3, 11);
  Picture src(4, 3, words);
  Picture dst(12, 10, kSentinel);
  dst.BlitTransformed(&src, c.x, c.y, c.matrix, Rect(0, 0, 12, 10), Color::White, 0,
                      Rect(0, 0, 4, 3), false);
  ASSERT_EQ(WrittenBox(dst), c.written);
  for (int y = c.written.y; y < c.written.y + c.written.height; ++y) {
    for (int x = c.written.x; x < c.written.x + c.written.width; ++x) {
      const auto [sx, sy] = c.source(x, y);
      EXPECT_EQ(dst.At(x, y), words[sy * 4 + sx]) << "pixel " << x << "," << y;
    }
  }
  EXPECT_TRUE(dst.GuardIntact());
}

Matrix3x3 RotateBy(float angle) {
  Matrix3x3 m;
  m.Rotate(angle);
  return m;
}

// The 4 x 3 source is placed so that every destination pixel samples a texel
// centre: quarter turns need a half-pixel x, the half turn a half-pixel y.
INSTANTIATE_TEST_SUITE_P(
    MemoryImageTransform, ExactTurn,
    testing::Values(TurnCase{"QuarterTurnDown", MatrixOf(0, -1, 1, 0), 6.5f, 5.0f, Rect(5, 3, 3, 4),
                             [](int x, int y) {
                               return std::pair{y - 3, 7 - x};
                             }},
                    TurnCase{"QuarterTurnUp", MatrixOf(0, 1, -1, 0), 6.5f, 5.0f, Rect(5, 3, 3, 4),
                             [](int x, int y) {
                               return std::pair{6 - y, x - 5};
                             }},
                    TurnCase{"RotateQuarter", RotateBy(std::numbers::pi_v<float> / 2), 6.5f, 5.0f,
                             Rect(5, 3, 3, 4),
                             [](int x, int y) {
                               return std::pair{6 - y, x - 5};
                             }},
                    TurnCase{"HalfTurn", MatrixOf(-1, 0, 0, -1), 6.0f, 4.5f, Rect(4, 3, 4, 3),
                             [](int x, int y) {
                               return std::pair{7 - x, 5 - y};
                             }},
                    TurnCase{"MirrorLeftRight", MatrixOf(-1, 0, 0, 1), 6.0f, 4.5f, Rect(4, 3, 4, 3),
                             [](int x, int y) {
                               return std::pair{7 - x, y - 3};
                             }}),
    [](const testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

// A link view resolves onto its target with the source rectangle moved by
// the view's offset.
TEST(MemoryImageTransform, LinkViewSourceDrawsItsPartOfTheTarget) {
  const auto words = OpaqueWords(8, 6, 5);
  Picture target(8, 6, words);
  MemoryImage view(nullptr);
  view.SetLink(&target, Rect(3, 2, 4, 3));
  Picture dst(10, 8, kSentinel);
  dst.BlitTransformed(&view, 1 + 1.0f, 1 + 1.0f, Matrix3x3(), Rect(0, 0, 10, 8), Color::White, 0,
                      Rect(1, 0, 2, 2), false);
  ASSERT_EQ(WrittenBox(dst), Rect(1, 1, 2, 2));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.At(1 + x, 1 + y), words[(2 + y) * 8 + 4 + x]);
  }
}

// Drawing 0x8888 or 0x888 is told apart by a translucent constant colour on
// an opaque texture (entries 0x12 and 0x32).
TEST(MemoryImageTransform, DestinationIsOpaque888OnlyWhenForcedSo) {
  const auto words = OpaqueWords(6, 5, 21);
  Picture src(6, 5, words);
  const Color tint(255, 255, 255, 128);
  const auto background = OpaqueWords(10, 8, 22);
  const Rect clip(0, 0, 10, 8);

  auto drawRaw = [&](int format) {
    Picture raw(10, 8, background);
    raw.DrawTransformedQuad(&src, 5.0f, 4.0f, Matrix3x3(), clip, tint, 0, Rect(0, 0, 6, 5),
                            raw.GetBits(), 40, format, false);
    return raw.Pixels();
  };
  const auto as8888 = drawRaw(Kovra::PixelFormat_8888);
  const auto as888 = drawRaw(Kovra::PixelFormat_888);
  ASSERT_NE(as8888, as888) << "the set-up must tell the two formats apart";

  // All pixels opaque, flags computed: still 0x8888.
  Picture computed(10, 8, background);
  computed.BlitTransformed(&src, 5.0f, 4.0f, Matrix3x3(), clip, tint, 0, Rect(0, 0, 6, 5), false);
  EXPECT_EQ(computed.Pixels(), as8888);

  Picture forced(10, 8, background);
  forced.SetAlphaFlags(false, false);
  forced.BlitTransformed(&src, 5.0f, 4.0f, Matrix3x3(), clip, tint, 0, Rect(0, 0, 6, 5), false);
  EXPECT_EQ(forced.Pixels(), as888);

  // Forced, but with alpha: 0x8888 again.
  Picture forcedAlpha(10, 8, background);
  forcedAlpha.SetAlphaFlags(false, true);
  forcedAlpha.BlitTransformed(&src, 5.0f, 4.0f, Matrix3x3(), clip, tint, 0, Rect(0, 0, 6, 5),
                              false);
  EXPECT_EQ(forcedAlpha.Pixels(), as8888);
}

TEST(MemoryImageTransform, ClipIsKeptAndCutToTheImage) {
  Picture src(8, 8, OpaqueWords(8, 8, 1));
  const Matrix3x3 turn = RotateBy(0.5f);
  {
    // A clip inside the image: nothing outside it changes.
    Picture dst(20, 16, kSentinel);
    dst.BlitTransformed(&src, 10.0f, 8.0f, turn, Rect(7, 5, 6, 5), Color::White, 0,
                        Rect(0, 0, 8, 8), false);
    EXPECT_EQ(WrittenBox(dst), Rect(7, 5, 6, 5));
  }
  {
    // A clip far larger than the image, and a quad larger still: every
    // pixel is drawn, including the last row and column, and nothing past.
    Picture dst(9, 7, kSentinel);
    Matrix3x3 big;
    big.Scale(40.0f, 40.0f);
    dst.BlitTransformed(&src, 4.0f, 3.0f, big, Rect(-1000, -1000, 5000, 5000), Color::White, 0,
                        Rect(0, 0, 8, 8), false);
    EXPECT_EQ(WrittenBox(dst), Rect(0, 0, 9, 7));
    EXPECT_TRUE(dst.GuardIntact());
  }
  {
    // A clip wholly outside the image draws nothing.
    Picture dst(9, 7, kSentinel);
    dst.BlitTransformed(&src, 4.0f, 3.0f, Matrix3x3(), Rect(9, 0, 10, 7), Color::White, 0,
                        Rect(0, 0, 8, 8), false);
    EXPECT_EQ(WrittenBox(dst), Rect());
    EXPECT_TRUE(dst.GuardIntact());
  }
}

TEST(MemoryImageTransform, OnlyTheNormalModeDrawsButTheChangeIsAlwaysReported) {
  Picture src(4, 4, OpaqueWords(4, 4, 2));
  for (int mode : {1, 2}) {
    Picture dst(8, 8, kSentinel);
    const int before = dst.bitsChangedCount;
    dst.BlitTransformed(&src, 4.0f, 4.0f, Matrix3x3(), Rect(0, 0, 8, 8), Color::White, mode,
                        Rect(0, 0, 4, 4), false);
    EXPECT_EQ(WrittenBox(dst), Rect()) << "mode " << mode;
    EXPECT_EQ(dst.bitsChangedCount, before + 1);

    const auto square = SquareOfTwoTriangles(4);
    dst.DrawTexturedTriangles(&src, square.data(), 2, Rect(0, 0, 8, 8), Color::White, mode, 0, 0,
                              false);
    EXPECT_EQ(WrittenBox(dst), Rect()) << "mode " << mode;
    EXPECT_EQ(dst.bitsChangedCount, before + 2);
  }
}

TEST(MemoryImageTransform, UnusableSourcesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Picture wide(40000, 1, 0xFF808080u);  // wider than the rasteriser's texel range
  Picture empty(0, 0, 0u);
  Kovra::Image notMemory;  // not a memory image
  notMemory.width = 4;
  notMemory.height = 4;
  Picture fine(4, 4, OpaqueWords(4, 4, 3));
  struct Case {
    const char* name;
    Kovra::Image* source;
    float x, y;
    Matrix3x3 matrix;
  };
  const Case cases[] = {
      {"TooWide", &wide, 4, 4, Matrix3x3()},
      {"Empty", &empty, 4, 4, Matrix3x3()},
      {"NotAMemoryImage", &notMemory, 4, 4, Matrix3x3()},
      {"Null", nullptr, 4, 4, Matrix3x3()},
      {"NanPosition", &fine, nan, 4, Matrix3x3()},
      {"InfiniteMatrix", &fine, 4, 4, MatrixOf(inf, 0, 0, 1)},
      {"NanMatrix", &fine, 4, 4, MatrixOf(1, nan, 0, 1)},
  };
  for (const Case& c : cases) {
    Picture dst(8, 8, kSentinel);
    dst.BlitTransformed(c.source, c.x, c.y, c.matrix, Rect(0, 0, 8, 8), Color::White, 0,
                        Rect(0, 0, 4, 4), false);
    EXPECT_EQ(WrittenBox(dst), Rect()) << c.name;
    EXPECT_TRUE(dst.GuardIntact()) << c.name;
  }
}

// The display image hands its locked surface to the quad builder: a 16-bit
// surface with a pitch wider than its rows.
TEST(MemoryImageTransform, QuadBuilderDrawsIntoAForeignSurfaceInsideTheClip) {
  const auto words = OpaqueWords(5, 4, 9);
  Picture src(5, 4, words);
  GuardedSurface<uint16_t> surface(12, 9, 0xA5A5);
  MemoryImage builder(nullptr);
  builder.DrawTransformedQuad(&src, 2 + 2.5f, 3 + 2.0f, Matrix3x3(), Rect(0, 0, 12, 9),
                              Color::White, 0, Rect(0, 0, 5, 4), surface.Origin(), surface.Pitch(),
                              Kovra::PixelFormat_565, false);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint32_t t = words[y * 5 + x];
      const auto expected =
          static_cast<uint16_t>(((t >> 8) & 0xF800) | ((t >> 5) & 0x07E0) | ((t >> 3) & 0x001F));
      EXPECT_EQ(surface.At(2 + x, 3 + y), expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(surface.UntouchedOutside(Rect(2, 3, 5, 4)));

  // A clip that reaches past the surface's picture is the caller's promise;
  // a smaller one is honoured.
  GuardedSurface<uint16_t> clipped(12, 9, 0xA5A5);
  Matrix3x3 big;
  big.Scale(10.0f, 10.0f);
  builder.DrawTransformedQuad(&src, 6.0f, 4.0f, big, Rect(1, 2, 9, 6), Color::White, 0,
                              Rect(0, 0, 5, 4), clipped.Origin(), clipped.Pitch(),
                              Kovra::PixelFormat_565, false);
  EXPECT_TRUE(clipped.UntouchedOutside(Rect(1, 2, 9, 6)));
  EXPECT_NE(clipped.At(1, 2), 0xA5A5);
  EXPECT_NE(clipped.At(9, 7), 0xA5A5);
}

// ---- Textured triangles --------------------------------------------------------

TEST(MemoryImageTriangles, ListDrawsEachTriangleOnItsOwnAtTheOffset) {
  const auto words = OpaqueWords(4, 4, 31);
  Picture tex(4, 4, words);
  const auto square = SquareOfTwoTriangles(4);
  Picture dst(12, 10, kSentinel);
  dst.DrawTexturedTriangles(&tex, square.data(), 2, Rect(0, 0, 12, 10), Color::White, 0, 5.0f, 3.0f,
                            false);
  EXPECT_EQ(dst.Pixels(), CopiedInto(tex, Rect(0, 0, 4, 4), 12, 10, 5, 3));

  // The same six vertices read as a strip would add triangles (V1, V3, V2)
  // and so on; drawn as a list they cover the square and nothing else.
  EXPECT_EQ(WrittenBox(dst), Rect(5, 3, 4, 4));
  EXPECT_TRUE(dst.GuardIntact());
}

TEST(MemoryImageTriangles, LinkViewTextureMapsOntoItsRectangle) {
  const auto words = OpaqueWords(8, 8, 41);
  Picture target(8, 8, words);
  MemoryImage view(nullptr);
  view.SetLink(&target, Rect(4, 2, 4, 4));
  const auto square = SquareOfTwoTriangles(4);
  Picture dst(10, 10, kSentinel);
  dst.DrawTexturedTriangles(&view, square.data(), 2, Rect(0, 0, 10, 10), Color::White, 0, 1.0f,
                            2.0f, false);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(dst.At(1 + x, 2 + y), words[(2 + y) * 8 + 4 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(WrittenBox(dst), Rect(1, 2, 4, 4));
}

// What the rasteriser draws for one triangle with the vertex-colour flag
// given explicitly.
std::vector<uint32_t> DrawnDirectly(Kovra::MemoryImage* texture, const TexturedVertex* t,
                                    bool vertexColours, const std::vector<uint32_t>& background) {
  Picture dst(8, 8, background);
  Kovra::TriVertex corners[3];
  for (int i = 0; i < 3; ++i) corners[i] = {t[i].x, t[i].y, t[i].u, t[i].v, t[i].color};
  Kovra::SoftwareDrawTriangles(corners, 3, texture, Color::White, 0, Rect(0, 0, 8, 8),
                               dst.GetBits(), 32, Kovra::PixelFormat_8888, false, vertexColours);
  return dst.Pixels();
}

TEST(MemoryImageTriangles, AnyNonZeroVertexColourTurnsVertexColoursOnForItsTriangle) {
  Picture tex(8, 8, OpaqueWords(8, 8, 51));
  const auto background = OpaqueWords(8, 8, 52);
  struct Case {
    const char* name;
    uint32_t c0, c1, c2;
    bool vertexColours;
  };
  const Case cases[] = {
      {"AllZero", 0, 0, 0, false},
      {"FirstOnly", 0x80FF4020u, 0, 0, true},
      {"LastOnly", 0, 0, 0x01000000u, true},
      {"AllSet", 0xFFFFFFFFu, 0x80808080u, 0xFF00FF00u, true},
  };
  for (const Case& c : cases) {
    const TexturedVertex tri[3] = {{0.2f, 0.1f, 0.0f, 0.0f, c.c0},
                                   {7.6f, 1.3f, 1.0f, 0.1f, c.c1},
                                   {2.4f, 7.8f, 0.2f, 1.0f, c.c2}};
    Picture dst(8, 8, background);
    dst.DrawTexturedTriangles(&tex, tri, 1, Rect(0, 0, 8, 8), Color::White, 0, 0, 0, false);
    const auto expected = DrawnDirectly(&tex, tri, c.vertexColours, background);
    EXPECT_EQ(dst.Pixels(), expected) << c.name;
    EXPECT_NE(expected, DrawnDirectly(&tex, tri, !c.vertexColours, background))
        << c.name << ": the flag must make a difference here";
  }
}

TEST(MemoryImageTriangles, TextureThatIsNotAMemoryImageDrawsUntextured) {
  Kovra::Image plain;
  plain.width = 8;
  plain.height = 8;
  const auto background = OpaqueWords(8, 8, 61);
  const TexturedVertex coloured[3] = {{0.0f, 0.0f, 0, 0, 0xFFFF0000u},
                                      {8.0f, 0.0f, 1, 0, 0xFF00FF00u},
                                      {0.0f, 8.0f, 0, 1, 0xFF0000FFu}};
  Picture dst(8, 8, background);
  dst.DrawTexturedTriangles(&plain, coloured, 1, Rect(0, 0, 8, 8), Color::White, 0, 0, 0, false);
  EXPECT_EQ(dst.Pixels(), DrawnDirectly(nullptr, coloured, true, background));
  EXPECT_NE(dst.Pixels(), background);

  // Without vertex colours an untextured triangle draws nothing.
  const auto square = SquareOfTwoTriangles(8);
  Picture blank(8, 8, background);
  blank.DrawTexturedTriangles(&plain, square.data(), 2, Rect(0, 0, 8, 8), Color::White, 0, 0, 0,
                              false);
  EXPECT_EQ(blank.Pixels(), background);
}

TEST(MemoryImageTriangles, RefusedTexturesAndArgumentsDrawNothing) {
  Picture wide(40000, 1, 0xFF808080u);
  Picture empty(0, 0, 0u);
  Picture emptyTarget(0, 0, 0u);
  MemoryImage viewOfNothing(nullptr);
  viewOfNothing.SetLink(&emptyTarget, Rect(0, 0, 4, 4));
  Picture fine(4, 4, OpaqueWords(4, 4, 71));
  const auto square = SquareOfTwoTriangles(8, 0xFFFFFFFFu);
  struct Case {
    const char* name;
    Kovra::Image* texture;
    const TexturedVertex* triangles;
    int count;
  };
  const Case cases[] = {
      {"NullTexture", nullptr, square.data(), 2},
      {"TooWide", &wide, square.data(), 2},
      {"Empty", &empty, square.data(), 2},
      {"ViewOfAnEmptyImage", &viewOfNothing, square.data(), 2},
      {"NoTriangles", &fine, nullptr, 2},
      {"NegativeCount", &fine, square.data(), -1},
  };
  for (const Case& c : cases) {
    Picture dst(8, 8, kSentinel);
    dst.DrawTexturedTriangles(c.texture, c.triangles, c.count, Rect(0, 0, 8, 8), Color::White, 0, 0,
                              0, false);
    EXPECT_EQ(WrittenBox(dst), Rect()) << c.name;
  }
}

TEST(MemoryImageTriangles, ClipIsCutToTheImage) {
  Picture tex(4, 4, OpaqueWords(4, 4, 81));
  const TexturedVertex huge[3] = {
      {-5000.0f, -5000.0f, 0, 0, 0}, {9000.0f, -10.0f, 1, 0, 0}, {-10.0f, 9000.0f, 0, 1, 0}};
  Picture dst(7, 5, kSentinel);
  dst.DrawTexturedTriangles(&tex, huge, 1, Rect(-100, -100, 1000, 1000), Color::White, 0, 0, 0,
                            false);
  EXPECT_EQ(WrittenBox(dst), Rect(0, 0, 7, 5));
  EXPECT_TRUE(dst.GuardIntact());
}

// The triangle builder on a foreign surface: triangles never read as a
// strip, the texture coordinates mapped by scale and offset.
TEST(MemoryImageTriangles, ListBuilderMapsTextureCoordinatesIntoASurface) {
  const auto words = OpaqueWords(8, 4, 91);
  Picture tex(8, 4, words);
  GuardedSurface<uint32_t> surface(10, 8, kSentinel);
  const auto square = SquareOfTwoTriangles(4);
  MemoryImage builder(nullptr);
  // The right half of the texture: u * 0.5 + 0.5.
  builder.DrawTriangleList(&tex, square.data(), 2, Rect(0, 0, 10, 8), Color::White, 0,
                           surface.Origin(), surface.Pitch(), Kovra::PixelFormat_888, 3.0f, 2.0f,
                           false, 0.5f, 0.0f, 0.5f, 1.0f);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.At(3 + x, 2 + y), words[y * 8 + 4 + x]);
  }
  EXPECT_TRUE(surface.UntouchedOutside(Rect(3, 2, 4, 4)));
}

// The drawing context passes its translation, clip, colour and mode down.
TEST(MemoryImageTriangles, DrawingContextReachesTheSoftwarePath) {
  const auto words = OpaqueWords(4, 4, 101);
  Picture tex(4, 4, words);
  Picture dst(16, 12, kSentinel);
  Kovra::Graphics g(&dst);
  g.Translate(6, 4);
  g.SetClipRect(0, 0, 3, 3);  // after the translation: columns 6..8, rows 4..6
  const auto square = SquareOfTwoTriangles(4);
  g.DrawTexturedTriangles(&tex, square.data(), 2);
  EXPECT_EQ(WrittenBox(dst), Rect(6, 4, 3, 3));
  EXPECT_EQ(dst.At(6, 4), words[0]);
  EXPECT_EQ(dst.At(8, 6), words[2 * 4 + 2]);

  // The matrix draw: (x, y) is where the centre of the source lands.
  Picture dst2(16, 12, kSentinel);
  Kovra::Graphics g2(&dst2);
  g2.Translate(3, 2);
  g2.DrawImageMatrix(&tex, Matrix3x3(), Rect(0, 0, 4, 4), 2.0f, 2.0f);
  EXPECT_EQ(WrittenBox(dst2), Rect(3, 2, 4, 4));
  EXPECT_EQ(dst2.At(3, 2), words[0]);
}

// ---- Coverage spans ------------------------------------------------------------

struct CoverageCase {
  std::string name;
  uint32_t dest;
  Color color;
  uint8_t coverage;
  uint32_t expected;
};
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class CoverageBlend : public testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageBlend, WeighsTheColourByCoverageAndAlpha) {
  const CoverageCase& c = GetParam();
  Picture dst(3, 1, c.dest);
  const uint8_t mask[3] = {c.coverage, c.coverage, c.coverage};
  const Span span{0, 1, 1};
  dst.FillSpansWithCoverage(&span, 1, c.color, 0, mask, 0, 0, 3, 1);
  EXPECT_EQ(dst.At(1, 0), c.expected);
  EXPECT_EQ(dst.At(0, 0), c.dest);
  EXPECT_EQ(dst.At(2, 0), c.dest);
}

// a = ((coverage + 1) * alpha) >> 8; outA = dA + (255 - dA) * a / 255;
// w = a * 255 / outA; channel = (d * (256 - w) + colour * w) >> 8.
INSTANTIATE_TEST_SUITE_P(
    MemoryImageCoverage, CoverageBlend,
    testing::Values(CoverageCase{"ZeroCoverageLeavesThePixel", Argb(255, 1, 2, 3),
                                 Color(200, 100, 50), 0, Argb(255, 1, 2, 3)},
                    CoverageCase{"ZeroAlphaLeavesThePixel", Argb(90, 1, 2, 3),
                                 Color(200, 100, 50, 0), 255, Argb(90, 1, 2, 3)},
                    CoverageCase{"FullWhiteOverDarker", Argb(255, 254, 0, 100),
                                 Color(255, 255, 255), 255, Argb(255, 254, 254, 254)},
                    CoverageCase{"FullWhiteOverWhite", Argb(255, 255, 255, 255),
                                 Color(255, 255, 255), 255, Argb(255, 255, 255, 255)},
                    CoverageCase{"HalfOverOpaqueBlack", Argb(255, 0, 0, 0), Color(200, 100, 50),
                                 127, Argb(255, 99, 49, 24)},
                    CoverageCase{"HalfOverTransparent", 0u, Color(200, 100, 50), 127,
                                 Argb(127, 199, 99, 49)},
                    CoverageCase{"HalfAlphaOverHalfAlpha", Argb(128, 10, 20, 30),
                                 Color(200, 100, 50, 128), 255, Argb(191, 136, 73, 43)},
                    // Channels outside 0..255 are taken at their limits.
                    CoverageCase{"ColourOutOfRange", Argb(255, 0, 0, 0), Color(300, -5, 255, 999),
                                 255, Argb(255, 254, 0, 254)}),
    [](const testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

TEST(MemoryImageCoverage, SpansAreCutToTheImageAndTheMask) {
  // The mask covers columns 2..7 and rows 1..3 of a 10 x 6 image.
  const int coverX = 2, coverY = 1, pitch = 6, maskRows = 3;
  std::vector<uint8_t> mask(static_cast<size_t>(pitch) * maskRows, 255);
  const Span spans[] = {
      {0, 0, 10},                        // above the mask
      {1, -5, 100},                      // across the whole row
      {2, 4, 2},                         // inside
      {3, -2147483647 - 1, 2147483647},  // ends far left of the mask
      {3, 7, 2147483647},                // runs to the int limit
      {4, 0, 10},                        // below the mask
      {-1, 0, 10},                       // above the image
      {6, 0, 10},                        // below the image
      {2, 9, -4},                        // negative length
  };
  Picture dst(10, 6, kSentinel);
  const int before = dst.bitsChangedCount;
  dst.FillSpansWithCoverage(spans, static_cast<int>(std::size(spans)), Color(0, 0, 255), 0,
                            mask.data(), coverX, coverY, pitch, maskRows);
  EXPECT_EQ(dst.bitsChangedCount, before + 1);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool written =
          (y == 1 && x >= 2 && x <= 7) || (y == 2 && x >= 4 && x <= 5) || (y == 3 && x == 7);
      if (written) {
        // Full weight over the sentinel's alpha 90: blue (86 + 255 * 255) >> 8.
        EXPECT_EQ(dst.At(x, y), Argb(255, 0, 0, 254)) << x << "," << y;
      } else {
        EXPECT_EQ(dst.At(x, y), kSentinel) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(dst.GuardIntact());
}

TEST(MemoryImageCoverage, MaskIsReadAtTheDestinationPixelsOffset) {
  // A mask placed partly left of and above the image.
  const int coverX = -2, coverY = -1, pitch = 5, maskRows = 3;
  std::vector<uint8_t> mask(static_cast<size_t>(pitch) * maskRows);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 17);
  Picture dst(4, 3, Argb(255, 0, 0, 0));
  const Span spans[] = {{0, 0, 4}, {1, 0, 4}};
  dst.FillSpansWithCoverage(spans, 2, Color(255, 255, 255), 0, mask.data(), coverX, coverY, pitch,
                            maskRows);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t expected = Argb(255, 0, 0, 0);
      if (y <= 1 && x <= 2) {
        const uint32_t m = mask[static_cast<size_t>(y - coverY) * pitch + (x - coverX)];
        const uint32_t a = ((m + 1) * 255) >> 8;
        const uint32_t c = a == 0 ? 0 : (255 * (a * 255 / 255)) >> 8;
        expected = Argb(255, c, c, c);
      }
      EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
    }
  }
}

TEST(MemoryImageCoverage, MissingMaskOrSpansDrawNothing) {
  const uint8_t mask[4] = {255, 255, 255, 255};
  const Span span{0, 0, 2};
  Picture dst(2, 2, kSentinel);
  dst.FillSpansWithCoverage(&span, 1, Color(1, 2, 3), 0, nullptr, 0, 0, 2, 2);
  dst.FillSpansWithCoverage(nullptr, 1, Color(1, 2, 3), 0, mask, 0, 0, 2, 2);
  dst.FillSpansWithCoverage(&span, 1, Color(1, 2, 3), 0, mask, 0, 0, 0, 2);
  dst.FillSpansWithCoverage(&span, 1, Color(1, 2, 3), 0, mask, 0, 0, 2, 0);
  dst.FillSpansWithCoverage(&span, 1, Color(1, 2, 3), 0, mask, 0, 0, -2, 2);
  EXPECT_EQ(WrittenBox(dst), Rect());
}

}  // namespace

}  // namespace memory_image_transform_test
