// Every draw-triangle variant under the names its callers and tests use.
// Each name is one instantiation of the edge walker; names that share an
// instantiation (and the table entries holding them) are the same function.
// The instantiations are the library's own (SWTriInstances.h).
#pragma once

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriInstances.h"

namespace Kovra {

// Untextured variants.
inline constexpr TriangleVariantFn DrawTriangleEmpty32 = &swtri::DrawTriangleWith<swtri::EmptyOp32>;
// Nothing is stored, but the triangle is still set up and its rows walked. EmptyOp16 has neither
// kColour nor kTexture, so the attribute range [4, 0) is empty and the interpolation loops never
// run. Its 16-bit Pixel matters only for the row step, which is the pitch rounded down to whole
// pixels: a pitch of 102 bytes steps 102 here and 100 with EmptyOp32.
inline constexpr TriangleVariantFn DrawTriangleNoFill16 =
    &swtri::DrawTriangleWith<swtri::EmptyOp16>;
// As with every name in this header, a null vertex array, destination or clip, or an empty clip,
// makes the call return without drawing. tex and mod are not checked by the walker; they go to the
// Op as they are. The clip is the only bound on what is written, so it must lie inside the
// destination surface.
inline constexpr TriangleVariantFn DrawTriangleGouraud8888 =
    &swtri::DrawTriangleWith<swtri::GouraudOp8888>;
// An Op that declares its own Prepare receives mod there, on the walker's copies of the three
// vertices, and again in its constructor. The caller's array is left unchanged, so the same
// vertices can serve the next triangle of a fan.
inline constexpr TriangleVariantFn DrawTriangleGouraudModulated8888 =
    &swtri::DrawTriangleWith<swtri::GouraudModulatedOp8888>;
// Vertex order and winding do not matter to the walker: it sorts by y and finds out which side the
// long edge is on. A triangle that crosses no row start, or whose middle vertex lies exactly on
// the long edge, draws nothing.
inline constexpr TriangleVariantFn DrawTriangleGouraud888 =
    &swtri::DrawTriangleWith<swtri::GouraudOp888>;
inline constexpr TriangleVariantFn DrawTriangleGouraudModulated888 =
    &swtri::DrawTriangleWith<swtri::GouraudModulatedOp888>;
// The Op's Pixel type sets both the column size and the row step, so the surface passed in must
// really have this pixel size; nothing in the call can detect a mismatch.
inline constexpr TriangleVariantFn DrawTriangleGouraud565 =
    &swtri::DrawTriangleWith<swtri::GouraudOp565>;
inline constexpr TriangleVariantFn DrawTriangleGouraudModulated565 =
    &swtri::DrawTriangleWith<swtri::GouraudModulatedOp565>;
// For an Op with kColour, channels are stepped in truncated 16.16 arithmetic. A channel going from
// 0 to 255 over 10 rows steps by 1671167 a row, one unit below the exact 25.5 (1671168), so the
// last value can fall slightly short of the vertex colour.
inline constexpr TriangleVariantFn DrawTriangleGouraud555 =
    &swtri::DrawTriangleWith<swtri::GouraudOp555>;
inline constexpr TriangleVariantFn DrawTriangleGouraudModulated555 =
    &swtri::DrawTriangleWith<swtri::GouraudModulatedOp555>;

// Textured variants on 32-bit ARGB destinations (0x8888); entries 0x10 and
// 0x11 hold the opaque copies of the 0x888 group.
inline constexpr TriangleVariantFn DrawTriangleTexModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<2>>;
// The template index follows the names as a sum of flags: 1 for Linear, 2 for Modulated, 4 for
// Gouraud and 8 for Alpha. This one is 1 + 2 = 3. A wrong index still compiles, since all variants
// share one function type, and would only show in the pixels drawn.
inline constexpr TriangleVariantFn DrawTriangleTexLinearModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<3>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraud8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<4>>;
inline constexpr TriangleVariantFn DrawTriangleTexLinearGouraud8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<5>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<6>>;
inline constexpr TriangleVariantFn DrawTriangleTexLinearGouraudModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<7>>;
// From here to index 15 the eight flag combinations repeat with 8 added.
inline constexpr TriangleVariantFn DrawTriangleTexAlpha8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<8>>;
inline constexpr TriangleVariantFn DrawTriangleTexLinearAlpha8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<9>>;
inline constexpr TriangleVariantFn DrawTriangleTexAlphaModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<10>>;
inline constexpr TriangleVariantFn DrawTriangleTexLinearAlphaModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<11>>;
inline constexpr TriangleVariantFn DrawTriangleTexAlphaGouraud8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<12>>;
inline constexpr TriangleVariantFn DrawTriangleTexLinearAlphaGouraud8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<13>>;
inline constexpr TriangleVariantFn DrawTriangleTexAlphaGouraudModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<14>>;
// All four flags are set: 1 + 2 + 4 + 8 = 15.
inline constexpr TriangleVariantFn DrawTriangleTexLinearAlphaGouraudModulated8888 =
    &swtri::DrawTriangleWith<swtri::TexOp8888<15>>;

// The opaque copies under their first names.
inline constexpr TriangleVariantFn DrawTriangleTexLinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<1>>;

// Textured variants named by their features: Blend, Gouraud, Modulated,
// Bilinear, then the format.
inline constexpr TriangleVariantFn DrawTriangleTex888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<0>>;
// This has the same index as DrawTriangleTexLinear888, so the two pointers compare equal. Change
// both together, or the two names stop meaning the same variant.
inline constexpr TriangleVariantFn DrawTriangleTexBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<1>>;
// Bilinear stands last in these names although it is the lowest flag, so names and indices do not
// sort alike: Modulated is 2 and ModulatedBilinear is 3.
inline constexpr TriangleVariantFn DrawTriangleTexModulated888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<2>>;
inline constexpr TriangleVariantFn DrawTriangleTexModulatedBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<3>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraud888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<4>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<5>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulated888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<6>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulatedBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<7>>;
// Blend takes the place that Alpha has in the 0x8888 names, the flag worth 8.
inline constexpr TriangleVariantFn DrawTriangleTexBlend888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<8>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<9>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulated888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<10>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulatedBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<11>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraud888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<12>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<13>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulated888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<14>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulatedBilinear888 =
    &swtri::DrawTriangleWith<swtri::TexOp888<15>>;

// The 565 group has a name for each index from 0 to 15, with the same flag values as the 888
// group.
inline constexpr TriangleVariantFn DrawTriangleTex565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<0>>;
inline constexpr TriangleVariantFn DrawTriangleTexBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<1>>;
inline constexpr TriangleVariantFn DrawTriangleTexModulated565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<2>>;
inline constexpr TriangleVariantFn DrawTriangleTexModulatedBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<3>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraud565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<4>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<5>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulated565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<6>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulatedBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<7>>;
// Blend alone is 8; adding Bilinear gives 9 and adding Modulated gives 10.
inline constexpr TriangleVariantFn DrawTriangleTexBlend565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<8>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<9>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulated565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<10>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulatedBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<11>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraud565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<12>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<13>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulated565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<14>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulatedBilinear565 =
    &swtri::DrawTriangleWith<swtri::TexOp565<15>>;

// The 555 group repeats the 565 numbering, so the same feature name has the same index in both and
// only the Op template differs.
inline constexpr TriangleVariantFn DrawTriangleTex555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<0>>;
inline constexpr TriangleVariantFn DrawTriangleTexBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<1>>;
inline constexpr TriangleVariantFn DrawTriangleTexModulated555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<2>>;
inline constexpr TriangleVariantFn DrawTriangleTexModulatedBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<3>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraud555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<4>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<5>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulated555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<6>>;
inline constexpr TriangleVariantFn DrawTriangleTexGouraudModulatedBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<7>>;
// Even indices are the variants without Bilinear, and each is followed by its Bilinear partner one
// higher, here 8 and 9.
inline constexpr TriangleVariantFn DrawTriangleTexBlend555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<8>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<9>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulated555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<10>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendModulatedBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<11>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraud555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<12>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<13>>;
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulated555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<14>>;
// The highest index, 8 + 4 + 2 + 1 = 15. A further feature would need a flag worth 16 and Ops that
// accept it.
inline constexpr TriangleVariantFn DrawTriangleTexBlendGouraudModulatedBilinear555 =
    &swtri::DrawTriangleWith<swtri::TexOp555<15>>;

}  // namespace Kovra
