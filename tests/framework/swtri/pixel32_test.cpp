// The per-pixel work of the 32-bit draw-triangle variants: texel fetches, the
// colour stage, the 8:8:8 and 8:8:8:8 stores, the Gouraud members, and the
// SSE2 bilinear span loop against the scalar one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriSource.h"
#include "framework/swtri/SWTriWalk.h"
#include "span_compare.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace pixel32_test {

namespace {

using namespace Kovra;
using namespace Kovra::swtri;
using raster_test::CompareSpans;
using raster_test::CompareTriangles;
using raster_test::GuardedSurface;

// A product rather than a shift, so that negative values are well defined too. Whole numbers from
// -32768 to 32767 fit the 16.16 result.
constexpr int32_t Fx(int value) { return value * 65536; }

// Channels are neither masked nor clamped: one above 255 would run into its neighbour, so expected
// values must be given in 0..255.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------
// Texel fetch.

struct Texture {
  // Declared before info, whose constructor argument takes texels.data(): members are initialised
  // in the order of declaration, so the buffer exists by then.
  std::vector<uint32_t> texels;
  // Points into texels. A copy of the struct would still point at the first object's buffer, and
  // resizing texels could leave the pointer dangling, so textures here are built at their final
  // size and passed by address.
  TextureInfo info;
  Texture(int width, int height, uint32_t fill)
      : texels(static_cast<size_t>(width) * height, fill),
        info{texels.data(), width, width * height} {}
  // Finds the row by info.width, without a bounds check. The reference writes straight into the
  // buffer that info describes, so a changed texel is seen by the next fetch.
  uint32_t& At(int x, int y) { return texels[static_cast<size_t>(y) * info.width + x]; }
};

TEST(SWTriFetchTest, NearestPositions) {
  Texture tex(8, 4, 0);
  // Each texel holds its own position, with a high byte that keeps texel 0 apart from the 0 read
  // outside the texture. An expected value thus names the exact position fetched.
  for (size_t i = 0; i < tex.texels.size(); ++i)
    tex.texels[i] = 0x01000000u + static_cast<uint32_t>(i);
  const TexelSource src(&tex.info);
  struct Case {
    const char* what;
    uint32_t u, v;
    uint32_t expected;
  };
  // The position is row * 8 + column, and the one bound is the count of 32. Column 8 of row 1 is
  // position 16, still inside, so it reads the first texel of row 2; column 8 of row 3 is position
  // 32, the first one outside. At u = -1 the upper half is 65535 as an unsigned number, far past
  // the count.
  const Case cases[] = {
      {"column 3 of row 2 is position 19", 0x30000, 0x20000, 0x01000000u + 19},
      {"fractions are dropped", 0x3FFFF, 0x2FFFF, 0x01000000u + 19},
      {"just below zero reads column 65535: outside", 0xFFFFFFFFu, 0x10000, 0},
      {"a column past the row's end reads the next row", 8u << 16, 1u << 16, 0x01000000u + 16},
      {"past the end of the last row reads 0", 8u << 16, 3u << 16, 0},
      {"row below the texture reads 0", 0, 4u << 16, 0},
      {"last texel", 7u << 16, 3u << 16, 0x01000000u + 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FetchNearest(src, static_cast<int32_t>(c.u), static_cast<int32_t>(c.v)), c.expected)
        << c.what;
  }
}

TEST(SWTriFetchTest, EmptyOrDamagedTextureReadsZero) {
  // Not 0, so that a fetch which reads the texel in spite of the damaged record shows up in the
  // result.
  uint32_t texel = 0xFFFFFFFF;
  const TextureInfo infos[] = {
      {nullptr, 1, 1},  // no texels
      {&texel, 1, -5},  // negative count must not read as a huge bound
      {&texel, 0, 1},   // no width
      {&texel, -1, 1},
  };
  for (const TextureInfo& info : infos) {
    const TexelSource src(&info);
    EXPECT_EQ(FetchNearest(src, 0, 0), 0u);
    EXPECT_EQ(FetchBilinear(src, 0x8000, 0x8000), 0u);
  }
  // A null record must behave like an empty texture, not be dereferenced.
  const TexelSource none(nullptr);
  EXPECT_EQ(FetchNearest(none, 0, 0), 0u);
}

TEST(SWTriFetchTest, BilinearValues) {
  Texture white(4, 4, 0xFFFFFFFF);

  // Columns of black and white: halfway between their centres both weigh one half, and the rows
  // make no difference.
  Texture blackWhite(2, 2, 0xFF000000);
  blackWhite.At(1, 0) = 0xFFFFFFFF;
  blackWhite.At(1, 1) = 0xFFFFFFFF;

  // Opaque red with a blue last texel on row 0 (the tap left of column 0
  // on row 1).
  Texture red(4, 4, 0xFFFF0000);
  red.At(3, 0) = 0xFF0000FF;

  // White with alpha 0. The filter weights colours by their alpha, so these taps must add nothing;
  // a filter that averaged the channels on their own would return white.
  Texture clear(4, 4, 0x00FFFFFF);
  Texture oneOpaque(4, 4, 0x00FFFFFF);
  oneOpaque.At(1, 1) = 0xFFFFFFFF;

  struct Case {
    const char* what;
    const Texture* tex;
    uint32_t u, v;
    uint32_t expected;
  };
  // Sampling takes half a texel off first: 0x18000 - 0x8000 is texel 1 with fraction 0, a centre,
  // while 0x10000 falls halfway between texels 0 and 1. At u = 0x4000 the result is -0x4000,
  // column -1 with fraction 3/4, so column 0 keeps 3/4 of 255, about 191. On row 0 the other
  // quarter lies outside and fades out; on row 1 it is position 4 - 1 = 3, the blue texel, which
  // gives the 62.
  const Case cases[] = {
      {"opaque white at a texel centre", &white, 0x18000, 0x18000, Argb(254, 253, 253, 253)},
      {"opaque white at a texel corner", &white, 0x10000, 0x10000, Argb(252, 251, 251, 251)},
      // The plain floor: the centre of texel 0 takes texel 0, not column -1.
      {"centre of the top-left texel", &white, 0x8000, 0x8000, Argb(254, 253, 253, 253)},
      {"centre of column 0 on row 1", &red, 0x8000, 0x18000, Argb(254, 253, 0, 0)},
      {"halfway between black and white", &blackWhite, 0x10000, 0x8000, Argb(254, 126, 126, 126)},
      {"a quarter texel left of the top-left centre fades out", &red, 0x4000, 0x8000,
       Argb(191, 190, 0, 0)},
      {"on row 1 the tap left of column 0 is the last texel of row 0", &red, 0x4000, 0x18000,
       Argb(254, 190, 0, 62)},
      {"four transparent taps", &clear, 0x18000, 0x18000, 0},
      {"one opaque tap of four at the corner", &oneOpaque, 0x10000, 0x10000, Argb(63, 62, 62, 62)},
      {"far outside", &white, 0x80000000u, 0x80000000u, 0},
      {"below the last row", &white, 0x18000, 0x48000, 0},
  };
  for (const Case& c : cases) {
    const TexelSource src(&c.tex->info);
    EXPECT_EQ(FetchBilinear(src, static_cast<int32_t>(c.u), static_cast<int32_t>(c.v)), c.expected)
        << c.what << std::hex << " got 0x"
        << FetchBilinear(src, static_cast<int32_t>(c.u), static_cast<int32_t>(c.v));
  }
}

// ---------------------------------------------------------------------------
// Whole variants on a small quad. Every attribute is the same at the four
// corners, so every pixel of the quad gets the same value; the test checks
// that, the guard band and the pixels outside the quad.

struct Draw {
  // Has no default: a Draw must be given its function before DrawQuad calls it.
  TriangleVariantFn fn;
  std::vector<uint32_t> texels{0xFFFFFFFF};
  int texWidth = 1;
  int texCount = -1;  // -1: texels.size()
  // The centre of texel 0. There the bilinear weights of the neighbours are 0, so a texture of one
  // texel works for both filters.
  int32_t u = 0x8000, v = 0x8000;
  // Vertex channels are 16.16, while the constant colour below is in whole numbers. All of them
  // start at full, so a case sets just what it tests.
  int32_t a = Fx(255), r = Fx(255), g = Fx(255), b = Fx(255);
  ModulateColor mod{255, 255, 255, 255};
  uint32_t dest = 0;
};

::testing::AssertionResult DrawQuad(const Draw& d, uint32_t* result) {
  // The result is written only on success; on failure the caller's value stays as it was. The
  // fixture's surface begins at the same destination value everywhere, which is what the pixels
  // around the quad are compared with.
  GuardedSurface<uint32_t> surface(8, 8, d.dest);
  const TextureInfo tex{d.texels.data(), d.texWidth,
                        d.texCount < 0 ? static_cast<int32_t>(d.texels.size()) : d.texCount};
  FixedVertex quad[4];
  // Corners on whole pixels: the quad covers columns and rows 2 to 5, 16 pixels, and leaves a
  // border of two on each side for stray writes.
  const int corners[4][2] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  for (int i = 0; i < 4; ++i) {
    quad[i] = FixedVertex{Fx(corners[i][0]), Fx(corners[i][1]), d.a, d.r, d.g, d.b, d.u, d.v};
  }
  // The two triangles share the diagonal from corner 0 to corner 2. A pixel on it that was blended
  // twice, or left out by both, would differ from its neighbours and fail the comparison at the
  // end.
  const FixedVertex first[3] = {quad[0], quad[1], quad[2]};
  const FixedVertex second[3] = {quad[0], quad[2], quad[3]};
  const RasterClip clip = surface.clip();
  const ModulateColor modBefore = d.mod;
  // The variant gets a copy, so that a write to the vertices shows as a difference from first.
  // Set-up and modulation must work on copies of their own, since callers may use the same
  // vertices again.
  FixedVertex firstCopy[3] = {first[0], first[1], first[2]};
  d.fn(firstCopy, surface.pixels(), surface.pitch(), &tex, &d.mod, &clip);
  d.fn(second, surface.pixels(), surface.pitch(), &tex, &d.mod, &clip);
  for (int i = 0; i < 3; ++i) {
    if (std::memcmp(&firstCopy[i], &first[i], sizeof(FixedVertex)) != 0)
      return ::testing::AssertionFailure() << "vertex record changed";
  }
  if (std::memcmp(&modBefore, &d.mod, sizeof modBefore) != 0)
    return ::testing::AssertionFailure() << "colour record changed";
  if (!surface.GuardIntact()) return surface.GuardIntact();
  const RasterClip inside{2, 2, 6, 6};
  if (!surface.OutsideUnchanged(inside, d.dest)) return surface.OutsideUnchanged(inside, d.dest);
  // One pixel stands for the quad, after the loop has shown that the other 15 hold the same value.
  const uint32_t value = surface.At(2, 2);
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) {
      if (surface.At(x, y) != value)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    }
  }
  *result = value;
  return ::testing::AssertionSuccess();
}

struct DrawCase {
  std::string what;
  Draw draw;
  uint32_t expected;
};

// A failed DrawQuad ends this function, as got would then mean nothing, and the cases after it are
// skipped. A wrong colour is only recorded, so one run lists all the wrong values.
void RunDrawCases(const std::vector<DrawCase>& cases) {
  for (const DrawCase& c : cases) {
    uint32_t got = 0;
    ASSERT_TRUE(DrawQuad(c.draw, &got)) << c.what;
    EXPECT_EQ(got, c.expected) << c.what << std::hex << ": got 0x" << got << ", expected 0x"
                               << c.expected;
  }
}

// Naming the address here instantiates the whole triangle walk for this operation, so the cases go
// through the same kind of function pointer as a table of variants would hold.
template <class Op>
constexpr TriangleVariantFn Fn() {
  return &DrawTriangleWith<Op>;
}

// A texture of one texel, with vertex and constant colours at full. The other helpers take the
// Draw by value and return it changed, so they can be nested in a table row.
Draw Make(TriangleVariantFn fn, uint32_t texel, uint32_t dest) {
  Draw d;
  d.fn = fn;
  d.texels = {texel};
  d.dest = dest;
  return d;
}

// Alpha comes first, in the order of ModulateColor, and the values are whole numbers, not 16.16.
Draw WithMod(Draw d, int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  d.mod = ModulateColor{alpha, red, green, blue};
  return d;
}

// Takes 16.16 values as they are, so a case can sit one 65536th beside a limit, as Fx(241) - 1
// does.
Draw WithVertex(Draw d, int32_t a, int32_t r, int32_t g, int32_t b) {
  d.a = a;
  d.r = r;
  d.g = g;
  d.b = b;
  return d;
}

Draw OutsideTexture(Draw d) {
  d.u = 0x10000;  // column 1 of a texture of one texel: position 1 = texel count
  return d;
}

// 8:8:8:8 destination: the composite with the destination's own alpha.
TEST(SWTriPixel32Test, Textured8888) {
  // The template argument is a sum of options: 1 bilinear, 2 constant colour, 4 vertex colours, 8
  // texel alpha. So 9 is bilinear with texel alpha, and 6 is vertex and constant colours together.
  const auto alpha = Fn<TexOp8888<8>>();        // TexAlpha8888
  const auto linearAlpha = Fn<TexOp8888<9>>();  // TexLinearAlpha8888
  const auto modulated = Fn<TexOp8888<2>>();    // TexModulated8888
  const auto gouraudMod = Fn<TexOp8888<6>>();   // TexGouraudModulated8888
  const auto copy = Fn<TexOp888<0>>();          // entry 0x10
  Draw whiteTexture = Make(linearAlpha, 0xFFFFFFFF, 0xFF123456);
  // Four by four, so that all the taps around the sampled centre of texel (1, 1) lie inside the
  // texture. The filter returns alpha 254, which counts as opaque, so the pixel is stored with
  // alpha 255 and colour 253.
  whiteTexture.texels.assign(16, 0xFFFFFFFF);
  whiteTexture.texWidth = 4;
  whiteTexture.u = whiteTexture.v = 0x18000;
  // Alpha up to 8 leaves the pixel, 240 and more replaces it, and the range between composites.
  // Over an empty destination the colour is not darkened: red at alpha 128 over 0 stays 254 with
  // alpha 127, while over opaque black it becomes 127 with alpha 255. In the last case each factor
  // rounds down: 255 * 255 / 256 = 254, then 255 * 254 / 256 = 253; blue goes from 127 to 126.
  std::vector<DrawCase> cases = {
      {"straight red s=128 over opaque black", Make(alpha, 0x80FF0000, 0xFF000000),
       Argb(255, 127, 0, 0)},
      {"straight red s=128 over 0", Make(alpha, 0x80FF0000, 0x00000000), Argb(127, 254, 0, 0)},
      {"straight white s=128 over opaque blue", Make(alpha, 0x80FFFFFF, 0xFF0000FF),
       Argb(255, 127, 127, 254)},
      {"texel alpha 8 is skipped", Make(alpha, 0x08FFFFFF, 0x12345678), 0x12345678},
      {"texel alpha 9 is blended", Make(alpha, 0x09FFFFFF, 0xFF000000), Argb(255, 8, 8, 8)},
      {"texel alpha 240 is opaque", Make(alpha, 0xF0102030, 0x12345678), 0xFF102030},
      {"constant alpha 0 over 0", WithMod(Make(modulated, 0xFFFFFFFF, 0), 0, 255, 255, 255), 0},
      {"constant alpha 0 over opaque white",
       WithMod(Make(modulated, 0xFFFFFFFF, 0xFFFFFFFF), 0, 255, 255, 255),
       Argb(254, 254, 254, 254)},
      {"bilinear opaque white at a texel centre", whiteTexture, Argb(255, 253, 253, 253)},
      {"nearest outside the texture with the alpha bit",
       OutsideTexture(Make(alpha, 0xFFFFFFFF, 0x12345678)), 0x12345678},
      {"nearest outside the texture, no alpha, no modulation",
       OutsideTexture(Make(copy, 0xFFFFFFFF, 0x12345678)), 0xFF000000},
      {"vertex 255.0 times constant 255 gives 254",
       WithMod(Make(gouraudMod, 0xFFFFFFFF, 0), 255, 255, 255, 128), Argb(255, 253, 253, 126)},
  };
  RunDrawCases(cases);
}

// 8:8:8 destination without texture blending: constant and vertex colours.
TEST(SWTriPixel32Test, Modulated888) {
  const auto tex = Fn<TexOp888<0>>();
  const auto texLinear = Fn<TexOp888<1>>();
  const auto mod = Fn<TexOp888<2>>();
  const auto gouraud = Fn<TexOp888<4>>();
  const auto gouraudMod = Fn<TexOp888<6>>();
  // A clear texel leaves the filter as 0, its white gone with its alpha. Without the texel-alpha
  // option that is black, not a hole.
  Draw clearNeighbourhood = Make(texLinear, 0x00FFFFFF, 0x12345678);
  const uint32_t red200 = Argb(255, 200, 100, 50);
  // Products are divided by 256 and cut, so full times full loses one. Constant alpha 241 gives a
  // = 255 * 241 / 256 = 240, the lowest opaque value. Alpha 240 gives 239 and blends: white is 254
  // by then, and 254 * 239 / 256 = 237. The destination is weighted by 255 - a, so even a = 0
  // turns 128 into 128 * 255 / 256 = 127. With both colours alpha is scaled twice, which moves the
  // opaque limit to 242: 242, 241, 240.
  std::vector<DrawCase> cases = {
      {"plain copy keeps colour, alpha forced", Make(tex, 0x00123456, 0), 0xFF123456},
      {"plain bilinear copy of four clear taps is black", clearNeighbourhood, 0xFF000000},
      {"constant alpha 241 writes opaque",
       WithMod(Make(mod, 0xFF808080, 0xFF000000), 241, 255, 255, 255), Argb(255, 127, 127, 127)},
      {"constant alpha 240 blends", WithMod(Make(mod, 0xFFFFFFFF, 0xFF000000), 240, 255, 255, 255),
       Argb(255, 237, 237, 237)},
      {"constant colour scales each channel", WithMod(Make(mod, red200, 0), 255, 128, 255, 64),
       Argb(255, 100, 99, 12)},
      {"white, alpha 128 over black",
       WithMod(Make(mod, 0xFFFFFFFF, 0xFF000000), 128, 255, 255, 255), Argb(255, 126, 126, 126)},
      {"white, alpha 128 over white",
       WithMod(Make(mod, 0xFFFFFFFF, 0xFFFFFFFF), 128, 255, 255, 255), Argb(255, 253, 253, 253)},
      {"white, alpha 255", WithMod(Make(mod, 0xFFFFFFFF, 0), 255, 255, 255, 255),
       Argb(255, 254, 254, 254)},
      {"constant alpha 0 drops the destination by one",
       WithMod(Make(mod, 0xFFFFFFFF, 0x00808080), 0, 255, 255, 255), Argb(255, 127, 127, 127)},
      {"constant alpha 0 over 0", WithMod(Make(mod, 0xFFFFFFFF, 0), 0, 255, 255, 255), 0xFF000000},
      {"vertex alpha 0 drops the destination by one",
       WithVertex(Make(gouraud, 0xFFFFFFFF, 0x00808080), 0, Fx(255), Fx(255), Fx(255)),
       Argb(255, 127, 127, 127)},
      {"outside the texture, constant alpha 255", OutsideTexture(Make(mod, 0xFFFFFFFF, 0xFFFFFFFF)),
       0xFF000000},
      {"outside the texture, constant alpha 128 over white",
       WithMod(OutsideTexture(Make(mod, 0xFFFFFFFF, 0xFFFFFFFF)), 128, 255, 255, 255),
       Argb(255, 127, 127, 127)},
      {"vertex alpha 241 writes opaque",
       WithVertex(Make(gouraud, 0xFFFFFFFF, 0xFF000000), Fx(241), Fx(255), Fx(255), Fx(255)),
       Argb(255, 254, 254, 254)},
      {"vertex alpha 240.99 blends",
       WithVertex(Make(gouraud, 0xFFFFFFFF, 0xFF000000), Fx(241) - 1, Fx(255), Fx(255), Fx(255)),
       Argb(255, 237, 237, 237)},
      {"vertex colours scale the texel",
       WithVertex(Make(gouraud, 0xFFFFFFFF, 0), Fx(255), Fx(128), Fx(64), 0),
       Argb(255, 127, 63, 0)},
      {"vertex alpha 128 over black (nearest)",
       WithVertex(Make(gouraud, 0xFFFFFFFF, 0xFF000000), Fx(128), Fx(255), Fx(255), Fx(255)),
       Argb(255, 126, 126, 126)},
      {"both: vertex alpha 255 gives a = 253, opaque",
       WithVertex(Make(gouraudMod, 0xFFFFFFFF, 0), Fx(255), Fx(255), Fx(255), Fx(255)),
       Argb(255, 253, 253, 253)},
      {"both: vertex alpha 242 is still opaque",
       WithVertex(Make(gouraudMod, 0xFFFFFFFF, 0xFF000000), Fx(242), Fx(255), Fx(255), Fx(255)),
       Argb(255, 253, 253, 253)},
      {"both: vertex alpha 241 blends",
       WithVertex(Make(gouraudMod, 0xFFFFFFFF, 0xFF000000), Fx(241), Fx(255), Fx(255), Fx(255)),
       Argb(255, 236, 236, 236)},
  };
  RunDrawCases(cases);
}

// 8:8:8 destination with texture blending.
TEST(SWTriPixel32Test, Blended888) {
  const auto blend = Fn<TexOp888<8>>();
  const auto tex = Fn<TexOp888<0>>();
  const auto blendMod = Fn<TexOp888<10>>();
  const auto blendGouraud = Fn<TexOp888<12>>();
  const auto blendGouraudMod = Fn<TexOp888<14>>();
  // Destination alpha 0 tells a stored pixel, whose alpha becomes 255, from one that was left
  // alone.
  const uint32_t grey = Argb(0, 128, 128, 128);
  // Source and destination are cut separately and then added: red at alpha 239 over 128 is 255 *
  // 239 / 256 + 128 * 16 / 256 = 238 + 8 = 246. The lower gate tests the texel's own alpha, before
  // any modulation. Texel alpha 9 with constant alpha 10 passes it although a = 90 / 256 = 0, and
  // the store takes 128 down to 127; texel alpha 8 leaves the pixel whatever the colours are.
  std::vector<DrawCase> cases = {
      {"red alpha 255", Make(blend, 0xFFFF0000, grey), 0xFFFF0000},
      {"red alpha 240", Make(blend, 0xF0FF0000, grey), 0xFFFF0000},
      {"red alpha 239", Make(blend, 0xEFFF0000, grey), Argb(255, 246, 8, 8)},
      {"red alpha 9", Make(blend, 0x09FF0000, grey), Argb(255, 131, 123, 123)},
      {"red alpha 8 leaves all 32 bits", Make(blend, 0x08FF0000, 0x12808080), 0x12808080},
      {"red alpha 0 leaves all 32 bits", Make(blend, 0x00FF0000, 0x12808080), 0x12808080},
      {"outside the texture is left alone", OutsideTexture(Make(blend, 0xFFFFFFFF, 0x12345678)),
       0x12345678},
      {"outside the texture, no blending: opaque black",
       OutsideTexture(Make(tex, 0xFFFFFFFF, 0x12345678)), 0xFF000000},
      {"black alpha 128 over white", Make(blend, 0x80000000, 0xFFFFFFFF), Argb(255, 126, 126, 126)},
      {"white alpha 128 over white", Make(blend, 0x80FFFFFF, 0xFFFFFFFF), Argb(255, 253, 253, 253)},
      {"white alpha 128 over 0", Make(blend, 0x80FFFFFF, 0), Argb(255, 127, 127, 127)},
      {"constant alpha 0, opaque texel",
       WithMod(Make(blendMod, 0xFFFFFFFF, grey), 0, 255, 255, 255), Argb(255, 127, 127, 127)},
      {"constant alpha 0 over 0", WithMod(Make(blendMod, 0xFFFFFFFF, 0), 0, 255, 255, 255),
       0xFF000000},
      {"texel alpha 9, constant alpha 10",
       WithMod(Make(blendMod, 0x09FFFFFF, grey), 10, 255, 255, 255), Argb(255, 127, 127, 127)},
      {"texel alpha 8 is left whatever the colour",
       WithMod(Make(blendMod, 0x08FFFFFF, 0x12808080), 0, 0, 0, 0), 0x12808080},
      {"texel 255, constant 255: a = 254, opaque",
       WithMod(Make(blendMod, 0xFFFFFFFF, grey), 255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {"texel 250, constant 246: a = 240, opaque",
       WithMod(Make(blendMod, 0xFAFFFFFF, grey), 246, 255, 255, 255), Argb(255, 254, 254, 254)},
      {"texel 250, constant 245: a = 239 over black",
       WithMod(Make(blendMod, 0xFAFFFFFF, 0xFF000000), 245, 255, 255, 255),
       Argb(255, 237, 237, 237)},
      {"vertex alpha 241 is opaque",
       WithVertex(Make(blendGouraud, 0xFFFFFFFF, grey), Fx(241), Fx(255), Fx(255), Fx(255)),
       Argb(255, 254, 254, 254)},
      {"vertex alpha 240 blends",
       WithVertex(Make(blendGouraud, 0xFFFFFFFF, 0xFF000000), Fx(240), Fx(255), Fx(255), Fx(255)),
       Argb(255, 237, 237, 237)},
      {"vertex alpha 0 takes one off",
       WithVertex(Make(blendGouraud, 0xFFFFFFFF, grey), 0, Fx(255), Fx(255), Fx(255)),
       Argb(255, 127, 127, 127)},
      {"both, vertex alpha 255",
       WithVertex(Make(blendGouraudMod, 0xFFFFFFFF, grey), Fx(255), Fx(255), Fx(255), Fx(255)),
       Argb(255, 253, 253, 253)},
      {"both, vertex alpha 242",
       WithVertex(Make(blendGouraudMod, 0xFFFFFFFF, grey), Fx(242), Fx(255), Fx(255), Fx(255)),
       Argb(255, 253, 253, 253)},
      {"both, vertex alpha 241 blends",
       WithVertex(Make(blendGouraudMod, 0xFFFFFFFF, 0xFF000000), Fx(241), Fx(255), Fx(255),
                  Fx(255)),
       Argb(255, 236, 236, 236)},
  };
  RunDrawCases(cases);
}

// The colour stage and the 8:8:8 store for fetched words the fetch itself
// cannot produce from a small texture (exact filtered and fetched words).
TEST(SWTriPixel32Test, BilinearColourStageFromGivenWords) {
  struct Case {
    const char* what;
    unsigned k;
    uint32_t t;
    SpanAttrs q;
    ModulateColor mod;
    uint32_t dest;
    uint32_t expected;
  };
  // Attributes in the order alpha, red, green, blue, u, v. The texture position is 0 because the
  // fetched word is given and nothing is sampled.
  const SpanAttrs white{Fx(255), Fx(255), Fx(255), Fx(255), 0, 0};
  const SpanAttrs half{Fx(128), Fx(255), Fx(255), Fx(255), 0, 0};
  const ModulateColor full{255, 255, 255, 255};
  // Filtered words already carry their alpha, so the store adds them unscaled: 100 + 128 * 127 /
  // 256 = 100 + 63 = 163. The modulation must then scale the colour by the constant alpha as well:
  // 253 * 254 / 256 = 251. The nearest member leaves that factor to the store, which cuts once
  // more: 254 * 127 / 256 = 126, against 127 from the bilinear one.
  const Case cases[] = {
      {"blend bilinear adds the colour unscaled", 9, Argb(128, 100, 0, 0), white, full,
       Argb(0, 128, 128, 128), Argb(255, 163, 63, 63)},
      {"blend modulated bilinear, centre of white", 11, Argb(254, 253, 253, 253), white, full, 0,
       Argb(255, 251, 251, 251)},
      {"blend bilinear, centre of white", 9, Argb(254, 253, 253, 253), white, full, 0,
       Argb(255, 253, 253, 253)},
      {"gouraud bilinear, vertex alpha 128 over black", 5, 0xFFFFFFFF, half, full, 0xFF000000,
       Argb(255, 127, 127, 127)},
      {"gouraud nearest, vertex alpha 128 over black", 4, 0xFFFFFFFF, half, full, 0xFF000000,
       Argb(255, 126, 126, 126)},
      {"modulated bilinear, all 255", 3, Argb(255, 254, 254, 254), white, full, 0,
       Argb(255, 252, 252, 252)},
  };
  for (const Case& c : cases) {
    // No texels are needed: the stage works on the given word, and a fetch by mistake would read
    // 0.
    const TextureInfo none{nullptr, 0, 0};
    uint32_t a = 0, colour = 0, got = 0;
    // A false return from Stage means the pixel is skipped, so the destination is the result and a
    // and colour are not used. The flag must match the member: true for the bilinear ones, whose
    // colour is already multiplied by alpha, false for the nearest one.
    auto run = [&](auto source, bool premultiplied) {
      if (!source.Stage(c.t, c.q, a, colour)) {
        got = c.dest;
      } else {
        got =
            premultiplied ? Store888<true>(c.dest, a, colour) : Store888<false>(c.dest, a, colour);
      }
    };
    // The member is a template argument and so must be a constant; each k used in the table needs
    // its own case here.
    switch (c.k) {
      case 3:
        run(TexSource<3>(&none, &c.mod), true);
        break;
      case 4:
        run(TexSource<4>(&none, &c.mod), false);
        break;
      case 5:
        run(TexSource<5>(&none, &c.mod), true);
        break;
      case 9:
        run(TexSource<9>(&none, &c.mod), true);
        break;
      case 11:
        run(TexSource<11>(&none, &c.mod), true);
        break;
      default:
        FAIL() << "no member " << c.k;
    }
    EXPECT_EQ(got, c.expected) << c.what << std::hex << ": got 0x" << got;
  }
}

// Untextured members: the gate on the 16.16 alpha, the two blends, and the
// per-triangle modulation on the walker's copies.
TEST(SWTriPixel32Test, Gouraud) {
  const auto g8888 = Fn<GouraudOp8888>();
  const auto g888 = Fn<GouraudOp888>();
  const auto gm888 = Fn<GouraudModulatedOp888>();
  const auto gm8888 = Fn<GouraudModulatedOp8888>();
  auto colour = [](TriangleVariantFn fn, int32_t a, int32_t r, int32_t g, int32_t b,
                   uint32_t dest) {
    Draw d;
    d.fn = fn;
    d.dest = dest;
    return WithVertex(d, a, r, g, b);
  };
  // The gate compares the full 16.16 alpha, not its whole part: exactly 8.0 is left, and one
  // 65536th above 240.0 is already opaque. The modulated members scale the channels first:
  // constant alpha 240 gives 255 * 240 / 256, a little over 239, which blends to 254 * 239 / 256 =
  // 237. DrawQuad also checks here that the caller's vertices keep their unscaled colours.
  std::vector<DrawCase> cases = {
      {"888: alpha 128 red over black", colour(g888, Fx(128), Fx(255), 0, 0, 0),
       Argb(255, 127, 0, 0)},
      {"888: alpha 128 white over white",
       colour(g888, Fx(128), Fx(255), Fx(255), Fx(255), 0xFFFFFFFF), Argb(255, 253, 253, 253)},
      {"888: alpha 8.0 is left", colour(g888, Fx(8), Fx(255), 0, 0, 0x12345678), 0x12345678},
      {"888: alpha just above 240 is opaque", colour(g888, Fx(240) + 1, Fx(18), Fx(52), Fx(86), 0),
       0xFF123456},
      {"8888: alpha 255 is opaque", colour(g8888, Fx(255), Fx(255), Fx(128), 0, 0),
       Argb(255, 255, 128, 0)},
      {"8888: alpha 128 red over opaque black", colour(g8888, Fx(128), Fx(255), 0, 0, 0xFF000000),
       Argb(255, 127, 0, 0)},
      {"8888: alpha 128 red over 0", colour(g8888, Fx(128), Fx(255), 0, 0, 0),
       Argb(127, 254, 0, 0)},
      {"8888: alpha 8.0 is left", colour(g8888, Fx(8), Fx(255), 0, 0, 0x12345678), 0x12345678},
      {"modulated: constant white alpha 255 keeps opaque",
       WithMod(colour(gm888, Fx(255), Fx(255), Fx(255), Fx(255), 0), 255, 255, 255, 255),
       0xFFFEFEFE},
      {"modulated: constant alpha 240 makes a blend",
       WithMod(colour(gm888, Fx(255), Fx(255), Fx(255), Fx(255), 0xFF000000), 240, 255, 255, 255),
       Argb(255, 237, 237, 237)},
      {"modulated 8888: constant red halves red",
       WithMod(colour(gm8888, Fx(255), Fx(255), Fx(255), Fx(255), 0), 255, 128, 255, 0),
       Argb(255, 127, 254, 0)},
  };
  RunDrawCases(cases);
}

// Interpolated channels a little below zero count as 0: no opaque junk where
// a triangle fades out.
TEST(SWTriPixel32Test, NegativeChannelsCountAsZero) {
  // Shifted down by 16, -1 stays -1, and its low byte would be 255. An alpha of -3 compared as
  // unsigned would pass the opaque limit, so the gate has to be signed.
  const SpanAttrs justBelow{-3, -1, -70000, -2, 0, 0};
  uint32_t pixel = 0x12345678;
  GouraudOp8888::DrawPixel(&pixel, justBelow);
  EXPECT_EQ(pixel, 0x12345678u);
  GouraudOp888::DrawPixel(&pixel, justBelow);
  EXPECT_EQ(pixel, 0x12345678u);

  const TextureInfo none{nullptr, 0, 0};
  const ModulateColor full{255, 255, 255, 255};
  uint32_t a = 0, c = 0;
  // Red, blue and alpha lie one unit below zero and green is full, so a channel that wraps shows
  // up beside one that must survive. Green is 254 after the vertex colour and 253 after the
  // constant colour too.
  const SpanAttrs fading{-1, -1, Fx(255), -1, 0, 0};
  ASSERT_TRUE(TexSource<4>(&none, &full).Stage(0xFFFFFFFF, fading, a, c));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(c, 0x00FE00u);
  ASSERT_TRUE(TexSource<6>(&none, &full).Stage(0xFFFFFFFF, fading, a, c));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(c, 0x00FD00u);

  // Out-of-range constant colours are taken as bytes.
  const ModulateColor wild{1000, -5, 300, 255};
  ASSERT_TRUE(TexSource<2>(&none, &wild).Stage(0xFFFFFFFF, fading, a, c));
  EXPECT_EQ(a, 254u);
  EXPECT_EQ(c, 0x00FEFEu);

  // Real triangles whose vertex alphas are all well below the gate: the
  // stepping may dip under zero beside the vertices of alpha 0, but no
  // pixel may be written.
  std::mt19937 rng(1234);
  // From 4 pixels before the surface to 4 beyond its 40, so many triangles are clipped and corners
  // fall at arbitrary fractions of a pixel.
  std::uniform_int_distribution<int32_t> pos(-Fx(4), Fx(44));
  for (int n = 0; n < 300; ++n) {
    GuardedSurface<uint32_t> surface(40, 40, 0x12345678);
    const RasterClip clip = surface.clip();
    FixedVertex tri[3];
    for (int i = 0; i < 3; ++i) {
      // Two corners have alpha 0 and the third 6.0, so a properly interpolated alpha stays under
      // the gate of 8. A pixel is written only if a stepped value wraps or strays.
      tri[i] = FixedVertex{pos(rng), pos(rng), i == 2 ? Fx(6) : 0, Fx(255), 0, 0, 0, 0};
    }
    // Both stores draw on the same surface, which is valid because neither may change it.
    // Untextured members without modulation need neither a texture nor a constant colour, hence
    // the null pointers.
    DrawTriangleWith<GouraudOp8888>(tri, surface.pixels(), surface.pitch(), nullptr, nullptr,
                                    &clip);
    DrawTriangleWith<GouraudOp888>(tri, surface.pixels(), surface.pitch(), nullptr, nullptr, &clip);
    ASSERT_TRUE(surface.GuardIntact());
    // An empty rectangle makes the whole surface count as outside, so the check covers all the
    // pixels.
    ASSERT_TRUE(surface.OutsideUnchanged(RasterClip{0, 0, 0, 0}, 0x12345678)) << "triangle " << n;
  }
}

// ---------------------------------------------------------------------------
// The SSE2 span loop against the scalar one, on seeded random input.

TEST(SWTriPixel32Test, VectorSpanEqualsScalar) {
  // One generator runs through all the comparisons, so adding, removing or moving a line changes
  // the random input of those below it. The fixed seed makes a failure repeatable, and the string
  // names the member in the message.
  std::mt19937 rng(20261214);
  CompareSpans<TexOp888<1>>(rng, "TexOp888<1>");
  CompareSpans<TexOp888<2>>(rng, "TexOp888<2>");
  CompareSpans<TexOp888<3>>(rng, "TexOp888<3>");
  CompareSpans<TexOp888<4>>(rng, "TexOp888<4>");
  CompareSpans<TexOp888<5>>(rng, "TexOp888<5>");
  CompareSpans<TexOp888<6>>(rng, "TexOp888<6>");
  CompareSpans<TexOp888<7>>(rng, "TexOp888<7>");
  CompareSpans<TexOp888<8>>(rng, "TexOp888<8>");
  CompareSpans<TexOp888<9>>(rng, "TexOp888<9>");
  CompareSpans<TexOp888<10>>(rng, "TexOp888<10>");
  CompareSpans<TexOp888<11>>(rng, "TexOp888<11>");
  CompareSpans<TexOp888<12>>(rng, "TexOp888<12>");
  CompareSpans<TexOp888<13>>(rng, "TexOp888<13>");
  CompareSpans<TexOp888<14>>(rng, "TexOp888<14>");
  CompareSpans<TexOp888<15>>(rng, "TexOp888<15>");
  // The 8:8:8:8 store is compared separately, because its composite also reads and writes the
  // destination's alpha, which the 8:8:8 store sets to 255.
  CompareSpans<TexOp8888<2>>(rng, "TexOp8888<2>");
  CompareSpans<TexOp8888<3>>(rng, "TexOp8888<3>");
  CompareSpans<TexOp8888<4>>(rng, "TexOp8888<4>");
  CompareSpans<TexOp8888<5>>(rng, "TexOp8888<5>");
  CompareSpans<TexOp8888<6>>(rng, "TexOp8888<6>");
  CompareSpans<TexOp8888<7>>(rng, "TexOp8888<7>");
  CompareSpans<TexOp8888<8>>(rng, "TexOp8888<8>");
  CompareSpans<TexOp8888<9>>(rng, "TexOp8888<9>");
  CompareSpans<TexOp8888<10>>(rng, "TexOp8888<10>");
  CompareSpans<TexOp8888<11>>(rng, "TexOp8888<11>");
  CompareSpans<TexOp8888<12>>(rng, "TexOp8888<12>");
  CompareSpans<TexOp8888<13>>(rng, "TexOp8888<13>");
  CompareSpans<TexOp8888<14>>(rng, "TexOp8888<14>");
  CompareSpans<TexOp8888<15>>(rng, "TexOp8888<15>");
}

// Whole triangles drawn with the vector loop and with the scalar loop.
TEST(SWTriPixel32Test, VectorTrianglesEqualScalar) {
  // Complements the span comparison: here the spans come from walked triangles. The members all
  // have the texel-alpha option, alone and together with the filter and the colour options.
  std::mt19937 rng(77);
  CompareTriangles<TexOp888<8>>(rng, "TexOp888<8>");
  CompareTriangles<TexOp888<9>>(rng, "TexOp888<9>");
  CompareTriangles<TexOp888<15>>(rng, "TexOp888<15>");
  CompareTriangles<TexOp8888<8>>(rng, "TexOp8888<8>");
  CompareTriangles<TexOp8888<9>>(rng, "TexOp8888<9>");
  CompareTriangles<TexOp8888<14>>(rng, "TexOp8888<14>");
  CompareTriangles<TexOp8888<15>>(rng, "TexOp8888<15>");
}

}  // namespace

}  // namespace pixel32_test
