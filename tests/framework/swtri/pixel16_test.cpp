// The draw-triangle variants that write 16-bit pixels (5:6:5 and 5:5:5):
// exact pixel words of the textured members with and without texture
// blending and of the untextured members with vertex colours, and the whole
// triangles they draw, each destination inside a guard band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel16.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriWalk.h"

namespace {

using Kovra::FixedVertex;
using Kovra::ModulateColor;
using Kovra::RasterClip;
using Kovra::TextureInfo;
using Kovra::swtri::DrawTriangleWith;
using Kovra::swtri::GouraudModulatedOp555;
using Kovra::swtri::GouraudModulatedOp565;
using Kovra::swtri::GouraudOp555;
using Kovra::swtri::GouraudOp565;
using Kovra::swtri::Layout555;
using Kovra::swtri::Layout565;
using Kovra::swtri::SpanAttrs;
using Kovra::swtri::TexOp555;
using Kovra::swtri::TexOp565;
using Kovra::swtri::TexOp888;
using raster_test::GuardedSurface;

// Multiplying instead of shifting keeps negative values well defined. The result fits int32_t for
// -32768 to 32767, far beyond the channel values and coordinates used here.
constexpr int32_t Fix(int value) { return value * 65536; }

// Vertex colour channels in 16.16, as the walker hands them to a pixel.
struct Channels {
  // Alpha comes first. Cases that need a fraction or a negative value brace-initialise this struct
  // by position, so reordering the fields would silently change what they test.
  int32_t a, r, g, b;
};
constexpr Channels Ch(int a, int r, int g, int b) { return {Fix(a), Fix(r), Fix(g), Fix(b)}; }

constexpr ModulateColor kNoMod{255, 255, 255, 255};
// Does no clamping on purpose: the out-of-range cases pass values such as 1000 and -5 through
// here, and the op itself has to limit them.
constexpr ModulateColor Mod(int alpha, int red = 255, int green = 255, int blue = 255) {
  return {alpha, red, green, blue};
}

// u = v = 0x8000 is the centre of the only texel of a 1 x 1 texture: the
// nearest fetch reads it, the bilinear fetch gives its alpha minus one and
// each channel times that alpha / 256 (its neighbours lie outside). u =
// 0x18000 lies past the texture: the nearest fetch reads 0.
constexpr int32_t kInside = 0x8000;
// 1.5 in 16.16, so the integer part is 1. In a 1 x 1 texture that index equals the texel count,
// the first one that must not be read.
constexpr int32_t kOutside = 0x18000;

constexpr uint16_t kGuard16 = 0xA5C3;

// One table row: what to draw, over which word, and the exact word that must result. Each row
// carries its own shader, so a single table can mix formats and members.
struct PixelCase {
  const char* what;
  // Receives the whole row, this pointer included. The op type is hidden behind the signature,
  // which is what lets different template instances share one vector.
  uint16_t (*shade)(const PixelCase&);
  // Alpha in bits 24-31, then red, green and blue. For example 0x00123456 in 5:6:5 is 2, 13 and 10
  // after dropping 3, 2 and 3 bits, which packs to 0x11AA.
  uint32_t texel;
  ModulateColor mod;
  Channels vertex;
  // Only u varies between rows; ShadeOne fixes v at kInside, so u alone decides whether the index
  // leaves the texture.
  int32_t u;
  // The word in the pixel before drawing. It matters for blended rows, and for skipped rows, where
  // the expected word equals it.
  uint16_t dest;
  uint16_t expected;
};

// One pixel drawn by Op's span loop between two guard pixels.
template <class Op>
uint16_t ShadeOne(const PixelCase& c) {
  const uint32_t texels[1] = {c.texel};
  // The fields are the texels, the texels per row and the total texel count; OpaqueRun below fills
  // them as width and width * height.
  const TextureInfo tex{texels, 1, 1};
  const ModulateColor mod = c.mod;
  // The op is built directly and Prepare is not called, so this path tests the pixel stage alone.
  // The modulated Gouraud members, which scale vertices beforehand, are covered by whole triangles
  // instead.
  const Op op(&tex, &mod);
  uint16_t px[3] = {kGuard16, c.dest, kGuard16};
  const SpanAttrs q{c.vertex.a, c.vertex.r, c.vertex.g, c.vertex.b, c.u, kInside};
  // With a count of one the step is never needed for a second pixel, so an all-zero step is
  // enough.
  op.Span(px + 1, 1, q, SpanAttrs{});
  EXPECT_EQ(px[0], kGuard16) << c.what;
  EXPECT_EQ(px[2], kGuard16) << c.what;
  EXPECT_EQ(texels[0], c.texel) << c.what;
  return px[1];
}

// As the cases use it, K is a set of bits: 1 for the bilinear fetch, 2 for the constant colour, 4
// for vertex colours, 8 for blending by texture alpha. So 13 is bilinear with vertex colours and
// texture blending.
template <unsigned K>
constexpr auto T565 = &ShadeOne<TexOp565<K>>;
template <unsigned K>
constexpr auto T555 = &ShadeOne<TexOp555<K>>;
// These ops have no use for the texel or the constant colour, so their rows pass 0 and kNoMod.
constexpr auto G565 = &ShadeOne<GouraudOp565>;
constexpr auto G555 = &ShadeOne<GouraudOp555>;

void RunCases(const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(c.shade(c), c.expected)
        << c.what << std::hex << ": texel 0x" << c.texel << " over 0x" << c.dest;
  }
}

const Channels kWhite = Ch(255, 255, 255, 255);

// The blend runs on the alpha left after the factor. Constant alpha 241 gives (255 * 241) >> 8 =
// 240, which is stored opaque; 240 gives 239, which blends. Over 0xFFFF the destination weight is
// (255 - 239) >> 3 = 2 of 32. Red is 238 >> 3 = 29 plus (31 * 2) >> 5 = 1, so 30; green is 59 + 3
// = 62; the word is 0xF7DE. Without texture blending nothing is skipped, so even alpha 0 darkens
// white to 0xF7BE.
TEST(Pixel16Textured565, OpaqueCopiesAndConstantAndVertexColours) {
  // With both colours the alpha is truncated twice, which moves the opaque limit up by one. Vertex
  // 242 with constant 255 gives factor 241, then (255 * 241) >> 8 = 240, opaque; vertex 241 gives
  // factor 240, then 239, blended. For colour, factors 128, 64 and 0 turn white into 127, 63 and
  // 0, or fields 15, 15 and 0, the word 0x79E0.
  RunCases({
      {"texel 12 34 56, alpha 0", T565<0>, 0x00123456, kNoMod, kWhite, kInside, 0xFFFF, 0x11AA},
      {"texel 12 34 56, alpha 255", T565<0>, 0xFF123456, kNoMod, kWhite, kInside, 0x0000, 0x11AA},
      {"low bits truncated", T565<0>, 0xFFF7FBF7, kNoMod, kWhite, kInside, 0x0000, 0xF7DE},
      {"index at the texel count", T565<0>, 0xFFFFFFFF, kNoMod, kWhite, kOutside, 0xFFFF, 0x0000},
      {"bilinear of transparent taps is black", T565<1>, 0x00FFFFFF, kNoMod, kWhite, kInside,
       0xFFFF, 0x0000},
      {"bilinear word 254/127 stored as is", T565<1>, 0xFF808080, kNoMod, kWhite, kInside, 0x0000,
       0x7BEF},
      // Constant colour (k = 2): a = (255 * alpha) >> 8.
      {"constant alpha 241 is opaque", T565<2>, 0xFFFFFFFF, Mod(241), kWhite, kInside, 0x0000,
       0xFFFF},
      {"constant alpha 255 is opaque", T565<2>, 0xFFFFFFFF, Mod(255), kWhite, kInside, 0x1234,
       0xFFFF},
      {"constant alpha 240 blends over 0", T565<2>, 0xFFFFFFFF, Mod(240), kWhite, kInside, 0x0000,
       0xEF7D},
      {"constant alpha 240 blends, w = 2", T565<2>, 0xFFFFFFFF, Mod(240), kWhite, kInside, 0xFFFF,
       0xF7DE},
      {"constant alpha 0 still blends", T565<2>, 0xFF123456, Mod(0), kWhite, kInside, 0xFFFF,
       0xF7BE},
      {"constant alpha 1 still blends", T565<2>, 0xFFFFFFFF, Mod(1), kWhite, kInside, 0xFFFF,
       0xF7BE},
      {"white at alpha 128 over black", T565<2>, 0xFFFFFFFF, Mod(128), kWhite, kInside, 0x0000,
       0x7BEF},
      {"white at alpha 128 over white", T565<2>, 0xFFFFFFFF, Mod(128), kWhite, kInside, 0xFFFF,
       0xF7DE},
      {"channel 128 after the factor, nearest", T565<2>, 0xFF810000, Mod(255), kWhite, kInside,
       0x0000, 0x8000},
      {"channel 128 after the factor, bilinear", T565<3>, 0xFF830000, Mod(255), kWhite, kInside,
       0x0000, 0x7800},
      // Vertex colours (k = 4, 5): factors are the integer parts.
      {"vertex alpha 241 is opaque", T565<4>, 0xFFFFFFFF, kNoMod, Ch(241, 255, 255, 255), kInside,
       0x0000, 0xFFFF},
      {"vertex alpha 240.99 blends",
       T565<4>,
       0xFFFFFFFF,
       kNoMod,
       {Fix(240) + 0xFFFF, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x0000,
       0xEF7D},
      {"vertex colour scales the texel", T565<4>, 0xFFFFFFFF, kNoMod, Ch(255, 128, 64, 0), kInside,
       0xFFFF, 0x79E0},
      {"bilinear, vertex alpha 241, premultiplied", T565<5>, 0xFFFFFFFF, kNoMod,
       Ch(241, 255, 255, 255), kInside, 0x1234, 0xEF7D},
      {"bilinear, vertex alpha 240.99 blends unscaled",
       T565<5>,
       0xFFFFFFFF,
       kNoMod,
       {Fix(240) + 0xFFFF, Fix(255), Fix(255), Fix(255)},
       kInside,
       0xFFFF,
       0xF7DE},
      // Both (k = 6, 7): factor = (constant * vertex) >> 24.
      {"vertex 255 x constant 255 gives 254", T565<6>, 0xFFFFFFFF, Mod(255), kWhite, kInside,
       0x0000, 0xFFFF},
      {"vertex alpha 242 is opaque", T565<6>, 0xFFFFFFFF, Mod(255), Ch(242, 255, 255, 255), kInside,
       0x0000, 0xFFFF},
      {"vertex alpha 241 blends", T565<6>, 0xFFFFFFFF, Mod(255), Ch(241, 255, 255, 255), kInside,
       0x0000, 0xEF7D},
      {"bilinear, vertex alpha 242 is opaque", T565<7>, 0xFFFFFFFF, Mod(255),
       Ch(242, 255, 255, 255), kInside, 0x1234, 0xEF7D},
      {"bilinear, vertex alpha 241 blends", T565<7>, 0xFFFFFFFF, Mod(255), Ch(241, 255, 255, 255),
       kInside, 0x0000, 0xEF5D},
  });
}

// Texture alpha sorts pixels into three ranges: up to 8 is skipped, 9 to 239 blends, 240 and above
// is stored. The skip looks at the texel's own alpha before any factor, so an opaque texel with
// constant or vertex alpha 0 is still blended: it adds nothing, but the destination is weighted
// 31/32 and white drops to 0xF7BE.
TEST(Pixel16Textured565, BlendedByTextureAlpha) {
  // A nearest texel is multiplied by its alpha during the blend, while a bilinear word arrives
  // already multiplied. Texel 0x80808080 gives (128 * 128) >> 8 = 64 in the blend; bilinear
  // 0x81808080 is already alpha 128, channel 64. Both add 8 to a red of (31 * 15) >> 5 = 14, and
  // both rows expect 0xB5B6. Multiplying the bilinear word again would darken it.
  RunCases({
      {"opaque white", T565<8>, 0xFFFFFFFF, kNoMod, kWhite, kInside, 0x1234, 0xFFFF},
      {"opaque 12 34 56", T565<8>, 0xFF123456, kNoMod, kWhite, kInside, 0x0000, 0x11AA},
      {"alpha 240 is opaque", T565<8>, 0xF0FFFFFF, kNoMod, kWhite, kInside, 0x0000, 0xFFFF},
      {"alpha 239 over black", T565<8>, 0xEFFFFFFF, kNoMod, kWhite, kInside, 0x0000, 0xEF7D},
      {"alpha 239 over white", T565<8>, 0xEFFFFFFF, kNoMod, kWhite, kInside, 0xFFFF, 0xF7DE},
      {"alpha 9 over white", T565<8>, 0x09FFFFFF, kNoMod, kWhite, kInside, 0xFFFF, 0xF7BE},
      {"alpha 8 is skipped", T565<8>, 0x08FFFFFF, kNoMod, kWhite, kInside, 0x1234, 0x1234},
      {"alpha 0 is skipped", T565<8>, 0x00FFFFFF, kNoMod, kWhite, kInside, 0x1234, 0x1234},
      {"index at the texel count is skipped", T565<8>, 0xFFFFFFFF, kNoMod, kWhite, kOutside, 0x1234,
       0x1234},
      {"red and blue share a product", T565<8>, 0x80FF0000, kNoMod, kWhite, kInside, 0x001F,
       0x780E},
      {"black at 128 over white", T565<8>, 0x80000000, kNoMod, kWhite, kInside, 0xFFFF, 0x73AE},
      {"texel 128/128 over white", T565<8>, 0x80808080, kNoMod, kWhite, kInside, 0xFFFF, 0xB5B6},
      {"bilinear word 128/64 over white", T565<9>, 0x81808080, kNoMod, kWhite, kInside, 0xFFFF,
       0xB5B6},
      {"bilinear word 254/127 is opaque", T565<9>, 0xFF808080, kNoMod, kWhite, kInside, 0x1234,
       0x7BEF},
      {"bilinear of transparent taps is skipped", T565<9>, 0x00FFFFFF, kNoMod, kWhite, kInside,
       0x1234, 0x1234},
      {"constant alpha 0 darkens white", T565<10>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0xFFFF,
       0xF7BE},
      {"constant alpha 0 leaves black", T565<10>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0x0000,
       0x0000},
      {"constant alpha 241 is opaque", T565<10>, 0xFFFFFFFF, Mod(241), kWhite, kInside, 0x0000,
       0xFFFF},
      {"constant alpha 240 blends", T565<10>, 0xFFFFFFFF, Mod(240), kWhite, kInside, 0x0000,
       0xEF7D},
      {"nearest, constant alpha 128", T565<10>, 0xFF808080, Mod(128), kWhite, kInside, 0x0000,
       0x39E7},
      {"bilinear, constant alpha 128", T565<11>, 0xFF828282, Mod(128), kWhite, kInside, 0x0000,
       0x39E7},
      {"vertex alpha 0 still blends", T565<12>, 0xFFFFFFFF, kNoMod, Ch(0, 255, 255, 255), kInside,
       0xFFFF, 0xF7BE},
      {"bilinear, vertex 255, premultiplied", T565<13>, 0xFFFFFFFF, kNoMod, kWhite, kInside, 0x0000,
       0xFFDF},
      {"vertex and constant 255: white", T565<14>, 0xFFFFFFFF, Mod(255), kWhite, kInside, 0x0000,
       0xFFFF},
      {"vertex and constant 255: channel 8 -> 7", T565<14>, 0xFF080808, Mod(255), kWhite, kInside,
       0xFFFF, 0x0020},
      {"bilinear, vertex and constant 255", T565<15>, 0xFFFFFFFF, Mod(255), kWhite, kInside, 0x0000,
       0xFFDF},
  });
}

// The alpha limits match 5:6:5, but green has five bits and a drawn pixel has bit 15 clear,
// whatever the destination held there. White at constant alpha 128 over 0x7FFF adds 15 and 15 in
// each field, giving 30 three times, or 0x7BDE. A field of 1 fades to 0 at weight 31, because 31
// >> 5 is 0.
TEST(Pixel16Textured555, OpaqueCopiesAndConstantAndVertexColours) {
  // The two channel-8 rows show the extra truncation of the bilinear path. Nearest: (9 * 255) >> 8
  // = 8, field 1, so 0x0421. Bilinear: 10 becomes 9 in the filter, 8 after the constant factor and
  // 7 after the multiplication by alpha, so every field is 0.
  RunCases({
      {"opaque white", T555<0>, 0xFFFFFFFF, kNoMod, kWhite, kInside, 0x8000, 0x7FFF},
      {"texel 12 34 56", T555<0>, 0xFF123456, kNoMod, kWhite, kInside, 0x0000, 0x08CA},
      {"alpha 0 has no effect", T555<0>, 0x00808080, kNoMod, kWhite, kInside, 0x0000, 0x4210},
      {"index at the texel count", T555<0>, 0xFFFFFFFF, kNoMod, kWhite, kOutside, 0xFFFF, 0x0000},
      {"bilinear plain", T555<1>, 0xFF808080, kNoMod, kWhite, kInside, 0xFFFF, 0x3DEF},
      {"constant alpha 0, white", T555<2>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0xFFFF, 0x7BDE},
      {"constant alpha 0, bit 15 only", T555<2>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0x8000,
       0x0000},
      {"constant alpha 0, 7FFF", T555<2>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0x7FFF, 0x7BDE},
      {"constant alpha 0, ones", T555<2>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0x0421, 0x0000},
      {"white at 128 over black", T555<2>, 0xFFFFFFFF, Mod(128), kWhite, kInside, 0x0000, 0x3DEF},
      {"white at 128 over white", T555<2>, 0xFFFFFFFF, Mod(128), kWhite, kInside, 0x7FFF, 0x7BDE},
      {"constant alpha 240 over black", T555<2>, 0xFFFFFFFF, Mod(240), kWhite, kInside, 0x0000,
       0x77BD},
      {"constant alpha 240 over white", T555<2>, 0xFFFFFFFF, Mod(240), kWhite, kInside, 0x7FFF,
       0x7BDE},
      {"constant alpha 241 is opaque", T555<2>, 0xFFFFFFFF, Mod(241), kWhite, kInside, 0x8000,
       0x7FFF},
      {"nearest keeps channel 8", T555<2>, 0xFF090909, Mod(255), kWhite, kInside, 0x0000, 0x0421},
      {"bilinear premultiplies channel 8 to 7", T555<3>, 0xFF0A0A0A, Mod(255), kWhite, kInside,
       0xFFFF, 0x0000},
      {"vertex alpha 241 is opaque", T555<4>, 0xFFFFFFFF, kNoMod, Ch(241, 255, 255, 255), kInside,
       0x0000, 0x7FFF},
      {"vertex alpha 240.99 blends, w = 2",
       T555<4>,
       0xFFFFFFFF,
       kNoMod,
       {Fix(240) + 0xFFFF, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x7FFF,
       0x7BDE},
      {"vertex 255 x constant 255", T555<6>, 0xFFFFFFFF, Mod(255), kWhite, kInside, 0x0000, 0x7FFF},
      {"vertex alpha 242 is opaque", T555<6>, 0xFFFFFFFF, Mod(255), Ch(242, 255, 255, 255), kInside,
       0x0000, 0x7FFF},
      {"vertex alpha 241 blends", T555<6>, 0xFFFFFFFF, Mod(255), Ch(241, 255, 255, 255), kInside,
       0x0000, 0x77BD},
      {"bilinear, vertex alpha 241 blends", T555<7>, 0xFFFFFFFF, Mod(255), Ch(241, 255, 255, 255),
       kInside, 0x0000, 0x77BD},
  });
}

// Skipping and blending treat bit 15 differently: a skipped pixel keeps its entire word, so 0xFFFF
// stays 0xFFFF, while a blended or opaque one clears the bit.
TEST(Pixel16Textured555, BlendedByTextureAlpha) {
  // Destination bit 15 must not leak into red during the blend. Texel 0x80FF8040 over 0x8000
  // contributes 127, 64 and 32, which are fields 15, 8 and 4, and the destination adds nothing, so
  // the word is 0x3D04.
  RunCases({
      {"opaque white over bit 15", T555<8>, 0xFFFFFFFF, kNoMod, kWhite, kInside, 0x8000, 0x7FFF},
      {"alpha 240 is opaque", T555<8>, 0xF0FFFFFF, kNoMod, kWhite, kInside, 0x1234, 0x7FFF},
      {"alpha 239 over black", T555<8>, 0xEFFFFFFF, kNoMod, kWhite, kInside, 0x0000, 0x77BD},
      {"alpha 9 over FFFF", T555<8>, 0x09FFFFFF, kNoMod, kWhite, kInside, 0xFFFF, 0x7BDE},
      {"alpha 9 over 7FFF", T555<8>, 0x09FFFFFF, kNoMod, kWhite, kInside, 0x7FFF, 0x7BDE},
      {"alpha 8 keeps bit 15", T555<8>, 0x08FFFFFF, kNoMod, kWhite, kInside, 0xFFFF, 0xFFFF},
      {"index at the texel count is skipped", T555<8>, 0xFFFFFFFF, kNoMod, kWhite, kOutside, 0xFFFF,
       0xFFFF},
      {"colour at 128 over bit 15", T555<8>, 0x80FF8040, kNoMod, kWhite, kInside, 0x8000, 0x3D04},
      {"black at 128 over FFFF", T555<8>, 0x80000000, kNoMod, kWhite, kInside, 0xFFFF, 0x39CE},
      {"texel 128/128 over white", T555<8>, 0x80808080, kNoMod, kWhite, kInside, 0x7FFF, 0x5AD6},
      {"bilinear word 128/64 over white", T555<9>, 0x81808080, kNoMod, kWhite, kInside, 0x7FFF,
       0x5AD6},
      {"constant alpha 0, opaque texel", T555<10>, 0xFFFFFFFF, Mod(0), kWhite, kInside, 0xFFFF,
       0x7BDE},
      {"constant alpha 128, grey 128", T555<10>, 0xFF808080, Mod(128), kWhite, kInside, 0x0000,
       0x1CE7},
      {"bilinear, constant alpha 128", T555<11>, 0xFF828282, Mod(128), kWhite, kInside, 0x0000,
       0x1CE7},
      {"vertex and constant 255: white", T555<14>, 0xFFFFFFFF, Mod(255), kWhite, kInside, 0x0000,
       0x7FFF},
      {"vertex and constant 255: channel 8 -> 7", T555<14>, 0xFF080808, Mod(255), kWhite, kInside,
       0xFFFF, 0x0000},
  });
}

// The limits are compared in full 16.16 here, unlike the textured members, which use whole alphas:
// anything above 240.0 is opaque, exactly 240.0 still blends, and 8.0 or less is skipped. The
// blend itself then uses only the integer part of the alpha.
TEST(Pixel16Gouraud, PixelStage565And555) {
  // The largest alpha that still blends. The destination weight is (255 - 240) >> 3 = 1, so over
  // white only green's 63 >> 5 = 1 survives; a five-bit field gives 31 >> 5 = 0.
  const Channels k240 = Ch(240, 255, 255, 255);
  // Alpha 8.5 passes the skip test but blends as 8. The source adds (255 * 8) >> 8 = 7, fields 0,
  // 1 and 0; the destination at weight 30 gives 29, 59 and 29; the sum 29, 60, 29 is 0xEF9D.
  RunCases({
      {"565 opaque colour", G565, 0, kNoMod, Ch(255, 255, 128, 0), kInside, 0x1234, 0xFC00},
      {"565 alpha 241 is opaque", G565, 0, kNoMod, Ch(241, 255, 255, 255), kInside, 0x0000, 0xFFFF},
      {"565 just above 240.0 is opaque",
       G565,
       0,
       kNoMod,
       {Fix(240) + 1, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x0000,
       0xFFFF},
      {"565 alpha 240 blends with weight 1", G565, 0, kNoMod, k240, kInside, 0x0000, 0xEF7D},
      {"565 weight 1 keeps only green's top", G565, 0, kNoMod, k240, kInside, 0xFFFF, 0xEF9D},
      {"565 alpha 9 blends with weight 30", G565, 0, kNoMod, Ch(9, 255, 255, 255), kInside, 0xFFFF,
       0xF7BE},
      {"565 alpha 8.5 blends",
       G565,
       0,
       kNoMod,
       {Fix(8) + 0x8000, Fix(255), Fix(255), Fix(255)},
       kInside,
       0xFFFF,
       0xEF9D},
      {"565 alpha 8 is skipped", G565, 0, kNoMod, Ch(8, 255, 255, 255), kInside, 0x1234, 0x1234},
      {"565 white at 128 over white", G565, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0xFFFF,
       0xEF9D},
      {"565 white at 128 over black", G565, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0x0000,
       0x7BEF},
      {"555 opaque colour", G555, 0, kNoMod, Ch(255, 255, 128, 0), kInside, 0xFFFF, 0x7E00},
      {"555 white is 7FFF", G555, 0, kNoMod, kWhite, kInside, 0xFFFF, 0x7FFF},
      {"555 white at 128 over FFFF", G555, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0xFFFF,
       0x77BD},
      {"555 white at 128 over 7FFF", G555, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0x7FFF,
       0x77BD},
      {"555 white at 128 over black", G555, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0x0000,
       0x3DEF},
      {"555 white at 128 over bit 15", G555, 0, kNoMod, Ch(128, 255, 255, 255), kInside, 0x8000,
       0x3DEF},
      {"555 alpha 241 is opaque", G555, 0, kNoMod, Ch(241, 255, 255, 255), kInside, 0x0000, 0x7FFF},
      {"555 alpha 240 blends with weight 1", G555, 0, kNoMod, k240, kInside, 0x7FFF, 0x77BD},
      {"555 alpha 8 is skipped", G555, 0, kNoMod, Ch(8, 255, 255, 255), kInside, 0xFFFF, 0xFFFF},
  });
}

// The walk can leave a channel a few 1/65536 below zero beside a vertex of
// value 0. Read unsigned that would be a factor of 65535 (or an alpha far
// above 240.0) and paint opaque junk where the triangle fades out; such values
// count as 0. Values that overshoot 255 count as 255 (masked, 256.0 would
// read as 0).
TEST(Pixel16Clamp, ChannelsOutsideTheByteRangeAreClamped) {
  // One 1/65536 below zero, the smallest undershoot possible. Its integer part is already -1, so
  // it is enough to expose a missing clamp.
  const int32_t kBelow = -1;
  // What a clamped alpha of 0 does depends on the member. The Gouraud ops skip the pixel. Textured
  // members take any skip from the texel's alpha, so here they blend with weight 31 and white
  // becomes 0xF7BE or 0x7BDE.
  RunCases({
      {"565 Gouraud alpha below 0 is skipped",
       G565,
       0,
       kNoMod,
       {kBelow, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x1234,
       0x1234},
      {"555 Gouraud alpha below 0 is skipped",
       G555,
       0,
       kNoMod,
       {kBelow, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x1234,
       0x1234},
      {"565 Gouraud colour below 0 is black",
       G565,
       0,
       kNoMod,
       {Fix(255), kBelow, kBelow, kBelow},
       kInside,
       0xFFFF,
       0x0000},
      {"565 Gouraud red a little above 255 stays full",
       G565,
       0,
       kNoMod,
       {Fix(255), Fix(256), 0, 0},
       kInside,
       0x0000,
       0xF800},
      {"555 Gouraud green a little above 255 stays full",
       G555,
       0,
       kNoMod,
       {Fix(255), 0, Fix(256) + 5, 0},
       kInside,
       0x0000,
       0x03E0},
      {"565 vertex alpha below 0 blends with a = 0",
       T565<4>,
       0xFFFFFFFF,
       kNoMod,
       {kBelow, Fix(255), Fix(255), Fix(255)},
       kInside,
       0xFFFF,
       0xF7BE},
      {"565 vertex colour below 0 gives factor 0",
       T565<4>,
       0xFFFFFFFF,
       kNoMod,
       {Fix(255), kBelow, Fix(255), kBelow},
       kInside,
       0x0000,
       0x07E0},
      {"555 vertex and constant, alpha below 0",
       T555<14>,
       0xFFFFFFFF,
       Mod(255),
       {kBelow, Fix(255), Fix(255), Fix(255)},
       kInside,
       0x7FFF,
       0x7BDE},
  });
}

// Constant colours outside 0..255 are taken as the nearest byte value.
TEST(Pixel16Clamp, ConstantColourOutOfRange) {
  // In the last row red 300 and green 255 both act as factor 255, giving 254 and a full field of
  // 31, and blue -1 acts as 0, so the word is 0x7FE0.
  RunCases({
      {"alpha 1000 as 255", T565<2>, 0xFFFFFFFF, Mod(1000), kWhite, kInside, 0x0000, 0xFFFF},
      {"alpha -5 as 0", T565<2>, 0xFFFFFFFF, Mod(-5), kWhite, kInside, 0xFFFF, 0xF7BE},
      {"red 300 as 255, blue -1 as 0", T555<2>, 0xFFFFFFFF, Mod(255, 300, 255, -1), kWhite, kInside,
       0x0000, 0x7FE0},
  });
}

// ---------------------------------------------------------------------------
// Whole triangles.

using Surface16 = GuardedSurface<uint16_t>;
using Surface32 = GuardedSurface<uint32_t>;

// Takes positions in pixels and texture positions in texels, and turns both into 16.16. Colours
// are passed on as they are, because Channels already holds 16.16.
FixedVertex Vtx(double x, double y, Channels c = Ch(255, 255, 255, 255), double u = 0,
                double v = 0) {
  FixedVertex p{};
  // The cast truncates towards zero, so random positions land on the 1/65536 grid. Values must
  // stay within the 16-bit integer part.
  p.x = static_cast<int32_t>(x * 65536.0);
  p.y = static_cast<int32_t>(y * 65536.0);
  p.a = c.a;
  p.r = c.r;
  p.g = c.g;
  p.b = c.b;
  p.u = static_cast<int32_t>(u * 65536.0);
  p.v = static_cast<int32_t>(v * 65536.0);
  return p;
}

// The picture split along its diagonal into two triangles, every vertex with
// the colour c.
template <class Op, class Surface>
void FillPicture(Surface& s, Channels c, const ModulateColor& mod,
                 const TextureInfo* tex = nullptr) {
  const double w = s.width();
  const double h = s.height();
  // Both halves run in the same winding and share the edge from (w, 0) to (0, h). A blended fill
  // therefore checks the edge rule too: a gap leaves the old word, and a pixel drawn twice is
  // blended twice, which for white at 128 over white would give red 28 instead of 29.
  const FixedVertex tris[2][3] = {
      {Vtx(0, 0, c), Vtx(w, 0, c), Vtx(0, h, c)},
      {Vtx(w, 0, c), Vtx(w, h, c), Vtx(0, h, c)},
  };
  const RasterClip clip = s.clip();
  for (const auto& t : tris) DrawTriangleWith<Op>(t, s.pixels(), s.pitch(), tex, &mod, &clip);
}

// The whole-picture counterpart of PixelCase: vertex goes to all six vertices, and expected must
// appear in every pixel.
struct TriangleCase {
  const char* what;
  // One FillPicture instance. The texture parameter is part of the signature because a default
  // argument does not carry over to a function pointer; the Gouraud cases pass nullptr.
  void (*fill)(Surface16&, Channels, const ModulateColor&, const TextureInfo*);
  Channels vertex;
  ModulateColor mod;
  uint16_t dest;
  uint16_t expected;
};

// Same colour at every vertex: every pixel of the picture gets the same word.
TEST(Pixel16Gouraud, UniformTrianglesFillWithOneWord) {
  // Naming Surface16 explicitly selects one instance of the template, so that its address can be
  // stored in the table.
  const auto g565 = &FillPicture<GouraudOp565, Surface16>;
  const auto m565 = &FillPicture<GouraudModulatedOp565, Surface16>;
  const auto g555 = &FillPicture<GouraudOp555, Surface16>;
  const auto m555 = &FillPicture<GouraudModulatedOp555, Surface16>;
  // Scaling keeps the fraction, and the alpha limits see it: 255 * 241 / 256 = 240.05 is opaque,
  // 255 * 240 / 256 = 239.06 blends, and constant alpha 8 leaves 7.97, which is skipped.
  const TriangleCase cases[] = {
      {"565 colour 255 128 0", g565, Ch(255, 255, 128, 0), kNoMod, 0x1234, 0xFC00},
      {"565 white at 128 over white", g565, Ch(128, 255, 255, 255), kNoMod, 0xFFFF, 0xEF9D},
      {"565 alpha 8 leaves the picture", g565, Ch(8, 255, 255, 255), kNoMod, 0x1234, 0x1234},
      {"555 colour 255 128 0", g555, Ch(255, 255, 128, 0), kNoMod, 0xFFFF, 0x7E00},
      {"555 white at 128 over black", g555, Ch(128, 255, 255, 255), kNoMod, 0x0000, 0x3DEF},
      // Modulated: channel = (channel * constant) >> 8 on the walker's copies.
      {"565 white x white: 254.0039 stays full", m565, Ch(255, 255, 255, 255), Mod(255), 0x0000,
       0xFFFF},
      {"565 constant alpha 240: 239.06 blends", m565, Ch(255, 255, 255, 255), Mod(240), 0x0000,
       0xEF7D},
      {"565 constant alpha 241: 240.05 is opaque", m565, Ch(255, 255, 255, 255), Mod(241), 0x0000,
       0xFFFF},
      {"565 constant colour scales channels", m565, Ch(255, 255, 255, 255), Mod(255, 128, 64, 0),
       0x1234, 0x79E0},
      {"555 white x white", m555, Ch(255, 255, 255, 255), Mod(255), 0x8000, 0x7FFF},
      {"555 constant alpha 240: 239.06 blends", m555, Ch(255, 255, 255, 255), Mod(240), 0x0000,
       0x77BD},
      {"555 constant alpha 8 leaves the picture", m555, Ch(255, 255, 255, 255), Mod(8), 0x1234,
       0x1234},
  };
  for (const TriangleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Width and height differ and are both odd, so the diagonal does not run through the same
    // point of each pixel.
    Surface16 s(23, 17, c.dest);
    c.fill(s, c.vertex, c.mod, nullptr);
    EXPECT_TRUE(s.GuardIntact());
    // ASSERT stops at the first wrong pixel instead of reporting the whole picture.
    for (uint16_t px : s.Picture()) ASSERT_EQ(px, c.expected);
  }
}

// The modulated members scale their own copies: the records a fan shares
// are left as passed, so drawing them again gives the same picture.
TEST(Pixel16Gouraud, ModulatedMembersLeaveTheRecordsAlone) {
  // Every colour factor is below 255, so scaling left behind in the records would show in the
  // second picture: a red of 255 would be about 199 in the first draw and 155 in the second.
  const ModulateColor mod = Mod(255, 200, 100, 50);
  const FixedVertex tri[3] = {Vtx(1, 1, Ch(255, 255, 0, 0)), Vtx(30, 4, Ch(200, 0, 255, 0)),
                              Vtx(9, 20, Ch(250, 0, 0, 255))};
  FixedVertex before[3];
  std::memcpy(before, tri, sizeof tri);
  const ModulateColor modBefore = mod;

  // Both instances have the same function type, so one loop can hold pointers to either.
  for (auto draw :
       {&DrawTriangleWith<GouraudModulatedOp565>, &DrawTriangleWith<GouraudModulatedOp555>}) {
    Surface16 first(32, 24, 0);
    Surface16 second(32, 24, 0);
    const RasterClip clip = first.clip();
    draw(tri, first.pixels(), first.pitch(), nullptr, &mod, &clip);
    // Checked between the two draws, so a changed record is reported as such and not only through
    // a differing second picture.
    EXPECT_EQ(std::memcmp(before, tri, sizeof tri), 0);
    EXPECT_EQ(std::memcmp(&modBefore, &mod, sizeof mod), 0);
    draw(tri, second.pixels(), second.pitch(), nullptr, &mod, &clip);
    EXPECT_EQ(first.Picture(), second.Picture());
    EXPECT_TRUE(first.GuardIntact());
  }
}

// Records the lowest alpha the walker hands to a pixel.
struct MinAlphaOp {
  using Pixel = uint16_t;
  // The op asks for interpolated colour but no texture, which is enough for Span to receive the
  // alpha it records.
  static constexpr bool kColour = true;
  static constexpr bool kTexture = false;
  // Static, because the op object belongs to a single draw while the minimum is gathered over
  // many. It starts at 0, so only values below zero change it.
  static inline int32_t lowest = 0;
  // Takes the vertices by modifiable reference, the place where an op may scale them. There is
  // nothing to scale here, so the walker's values stay those of the plain Gouraud ops.
  static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}
  MinAlphaOp(const TextureInfo*, const ModulateColor*) {}
  // Never touches the pixel pointer, so it can run on a surface that is checked for changes
  // afterwards.
  void Span(Pixel*, int count, SpanAttrs q, const SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      if (q.a < lowest) lowest = q.a;
      // Also runs after the last pixel, where the sum is no longer used.
      q.a = Kovra::swtri::WrapAdd(q.a, dq.a);
    }
  }
};

// A triangle whose alpha stays at or below 8.0 everywhere changes nothing,
// even where the walk carries the alpha a little below zero.
TEST(Pixel16Clamp, FadedOutTrianglesWriteNothing) {
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // are implementation-defined, so another library may draw other triangles.
  std::mt19937 rng(1234);
  // Reaches 4 pixels past the 64 x 64 picture on each side, so clipped triangles are included.
  std::uniform_real_distribution<double> pos(-4.0, 68.0);
  // At most 8, the highest alpha that is still skipped, so no point of a triangle may be drawn.
  std::uniform_int_distribution<int> low(1, 8);
  std::uniform_int_distribution<int> byte(0, 255);
  // The minimum is static and would otherwise carry over when the test is repeated in the same
  // process.
  MinAlphaOp::lowest = 0;
  for (int n = 0; n < 300; ++n) {
    // Alpha 0 at two vertices: the long edge between them, or the
    // gradient towards them, comes out a little below zero here and there.
    FixedVertex tri[3];
    for (int i = 0; i < 3; ++i) {
      // x and y are drawn in separate statements because the order in which function arguments are
      // evaluated is unspecified; inside the call to Vtx they could swap.
      const double x = pos(rng);
      const double y = pos(rng);
      Channels c{};
      // The vertex with some alpha moves on with n, so the zero-alpha edge falls on each of the
      // three sides in turn.
      c.a = i == n % 3 ? Fix(low(rng)) : 0;
      c.r = Fix(byte(rng));
      c.g = Fix(byte(rng));
      c.b = Fix(byte(rng));
      tri[i] = Vtx(x, y, c);
    }
    Surface16 s565(64, 64, 0x1234);
    Surface16 s555(64, 64, 0x1234);
    // One clip serves both surfaces because they have the same size.
    const RasterClip clip = s565.clip();
    // Walks the same triangle as the real ops below, which ties the recorded minimum to the values
    // those ops receive.
    DrawTriangleWith<MinAlphaOp>(tri, s565.pixels(), s565.pitch(), nullptr, &kNoMod, &clip);
    DrawTriangleWith<GouraudOp565>(tri, s565.pixels(), s565.pitch(), nullptr, &kNoMod, &clip);
    DrawTriangleWith<GouraudOp555>(tri, s555.pixels(), s555.pitch(), nullptr, &kNoMod, &clip);
    for (uint16_t px : s565.Picture()) ASSERT_EQ(px, 0x1234) << "triangle " << n;
    for (uint16_t px : s555.Picture()) ASSERT_EQ(px, 0x1234) << "triangle " << n;
    ASSERT_TRUE(s565.GuardIntact());
    ASSERT_TRUE(s555.GuardIntact());
  }
  // The case the clamp is there for did occur.
  EXPECT_LT(MinAlphaOp::lowest, 0);
}

// An odd byte pitch loses its low bit: 641 addresses rows 320 pixels apart,
// exactly as 640 does.
TEST(Pixel16Destination, OddPitchAddressesWholePixels) {
  // The triangle's lowest vertex lies at y = kRows, so rows down to the last one are drawn and any
  // error in the pitch has room to add up.
  constexpr int kRows = 6;
  constexpr int kPixelsPerRow = 320;
  const uint32_t texels[4] = {0xFF102030, 0x80FF00FF, 0xFFFFFFFF, 0x40000000};
  // Two texels per row and four in total, a 2 x 2 texture.
  const TextureInfo tex{texels, 2, 4};
  const ModulateColor mod = Mod(200, 255, 128, 64);
  const FixedVertex tri[3] = {Vtx(2, 0, Ch(255, 255, 0, 0), 0, 0),
                              Vtx(300, 1, Ch(128, 0, 255, 0), 2, 0),
                              Vtx(40, kRows, Ch(30, 0, 0, 255), 0, 2)};
  // The right edge is exclusive and ends 10 pixels short of the row, so columns 310 to 319 must
  // keep their fill.
  const RasterClip clip{0, 0, 310, kRows};
  using Draw = void (*)(const FixedVertex*, void*, uint32_t, const TextureInfo*,
                        const ModulateColor*, const RasterClip*);
  // Mixes plain, modulated and textured members of both formats, so the pitch rule is not tested
  // through one op only.
  const Draw draws[] = {&DrawTriangleWith<GouraudOp565>, &DrawTriangleWith<GouraudModulatedOp555>,
                        &DrawTriangleWith<TexOp565<15>>, &DrawTriangleWith<TexOp555<6>>};
  for (Draw draw : draws) {
    // One guard row after the picture.
    std::vector<uint16_t> even((kRows + 1) * kPixelsPerRow, 0x5A5A);
    std::vector<uint16_t> odd = even;
    draw(tri, even.data(), 640, &tex, &mod, &clip);
    // Used as it is, 641 would start row 1 in the middle of a pixel and shift each later row by
    // one more byte.
    draw(tri, odd.data(), 641, &tex, &mod, &clip);
    EXPECT_EQ(even, odd);
    EXPECT_NE(even[kPixelsPerRow * (kRows - 1) + 50], 0x5A5A);  // the last row was drawn
    // Checks the guard row; the loops after it check the columns to the right of the clip.
    for (int x = 0; x < kPixelsPerRow; ++x) ASSERT_EQ(odd[kRows * kPixelsPerRow + x], 0x5A5A);
    for (int y = 0; y < kRows; ++y) {
      for (int x = clip.right; x < kPixelsPerRow; ++x)
        ASSERT_EQ(odd[y * kPixelsPerRow + x], 0x5A5A);
    }
  }
}

// ---------------------------------------------------------------------------
// On inputs that take the opaque path, a 16-bit member writes exactly the
// 8:8:8 member's pixel packed to its fields.

uint16_t Pack565(uint32_t c) { return static_cast<uint16_t>(Layout565::Pack(c)); }
uint16_t Pack555(uint32_t c) { return static_cast<uint16_t>(Layout555::Pack(c)); }

// Random texture and triangles whose pixels stay on the opaque path. tex points into the texels of
// the same object, so a copy would still refer to the original's buffer, and texels must not be
// resized after construction.
struct OpaqueRun {
  std::mt19937 rng;
  static constexpr int kTexW = 13;
  static constexpr int kTexH = 11;
  std::vector<uint32_t> texels;
  TextureInfo tex;

  explicit OpaqueRun(unsigned seed) : rng(seed), texels(kTexW * kTexH) {
    // Alpha 250..255: with factors of 254 or more every blend alpha stays
    // at 240 or above, also after the bilinear filter's truncations.
    std::uniform_int_distribution<uint32_t> rgb(0, 0xFFFFFF);
    // Even the least alpha, 250, times a factor of 254 leaves (250 * 254) >> 8 = 248, well clear
    // of the limit.
    std::uniform_int_distribution<uint32_t> alpha(250, 255);
    for (uint32_t& t : texels) t = (alpha(rng) << 24) | rgb(rng);
    tex = TextureInfo{texels.data(), kTexW, kTexW * kTexH};
  }

  // A triangle partly outside the 48 x 40 picture, texture positions kept
  // at least one texel inside the texture (so every bilinear tap is), colours
  // random with alpha 255 at every vertex (so the interpolated alpha is 255
  // throughout).
  void Triangle(FixedVertex (&tri)[3], bool opaqueAlphaOnly) {
    // Positions reach 6 pixels past the left and top edges and past the right edge, so every side
    // of the clip can come into play.
    std::uniform_real_distribution<double> pos(-6.0, 54.0);
    std::uniform_real_distribution<double> u(1.0, kTexW - 1.0);
    std::uniform_real_distribution<double> v(1.0, kTexH - 1.0);
    std::uniform_int_distribution<int> byte(0, 255);
    // Used when opaqueAlphaOnly is false: alphas differ between vertices but stay two steps above
    // 240, which leaves room for the walk's rounding.
    std::uniform_int_distribution<int> high(242, 255);
    // A triangle that is too small is thrown away whole and all three vertices are drawn again.
    // The limit of 60 on twice the area means at least 30 pixels of area.
    do {
      for (FixedVertex& p : tri) {
        const double x = pos(rng);
        const double y = pos(rng);
        const int a = opaqueAlphaOnly ? 255 : high(rng);
        const int r = byte(rng);
        const int g = byte(rng);
        const int b = byte(rng);
        const double tu = u(rng);
        const double tv = v(rng);
        p = Vtx(x, y, Ch(a, r, g, b), tu, tv);
      }
    } while (std::fabs(TwiceArea(tri)) < 60.0);
  }

  // Slivers have gradients far from the vertex values (the walk's
  // arithmetic gives no better); they would leave the texture and the
  // opaque path, so the comparison keeps to triangles of some size.
  static double TwiceArea(const FixedVertex (&t)[3]) {
    // A cross product of two edges in pixels, computed in double because 16.16 products would
    // overflow 32 bits. Its sign follows the winding, so the caller takes the absolute value.
    // Vertices (0, 0), (10, 0), (0, 6) give 60, which is just accepted.
    const double k = 1.0 / 65536.0;
    return ((t[1].x - t[0].x) * k) * ((t[2].y - t[0].y) * k) -
           ((t[2].x - t[0].x) * k) * ((t[1].y - t[0].y) * k);
  }
};

template <class Op16, class Op32>
void CompareOpaque(uint16_t (*pack)(uint32_t), unsigned seed, bool opaqueAlphaOnly,
                   const ModulateColor& mod) {
  // Both surfaces get the same triangles in the same order. As each drawn pixel simply replaces
  // the old one, overlaps end with the same triangle on top in both.
  OpaqueRun run(seed);
  Surface16 s16(48, 40, 0x8001);      // bit 15 set: never written by 5:5:5, a rare word in 5:6:5
  Surface32 s32(48, 40, 0x00000000);  // every written 8:8:8 pixel has 0xFF in bits 24-31
  const RasterClip clip = s16.clip();
  for (int n = 0; n < 60; ++n) {
    FixedVertex tri[3];
    run.Triangle(tri, opaqueAlphaOnly);
    DrawTriangleWith<Op16>(tri, s16.pixels(), s16.pitch(), &run.tex, &mod, &clip);
    DrawTriangleWith<Op32>(tri, s32.pixels(), s32.pitch(), &run.tex, &mod, &clip);
  }
  ASSERT_TRUE(s16.GuardIntact());
  ASSERT_TRUE(s32.GuardIntact());
  int written = 0;
  for (int y = 0; y < s16.height(); ++y) {
    for (int x = 0; x < s16.width(); ++x) {
      const uint32_t p32 = s32.At(x, y);
      // An untouched 8:8:8 pixel demands an untouched 16-bit pixel, so the two formats must also
      // cover exactly the same pixels, not only agree on colours.
      if ((p32 >> 24) == 0) {
        ASSERT_EQ(s16.At(x, y), 0x8001) << "(" << x << ", " << y << ")";
      } else {
        ASSERT_EQ(p32 >> 24, 0xFFu);
        ASSERT_EQ(s16.At(x, y), pack(p32))
            << "(" << x << ", " << y << ") 8:8:8 " << std::hex << p32;
        ++written;
      }
    }
  }
  // Keeps the comparison from passing on a nearly empty picture: at least 501 of the 1920 pixels
  // must have been drawn.
  EXPECT_GT(written, 500);
}

template <unsigned K>
void CompareTexturedOpaque() {
  SCOPED_TRACE(::testing::Message() << "k = " << K);
  // Constant alpha 255 (factor 255, or 254 together with vertex alpha 255):
  // blend alphas stay at 240 or above.
  const ModulateColor mod = Mod(255, 90, 200, 255);
  // The seed depends on K and on the format, so each comparison sees its own texture and triangles
  // and can be repeated by itself.
  CompareOpaque<TexOp565<K>, TexOp888<K>>(&Pack565, 100 + K, true, mod);
  CompareOpaque<TexOp555<K>, TexOp888<K>>(&Pack555, 200 + K, true, mod);
}

// The fold over the comma operator calls the check for each K in order.
template <unsigned... K>
void CompareAllTextured(std::integer_sequence<unsigned, K...>) {
  (CompareTexturedOpaque<K>(), ...);
}

// Values 0 to 15 cover every combination of the four bits of K.
TEST(Pixel16Opaque, TexturedMembersEqualPacked888) {
  CompareAllTextured(std::make_integer_sequence<unsigned, 16>{});
}

// The plain members may use varying alphas, as nothing lowers them afterwards. The modulated ones
// need 255 at every vertex and in the constant colour, which leaves 254.0 after scaling.
TEST(Pixel16Opaque, GouraudMembersEqualPacked888) {
  using Kovra::swtri::GouraudModulatedOp888;
  using Kovra::swtri::GouraudOp888;
  // Vertex alphas 242..255 keep the interpolated alpha above 240.0.
  CompareOpaque<GouraudOp565, GouraudOp888>(&Pack565, 7, false, kNoMod);
  CompareOpaque<GouraudOp555, GouraudOp888>(&Pack555, 8, false, kNoMod);
  // With the constant colour the alpha must stay above 240.0 after scaling.
  CompareOpaque<GouraudModulatedOp565, GouraudModulatedOp888>(&Pack565, 9, true,
                                                              Mod(255, 17, 128, 250));
  CompareOpaque<GouraudModulatedOp555, GouraudModulatedOp888>(&Pack555, 10, true,
                                                              Mod(255, 17, 128, 250));
}

// Blended pixels have no 8:8:8 counterpart to pack, but 5:6:5 and 5:5:5 blend
// with the same weights: over black, each 5:5:5 field is the 5:6:5 field's top
// five bits (green loses one bit) for every member and every blend alpha.
template <unsigned K>
void Compare565With555() {
  // Draws single pixels through Span with random texels, factors and vertex colours, so both
  // formats get identical input without any walking.
  SCOPED_TRACE(::testing::Message() << "k = " << K);
  std::mt19937 rng(300 + K);
  // Full 32-bit words, so the texel alpha falls into the skipped, blended and opaque ranges alike.
  std::uniform_int_distribution<uint32_t> word(0, 0xFFFFFFFF);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 2000; ++n) {
    const uint32_t texels[1] = {word(rng)};
    const TextureInfo tex{texels, 1, 1};
    const ModulateColor mod = Mod(byte(rng), byte(rng), byte(rng), byte(rng));
    const SpanAttrs q{Fix(byte(rng)), Fix(byte(rng)), Fix(byte(rng)),
                      Fix(byte(rng)), kInside,        kInside};
    // Starting from black takes the destination out of the sum. Over other words the destination
    // fields are truncated separately at five and six bits, and the relation need not hold. A
    // skipped pixel stays 0 in both.
    uint16_t p565 = 0;
    uint16_t p555 = 0;
    TexOp565<K>(&tex, &mod).Span(&p565, 1, q, SpanAttrs{});
    TexOp555<K>(&tex, &mod).Span(&p555, 1, q, SpanAttrs{});
    // The shift by one moves red to bits 10-14 and green to bits 4-9, the mask drops green's low
    // bit, and blue stays in place. For example 0xEF7D becomes 0x7400 | 0x03A0 | 0x1D = 0x77BD,
    // the pair expected for constant alpha 240 above.
    const uint16_t expected =
        static_cast<uint16_t>(((p565 >> 1) & 0x7C00) | ((p565 >> 1) & 0x03E0) | (p565 & 0x1F));
    ASSERT_EQ(p555, expected) << std::hex << "texel " << texels[0] << " 565 " << p565;
  }
}

template <unsigned... K>
void Compare565With555All(std::integer_sequence<unsigned, K...>) {
  (Compare565With555<K>(), ...);
}

TEST(Pixel16Formats, FiveFiveFiveIsFiveSixFiveWithoutGreensLowBit) {
  Compare565With555All(std::make_integer_sequence<unsigned, 16>{});
}

// A call leaves the vertex records, the texture descriptor, its texels and
// the colour record as they were, so the same call draws the same pixels.
template <unsigned K>
void CheckRecordsUnchanged() {
  SCOPED_TRACE(::testing::Message() << "k = " << K);
  OpaqueRun run(400 + K);
  // Alpha 180 is low enough that members using the constant colour blend, so the repeated draw
  // also exercises reading the destination.
  const ModulateColor mod = Mod(180, 90, 200, 255);
  FixedVertex tri[3];
  // Passing false varies the vertex alpha between 242 and 255, so the records differ in every
  // channel.
  run.Triangle(tri, false);
  FixedVertex before[3];
  std::memcpy(before, tri, sizeof tri);
  const TextureInfo texBefore = run.tex;
  const std::vector<uint32_t> texelsBefore = run.texels;
  // Both surfaces start from the same word because blended results depend on it; the second draw
  // must not go on top of the first.
  Surface16 a(48, 40, 0x4321);
  Surface16 b(48, 40, 0x4321);
  const RasterClip clip = a.clip();
  DrawTriangleWith<TexOp565<K>>(tri, a.pixels(), a.pitch(), &run.tex, &mod, &clip);
  DrawTriangleWith<TexOp565<K>>(tri, b.pixels(), b.pitch(), &run.tex, &mod, &clip);
  EXPECT_EQ(std::memcmp(before, tri, sizeof tri), 0);
  EXPECT_EQ(std::memcmp(&texBefore, &run.tex, sizeof run.tex), 0);
  // Compares the texels themselves, since the descriptor check before it covers only the pointer
  // and the sizes.
  EXPECT_EQ(texelsBefore, run.texels);
  EXPECT_EQ(mod.alpha, 180);
  EXPECT_EQ(a.Picture(), b.Picture());
  EXPECT_TRUE(a.GuardIntact());
}

template <unsigned... K>
void CheckRecordsUnchangedAll(std::integer_sequence<unsigned, K...>) {
  (CheckRecordsUnchanged<K>(), ...);
}

TEST(Pixel16Destination, RecordsUnchangedAndDrawsRepeat) {
  CheckRecordsUnchangedAll(std::make_integer_sequence<unsigned, 16>{});
}

}  // namespace
