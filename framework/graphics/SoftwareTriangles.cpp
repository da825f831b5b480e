// The rasteriser's entry point for images: walks a triangle strip, clips each
// triangle to the clip rectangle, converts the polygon to 16.16 once and draws
// it as a fan through the variant dispatcher.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"
#include "framework/swtri/SWTriSource.h"

namespace Kovra {

namespace {

// Widest texture the 16.16 texel positions can address, and the texel count
// that still fits a signed 32-bit index.
constexpr int64_t kMaxTextureWidth = 32767;
constexpr int64_t kMaxTexelCount = (int64_t{1} << 31) - 1;

int32_t ClampTo(int64_t value, int64_t low, int64_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return static_cast<int32_t>(value);
}

// trunc(value * 65536) formed in double precision, saturated to low..high.
// The bounds are whole numbers, so a product below low (or not a number)
// truncates to low or less and one above high to high or more: the product
// is compared before it is truncated, by the conversion itself.
int32_t ToFixed(double value, int64_t low, int64_t high) {
  const double scaled = value * 65536.0;
  if (!(scaled >= static_cast<double>(low))) return static_cast<int32_t>(low);
  if (scaled > static_cast<double>(high)) return static_cast<int32_t>(high);
  return static_cast<int32_t>(static_cast<int64_t>(scaled));
}

bool Inside(const TriVertex& p, float left, float right, float top, float bottom) {
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

#if KOVRA_SWTRI_SSE2
// The four vertices of a strip's quad tested against the clip and converted
// to 16.16 a whole vertex at a time, giving the bits of Inside and of the
// per-field conversion: the compares fail for NaN as the scalar ones do, and
// ToFixed's saturation is max(scaled, low) then min(.., high), max passing
// its second operand on NaN. That holds for low <= high within 32 bits,
// which the caller checks for the positions (a clip beyond +-32767 pixels
// takes the scalar path); the texture positions' limits are the int32 ones.
class QuadConverter {
 public:
  QuadConverter(float left, float right, float top, float bottom, int64_t xLow, int64_t xHigh,
                int64_t yLow, int64_t yHigh, double texWidth, double texHeight, bool textured,
                bool vertexColours)
      : low_(_mm_setr_ps(left, top, 0.0f, 0.0f)),
        high_(_mm_setr_ps(right, bottom, 0.0f, 0.0f)),
        fixedLow_(_mm_setr_pd(static_cast<double>(xLow), static_cast<double>(yLow))),
        fixedHigh_(_mm_setr_pd(static_cast<double>(xHigh), static_cast<double>(yHigh))),
        texScale_(_mm_setr_pd(texWidth * 65536.0, texHeight * 65536.0)),
        textured_(textured),
        vertexColours_(vertexColours) {}

  // Whether all four vertices p[0..3] lie inside the clip (a vertex on a
  // limit counts as inside).
  KOVRA_SWTRI_INLINE bool Inside(const TriVertex* p) const {
    __m128 in = InsideLanes(p[0]);
    in = _mm_and_ps(in, InsideLanes(p[1]));
    in = _mm_and_ps(in, InsideLanes(p[2]));
    in = _mm_and_ps(in, InsideLanes(p[3]));
    return (_mm_movemask_ps(in) & 3) == 3;
  }

  // The 16.16 forms of the four vertices p[0..3], all inside the clip;
  // bit k of the result is set when vertex k is usable (its texture
  // position is finite).
  KOVRA_SWTRI_INLINE int Convert(const TriVertex* p, FixedVertex (&quad)[4]) const {
    if (textured_) {
      return vertexColours_ ? Convert<true, true>(p, quad) : Convert<true, false>(p, quad);
    }
    return vertexColours_ ? Convert<false, true>(p, quad) : Convert<false, false>(p, quad);
  }

 private:
  template <bool kTextured, bool kColours>
  KOVRA_SWTRI_INLINE int Convert(const TriVertex* p, FixedVertex (&quad)[4]) const {
    [[maybe_unused]] __m128 finite[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m128 xyuv = _mm_loadu_ps(&p[k].x);
      const __m128d scale = _mm_set1_pd(65536.0);
      __m128d xy = _mm_mul_pd(_mm_cvtps_pd(xyuv), scale);
      xy = _mm_min_pd(_mm_max_pd(xy, fixedLow_), fixedHigh_);
      const __m128i position = _mm_cvttpd_epi32(xy);
      const __m128i zero = _mm_setzero_si128();
      __m128i colour = zero;
      if constexpr (kColours) {
        // Bytes b g r a to 32-bit lanes a r g b, each shifted up 16 bits.
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(p[k].color));
        colour = _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(bytes, zero));
        colour = _mm_shuffle_epi32(colour, _MM_SHUFFLE(0, 1, 2, 3));
      }
      __m128i texel = zero;
      if constexpr (kTextured) {
        // x - x is 0 exactly for a finite x, NaN otherwise.
        finite[k] = _mm_cmpeq_ps(_mm_sub_ps(xyuv, xyuv), _mm_setzero_ps());
        __m128d uv = _mm_cvtps_pd(_mm_movehl_ps(xyuv, xyuv));
        // One product: scaling by 65536 (a power of two, far from the
        // double range's ends here) commutes with rounding, so this is the
        // scalar path's (position * size) * 65536 bit for bit.
        uv = _mm_mul_pd(uv, texScale_);
        uv = _mm_min_pd(_mm_max_pd(uv, _mm_set1_pd(static_cast<double>(INT32_MIN))),
                        _mm_set1_pd(static_cast<double>(INT32_MAX)));
        texel = _mm_cvttpd_epi32(uv);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&quad[k].x),
                       _mm_unpacklo_epi64(position, colour));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&quad[k].g),
                       _mm_unpacklo_epi64(_mm_unpackhi_epi64(colour, colour), texel));
    }
    if constexpr (kTextured) {
      // One test for the usual quad whose texture positions are all finite.
      const __m128 all =
          _mm_and_ps(_mm_and_ps(finite[0], finite[1]), _mm_and_ps(finite[2], finite[3]));
      if ((_mm_movemask_ps(all) & 0xC) == 0xC) return 0xF;
      int usable = 0;
      for (int k = 0; k < 4; ++k) usable |= ((_mm_movemask_ps(finite[k]) & 0xC) == 0xC) << k;
      return usable;
    }
    return 0xF;
  }

  KOVRA_SWTRI_INLINE __m128 InsideLanes(const TriVertex& p) const {
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x)));
    return _mm_and_ps(_mm_cmpge_ps(xy, low_), _mm_cmple_ps(xy, high_));
  }

  __m128 low_, high_;
  __m128d fixedLow_, fixedHigh_, texScale_;
  bool textured_, vertexColours_;
};

static_assert(offsetof(TriVertex, y) == 4 && offsetof(TriVertex, u) == 8 &&
              offsetof(TriVertex, v) == 12);
static_assert(offsetof(FixedVertex, g) == 16 && sizeof(FixedVertex) == 32);
#else
int32_t ClampByte(int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }
#endif

// What every triangle of a call shares: its variants, destination, texture,
// colour and clip, and the limits of the conversion to 16.16.
struct Call {
  const TriVertex* vertices;
  TriangleVariantFn draw, drawQuad;
  void* destPixels;
  uint32_t destPitch;
  TextureInfo info;
  ModulateColor mod;
  RasterClip rasterClip;
  float left, right, top, bottom;
  int64_t xLow, xHigh, yLow, yHigh;
  double texWidth, texHeight;
  bool textured, vertexColours;

  void Draw(const FixedVertex* v) const {
    draw(v, destPixels, destPitch, &info, &mod, &rasterClip);
  }

  bool Inside(int k) const { return Kovra::Inside(vertices[k], left, right, top, bottom); }

  // 16.16 form of a vertex; false when its texture position is not finite.
  // Every field is written one by one (attributes a variant does not use
  // are 0): clearing the record first costs a block fill per vertex.
  bool Convert(const TriVertex& p, FixedVertex& f) const {
    f.x = ToFixed(p.x, xLow, xHigh);
    f.y = ToFixed(p.y, yLow, yHigh);
    const uint32_t c = vertexColours ? p.color : 0;
    f.a = static_cast<int32_t>(((c >> 24) & 0xFF) << 16);
    f.r = static_cast<int32_t>(((c >> 16) & 0xFF) << 16);
    f.g = static_cast<int32_t>(((c >> 8) & 0xFF) << 16);
    f.b = static_cast<int32_t>((c & 0xFF) << 16);
    f.u = 0;
    f.v = 0;
    if (textured) {
      if (!std::isfinite(p.u) || !std::isfinite(p.v)) return false;
      f.u = ToFixed(texWidth * static_cast<double>(p.u), INT32_MIN, INT32_MAX);
      f.v = ToFixed(texHeight * static_cast<double>(p.v), INT32_MIN, INT32_MAX);
    }
    return true;
  }
};

// The quads of a strip (four vertices from an even one): whether one lies
// wholly inside the clip, and its drawing.
class QuadDrawer {
 public:
  explicit QuadDrawer(const Call& call)
      : call_(call)
#if KOVRA_SWTRI_SSE2
        ,
        quads_(call.left, call.right, call.top, call.bottom, call.xLow, call.xHigh, call.yLow,
               call.yHigh, call.texWidth, call.texHeight, call.textured, call.vertexColours),
        wholeVertices_(call.xLow <= call.xHigh && call.yLow <= call.yHigh)
#endif
  {
  }

  KOVRA_SWTRI_INLINE bool Inside(int k) const {
#if KOVRA_SWTRI_SSE2
    if (wholeVertices_) return quads_.Inside(&call_.vertices[k]);
#endif
    return call_.Inside(k) && call_.Inside(k + 1) && call_.Inside(k + 2) && call_.Inside(k + 3);
  }

  // The two triangles of the quad at strip vertex k, inside the clip, in
  // one call: an upright sprite is then drawn as one rectangle. The pixels
  // are those of the two triangles either way.
  KOVRA_SWTRI_INLINE void Draw(int k) const {
    // Converted straight into place: a record copied out of a cache right
    // after its fields were written would wait for those stores to retire,
    // which costs more than converting again.
    FixedVertex quad[4];
    int usable = 0;
#if KOVRA_SWTRI_SSE2
    if (wholeVertices_) {
      usable = quads_.Convert(&call_.vertices[k], quad);
    } else
#endif
    {
      for (int m = 0; m < 4; ++m) usable |= call_.Convert(call_.vertices[k + m], quad[m]) << m;
    }
    if (usable == 0xF) {
      call_.drawQuad(quad, call_.destPixels, call_.destPitch, &call_.info, &call_.mod,
                     &call_.rasterClip);
      return;
    }
    // Each triangle whose corners are all usable is drawn alone.
    if ((usable & 0x7) == 0x7) call_.Draw(quad);
    if ((usable & 0xE) == 0xE) {
      const FixedVertex odd[3] = {quad[1], quad[3], quad[2]};
      call_.Draw(odd);
    }
  }

 private:
  const Call& call_;
#if KOVRA_SWTRI_SSE2
  const QuadConverter quads_;
  const bool wholeVertices_;
#endif
};

// Every triangle of a strip of count vertices: quads wholly inside the clip
// in one go, other triangles inside it straight from the cache of converted
// vertices, the rest cut by the clipper and drawn as fans.
__attribute__((noinline)) void DrawStrip(const Call& call, const QuadDrawer& quads, int count) {
  // Strip vertices wholly inside the clip, converted once for the (up to)
  // three triangles that share them: slot k % 3 holds vertex k.
  struct Converted {
    int vertex = -1;
    bool usable = false;
    FixedVertex fixed;
  };
  Converted converted[3];

  ClipVertexPool pool;
  const TriVertex* polygon[kClipListSize];
  FixedVertex fixed[kClipListSize];

  // Strip vertex k in 16.16 through the cache; false when it is not usable.
  auto fixedAt = [&](int k, FixedVertex& out) {
    Converted& c = converted[k % 3];
    if (c.vertex != k) {
      c.vertex = k;
      c.usable = call.Convert(call.vertices[k], c.fixed);
    }
    out = c.fixed;
    return c.usable;
  };

  for (int i = 0; i + 3 <= count; ++i) {
    if ((i & 1) == 0 && i + 4 <= count && quads.Inside(i)) {
      quads.Draw(i);
      ++i;
      continue;
    }
    // Odd strip triangles swap their last two vertices to keep the winding.
    const int corner[3] = {i, i + ((i & 1) ? 2 : 1), i + ((i & 1) ? 1 : 2)};
    // A triangle wholly inside the clip (a vertex on a limit counts as
    // inside, as in the clipper) comes out of the clipper as it went in;
    // small sprites mostly are, so they skip its four passes. The
    // comparisons also fail for a coordinate that is not finite, which
    // the clipper then drops.
    if (call.Inside(corner[0]) && call.Inside(corner[1]) && call.Inside(corner[2])) {
      FixedVertex tri[3];
      bool usable = true;
      for (int k = 0; k < 3; ++k) usable = fixedAt(corner[k], tri[k]) && usable;
      if (!usable) continue;
      call.Draw(tri);
      continue;
    }

    const TriVertex* triangle[3] = {&call.vertices[corner[0]], &call.vertices[corner[1]],
                                    &call.vertices[corner[2]]};
    const int n =
        ClipPolygonToRect(pool, polygon, triangle, call.left, call.right, call.top, call.bottom);
    if (n < 3) continue;
    bool usable = true;
    for (int k = 0; k < n && usable; ++k) usable = call.Convert(*polygon[k], fixed[k]);
    if (!usable) continue;

    // A fan around the first vertex; the variants leave the records alone.
    for (int m = 1; m + 1 < n; ++m) {
      const FixedVertex tri[3] = {fixed[0], fixed[m], fixed[m + 1]};
      call.Draw(tri);
    }
  }
}

}  // namespace

void SoftwareDrawTriangles(const TriVertex* vertices, int count, MemoryImage* texture,
                           const Color& colour, int drawMode, const Rect& clip, void* destPixels,
                           uint32_t destPitch, int destFormat, bool linearBlend,
                           bool vertexColours) {
  // The additive and multiply modes have no software triangle path.
  if (drawMode != 0) return;
  if (vertices == nullptr || count < 3 || destPixels == nullptr) return;
  if (clip.width <= 0 || clip.height <= 0) return;

  Call call;
  call.vertices = vertices;
  call.destPixels = destPixels;
  call.destPitch = destPitch;
  call.vertexColours = vertexColours;
  // The clip reaches x + width and y + height: with the fill rule excluding
  // right and bottom ends, this is what makes a triangle covering the clip
  // fill its last column and row.
  const int64_t clipRight = int64_t{clip.x} + clip.width;
  const int64_t clipBottom = int64_t{clip.y} + clip.height;
  call.rasterClip = RasterClip{clip.x, clip.y, ClampTo(clipRight, INT32_MIN, INT32_MAX),
                               ClampTo(clipBottom, INT32_MIN, INT32_MAX)};
  call.left = static_cast<float>(clip.x);
  call.top = static_cast<float>(clip.y);
  call.right = static_cast<float>(clipRight);
  call.bottom = static_cast<float>(clipBottom);
  // Converted positions stay inside the clip even where a cut lands a
  // rounding step beyond its limit.
  call.xLow = std::max<int64_t>(int64_t{clip.x} * 65536, INT32_MIN);
  call.xHigh = std::min<int64_t>(clipRight * 65536, INT32_MAX);
  call.yLow = std::max<int64_t>(int64_t{clip.y} * 65536, INT32_MIN);
  call.yHigh = std::min<int64_t>(clipBottom * 65536, INT32_MAX);

#if KOVRA_SWTRI_SSE2
  // The colour's four channels at once: compared with opaque white, and
  // clamped to 0..255 by saturating packs, then put in a r g b order.
  static_assert(sizeof(Color) == 16 && offsetof(Color, red) == 0 && offsetof(Color, alpha) == 12);
  const __m128i rgba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&colour.red));
  const bool modulate = _mm_movemask_epi8(_mm_cmpeq_epi32(rgba, _mm_set1_epi32(255))) != 0xFFFF;
  const __m128i zero = _mm_setzero_si128();
  __m128i clamped = _mm_packus_epi16(_mm_packs_epi32(rgba, rgba), zero);
  clamped = _mm_unpacklo_epi16(_mm_unpacklo_epi8(clamped, zero), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&call.mod),
                   _mm_shuffle_epi32(clamped, _MM_SHUFFLE(2, 1, 0, 3)));
#else
  const bool modulate = !(colour == Color::OpaqueWhite);
  call.mod = ModulateColor{ClampByte(colour.alpha), ClampByte(colour.red), ClampByte(colour.green),
                           ClampByte(colour.blue)};
#endif

  call.textured = texture != nullptr;
  bool alpha = false;
  call.info = TextureInfo{nullptr, 0, 0};
  call.texWidth = 0.0;
  call.texHeight = 0.0;
  if (call.textured) {
    texture->CommitBits();
    alpha = texture->HasAlpha || texture->HasTrans || linearBlend;
    const int64_t width = texture->GetWidth();
    const int64_t height = texture->GetHeight();
    // A texture the fixed-point walk cannot address is refused.
    if (width <= 0 || height <= 0 || width > kMaxTextureWidth || width * height > kMaxTexelCount) {
      return;
    }
    const uint32_t* bits = texture->GetBits();
    if (bits == nullptr) return;
    call.info =
        TextureInfo{bits, static_cast<int32_t>(width), static_cast<int32_t>(width * height)};
    call.texWidth = static_cast<double>(width);
    call.texHeight = static_cast<double>(height);
  }

  // The variant is the same for every triangle of the call.
  const int index =
      TriangleVariantIndex(call.textured, alpha, vertexColours, modulate, destFormat, linearBlend);
  if (index < 0) return;
  call.draw = TriangleVariantTable[index];
  call.drawQuad = QuadVariantTable[index];

  const QuadDrawer quads(call);
  // A strip of one quad inside the clip, as a sprite is, goes straight to
  // it.
  if (count == 4 && quads.Inside(0)) {
    quads.Draw(0);
    return;
  }
  DrawStrip(call, quads, count);
}

}  // namespace Kovra
