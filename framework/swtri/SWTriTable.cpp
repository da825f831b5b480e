// The triangle variant table and its dispatcher. The table is built at
// compile time, so it is full before any code runs and is never written:
// several threads may draw into different images at once. Its functions are
// instantiated by format group in files of their own (SWTriInstances.h).
#include <cstddef>
#include <type_traits>

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriInstances.h"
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

// The Op of table index I: bit 0 bilinear, bit 1 modulate, bit 2 vertex
// colours, bit 3 alpha (texture blending), bit 4 textured, bits 5-6 the group.
template <unsigned I>
constexpr auto OpAt() {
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
        return std::type_identity<swtri::EmptyOp32>{};
      else if constexpr (kModulate)
        return std::type_identity<swtri::GouraudModulatedOp8888>{};
      else
        return std::type_identity<swtri::GouraudOp8888>{};
    } else if constexpr (kGroup == 0x20) {
      if constexpr (!kVertexColours)
        return std::type_identity<swtri::EmptyOp32>{};
      else if constexpr (kModulate)
        return std::type_identity<swtri::GouraudModulatedOp888>{};
      else
        return std::type_identity<swtri::GouraudOp888>{};
    } else if constexpr (kGroup == 0x40) {
      if constexpr (!kVertexColours)
        return std::type_identity<swtri::EmptyOp16>{};
      else if constexpr (kModulate)
        return std::type_identity<swtri::GouraudModulatedOp565>{};
      else
        return std::type_identity<swtri::GouraudOp565>{};
    } else {
      if constexpr (!kVertexColours)
        return std::type_identity<swtri::EmptyOp16>{};
      else if constexpr (kModulate)
        return std::type_identity<swtri::GouraudModulatedOp555>{};
      else
        return std::type_identity<swtri::GouraudOp555>{};
    }
  } else if constexpr (kGroup == 0x00) {
    // Plain and bilinear copies write alpha 255 in both 32-bit groups.
    if constexpr (K < 2)
      return std::type_identity<swtri::TexOp888<K>>{};
    else
      return std::type_identity<swtri::TexOp8888<K>>{};
  } else if constexpr (kGroup == 0x20) {
    return std::type_identity<swtri::TexOp888<K>>{};
  } else if constexpr (kGroup == 0x40) {
    return std::type_identity<swtri::TexOp565<K>>{};
  } else {
    return std::type_identity<swtri::TexOp555<K>>{};
  }
}

template <unsigned I>
using OpOf = typename decltype(OpAt<I>())::type;

template <unsigned I>
constexpr TriangleVariantFn VariantAt() {
  return &swtri::DrawTriangleWith<OpOf<I>>;
}

template <unsigned I>
constexpr TriangleVariantFn QuadVariantAt() {
  return &swtri::DrawQuadWith<OpOf<I>>;
}

}  // namespace

#define KOVRA_VARIANTS8(V, n)                                                         \
  V<(n) + 0>(), V<(n) + 1>(), V<(n) + 2>(), V<(n) + 3>(), V<(n) + 4>(), V<(n) + 5>(), \
      V<(n) + 6>(), V<(n) + 7>()

constinit const TriangleVariantFn TriangleVariantTable[128] = {
    KOVRA_VARIANTS8(VariantAt, 0x00), KOVRA_VARIANTS8(VariantAt, 0x08),
    KOVRA_VARIANTS8(VariantAt, 0x10), KOVRA_VARIANTS8(VariantAt, 0x18),
    KOVRA_VARIANTS8(VariantAt, 0x20), KOVRA_VARIANTS8(VariantAt, 0x28),
    KOVRA_VARIANTS8(VariantAt, 0x30), KOVRA_VARIANTS8(VariantAt, 0x38),
    KOVRA_VARIANTS8(VariantAt, 0x40), KOVRA_VARIANTS8(VariantAt, 0x48),
    KOVRA_VARIANTS8(VariantAt, 0x50), KOVRA_VARIANTS8(VariantAt, 0x58),
    KOVRA_VARIANTS8(VariantAt, 0x60), KOVRA_VARIANTS8(VariantAt, 0x68),
    KOVRA_VARIANTS8(VariantAt, 0x70), KOVRA_VARIANTS8(VariantAt, 0x78),
};

constinit const TriangleVariantFn QuadVariantTable[128] = {
    KOVRA_VARIANTS8(QuadVariantAt, 0x00), KOVRA_VARIANTS8(QuadVariantAt, 0x08),
    KOVRA_VARIANTS8(QuadVariantAt, 0x10), KOVRA_VARIANTS8(QuadVariantAt, 0x18),
    KOVRA_VARIANTS8(QuadVariantAt, 0x20), KOVRA_VARIANTS8(QuadVariantAt, 0x28),
    KOVRA_VARIANTS8(QuadVariantAt, 0x30), KOVRA_VARIANTS8(QuadVariantAt, 0x38),
    KOVRA_VARIANTS8(QuadVariantAt, 0x40), KOVRA_VARIANTS8(QuadVariantAt, 0x48),
    KOVRA_VARIANTS8(QuadVariantAt, 0x50), KOVRA_VARIANTS8(QuadVariantAt, 0x58),
    KOVRA_VARIANTS8(QuadVariantAt, 0x60), KOVRA_VARIANTS8(QuadVariantAt, 0x68),
    KOVRA_VARIANTS8(QuadVariantAt, 0x70), KOVRA_VARIANTS8(QuadVariantAt, 0x78),
};

#undef KOVRA_VARIANTS8

void InitTriangleVariantTable() {}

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
