// The drawing operations of the 3D back-end, as the recording fake device
// sees them: vertices, primitives, textures bound and the states in force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "d3d_test_support.h"
#include "framework/base/Matrix.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/graphics/Image.h"
#include "platform/fake_device3d.h"

namespace {

using Kovra::Color;
using Kovra::MemoryImage;
using Kovra::Rect;
using Kovra::TexturedVertex;
using platform::Device3DCall;
using platform::FakeD3DCall;
using platform::PrimitiveType;
using platform::ScreenVertex;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fixture for the drawing tests. Each test issues operations on d3d and then reads the recorded
// calls back through Draws(). Draws accumulate until fake->clear_calls(), so a test that doesn't
// clear has to index past its earlier draws.
class Drawing : public d3d_test::D3DWorld {
 protected:
  // Allows a texture whose longer side is up to eight times its shorter one. The tile sizes quoted
  // in the tests belong to this device setup, so changing the limit may change how images are cut.
  void ConfigureCaps() override { fake->caps.max_texture_aspect_ratio = 8; }

  // The serial of a tile's texture in the fake.
  int Serial(MemoryImage* image, size_t tile) {
    // Use this only after a draw has given the image its textures, since textureData is
    // dereferenced unchecked. The cast holds only for textures created by the fake device.
    return static_cast<platform::FakeTexture3D*>(image->textureData->tiles[tile].texture.get())
        ->serial();
  }
  // An opaque 1024 x 768 image: two tiles, 1024 x 512 and 1024 x 256.
  MemoryImage* Screen() {
    // x ^ y is at most 1023 here, which stays in the low ten bits, so the alpha byte remains 0xFF
    // and the image stays opaque. Pixel (3, 5), for example, is 0xFF000006.
    return MakeImage(1024, 768, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y); });
  }
};

// Compares position and texture coordinates only; colour, z and rhw need their own checks.
// EXPECT_FLOAT_EQ allows a few units in the last place, so values reached by division still match.
void ExpectVertex(const ScreenVertex& v, float x, float y, float u, float vv) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.u, u);
  EXPECT_FLOAT_EQ(v.v, vv);
}

// An empty list counts as finite, so a caller must check separately that something was drawn.
bool AllFinite(const std::vector<FakeD3DCall>& draws) {
  for (const FakeD3DCall& d : draws)
    for (const ScreenVertex& v : d.vertices)
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v))
        return false;
  return true;
}

// ---- Screen-aligned images and shapes ------------------------------------------------

TEST_F(Drawing, AnImageAt10And20StartsHalfAPixelBefore) {
  MemoryImage* image = Filled(16, 8, 0xFFFFFFFFu);
  // The 16 x 8 source fills its whole tile, so u and v run up to exactly 1. Alpha 128 is 0x80 and
  // becomes the top byte of the diffuse colour checked below.
  d3d->DrawImage(image, 10, 20, Rect(0, 0, 16, 8), Color(255, 255, 255, 128), 0, false);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const FakeD3DCall& quad = draws[0];
  EXPECT_EQ(quad.primitive, PrimitiveType::TriangleStrip);
  EXPECT_EQ(quad.count, 2u);
  // Eight fields of four bytes each: x, y, z, rhw, diffuse, specular, u and v.
  EXPECT_EQ(quad.stride, 32u);
  EXPECT_EQ(quad.draw.vertex_shader, platform::d3d::kScreenVertexFormat);
  EXPECT_EQ(quad.texture, Serial(image, 0));
  ASSERT_EQ(quad.vertices.size(), 4u);
  // Direct3D 8 puts pixel centres on whole coordinates, so moving the quad by -0.5 lines texels up
  // with pixels: 10 - 0.5 = 9.5, and 9.5 + 16 = 25.5. The strip order here is top-left, top-right,
  // bottom-left, bottom-right, unlike that of the matrix draws further down.
  ExpectVertex(quad.vertices[0], 9.5f, 19.5f, 0, 0);
  ExpectVertex(quad.vertices[1], 25.5f, 19.5f, 1, 0);
  ExpectVertex(quad.vertices[2], 9.5f, 27.5f, 0, 1);
  ExpectVertex(quad.vertices[3], 25.5f, 27.5f, 1, 1);
  for (const ScreenVertex& v : quad.vertices) {
    EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
    EXPECT_EQ(v.z, 0.0f);
    // With rhw 1 the vertices are taken as finished screen positions, without perspective.
    EXPECT_EQ(v.rhw, 1.0f);
    EXPECT_EQ(v.specular, 0u);
  }
}

TEST_F(Drawing, RectanglesAreShiftedAndLinesAreNot) {
  // The rectangle gets the same half-pixel move as an image: x runs from 9.5 to 9.5 + 4 = 13.5 and
  // y from 19.5 to 19.5 + 3 = 22.5. The line's end points must arrive exactly as given.
  d3d->FillRectangle(Rect(10, 20, 4, 3), Color(1, 2, 3, 4), 0);
  d3d->DrawLineSegment(1.25, 2, 5, 6.75, Color(5, 6, 7), 0);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, PrimitiveType::TriangleStrip);
  EXPECT_EQ(draws[0].texture, 0) << "untextured";
  ExpectVertex(draws[0].vertices[0], 9.5f, 19.5f, 0, 0);
  ExpectVertex(draws[0].vertices[3], 13.5f, 22.5f, 0, 0);
  EXPECT_EQ(draws[0].vertices[0].diffuse, 0x04010203u);
  EXPECT_EQ(draws[1].primitive, PrimitiveType::LineStrip);
  EXPECT_EQ(draws[1].count, 1u);
  ExpectVertex(draws[1].vertices[0], 1.25f, 2, 0, 0);
  ExpectVertex(draws[1].vertices[1], 5, 6.75f, 0, 0);
}

TEST_F(Drawing, ASourceRectangleOverATileBorderIsTwoQuads) {
  MemoryImage* image = Screen();
  // Source rows 500 to 523 cross the border at row 512, giving twelve rows to each tile. The quads
  // therefore meet at y 49.5 + 12 = 61.5 and leave no gap between them.
  d3d->DrawImage(image, 100, 50, Rect(10, 500, 16, 24), Color::White, 0, false);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // The upper quad ends at its tile's bottom edge, the lower starts at the
  // top of the next tile.
  EXPECT_EQ(draws[0].texture, Serial(image, 0));
  ExpectVertex(draws[0].vertices[0], 99.5f, 49.5f, 10.0f / 1024, 500.0f / 512);
  ExpectVertex(draws[0].vertices[3], 115.5f, 61.5f, 26.0f / 1024, 1.0f);
  EXPECT_EQ(draws[1].texture, Serial(image, 1));
  ExpectVertex(draws[1].vertices[0], 99.5f, 61.5f, 10.0f / 1024, 0.0f);
  // v is relative to the tile's own height: twelve rows of this 256-row tile are 12 / 256, while
  // the upper tile divides by 512.
  ExpectVertex(draws[1].vertices[3], 115.5f, 73.5f, 26.0f / 1024, 12.0f / 256);
}

TEST_F(Drawing, AnImageReachingPastItsEdgeDrawsOnlyWhatItHas) {
  MemoryImage* image = Filled(16, 8, 0xFFFFFFFFu);
  // Of columns -4 to 36 only 0 to 16 exist, and of rows 4 to 44 only 4 to 8. The four missing
  // columns still take up space on the left, so the picture starts at x 0 + 4 - 0.5 = 3.5 instead
  // of sliding to the edge.
  d3d->DrawImage(image, 0, 0, Rect(-4, 4, 40, 40), Color::White, 0, false);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ExpectVertex(draws[0].vertices[0], 3.5f, -0.5f, 0, 0.5f);
  ExpectVertex(draws[0].vertices[3], 19.5f, 3.5f, 1, 1);
}

TEST_F(Drawing, MirroredStretchedCentredAndPushedImagesGoThroughTheirMatrix) {
  MemoryImage* image = Filled(16, 8, 0xFFFFFFFFu);
  const Rect all(0, 0, 16, 8);
  struct Case {
    const char* name;
    // The draw is deferred in a function so that the loop can clear the recorded calls just before
    // running it.
    std::function<void()> draw;
    float x0, y0;  // where the source's top-left corner lands
    float x3, y3;  // and its bottom-right one
  };
  // The corners follow from the half-pixel move. Mirrored, source column 0 lands at 10 + 16 - 0.5
  // = 25.5. Centred on (100, 50), the left edge is 100 - 8 = 92. Half a turn about (17.5, 23.5)
  // takes the top-left corner from (9.5, 19.5) to (25.5, 27.5).
  const Case cases[] = {
      {"mirrored: x + width - px",
       [&] { d3d->DrawImageMirrored(image, 10, 20, all, Color::White, 0, false); }, 25.5f, 19.5f,
       9.5f, 27.5f},
      {"stretched twice",
       [&] {
         d3d->DrawImageStretched(image, Rect(10, 10, 32, 16), all, Rect(0, 0, 1024, 768),
                                 Color::White, 0, false, false);
       },
       9.5f, 9.5f, 41.5f, 25.5f},
      {"stretched and mirrored",
       [&] {
         d3d->DrawImageStretched(image, Rect(10, 10, 32, 16), all, Rect(0, 0, 1024, 768),
                                 Color::White, 0, true, true);
       },
       41.5f, 9.5f, 9.5f, 25.5f},
      {"about the centre, without the half pixel",
       [&] {
         d3d->DrawImageMatrix(image, nullptr, Color::White, 0, all, Kovra::Matrix3x3(), true, 100,
                              50, true);
       },
       92.0f, 46.0f, 108.0f, 54.0f},
      {"rotated half a turn about its centre",
       [&] {
         d3d->DrawImageRotated(image, 10, 20, Rect(0, 0, 1024, 768), Color::White, 0, M_PI, 8, 4,
                               all);
       },
       25.5f, 27.5f, 9.5f, 19.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear_calls();
    c.draw();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Strip order: top-left, bottom-left, top-right, bottom-right.
    EXPECT_NEAR(draws[0].vertices[0].x, c.x0, 1e-4);
    EXPECT_NEAR(draws[0].vertices[0].y, c.y0, 1e-4);
    EXPECT_NEAR(draws[0].vertices[3].x, c.x3, 1e-4);
    EXPECT_NEAR(draws[0].vertices[3].y, c.y3, 1e-4);
    // Texture coordinates stay with the source corner even when it lands on the right or at the
    // bottom. Mirroring and turning are done by moving positions, not by swapping u and v.
    EXPECT_EQ(draws[0].vertices[0].u, 0.0f);
    EXPECT_EQ(draws[0].vertices[3].u, 1.0f);
    // Clamping keeps filtering at an edge from blending in texels of the opposite edge, as
    // wrapping would.
    EXPECT_EQ(draws[0].draw.address_u, uint32_t(platform::TextureAddress::Clamp));
  }

  // With a transform pushed, a plain draw goes through it.
  fake->clear_calls();
  Kovra::Matrix3x3 shift;
  shift.Translate(5, 0);
  // The shift applies on top of the half-pixel move: 10 - 0.5 + 5 = 14.5. It stays in force for
  // later draws until the stack is cleared.
  d3d->transformStack.push_back(shift);
  d3d->DrawImage(image, 10, 20, all, Color::White, 0, false);
  d3d->transformStack.clear();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_FLOAT_EQ(Draws()[0].vertices[0].x, 14.5f);
  EXPECT_FLOAT_EQ(Draws()[0].vertices[0].y, 19.5f);
}

TEST_F(Drawing, ARotatedImageIsClippedOnlyInTheTilesAtTheBorder) {
  // 800 x 600: forty tiles of at most 256 x 64.
  MemoryImage* image = Filled(800, 600, 0xFFFFFFFFu);
  // The rectangle is x, y, width, height, so the borders tested below are x 150 and 750, y 150 and
  // 550.
  const Rect clip(150, 150, 600, 400);
  const double angle = 0.05;
  // The centre (400, 300) lands at (100 + 400, 80 + 300) = (500, 380), less the half pixel. The
  // turned image is larger than the clip rectangle on every side, so the outer tiles must be cut.
  d3d->DrawImageRotated(image, 100, 80, clip, Color::White, 0, angle, 400, 300,
                        Rect(0, 0, 800, 600));
  const auto draws = Draws();
  int strips = 0;
  int fans = 0;
  double area = 0;
  for (const FakeD3DCall& d : draws) {
    const auto& v = d.vertices;
    // Set when at least one vertex lies on a clip edge, which should happen for cut tiles and only
    // for them. The tolerance absorbs float rounding.
    bool onBorder = false;
    for (const ScreenVertex& p : v) {
      ASSERT_GE(p.x, 150.0f - 1e-3f);
      ASSERT_LE(p.x, 750.0f + 1e-3f);
      ASSERT_GE(p.y, 150.0f - 1e-3f);
      ASSERT_LE(p.y, 550.0f + 1e-3f);
      onBorder = onBorder || std::fabs(p.x - 150) < 1e-3 || std::fabs(p.x - 750) < 1e-3 ||
                 std::fabs(p.y - 150) < 1e-3 || std::fabs(p.y - 550) < 1e-3;
    }
    if (d.primitive == PrimitiveType::TriangleStrip) {
      ++strips;
      EXPECT_FALSE(onBorder) << "an unclipped tile lies wholly inside";
      // Strip order TL, BL, TR, BR: as a polygon TL, BL, BR, TR.
      const ScreenVertex poly[4] = {v[0], v[1], v[3], v[2]};
      // Shoelace sum, giving twice the signed area. The sign is kept, so pieces wound in opposite
      // directions would cancel out and fail the area check; strips therefore have to be put into
      // outline order first.
      for (int i = 0; i < 4; ++i)
        area += double(poly[i].x) * poly[(i + 1) % 4].y - double(poly[(i + 1) % 4].x) * poly[i].y;
    } else {
      ASSERT_EQ(d.primitive, PrimitiveType::TriangleFan);
      ++fans;
      EXPECT_TRUE(onBorder) << "a clipped tile reaches the border";
      // A fan already lists its vertices around the outline, so no reordering is needed.
      const size_t n = v.size();
      for (size_t i = 0; i < n; ++i)
        area += double(v[i].x) * v[(i + 1) % n].y - double(v[(i + 1) % n].x) * v[i].y;
    }
  }
  EXPECT_GT(strips, 0);
  EXPECT_GT(fans, 0);
  // A tile gives at most one draw, cut or not; a tile wholly outside the clip rectangle gives
  // none.
  EXPECT_LE(strips + fans, 40);

  // Together the pieces cover the turned image inside the clip rectangle:
  // counted here by sampling on a fine grid.
  const double c = std::cos(angle), s = std::sin(angle);
  long inside = 0;
  const double step = 0.25;
  // Samples sit in the middle of their cells, hence the start at half a step. Each one stands for
  // 0.25 x 0.25 = 0.0625 square pixels.
  for (double y = 150 + step / 2; y < 550; y += step) {
    for (double x = 150 + step / 2; x < 750; x += step) {
      // Back into the source: undo the move to (500, 380) (plus the half
      // pixel) and the turn about the centre.
      const double dx = x + 0.5 - 500, dy = y + 0.5 - 380;
      // This is the inverse turn. The forward one takes (1, 0) to (cos, -sin), so with y pointing
      // down a positive angle turns the image anticlockwise on screen.
      const double sx = c * dx - s * dy + 400;
      const double sy = s * dx + c * dy + 300;
      if (sx >= 0 && sx < 800 && sy >= 0 && sy < 600) ++inside;
    }
  }
  // With these numbers the image covers the whole clip rectangle, so all 2400 x 1600 samples
  // count: 3,840,000 x 0.0625 = 240,000 square pixels, with 480 allowed either way. A missing or
  // doubly drawn tile of noticeable size breaks this.
  EXPECT_NEAR(std::fabs(area) / 2, inside * step * step, 0.002 * inside * step * step);
}

TEST_F(Drawing, PolygonsNeedThreePointsAndAreClippedWhenAsked) {
  const int two[] = {0, 0, 10, 10};
  d3d->FillPolygon(two, 2, nullptr, Color(255, 0, 0), 0, 0, 0);
  // Looks at every recorded call, not just the draws, so even a state change would fail here.
  EXPECT_TRUE(fake->calls.empty()) << "two points: nothing at all";

  const int triangle[] = {0, 0, 100, 0, 0, 100};
  d3d->FillPolygon(triangle, 3, nullptr, Color(255, 0, 0), 0, 5, 7);
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, PrimitiveType::TriangleFan);
  EXPECT_EQ(draws[0].count, 1u);
  EXPECT_EQ(draws[0].texture, 0);
  // Without culling a polygon shows whichever way its points run, so callers need not care about
  // winding.
  EXPECT_EQ(draws[0].draw.cull_mode, platform::kCullNone);
  // The offset (5, 7) is added to the point (100, 0) with no half-pixel move.
  ExpectVertex(draws[0].vertices[1], 105, 7, 0, 0);

  const Rect clip(0, 0, 50, 50);
  // The slanted side x + y = 100 just touches the clip corner (50, 50), so what remains is the 50
  // x 50 square.
  d3d->FillPolygon(triangle, 3, &clip, Color(255, 0, 0), 0, 0, 0);
  draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].primitive, PrimitiveType::TriangleFan);
  for (const ScreenVertex& v : draws[1].vertices) {
    EXPECT_LE(v.x, 50.0f);
    EXPECT_LE(v.y, 50.0f);
  }
  // Wholly outside the clip: nothing.
  const Rect away(500, 500, 10, 10);
  d3d->FillPolygon(triangle, 3, &away, Color(255, 0, 0), 0, 0, 0);
  // The count stays at the two earlier draws, which shows that a fully clipped polygon issues no
  // draw.
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(Drawing, DrawModesSetTheirBlendPairs) {
  const uint32_t srcAlpha = uint32_t(platform::Blend::SrcAlpha);
  const struct {
    int mode;
    uint32_t src, dest;
  } cases[] = {
      {1, srcAlpha, uint32_t(platform::Blend::One)},
      {2, uint32_t(platform::Blend::Zero), uint32_t(platform::Blend::SrcColor)},
      {0, srcAlpha, uint32_t(platform::Blend::InvSrcAlpha)},
      {2, uint32_t(platform::Blend::Zero), uint32_t(platform::Blend::SrcColor)},
      {7, uint32_t(platform::Blend::Zero), uint32_t(platform::Blend::SrcColor)},  // unchanged
  };
  // The rows depend on their order, because blend states persist between draws. Mode 7 sets
  // nothing and so shows the pair left by mode 2 just before it; moving that row changes its
  // expected values.
  for (const auto& c : cases) {
    fake->clear_calls();
    d3d->FillRectangle(Rect(0, 0, 2, 2), Color(9, 9, 9), c.mode);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].draw.src_blend, c.src) << c.mode;
    EXPECT_EQ(Draws()[0].draw.dest_blend, c.dest) << c.mode;
  }
}

// ---- Textured triangles --------------------------------------------------------------

TEST_F(Drawing, ATriangleOverTheTileBorderIsSplitIntoOnePiecePerTile) {
  MemoryImage* image = Screen();
  // v 0.5 .. 0.8 of the image is 0.75 .. 1.2 in regular tiles (V = 1.5).
  const TexturedVertex tri[3] = {
      {0, 0, 0.1f, 0.5f, 0}, {100, 0, 0.3f, 0.5f, 0}, {50, 60, 0.2f, 0.8f, 0}};
  ASSERT_TRUE(d3d->DrawTexturedTriangles(tri, 1, 0xFFFFFFFFu, 0, image, 10, 20, false, 0, 0, 1, 1));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].texture, Serial(image, 0));
  EXPECT_EQ(draws[1].texture, Serial(image, 1));
  for (const FakeD3DCall& d : draws) {
    EXPECT_EQ(d.primitive, PrimitiveType::TriangleList);
    // A triangle list shares no vertices. The upper piece is four-sided after the cut and so needs
    // more than one triangle.
    EXPECT_EQ(d.vertices.size(), size_t(d.count) * 3);
    EXPECT_EQ(d.draw.address_u, uint32_t(platform::TextureAddress::Clamp));
    for (const ScreenVertex& v : d.vertices) {
      EXPECT_GE(v.v, -1e-6f);
      EXPECT_LE(v.v, 1.0f + 1e-6f);
    }
  }
  // The upper piece ends at its tile's bottom (v 1) where the lower one
  // begins at its tile's top (v 0), on the same screen row: 60 x (1 - 0.75)
  // / (1.2 - 0.75) down from the top edge at y 20.
  const float splitY = 20 + 60 * (0.25f / 0.45f);
  int atSplit = 0;
  for (const ScreenVertex& v : draws[0].vertices) {
    if (std::fabs(v.v - 1.0f) < 1e-6f) {
      // 0.25 / 0.45 of the height of 60 is 33.33, so the cut lies at about y 53.33.
      EXPECT_NEAR(v.y, splitY, 1e-3);
      ++atSplit;
    }
  }
  for (const ScreenVertex& v : draws[1].vertices) {
    if (std::fabs(v.v) < 1e-6f) {
      EXPECT_NEAR(v.y, splitY, 1e-3);
      ++atSplit;
    }
  }
  // The cut crosses two sides of the triangle, giving two corners in each piece. Corners shared by
  // triangles of the list are counted again, hence at least four rather than exactly four.
  EXPECT_GE(atSplit, 4);
  // The lower tile is half as tall: its coordinates count double, up to
  // (1.2 - 1) x 2 at the far vertex.
  float lowest = 0;
  for (const ScreenVertex& v : draws[1].vertices) lowest = std::max(lowest, v.v);
  EXPECT_NEAR(lowest, 0.4f, 1e-5);
}

TEST_F(Drawing, OneTileTrianglesWrapAndGoInBatchesOfAHundred) {
  MemoryImage* image = Filled(100, 50, 0xFFFFFFFFu);  // one 128 x 64 tile
  std::vector<TexturedVertex> tris;
  for (int i = 0; i < 250; ++i) {
    // Only the second triangle has its own colour; its first vertex is number 3 of the first
    // batch, which is the one checked below.
    const uint32_t colour = i == 1 ? 0x80FF0000u : 0;
    tris.push_back({0, 0, 0, 0, colour});
    tris.push_back({10, 0, 1, 0, colour});
    tris.push_back({0, 10, 0, 1, colour});
  }
  ASSERT_TRUE(
      d3d->DrawTexturedTriangles(tris.data(), 250, 0xFF00FF00u, 0, image, 0, 0, false, 0, 0, 1, 1));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].count, 100u);
  EXPECT_EQ(draws[1].count, 100u);
  EXPECT_EQ(draws[2].count, 50u);
  EXPECT_EQ(draws[0].draw.address_u, uint32_t(platform::TextureAddress::Wrap));
  EXPECT_EQ(draws[0].draw.address_v, uint32_t(platform::TextureAddress::Wrap));
  // A vertex colour of 0 takes the call's colour; any other stays.
  EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFF00FF00u);
  EXPECT_EQ(draws[0].vertices[3].diffuse, 0x80FF0000u);
  // u and v count in tiles: the image fills 100 / 128 of its texture.
  EXPECT_FLOAT_EQ(draws[0].vertices[1].u, 100.0f / 128);
  EXPECT_FLOAT_EQ(draws[0].vertices[2].v, 50.0f / 64);

  // A plain image drawn afterwards keeps the wrap; a matrix draw clamps.
  fake->clear_calls();
  d3d->DrawImage(image, 0, 0, Rect(0, 0, 100, 50), Color::White, 0, false);
  EXPECT_EQ(Draws()[0].draw.address_u, uint32_t(platform::TextureAddress::Wrap));
  d3d->DrawImageAtF(image, 0, 0, Rect(0, 0, 100, 50), Rect(0, 0, 1024, 768), Color::White, 0);
  EXPECT_EQ(Draws()[1].draw.address_u, uint32_t(platform::TextureAddress::Clamp));
}

TEST_F(Drawing, SubImageScalesAndOffsetsMapIntoTheParent) {
  MemoryImage* image = Filled(64, 64, 0xFFFFFFFFu);  // one 64 x 64 tile
  const TexturedVertex tri[3] = {{0, 0, 0, 0, 0}, {8, 0, 1, 0, 0}, {0, 8, 0, 1, 0}};
  // u and v are scaled first and then offset: u 1 becomes 0.25 + 1 x 0.5 = 0.75, and v 1 becomes
  // 0.5 + 1 x 0.25 = 0.75. Positions only gain (3, 4), without the half pixel.
  ASSERT_TRUE(d3d->DrawTexturedTriangles(tri, 1, 0xFFFFFFFFu, 0, image, 3, 4, true, 0.25f, 0.5f,
                                         0.5f, 0.25f));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ExpectVertex(draws[0].vertices[0], 3, 4, 0.25f, 0.5f);
  ExpectVertex(draws[0].vertices[1], 11, 4, 0.75f, 0.5f);
  ExpectVertex(draws[0].vertices[2], 3, 12, 0.25f, 0.75f);
  EXPECT_EQ(draws[0].draw.min_filter, uint32_t(platform::TextureFilter::Linear));
}

TEST_F(Drawing, WithoutAUsableTextureTrianglesReportFalse) {
  EXPECT_FALSE(d3d->DrawTexturedTriangles(nullptr, 0, 0, 0, nullptr, 0, 0, false, 0, 0, 1, 1));
  // The fault has to be armed before the triangle call, which is where the failed texture must
  // show up as false with nothing drawn.
  faults.fail(Device3DCall::CreateTexture, platform::d3d::D3DERR_OUTOFVIDEOMEMORY, 1);
  MemoryImage* image = Filled(8, 8, 0xFFFFFFFFu);
  const TexturedVertex tri[3] = {{0, 0, 0, 0, 0}, {8, 0, 1, 0, 0}, {0, 8, 0, 1, 0}};
  EXPECT_FALSE(d3d->DrawTexturedTriangles(tri, 1, 0, 0, image, 0, 0, false, 0, 0, 1, 1));
  EXPECT_TRUE(Draws().empty());
}

// ---- Coordinates that are not numbers ---------------------------------------------------

TEST_F(Drawing, PrimitivesWithCoordinatesThatAreNotNumbersAreDropped) {
  MemoryImage* small = Filled(16, 16, 0xFFFFFFFFu);
  MemoryImage* large = Screen();
  const Rect all(0, 0, 16, 16);
  const float inf = std::numeric_limits<float>::infinity();

  d3d->DrawLineSegment(kNaN, 0, 5, 5, Color::White, 0);
  d3d->DrawImage(small, kNaN, 0, all, Color::White, 0, false);
  d3d->DrawImageRotated(small, 0, 0, Rect(0, 0, 1024, 768), Color::White, 0, kNaN, 8, 8, all);
  d3d->DrawImageAtF(small, 10, inf, all, Rect(0, 0, 1024, 768), Color::White, 0);
  Kovra::Matrix3x3 broken;
  // This one entry spoils the transformed x of the corners even though every argument of the draw
  // is an ordinary number.
  broken.m[0][0] = kNaN;
  d3d->DrawImageMatrix(small, nullptr, Color::White, 0, all, broken, false, 0, 0, false);
  EXPECT_TRUE(Draws().empty());

  // Among triangles only the broken one goes, on either path; a texture
  // coordinate far out of range is cut to the tiles there are.
  for (MemoryImage* texture : {small, large}) {
    fake->clear_calls();
    // The first triangle is sound, the second holds a NaN in u and in y, and the third is finite
    // but has u at plus and minus 1e30. A test for finite values alone would let that third one
    // through to the tile splitting.
    const TexturedVertex tris[9] = {
        {0, 0, 0, 0, 0},      {10, 0, 0.5f, 0, 0},    {0, 10, 0, 0.5f, 0},
        {0, 0, kNaN, 0, 0},   {10, kNaN, 0.5f, 0, 0}, {0, 10, 0, 0.5f, 0},
        {0, 0, -1e30f, 0, 0}, {10, 0, 1e30f, 0, 0},   {0, 10, 0, 0.75f, 0}};
    ASSERT_TRUE(
        d3d->DrawTexturedTriangles(tris, 3, 0xFFFFFFFFu, 0, texture, 0, 0, false, 0, 0, 1, 1));
    const auto draws = Draws();
    EXPECT_FALSE(draws.empty());
    EXPECT_TRUE(AllFinite(draws));
  }
  // Dropping a primitive is not a device failure, so it must leave no error text behind.
  EXPECT_TRUE(Kovra::gD3DErrorText.empty());
}

}  // namespace
