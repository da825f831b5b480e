// The triangle variant table and its dispatcher. The table is built at
// compile time, so it is full before any code runs and is never written:
// several threads may draw into different images at once.
#include <cstddef>

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriVariants.h"

namespace Kovra {

namespace {

// Only the members that modulate the vertex colours change the vertices; the
// others are walked straight from the caller's records.
static_assert(!swtri::kKeepsVertices<swtri::GouraudModulatedOp8888> &&
              !swtri::kKeepsVertices<swtri::GouraudModulatedOp888> &&
              !swtri::kKeepsVertices<swtri::GouraudModulatedOp565> &&
              !swtri::kKeepsVertices<swtri::GouraudModulatedOp555>);
static_assert(swtri::kKeepsVertices<swtri::GouraudOp8888> &&
              swtri::kKeepsVertices<swtri::GouraudOp565> &&
              swtri::kKeepsVertices<swtri::TexOp8888<15>> &&
              swtri::kKeepsVertices<swtri::TexOp555<15>>);

// The variant for table index I: bit 0 bilinear, bit 1 modulate, bit 2 vertex
// colours, bit 3 alpha (texture blending), bit 4 textured, bits 5-6 the group.
template <unsigned I>
constexpr TriangleVariantFn VariantAt() {
  constexpr unsigned kGroup = I & 0x60;
  constexpr unsigned K = I & 0x0F;
  constexpr bool kTextured = (I & kVariantTextured) != 0;
  constexpr bool kVertexColours = (I & kVariantVertexColours) != 0;
  constexpr bool kModulate = (I & kVariantModulate) != 0;
  if constexpr (!kTextured) {
    // Untextured entries ignore linear blend and alpha; without vertex
    // colours there is nothing to draw.
    if constexpr (kGroup == 0x00) {
      if constexpr (!kVertexColours)
        return DrawTriangleEmpty32;
      else if constexpr (kModulate)
        return DrawTriangleGouraudModulated8888;
      else
        return DrawTriangleGouraud8888;
    } else if constexpr (kGroup == 0x20) {
      if constexpr (!kVertexColours)
        return DrawTriangleEmpty32;
      else if constexpr (kModulate)
        return DrawTriangleGouraudModulated888;
      else
        return DrawTriangleGouraud888;
    } else if constexpr (kGroup == 0x40) {
      if constexpr (!kVertexColours)
        return DrawTriangleNoFill16;
      else if constexpr (kModulate)
        return DrawTriangleGouraudModulated565;
      else
        return DrawTriangleGouraud565;
    } else {
      if constexpr (!kVertexColours)
        return DrawTriangleNoFill16;
      else if constexpr (kModulate)
        return DrawTriangleGouraudModulated555;
      else
        return DrawTriangleGouraud555;
    }
  } else if constexpr (kGroup == 0x00) {
    // Plain and bilinear copies write alpha 255 in both 32-bit groups.
    if constexpr (K < 2)
      return &swtri::DrawTriangleWith<swtri::TexOp888<K>>;
    else
      return &swtri::DrawTriangleWith<swtri::TexOp8888<K>>;
  } else if constexpr (kGroup == 0x20) {
    return &swtri::DrawTriangleWith<swtri::TexOp888<K>>;
  } else if constexpr (kGroup == 0x40) {
    return &swtri::DrawTriangleWith<swtri::TexOp565<K>>;
  } else {
    return &swtri::DrawTriangleWith<swtri::TexOp555<K>>;
  }
}

}  // namespace

#define KOVRA_VARIANTS8(n)                                                                \
  VariantAt<(n) + 0>(), VariantAt<(n) + 1>(), VariantAt<(n) + 2>(), VariantAt<(n) + 3>(), \
      VariantAt<(n) + 4>(), VariantAt<(n) + 5>(), VariantAt<(n) + 6>(), VariantAt<(n) + 7>()

constinit const TriangleVariantFn TriangleVariantTable[128] = {
    KOVRA_VARIANTS8(0x00), KOVRA_VARIANTS8(0x08), KOVRA_VARIANTS8(0x10), KOVRA_VARIANTS8(0x18),
    KOVRA_VARIANTS8(0x20), KOVRA_VARIANTS8(0x28), KOVRA_VARIANTS8(0x30), KOVRA_VARIANTS8(0x38),
    KOVRA_VARIANTS8(0x40), KOVRA_VARIANTS8(0x48), KOVRA_VARIANTS8(0x50), KOVRA_VARIANTS8(0x58),
    KOVRA_VARIANTS8(0x60), KOVRA_VARIANTS8(0x68), KOVRA_VARIANTS8(0x70), KOVRA_VARIANTS8(0x78),
};

#undef KOVRA_VARIANTS8

void InitTriangleVariantTable() {}

int TriangleVariantIndex(int textured, int alpha, int vertexColours, int modulate, int destFormat,
                         int linearBlend) {
  int group;
  switch (destFormat) {
    case kDest8888:
      group = 0x00;
      break;
    case kDest888:
      group = kVariantGroup888;
      break;
    case kDest565:
      group = kVariantGroup565;
      break;
    case kDest555:
      group = kVariantGroup555;
      break;
    default:
      return -1;
  }
  // Only the low byte of a flag counts.
  auto set = [](int flag) { return (flag & 0xFF) != 0; };
  int index = group;
  if (set(linearBlend)) index |= kVariantLinearBlend;
  if (set(modulate)) index |= kVariantModulate;
  if (set(vertexColours)) index |= kVariantVertexColours;
  if (set(alpha)) index |= kVariantAlpha;
  if (set(textured)) index |= kVariantTextured;
  return index;
}

void DrawTriangleVariant(int textured, int alpha, int vertexColours, int modulate,
                         const FixedVertex* v, void* destPixels, uint32_t destPitch,
                         const TextureInfo* tex, const ModulateColor* mod, int destFormat,
                         int linearBlend, const RasterClip* clip) {
  const int index =
      TriangleVariantIndex(textured, alpha, vertexColours, modulate, destFormat, linearBlend);
  if (index < 0) return;
  const TriangleVariantFn fn = TriangleVariantTable[index];
  if (fn != nullptr) fn(v, destPixels, destPitch, tex, mod, clip);
}

}  // namespace Kovra
