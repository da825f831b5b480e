// The variant table and the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriVariants.h"

namespace {

using namespace Kovra;
using raster_test::GuardedSurface;
using raster_test::Px;
using Surface = GuardedSurface<uint32_t>;

// ---- Table ---------------------------------------------------------------

TEST(VariantTable, EveryEntryIsFilledBeforeAnythingRuns) {
  InitTriangleVariantTable();  // kept for callers; changes nothing
  // An index has seven bits, two for the format and five for the flags, so the table needs 128
  // entries. The dispatcher may select any of them, and a null one would be called.
  for (int i = 0; i < 128; ++i) EXPECT_NE(TriangleVariantTable[i], nullptr) << "entry " << i;
}

TEST(VariantTable, EntriesHoldTheNamedVariants) {
  struct Entry {
    int index;
    TriangleVariantFn fn;
  };
  // Read an index as format plus flags. 0x1F is 0x10 (textured) + 8 (alpha) + 4 (vertex colours) +
  // 2 (modulate) + 1 (linear) in the first group, 8:8:8:8. 0x0B has neither texture nor vertex
  // colours, so it has no colour source and holds the empty variant.
  const Entry entries[] = {
      {0x00, DrawTriangleEmpty32},
      {0x0B, DrawTriangleEmpty32},
      {0x2A, DrawTriangleEmpty32},
      {0x04, DrawTriangleGouraud8888},
      {0x0D, DrawTriangleGouraud8888},
      {0x0F, DrawTriangleGouraudModulated8888},
      {0x25, DrawTriangleGouraud888},
      {0x2E, DrawTriangleGouraudModulated888},
      {0x10, DrawTriangleTex888},
      {0x30, DrawTriangleTex888},
      {0x11, DrawTriangleTexLinear888},
      {0x31, DrawTriangleTexBilinear888},
      {0x12, DrawTriangleTexModulated8888},
      {0x32, DrawTriangleTexModulated888},
      {0x13, DrawTriangleTexLinearModulated8888},
      {0x18, DrawTriangleTexAlpha8888},
      {0x19, DrawTriangleTexLinearAlpha8888},
      {0x1F, DrawTriangleTexLinearAlphaGouraudModulated8888},
      {0x3D, DrawTriangleTexBlendGouraudBilinear888},
      {0x40, DrawTriangleNoFill16},
      {0x6B, DrawTriangleNoFill16},
      {0x44, DrawTriangleGouraud565},
      {0x4D, DrawTriangleGouraud565},
      {0x47, DrawTriangleGouraudModulated565},
      {0x6C, DrawTriangleGouraud555},
      {0x66, DrawTriangleGouraudModulated555},
      {0x50, DrawTriangleTex565},
      {0x5D, DrawTriangleTexBlendGouraudBilinear565},
      {0x73, DrawTriangleTexModulatedBilinear555},
      {0x7F, DrawTriangleTexBlendGouraudModulatedBilinear555},
  };
  for (const Entry& e : entries)
    EXPECT_EQ(TriangleVariantTable[e.index], e.fn) << "entry " << e.index;
  // The names of one instantiation are one function.
  EXPECT_EQ(DrawTriangleTexLinear888, DrawTriangleTexBilinear888);
}

TEST(VariantTable, SeventyTwoDistinctFunctionsWithAliasesWhereTheFeaturesDoNotMatter) {
  std::set<TriangleVariantFn> distinct(std::begin(TriangleVariantTable),
                                       std::end(TriangleVariantTable));
  // Each of the four formats has 16 textured entries and 2 untextured ones that draw, 72 in all.
  // The opaque copies 0x10 / 0x30 and 0x11 / 0x31 are shared, which takes away 2, and the two
  // empty functions, one per pixel size, bring it back to 72. Functions are told apart by address,
  // so a linker that folds identical code could lower the count.
  EXPECT_EQ(distinct.size(), 72u);
  for (int group : {0x00, 0x20, 0x40, 0x60}) {
    // Untextured entries ignore linear blend (bit 0) and alpha (bit 3).
    for (int i = 0; i < 16; ++i) {
      // The mask 0x06 keeps vertex colours and modulate: entry 13 must equal entry 4, and entry 11
      // entry 2.
      EXPECT_EQ(TriangleVariantTable[group + i], TriangleVariantTable[group + (i & 0x06)])
          << group + i;
    }
    // Textured entries are all different within a group.
    std::set<TriangleVariantFn> textured(TriangleVariantTable + group + 0x10,
                                         TriangleVariantTable + group + 0x20);
    // This holds only inside a group; across the two 32-bit groups the opaque copies coincide.
    EXPECT_EQ(textured.size(), 16u);
  }
  // The empty variant depends on the pixel size alone: both 32-bit formats share one function,
  // both 16-bit formats another.
  EXPECT_EQ(TriangleVariantTable[0x00], TriangleVariantTable[0x20]);
  EXPECT_EQ(TriangleVariantTable[0x40], TriangleVariantTable[0x60]);
  EXPECT_NE(TriangleVariantTable[0x00], TriangleVariantTable[0x40]);
}

// ---- Dispatcher ----------------------------------------------------------

TEST(Dispatcher, BuildsTheIndexFromTheLowByteOfEachFlag) {
  struct Case {
    int textured, alpha, vertexColours, modulate, format, linear;
    int index;
  };
  // Formats 0x8888, 0x888, 0x565 and 0x555 contribute 0x00, 0x20, 0x40 and 0x60. The first case is
  // 0x60 + 0x10 + 8 + 4 + 2 + 1 = 127. A flag counts as set when its low byte is not zero, so
  // alpha 0x200 is clear but modulate 0x80 is set, giving 0x20 + 0x10 + 2 = 0x32. The format is
  // matched on its whole value instead, so 0x88880 gives -1.
  const Case cases[] = {
      {1, 1, 1, 1, 0x555, 1, 127},
      {1, 0, 0, 0, 0x888, 0, 48},
      {1, 0, 0, 0, 0x8888, 0, 16},
      {0x100, 0, 0, 0, 0x8888, 0, 0},  // low byte 0: clear
      {0x101, 0, 0, 0, 0x8888, 0, 16},
      {1, 0x200, 0, 0x80, 0x888, 0, 0x32},
      {0, 0, 1, 0, 0x565, 0, 68},
      {0, 0, 1, 0, 0x565, 1, 69},
      {0, 1, 1, 0, 0x565, 0, 76},
      {0, 1, 1, 0, 0x565, 1, 77},
      {1, 1, 0, 0, 0x555, 1, 0x79},
      // Unknown formats select nothing.
      {1, 0, 0, 0, 0x999, 0, -1},
      {1, 0, 0, 0, 0, 0, -1},
      {1, 0, 0, 0, 0x88880, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        TriangleVariantIndex(c.textured, c.alpha, c.vertexColours, c.modulate, c.format, c.linear),
        c.index)
        << "format " << std::hex << c.format;
  }
}

// Channels are 16.16 fixed point like the coordinates: a byte of 0xFF becomes 0xFF0000. Px leaves
// u and v at zero.
FixedVertex Coloured(double x, double y, uint32_t argb) {
  FixedVertex v = Px(x, y);
  v.a = static_cast<int32_t>((argb >> 24) << 16);
  v.r = static_cast<int32_t>(((argb >> 16) & 0xFF) << 16);
  v.g = static_cast<int32_t>(((argb >> 8) & 0xFF) << 16);
  v.b = static_cast<int32_t>((argb & 0xFF) << 16);
  return v;
}

TEST(Dispatcher, UnknownFormatAndUncolouredUntexturedTrianglesDrawNothing) {
  const FixedVertex v[3] = {Coloured(0, 0, 0xFFFF0000), Coloured(12, 0, 0xFF00FF00),
                            Coloured(0, 12, 0xFF0000FF)};
  const uint32_t texels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // Two texels per row, four in total.
  const TextureInfo tex{texels, 2, 4};
  const ModulateColor mod{128, 255, 255, 255};
  for (int format : {0, 0x999, 0x5650, -1}) {
    Surface s(12, 12, 0x11223344);
    const RasterClip clip = s.clip();
    // Both calls ask for something visible, a textured and a vertex-coloured triangle, so only the
    // unknown format can keep the picture unchanged.
    DrawTriangleVariant(1, 1, 1, 1, v, s.pixels(), s.pitch(), &tex, &mod, format, 1, &clip);
    DrawTriangleVariant(0, 0, 1, 0, v, s.pixels(), s.pitch(), &tex, &mod, format, 0, &clip);
    EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, 0x11223344)) << format;
    EXPECT_TRUE(s.GuardIntact());
  }
  for (int format : {0x8888, 0x888}) {
    Surface s(12, 12, 0x11223344);
    const RasterClip clip = s.clip();
    // The bits of flags sit where the index has them: 8 alpha, 4 vertex colours, 2 modulate, 1
    // linear. Skipping bit 4 leaves eight combinations, each of which must reach an empty entry.
    for (int flags = 0; flags < 16; ++flags) {
      if (flags & 4) continue;  // vertex colours draw
      DrawTriangleVariant(0, flags & 8, 0, flags & 2, v, s.pixels(), s.pitch(), &tex, &mod, format,
                          flags & 1, &clip);
    }
    EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, 0x11223344)) << format;
  }
  for (int format : {0x565, 0x555}) {
    // The 16-bit entries address two-byte pixels, so they need a surface, and a pitch, of that
    // pixel type.
    GuardedSurface<uint16_t> s(12, 12, 0x1234);
    const RasterClip clip = s.clip();
    for (int flags = 0; flags < 16; ++flags) {
      if (flags & 4) continue;
      DrawTriangleVariant(0, flags & 8, 0, flags & 2, v, s.pixels(), s.pitch(), &tex, &mod, format,
                          flags & 1, &clip);
    }
    EXPECT_EQ(s.Picture(), std::vector<uint16_t>(144, 0x1234)) << format;
    EXPECT_TRUE(s.GuardIntact());
  }
}

// Entries holding one function draw the same pixels whichever index (and
// whichever 32-bit format code) selects them.
TEST(Dispatcher, AliasedEntriesDrawIdenticalPixels) {
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> coord(0, 20 << 16);
  std::uniform_int_distribution<uint32_t> byte(0, 255);
  std::vector<uint32_t> texels(64);
  for (uint32_t& t : texels) t = rng();
  const TextureInfo tex{texels.data(), 8, 64};
  const ModulateColor mod{200, 100, 50, 250};
  for (int trial = 0; trial < 50; ++trial) {
    FixedVertex v[3];
    for (FixedVertex& p : v) {
      // Dividing by 3 keeps the texture coordinates below 6.7 texels, inside the 8 by 8 texture.
      // Braced initialisers are evaluated left to right, so the random values are drawn in a fixed
      // order.
      p = FixedVertex{coord(rng),
                      coord(rng),
                      static_cast<int32_t>(byte(rng) << 16),
                      static_cast<int32_t>(byte(rng) << 16),
                      static_cast<int32_t>(byte(rng) << 16),
                      static_cast<int32_t>(byte(rng) << 16),
                      coord(rng) / 3,
                      coord(rng) / 3};
    }
    // Each call starts from a fresh surface with the same fill, so two pictures can differ only
    // through the entry selected. The fill's alpha of 0x80 also lets a difference in blending with
    // the destination show.
    auto draw = [&](int textured, int alpha, int vc, int modulate, int format, int linear) {
      Surface s(20, 20, 0x80402010);
      const RasterClip clip = s.clip();
      DrawTriangleVariant(textured, alpha, vc, modulate, v, s.pixels(), s.pitch(), &tex, &mod,
                          format, linear, &clip);
      EXPECT_TRUE(s.GuardIntact());
      return s.Picture();
    };
    // Opaque copies: 0x10 / 0x30 and 0x11 / 0x31.
    EXPECT_EQ(draw(1, 0, 0, 0, 0x8888, 0), draw(1, 0, 0, 0, 0x888, 0));
    EXPECT_EQ(draw(1, 0, 0, 0, 0x8888, 1), draw(1, 0, 0, 0, 0x888, 1));
    // Untextured with vertex colours: linear blend and alpha make no difference.
    for (int format : {0x8888, 0x888}) {
      for (int modulate : {0, 1}) {
        // The base is taken anew for each format: 0x04 and 0x24 hold different functions, so
        // pictures are not compared across formats here.
        const std::vector<uint32_t> base = draw(0, 0, 1, modulate, format, 0);
        EXPECT_EQ(draw(0, 0, 1, modulate, format, 1), base);
        EXPECT_EQ(draw(0, 1, 1, modulate, format, 0), base);
        EXPECT_EQ(draw(0, 1, 1, modulate, format, 1), base);
      }
    }
  }
}

}  // namespace
