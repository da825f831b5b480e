// Speed work on the rasteriser must keep every pixel. These checksums pin the
// output of every variant table entry and of the strip driver on scenes built
// from a fixed seed: small triangles, spans along one texel row (axis-aligned
// sprites at their own size, sample points on texel centres and between
// them), large and clipped triangles, slivers, and wild coordinates, over
// random destinations with their guard bands. Positions are multiples of
// powers of two, so the scenes themselves are exact on every compiler.
//
// When a change is meant to alter the pixels, the failure message lists the
// checksums the code now gives, ready to replace the tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core_surface.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"
#include "framework/swtri/SWTri.h"

namespace {

using namespace Kovra;
using raster_test::GuardedSurface;

// Scene numbers from the raw output of the standard engine (fully specified,
// unlike the library's distributions).
class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}
  uint32_t Any() { return static_cast<uint32_t>(engine_()); }
  int Range(int low, int high) {  // low..high
    return low + static_cast<int>(Any() % static_cast<uint32_t>(high - low + 1));
  }
  bool OneIn(int n) { return Any() % static_cast<uint32_t>(n) == 0; }

  // A texel or destination word of any alpha class: transparent, at most
  // the skip limit, translucent, near opaque, opaque.
  uint32_t Word() {
    const uint32_t rgb = Any() & 0xFFFFFFu;
    switch (Range(0, 7)) {
      case 0:
        return rgb;
      case 1:
        return rgb | (static_cast<uint32_t>(Range(1, 8)) << 24);
      case 2:
        return rgb | (static_cast<uint32_t>(Range(9, 239)) << 24);
      case 3:
        return rgb | (static_cast<uint32_t>(Range(240, 254)) << 24);
      case 4:
      case 5:
        return rgb | 0xFF000000u;
      default:
        return Any();
    }
  }

 private:
  std::mt19937 engine_;
};

template <class Pixel>
uint64_t Checksum(const std::vector<Pixel>& pixels, uint64_t h = 1469598103934665603ull) {
  for (Pixel p : pixels) {
    for (size_t b = 0; b < sizeof(Pixel); ++b) {
      h ^= (static_cast<uint64_t>(p) >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Every pixel of the surface, its guard band included.
template <class Pixel>
std::vector<Pixel> Everything(const GuardedSurface<Pixel>& s) {
  std::vector<Pixel> out;
  const int g = GuardedSurface<Pixel>::kGuard;
  const int stride = static_cast<int>(s.pitch() / sizeof(Pixel));
  for (int y = -g; y < s.height() + g; ++y) {
    for (int x = -g; x < stride - g; ++x) out.push_back(s.At(x, y));
  }
  return out;
}

// A texel position for a texture side of n texels: whole texels around the
// texture, with a fraction from those the filters treat specially.
int32_t TexelPosition(Dice& dice, int n) {
  static constexpr int32_t kFractions[] = {0, 0x8000, 0x7FFF, 0x8001, 0xFFFF, 1, 0x4000, 0xC000};
  const int32_t fraction = dice.OneIn(3) ? dice.Range(0, 0xFFFF) : kFractions[dice.Range(0, 7)];
  return dice.Range(-3, n + 3) * 65536 + fraction;
}

FixedVertex RandomVertex(Dice& dice, int w, int h, int tw, int th) {
  FixedVertex v{};
  v.x = dice.Range(-8 * 16, (w + 8) * 16) * 4096;
  v.y = dice.Range(-8 * 16, (h + 8) * 16) * 4096;
  v.u = TexelPosition(dice, tw);
  v.v = TexelPosition(dice, th);
  if (dice.OneIn(10)) {
    v.a = static_cast<int32_t>(dice.Any());
    v.r = static_cast<int32_t>(dice.Any());
    v.g = static_cast<int32_t>(dice.Any());
    v.b = static_cast<int32_t>(dice.Any());
  } else {
    const uint32_t c = dice.Word();
    v.a = static_cast<int32_t>((c >> 24) << 16);
    v.r = static_cast<int32_t>(((c >> 16) & 0xFF) << 16);
    v.g = static_cast<int32_t>(((c >> 8) & 0xFF) << 16);
    v.b = static_cast<int32_t>((c & 0xFF) << 16);
  }
  return v;
}

// The triangles of one scene for a w x h destination and a tw x th texture.
std::vector<FixedVertex> TableTriangles(Dice& dice, int w, int h, int tw, int th) {
  std::vector<FixedVertex> out;
  for (int n = 0; n < 14; ++n) {
    FixedVertex v[3] = {RandomVertex(dice, w, h, tw, th), RandomVertex(dice, w, h, tw, th),
                        RandomVertex(dice, w, h, tw, th)};
    switch (n % 7) {
      case 0:
      case 1:  // small, around the first vertex
        for (int k = 1; k < 3; ++k) {
          v[k].x = v[0].x + dice.Range(-6 * 16, 6 * 16) * 4096;
          v[k].y = v[0].y + dice.Range(-6 * 16, 6 * 16) * 4096;
        }
        break;
      case 2:
      case 3: {  // half of an axis-aligned square of side 2^k, one texel per pixel
        const int32_t side = (1 << dice.Range(0, 5)) * 65536;
        const int32_t height = dice.OneIn(2) ? (1 << dice.Range(0, 4)) * 65536
                                             : dice.Range(1, 24) * 65536 + dice.Range(0, 0xFFFF);
        v[0].x = dice.Range(-8, w + 4) * 65536 + (dice.OneIn(2) ? 0x8000 : dice.Range(0, 0xFFFF));
        v[0].y = dice.Range(-8, h + 4) * 65536 + (dice.OneIn(2) ? 0x8000 : dice.Range(0, 0xFFFF));
        // Often whole texels at the vertex: with the vertex half a pixel
        // from the pixel centres, every sample point is a texel centre.
        if (dice.OneIn(2)) v[0].u &= ~0xFFFF;
        if (dice.OneIn(2)) v[0].v &= ~0xFFFF;
        v[1] = v[0];
        v[1].x += side;
        v[1].u += side;
        v[2] = v[0];
        v[2].y += height;
        v[2].v += dice.OneIn(2) ? height : dice.Range(-2, 2) * 65536;
        if (dice.OneIn(2)) std::swap(v[0], v[1]);
        if (dice.OneIn(2)) {  // the lower-right half
          v[2].x = v[1].x;
          v[2].u = v[1].u;
        }
        if (dice.OneIn(12)) v[0].u = v[1].u = v[2].u = static_cast<int32_t>(0x7FFF8000u);
        if (n % 7 == 3 && dice.OneIn(2)) {
          // Inside the texture with the corner on whole texels and half a
          // pixel off the pixel centres: every sample point is a texel
          // centre.
          const int32_t du = dice.Range(0, tw) * 65536 - v[0].u;
          const int32_t dv = dice.Range(0, th) * 65536 - v[0].v;
          for (FixedVertex& p : v) {
            p.x = (p.x & ~0xFFFF) | 0x8000;
            p.y = (p.y & ~0xFFFF) | 0x8000;
            p.u += du;
            p.v += dv;
          }
        }
        break;
      }
      case 4:  // large
        break;
      case 5:  // a sliver
        v[2].x = v[0].x + dice.Range(-2, 2);
        v[2].y = v[0].y + dice.Range(-64, 64) * 65536;
        break;
      default: {  // wild
        const int k = dice.Range(0, 2);
        v[k].x = static_cast<int32_t>(dice.Any());
        v[(k + 1) % 3].y = static_cast<int32_t>(dice.Any());
        const int m = dice.Range(0, 2);
        v[m].u = static_cast<int32_t>(dice.Any() | 1);
        break;
      }
    }
    out.insert(out.end(), v, v + 3);
  }
  return out;
}

template <class Pixel>
uint64_t DrawTableScene(int index, Dice& dice) {
  const int w = 37, h = 29;
  GuardedSurface<Pixel> s(w, h);
  const bool opaque = dice.OneIn(2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s.At(x, y) = static_cast<Pixel>(opaque ? (dice.Word() | 0xFF000000u) : dice.Word());
    }
  }
  const int tw = dice.Range(1, 24), th = dice.Range(1, 24);
  std::vector<uint32_t> texels(static_cast<size_t>(tw) * th);
  for (uint32_t& t : texels) t = dice.Word();
  TextureInfo tex{texels.data(), tw, tw * th};
  if (dice.OneIn(8)) tex.texelCount = dice.Range(0, tw * th);
  ModulateColor mod{dice.Range(-20, 280), dice.Range(-20, 280), dice.Range(-20, 280),
                    dice.Range(-20, 280)};
  if (dice.OneIn(4)) mod = ModulateColor{255, 255, 255, 255};
  const ModulateColor* modPointer = dice.OneIn(10) ? nullptr : &mod;
  RasterClip clip = s.clip();
  if (dice.OneIn(2)) {
    clip.left = dice.Range(0, 8);
    clip.top = dice.Range(0, 8);
    clip.right = dice.Range(clip.left, w);
    clip.bottom = dice.Range(clip.top, h);
  }
  const std::vector<FixedVertex> triangles = TableTriangles(dice, w, h, tw, th);
  for (size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    TriangleVariantTable[index](&triangles[t], s.pixels(), s.pitch(), &tex, modPointer, &clip);
  }
  EXPECT_TRUE(s.GuardIntact()) << "entry " << index;
  return Checksum(Everything(s));
}

std::string Table(const std::vector<uint64_t>& values) {
  std::string out;
  char buffer[32];
  for (size_t i = 0; i < values.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "0x%016llxull,%s",
                  static_cast<unsigned long long>(values[i]), i % 3 == 2 ? "\n" : " ");
    out += buffer;
  }
  return out;
}

// One checksum per table entry, each over its own scenes.
constexpr uint64_t kTableChecksums[128] = {
    0xa31aeac66ae4573bull, 0x1138c13e9144e251ull, 0xb1f3a23d6f84f6aaull, 0x59b6aa030a4d932cull,
    0xe8a0af52caa26f3aull, 0x48c951819e903d16ull, 0xdbd3434fe5ed451cull, 0xb63d49fd32c9d08dull,
    0x17d36281c6880b92ull, 0x0ab45d1a3b5edf72ull, 0x71d188f9ae724223ull, 0x5ef7ad1e36553629ull,
    0x4e48e754bd65383aull, 0xea8ee6844c432af6ull, 0x9f1ad224f74bfb50ull, 0xc0b2b5e4e2aba143ull,
    0x7345cdcd5bdc611bull, 0xd11475a5b3047b38ull, 0xf63bf254404acf85ull, 0x35be4df3d8ed7fc9ull,
    0x7692bb3277b6981eull, 0x416599d24a7c2fa9ull, 0xaac247c66fd69e66ull, 0x6ab81bd693995fc6ull,
    0x788b6f133d56cb19ull, 0x1cc6697a6656b617ull, 0x3d23663d8500a58aull, 0xbcda848c1d26d196ull,
    0xbab912764349eefdull, 0x87769b6e4bfc72b8ull, 0x63dd882360b1b0c3ull, 0x5b6620f21944083aull,
    0xd50254459959c2eeull, 0x3356cb8c8d58c85bull, 0x485e0f814b0c6f37ull, 0x192636c7f937fdafull,
    0xb49d25fe23c32d1full, 0xf879508b256ff6ccull, 0x38dffb8e03ac4326ull, 0xf1aa40c73938f49dull,
    0xc94312b5fb8a3c76ull, 0xe33056dd367b9caaull, 0xd80115d4fd6e255cull, 0x8f0584c2adbbc5c5ull,
    0x1c2f7d0353b13fdcull, 0x8c97139af8da8e79ull, 0x225f4f0cd1a4aef0ull, 0xaf1ada0bb4c786f2ull,
    0xccfa28397a0f5189ull, 0xb81c109e8ed3fbeeull, 0x7932e02f116f24d3ull, 0xa438c3d182b8f9c6ull,
    0x38e309ad17346ef0ull, 0x42d788451fdec4fbull, 0x757f22b9e315abf5ull, 0xc047872cc13b5aa1ull,
    0xe1d91a0d9538341dull, 0xdc42b251ecf2b39aull, 0x34e88aa776aaddf3ull, 0x1b41ff05951cd911ull,
    0xa589a3b1c919ce25ull, 0x1806de23bb66123full, 0xb1bfdbbf28fcb8e1ull, 0x8c94b1fa6fdb58caull,
    0xf50ac1720cfbe888ull, 0x91aea2b92483dd37ull, 0x8a1aee19633de633ull, 0xafaa67dcd5355e04ull,
    0x3abe2376bd448f9eull, 0x0ba8f179c390c756ull, 0x13d7480f60962276ull, 0x3bacabc093269048ull,
    0xdc785a8446b28ca5ull, 0xf4f2b503a88faa07ull, 0x66a0901f0484e738ull, 0x3468445ece4ea871ull,
    0x6f61cd6459247205ull, 0x3df0381d78440553ull, 0x825a24028c6f940dull, 0xdf79ff9e82129cd2ull,
    0xcd8f97383138508full, 0x6c353416066c7112ull, 0xeb62e19694cf7840ull, 0xb8f5a6d870905f3cull,
    0x03029d199a185edeull, 0xbcd92dc4c66ab206ull, 0x5af6402313966cf0ull, 0xce54dcbb3d4e14a9ull,
    0x97066adb831fe1deull, 0xd3d4458391191781ull, 0x508fd6e4f97788deull, 0x1863f7feae928f1bull,
    0xf8ba82bfb296ac0eull, 0x414110c973afe1e2ull, 0xf52682161e5db295ull, 0x343b87be7b02b269ull,
    0xdf85b47f5b92cdf8ull, 0x00af6e76c9f43b13ull, 0xe072792d99a1afabull, 0xce510a5b52cc2596ull,
    0x81335a0a1f0c6696ull, 0xbd7156a076d25d6full, 0xa49e1c5b5c595cc3ull, 0x50af5cad8ddde4dfull,
    0x26a4a41614db891dull, 0x15d4f6f6dad29141ull, 0x32ee520e73fd89d6ull, 0xb5f0df04e1f9ce13ull,
    0x8194515a00b7afa9ull, 0xb4b231f07e54b0b8ull, 0xdd414620833da357ull, 0x4416c394a4ec8227ull,
    0x6101502cb78d755full, 0x4c6d98efa89868dcull, 0xc981461789360ba7ull, 0xe00c26231063352bull,
    0xc9ce9b499c8faa21ull, 0xe935ebb65f72532aull, 0x749fe4d907735fc4ull, 0xdc148fac5ef03768ull,
    0x888906dd33d60963ull, 0x8ce731b5fb019fa4ull, 0xa1d1d8f408339379ull, 0x07d1ebb3a3fcb0ebull,
    0xb81b914d1681ed76ull, 0xf4928a04ea8e107eull, 0x0fe407f9f9274fc6ull, 0x19f43c89c332c90full,
};

TEST(OutputLock, EveryVariantTableEntryKeepsItsPixels) {
  std::vector<uint64_t> actual;
  for (int index = 0; index < 128; ++index) {
    Dice dice(static_cast<uint32_t>(1000 + index));
    uint64_t h = 0;
    for (int scene = 0; scene < 6; ++scene) {
      h = h * 31 + ((index & 0x40) != 0 ? DrawTableScene<uint16_t>(index, dice)
                                        : DrawTableScene<uint32_t>(index, dice));
    }
    actual.push_back(h);
  }
  const std::vector<uint64_t> expected(std::begin(kTableChecksums), std::end(kTableChecksums));
  int changed = 0;
  for (int index = 0; index < 128; ++index) {
    if (actual[index] != expected[index]) ++changed;
    EXPECT_EQ(actual[index], expected[index]) << "table entry 0x" << std::hex << index;
  }
  if (changed > 0) ADD_FAILURE() << "checksums now:\n" << Table(actual);
}

// ---- The strip driver ------------------------------------------------------

struct DriverCase {
  int format;
  int textureKind;  // 0 none, 1 opaque, 2 with alpha
};

const DriverCase kDriverCases[] = {
    {0x8888, 0}, {0x8888, 1}, {0x8888, 2}, {0x888, 0}, {0x888, 1}, {0x888, 2},
    {0x565, 0},  {0x565, 1},  {0x565, 2},  {0x555, 0}, {0x555, 1}, {0x555, 2},
};

// Strips through the driver with every combination of linear blending,
// vertex colours and constant colour: sprites at pixel centres with one texel
// per pixel (whole, clipped, power-of-two sides at any fraction), quads at
// sixteenths of a pixel, and five-vertex strips, some with a texture position
// that is not finite.
template <class Pixel>
uint64_t DrawDriverScene(const DriverCase& c, Dice& dice) {
  const int w = 45, h = 33;
  GuardedSurface<Pixel> s(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s.At(x, y) = static_cast<Pixel>(dice.OneIn(2) ? (dice.Word() | 0xFF000000u) : dice.Word());
    }
  }
  const int tw = 1 << dice.Range(0, 6), th = dice.Range(1, 40);
  std::vector<uint32_t> texels(static_cast<size_t>(tw) * th);
  for (uint32_t& t : texels) t = c.textureKind == 1 ? (dice.Any() | 0xFF000000u) : dice.Word();
  auto texture = std::make_unique<MemoryImage>(nullptr);
  texture->SetBits(texels.data(), tw, th, true);
  MemoryImage* image = c.textureKind == 0 ? nullptr : texture.get();

  Rect clip(0, 0, w, h);
  if (dice.OneIn(2)) {
    clip.x = dice.Range(0, 6);
    clip.y = dice.Range(0, 6);
    clip.width = dice.Range(1, w - clip.x);
    clip.height = dice.Range(1, h - clip.y);
  }
  const Color colours[3] = {Color::OpaqueWhite, Color(255, 200, 150, 200),
                            Color(255, 255, 255, 128)};
  uint64_t sum = 0;
  for (int features = 0; features < 12; ++features) {
    const bool linear = (features & 1) != 0;
    const bool vertexColours = (features & 2) != 0;
    const Color& colour = colours[features >> 2];
    for (int n = 0; n < 6; ++n) {
      std::vector<TriVertex> strip;
      const int kind = n % 3;
      if (kind < 2) {
        // A quad; kind 0 at pixel centres with whole texels, kind 1 at any
        // sixteenth with texel positions at any 64th.
        const int side = kind == 0 ? dice.Range(1, 20) : 1 << dice.Range(0, 5);
        const int sideY = dice.Range(1, 20);
        const float x0 = kind == 0 ? dice.Range(-6, w) - 0.5f : dice.Range(-6 * 16, w * 16) / 16.0f;
        const float y0 = kind == 0 ? dice.Range(-6, h) - 0.5f : dice.Range(-6 * 16, h * 16) / 16.0f;
        const float su = (kind == 0 ? dice.Range(-2, tw) : dice.Range(-2 * 64, tw * 64) / 64.0f);
        const float sv = (kind == 0 ? dice.Range(-2, th) : dice.Range(-2 * 64, th * 64) / 64.0f);
        const float u0 = su / tw, v0 = sv / th;
        const float u1 = (su + side) / tw, v1 = (sv + sideY) / th;
        const float x1 = x0 + side, y1 = y0 + sideY;
        strip = {{x0, y0, u0, v0, dice.Word()},
                 {x1, y0, u1, v0, dice.Word()},
                 {x0, y1, u0, v1, dice.Word()},
                 {x1, y1, u1, v1, dice.Word()}};
      } else {
        for (int k = 0; k < 5; ++k) {
          strip.push_back({dice.Range(-10 * 16, (w + 10) * 16) / 16.0f,
                           dice.Range(-10 * 16, (h + 10) * 16) / 16.0f,
                           dice.Range(-64, 128) / 64.0f, dice.Range(-64, 128) / 64.0f,
                           dice.Word()});
        }
        if (dice.OneIn(4)) strip[dice.Range(0, 4)].u = std::numeric_limits<float>::infinity();
      }
      SoftwareDrawTriangles(strip.data(), static_cast<int>(strip.size()), image, colour, 0, clip,
                            s.pixels(), s.pitch(), c.format, linear, vertexColours);
    }
    sum = sum * 31 + Checksum(Everything(s));
  }
  EXPECT_TRUE(s.GuardIntact()) << "format 0x" << std::hex << c.format;
  return sum;
}

constexpr uint64_t kDriverChecksums[std::size(kDriverCases)] = {
    0x7fb727241108ad4full, 0x48eb9a17444a9f1full, 0x4a46d42b03a43e16ull, 0x2f857bc29e6adcf5ull,
    0x7345728d4f59f830ull, 0x8d37ece4a1be65d1ull, 0xacdf456aa80eac29ull, 0x12356fd3c03afb21ull,
    0x7f39613e70b49dc8ull, 0x4e5fefe6535cc1b9ull, 0x6e25b5f48411a3a9ull, 0x5722c1ca3123ca77ull,
};

TEST(OutputLock, StripDriverKeepsItsPixels) {
  std::vector<uint64_t> actual;
  for (size_t i = 0; i < std::size(kDriverCases); ++i) {
    const DriverCase& c = kDriverCases[i];
    Dice dice(static_cast<uint32_t>(77 + i));
    uint64_t h = 0;
    for (int scene = 0; scene < 8; ++scene) {
      h = h * 31 + (c.format == 0x565 || c.format == 0x555 ? DrawDriverScene<uint16_t>(c, dice)
                                                           : DrawDriverScene<uint32_t>(c, dice));
    }
    actual.push_back(h);
  }
  int changed = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != kDriverChecksums[i]) ++changed;
    EXPECT_EQ(actual[i], kDriverChecksums[i])
        << "format 0x" << std::hex << kDriverCases[i].format << std::dec << ", texture kind "
        << kDriverCases[i].textureKind;
  }
  if (changed > 0) ADD_FAILURE() << "checksums now:\n" << Table(actual);
}

}  // namespace
