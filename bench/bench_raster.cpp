// The software triangle rasteriser against pixman's transformed composite and
// SDL2's software renderer (SDL_RenderGeometry on a software renderer over a
// surface), all doing the same work in one run:
//   - Quad: a full-screen 1024 x 768 quad turned by 30 degrees about the
//     screen's centre, textured with a 512 x 512 ARGB picture (pixels/s,
//     counted as the pixels the quad covers on screen);
//   - Quads: 5,000 16 x 16 quads, each showing a 16 x 16 part of the picture
//     (triangles/s, two per quad).
// Ours runs per variant family (which table entries draw) and per
// destination format. Each of our runs carries counters x_pixman and x_sdl:
// its speed as a multiple of the matching competitor run (pixman nearest or
// bilinear OVER, SDL blend or copy on a surface of the same depth). At the
// end a table repeats them (with --benchmark_repetitions, the medians).
// Goals: at least 2 x SDL, and at least pixman's speed for the bilinear
// blend.
//
// Our pixels are straight ARGB; pixman takes premultiplied ones, converted
// once outside the timing. SDL's software geometry samples nearest texels
// whatever the texture's scale mode. The 16-bit formats are compared with
// competitors drawing into 5:6:5. The small quads are neither turned nor
// scaled, so pixman composites them without a transform (its fastest path),
// and SDL gets them all in one call; ours takes one call per quad, as the
// transformed blit of a particle does.
//
// Measured x_pixman of the Quads rows (medians of three runs of the whole
// table, pinned to one core of a shared 8-core machine; runs vary by about
// 10%, on a loaded machine up to 30%):
//                  8888  888   565   555
//   Copy           1.55  1.59  3.67  3.60
//   Alpha          0.99  1.13  1.77  1.74
//   AlphaModulated 1.03  1.16  1.44  1.44
//   LinearAlpha    0.95  1.06  1.46  1.43
//   LinearAlpha-
//   GouraudMod.    0.41  0.42  0.78  0.78
//   Gouraud        0.69  0.74  1.33  1.33
// Pixman composites each quad as one untransformed rectangle. Ours draws an
// upright sprite quad at one texel per pixel as one rectangle too: one
// set-up for both triangles' walks, then all rows in one call, four pixels
// a step along each texel row (bilinear sample points on texel centres
// read one texel each); a quad of corner colours that are not one affine
// function (the Gouraud rows, textured or not) is one rectangle with each
// row split at the diagonal. The same table before these paths (two
// triangles a quad, two pixels a step): 0.20-0.78 for 32 bits, 0.37-1.46
// for 16 bits. Pixman has no vertex colours: for the Gouraud rows its
// composite is still a plain copy-over of the picture, while ours steps
// four colour channels across every pixel, multiplies by them (and by the
// constant colour), filters and blends with the destination's own alpha;
// against SDL, which does that work, those rows run at 7x-10x. The Quad rows
// (one large turned quad, not upright) stay at 0.8x-2.7x.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"

#include "bench_common.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kTex = 512;
constexpr int kQuadSize = 16, kQuads = 5000;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

// ------------------------------------------------------------ inputs

using bench_common::Premultiplied;

std::vector<uint32_t> OpaquePicture(uint32_t seed) {
  return bench_common::OpaquePixels(kTex, kTex, seed);
}

// Soft blobs: opaque cores, translucent rims, transparent gaps, so that the
// blending variants meet every alpha class (skip, blend, opaque).
std::vector<uint32_t> AlphaPicture(uint32_t seed) {
  return bench_common::SoftBlobs(kTex, kTex, 64, 32.0, 0.6, seed);
}

std::unique_ptr<Kovra::MemoryImage> MakeTexture(const std::vector<uint32_t>& px) {
  auto img = std::make_unique<Kovra::MemoryImage>(nullptr);
  img->SetBits(px.data(), kTex, kTex, true);
  return img;
}

// The turned quad as the transformed blit builds it: corners about the
// centre, turned and scaled to 1024 x 768, placed at the screen's centre
// less half a pixel. Strip order.
struct Corner {
  float x, y, u, v;
};
std::vector<Corner> TurnedQuad() {
  Kovra::Matrix3x3 m;
  m.Scale(float(kScreenW) / kTex, float(kScreenH) / kTex);
  m.Rotate(float(kAngle));
  const float h = kTex / 2.0f;
  const Corner local[4] = {{-h, -h, 0, 0}, {h, -h, 1, 0}, {-h, h, 0, 1}, {h, h, 1, 1}};
  std::vector<Corner> out;
  for (const Corner& c : local) {
    const Kovra::FVector3 p = m.TransformVector3({c.x, c.y, 1.0f});
    out.push_back({p.x + kScreenW / 2.0f - 0.5f, p.y + kScreenH / 2.0f - 0.5f, c.u, c.v});
  }
  return out;
}

struct SmallQuad {
  int x, y;    // destination top-left pixel
  int sx, sy;  // picture top-left texel
};
std::vector<SmallQuad> SmallQuads() {
  std::mt19937 rng(12345);
  std::vector<SmallQuad> out;
  for (int i = 0; i < kQuads; ++i)
    out.push_back({int(rng() % (kScreenW - kQuadSize)), int(rng() % (kScreenH - kQuadSize)),
                   int(rng() % (kTex - kQuadSize)), int(rng() % (kTex - kQuadSize))});
  return out;
}

// The pixels the turned quad covers on screen (pixel centres at integers).
int64_t QuadPixels() {
  static const int64_t count = [] {
    const auto q = TurnedQuad();
    // Inside test against the quad's four edges (corners 0, 1, 3, 2 in turn).
    const Corner ring[4] = {q[0], q[1], q[3], q[2]};
    int64_t n = 0;
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) {
        bool inside = true;
        for (int e = 0; e < 4 && inside; ++e) {
          const Corner& a = ring[e];
          const Corner& b = ring[(e + 1) % 4];
          inside = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) >= 0;
        }
        n += inside;
      }
    return n;
  }();
  return count;
}

// ------------------------------------------------------------ results

// Competitors are registered first, so our runs find their rates.
using bench_common::Rates;

// A counter that reads as ours / theirs: items / theirRate per second of
// our own time is our rate over theirs.
void AddRatio(benchmark::State& state, const char* counter, const std::string& competitor,
              int64_t items) {
  const auto it = Rates().find(competitor);
  if (it == Rates().end() || it->second <= 0) return;
  state.counters[counter] =
      benchmark::Counter(double(items) / it->second, benchmark::Counter::kIsRate);
}

// ------------------------------------------------------------ ours

struct Family {
  const char* name;
  bool alphaPicture;  // texture with translucent texels (alpha bit)
  bool textured;
  bool linear;
  bool vertexColours;
  Kovra::Color colour;
  bool bilinearCompetitor;  // compared with pixman's bilinear filter
};

const Family kFamilies[] = {
    {"Copy", false, true, false, false, Kovra::Color::White, false},
    {"Alpha", true, true, false, false, Kovra::Color::White, false},
    {"AlphaModulated", true, true, false, false, Kovra::Color(255, 200, 150, 200), false},
    {"LinearAlpha", true, true, true, false, Kovra::Color::White, true},
    {"LinearAlphaGouraudModulated", true, true, true, true, Kovra::Color(255, 200, 150, 200), true},
    {"Gouraud", false, false, false, true, Kovra::Color::White, false},
};

struct Format {
  const char* name;
  int code;
  int bytes;
};
const Format kFormats[] = {{"8888", Kovra::PixelFormat_8888, 4},
                           {"888", Kovra::PixelFormat_888, 4},
                           {"565", Kovra::PixelFormat_565, 2},
                           {"555", Kovra::PixelFormat_555, 2}};

struct Destination {
  std::vector<uint32_t> words;  // 16-bit formats use the first half
  uint32_t pitch;
  explicit Destination(const Format& f)
      : words(size_t(kScreenW) * kScreenH, 0xFF304050u), pitch(uint32_t(kScreenW * f.bytes)) {}
};

constexpr uint32_t kVertexColours[4] = {0xFFFFFFFFu, 0xC0FF8040u, 0xE040C0FFu, 0xFF80FF80u};

std::string CompetitorFor(const char* scene, const Family& fam, const Format& fmt,
                          const char* library) {
  if (std::string(library) == "Pixman")
    return std::string(scene) + "/Pixman/" + (fmt.bytes == 2 ? "565" : "8888") + "/" +
           (fam.bilinearCompetitor ? "Bilinear" : "Nearest");
  return std::string(scene) + "/SDL/" + (fmt.bytes == 2 ? "565" : "8888") + "/" +
         (fam.name == std::string("Copy") ? "Copy"
          : fam.textured                  ? "Blend"
                                          : "Gouraud");
}

void OursQuad(benchmark::State& state, Family fam, Format fmt) {
  auto texture = MakeTexture(fam.alphaPicture ? AlphaPicture(2) : OpaquePicture(2));
  Destination dest(fmt);
  std::vector<Kovra::TriVertex> strip;
  int i = 0;
  for (const Corner& c : TurnedQuad()) strip.push_back({c.x, c.y, c.u, c.v, kVertexColours[i++]});
  const Kovra::Rect clip(0, 0, kScreenW, kScreenH);
  for (auto _ : state) {
    Kovra::SoftwareDrawTriangles(strip.data(), 4, fam.textured ? texture.get() : nullptr,
                                 fam.colour, 0, clip, dest.words.data(), dest.pitch, fmt.code,
                                 fam.linear, fam.vertexColours);
    benchmark::DoNotOptimize(dest.words.data());
    benchmark::ClobberMemory();
  }
  const int64_t items = state.iterations() * QuadPixels();
  state.SetItemsProcessed(items);
  AddRatio(state, "x_pixman", CompetitorFor("Quad", fam, fmt, "Pixman"), items);
  AddRatio(state, "x_sdl", CompetitorFor("Quad", fam, fmt, "SDL"), items);
}

void OursQuads(benchmark::State& state, Family fam, Format fmt) {
  auto texture = MakeTexture(fam.alphaPicture ? AlphaPicture(2) : OpaquePicture(2));
  Destination dest(fmt);
  const auto quads = SmallQuads();
  const Kovra::Rect clip(0, 0, kScreenW, kScreenH);
  const float step = float(kQuadSize) / kTex;
  std::vector<Kovra::TriVertex> strips;
  for (const SmallQuad& q : quads) {
    const float x0 = q.x - 0.5f, y0 = q.y - 0.5f, x1 = x0 + kQuadSize, y1 = y0 + kQuadSize;
    const float u0 = float(q.sx) / kTex, v0 = float(q.sy) / kTex;
    strips.push_back({x0, y0, u0, v0, kVertexColours[0]});
    strips.push_back({x1, y0, u0 + step, v0, kVertexColours[1]});
    strips.push_back({x0, y1, u0, v0 + step, kVertexColours[2]});
    strips.push_back({x1, y1, u0 + step, v0 + step, kVertexColours[3]});
  }
  for (auto _ : state) {
    // One call per quad, as a transformed blit of a particle makes it.
    for (size_t q = 0; q < quads.size(); ++q)
      Kovra::SoftwareDrawTriangles(&strips[q * 4], 4, fam.textured ? texture.get() : nullptr,
                                   fam.colour, 0, clip, dest.words.data(), dest.pitch, fmt.code,
                                   fam.linear, fam.vertexColours);
    benchmark::DoNotOptimize(dest.words.data());
    benchmark::ClobberMemory();
  }
  const int64_t items = state.iterations() * kQuads * 2;
  state.SetItemsProcessed(items);
  AddRatio(state, "x_pixman", CompetitorFor("Quads", fam, fmt, "Pixman"), items);
  AddRatio(state, "x_sdl", CompetitorFor("Quads", fam, fmt, "SDL"), items);
}

// The memory image's own entry on the same quad: no cost beyond the
// rasteriser's.
void OursBlitTransformed(benchmark::State& state) {
  auto texture = MakeTexture(AlphaPicture(2));
  Kovra::MemoryImage screen(nullptr);
  std::vector<uint32_t> background(size_t(kScreenW) * kScreenH, 0xFF304050u);
  screen.SetBits(background.data(), kScreenW, kScreenH, false);
  Kovra::Matrix3x3 m;
  m.Scale(float(kScreenW) / kTex, float(kScreenH) / kTex);
  m.Rotate(float(kAngle));
  const Kovra::Rect clip(0, 0, kScreenW, kScreenH), src(0, 0, kTex, kTex);
  for (auto _ : state) {
    screen.BlitTransformed(texture.get(), kScreenW / 2.0f, kScreenH / 2.0f, m, clip,
                           Kovra::Color::White, 0, src, true);
    benchmark::DoNotOptimize(screen.bits.get());
    benchmark::ClobberMemory();
  }
  const int64_t items = state.iterations() * QuadPixels();
  state.SetItemsProcessed(items);
  AddRatio(state, "x_pixman", "Quad/Pixman/8888/Bilinear", items);
  AddRatio(state, "x_sdl", "Quad/SDL/8888/Blend", items);
}

// ------------------------------------------------------------ pixman

struct PixmanScene {
  std::vector<uint32_t> screen32;
  std::vector<uint16_t> screen16;
  std::vector<uint32_t> picture;
  pixman_image_t* dst = nullptr;
  pixman_image_t* src = nullptr;
  PixmanScene(bool depth16, bool bilinear) : picture(Premultiplied(AlphaPicture(2))) {
    if (depth16) {
      screen16.assign(size_t(kScreenW) * kScreenH, 0x3210);
      dst = pixman_image_create_bits(PIXMAN_r5g6b5, kScreenW, kScreenH,
                                     reinterpret_cast<uint32_t*>(screen16.data()), kScreenW * 2);
    } else {
      screen32.assign(size_t(kScreenW) * kScreenH, 0xFF304050u);
      dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenW, kScreenH, screen32.data(),
                                     kScreenW * 4);
    }
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTex, kTex, picture.data(), kTex * 4);
    pixman_image_set_filter(src, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                            0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  }
  ~PixmanScene() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
};

void PixmanQuad(benchmark::State& state, bool depth16, bool bilinear) {
  PixmanScene scene(depth16, bilinear);
  // Destination -> picture: the inverse of scale-then-turn about the centres.
  const double c = std::cos(kAngle), s = std::sin(kAngle);
  const double sx = double(kTex) / kScreenW, sy = double(kTex) / kScreenH;
  const double m00 = c * sx, m01 = -s * sx, m10 = s * sy, m11 = c * sy;
  const double cx = kScreenW / 2.0, cy = kScreenH / 2.0;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(m00);
  t.matrix[0][1] = pixman_double_to_fixed(m01);
  t.matrix[0][2] = pixman_double_to_fixed(kTex / 2.0 - (m00 * cx + m01 * cy));
  t.matrix[1][0] = pixman_double_to_fixed(m10);
  t.matrix[1][1] = pixman_double_to_fixed(m11);
  t.matrix[1][2] = pixman_double_to_fixed(kTex / 2.0 - (m10 * cx + m11 * cy));
  pixman_image_set_transform(scene.src, &t);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, scene.src, nullptr, scene.dst, 0, 0, 0, 0, 0, 0,
                             kScreenW, kScreenH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * QuadPixels());
}

void PixmanQuads(benchmark::State& state, bool depth16, bool bilinear) {
  PixmanScene scene(depth16, bilinear);
  const auto quads = SmallQuads();
  for (auto _ : state) {
    for (const SmallQuad& q : quads)
      pixman_image_composite32(PIXMAN_OP_OVER, scene.src, nullptr, scene.dst, q.sx, q.sy, 0, 0, q.x,
                               q.y, kQuadSize, kQuadSize);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads * 2);
}

// ------------------------------------------------------------ SDL2

enum class SdlMode { Copy, Blend, Gouraud };

struct SdlScene {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SdlScene(bool depth16, SdlMode mode) {
    surface =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, depth16 ? 16 : 32,
                                       depth16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x30, 0x40, 0x50));
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) return;
    // Untextured geometry blends by the renderer's mode, as ours blends by
    // the vertex alpha.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (mode == SdlMode::Gouraud) return;
    const auto px = mode == SdlMode::Copy ? OpaquePicture(2) : AlphaPicture(2);
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kTex, kTex);
    if (texture == nullptr) return;
    SDL_UpdateTexture(texture, nullptr, px.data(), kTex * 4);
    SDL_SetTextureBlendMode(texture,
                            mode == SdlMode::Copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  }
  bool ok(SdlMode mode) const {
    return renderer != nullptr && (mode == SdlMode::Gouraud || texture != nullptr);
  }
  ~SdlScene() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
};

SDL_Color SdlColour(uint32_t argb) {
  return SDL_Color{Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24)};
}

void SdlQuad(benchmark::State& state, bool depth16, SdlMode mode) {
  SdlScene scene(depth16, mode);
  if (!scene.ok(mode)) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<SDL_Vertex> vertices;
  int i = 0;
  for (const Corner& c : TurnedQuad()) {
    // SDL samples at pixel centres: undo our half-pixel placement.
    const uint32_t colour = mode == SdlMode::Gouraud ? kVertexColours[i] : 0xFFFFFFFFu;
    vertices.push_back({{c.x + 0.5f, c.y + 0.5f}, SdlColour(colour), {c.u, c.v}});
    ++i;
  }
  const int indices[6] = {0, 1, 2, 1, 3, 2};
  if (SDL_RenderGeometry(scene.renderer, scene.texture, vertices.data(), 4, indices, 6) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (auto _ : state) {
    SDL_RenderGeometry(scene.renderer, scene.texture, vertices.data(), 4, indices, 6);
    SDL_RenderFlush(scene.renderer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * QuadPixels());
}

void SdlQuads(benchmark::State& state, bool depth16, SdlMode mode) {
  SdlScene scene(depth16, mode);
  if (!scene.ok(mode)) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const auto quads = SmallQuads();
  const float step = float(kQuadSize) / kTex;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  for (const SmallQuad& q : quads) {
    const int base = int(vertices.size());
    const float x0 = float(q.x), y0 = float(q.y), x1 = x0 + kQuadSize, y1 = y0 + kQuadSize;
    const float u0 = float(q.sx) / kTex, v0 = float(q.sy) / kTex;
    auto colour = [&](int k) {
      return SdlColour(mode == SdlMode::Gouraud ? kVertexColours[k] : 0xFFFFFFFFu);
    };
    vertices.push_back({{x0, y0}, colour(0), {u0, v0}});
    vertices.push_back({{x1, y0}, colour(1), {u0 + step, v0}});
    vertices.push_back({{x0, y1}, colour(2), {u0, v0 + step}});
    vertices.push_back({{x1, y1}, colour(3), {u0 + step, v0 + step}});
    for (int k : {0, 1, 2, 1, 3, 2}) indices.push_back(base + k);
  }
  if (SDL_RenderGeometry(scene.renderer, scene.texture, vertices.data(), int(vertices.size()),
                         indices.data(), int(indices.size())) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (auto _ : state) {
    // SDL's best: the whole list in one call.
    SDL_RenderGeometry(scene.renderer, scene.texture, vertices.data(), int(vertices.size()),
                       indices.data(), int(indices.size()));
    SDL_RenderFlush(scene.renderer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads * 2);
}

// ------------------------------------------------------------ reporting

std::vector<std::string>& OursOrder() {
  static std::vector<std::string> order;
  return order;
}

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-46s %14s %10s %10s\n", "ours", "items/s", "x pixman", "x SDL");
    for (const std::string& name : OursOrder()) {
      const auto rate = Rates().find(name);
      if (rate == Rates().end()) continue;
      std::printf("%-46s %14.4g %10.3f %10.3f\n", name.c_str(), rate->second, Get(pixman_, name),
                  Get(sdl_, name));
    }
  }

 protected:
  void Keep(const std::string& name, const Run& run) override {
    RateReporter::Keep(name, run);
    auto px = run.counters.find("x_pixman");
    if (px != run.counters.end()) pixman_[name] = double(px->second);
    auto sd = run.counters.find("x_sdl");
    if (sd != run.counters.end()) sdl_[name] = double(sd->second);
  }

 private:
  static double Get(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> pixman_;
  std::map<std::string, double> sdl_;
};

void RegisterAll() {
  // Competitors first: our runs read their rates.
  for (const char* scene : {"Quad", "Quads"}) {
    const bool quad = std::string(scene) == "Quad";
    for (bool depth16 : {false, true}) {
      const char* depth = depth16 ? "565" : "8888";
      for (bool bilinear : {false, true}) {
        const std::string name =
            std::string(scene) + "/Pixman/" + depth + "/" + (bilinear ? "Bilinear" : "Nearest");
        if (quad)
          benchmark::RegisterBenchmark(name.c_str(), PixmanQuad, depth16, bilinear);
        else
          benchmark::RegisterBenchmark(name.c_str(), PixmanQuads, depth16, bilinear);
      }
      for (SdlMode mode : {SdlMode::Copy, SdlMode::Blend, SdlMode::Gouraud}) {
        const char* modeName = mode == SdlMode::Copy    ? "Copy"
                               : mode == SdlMode::Blend ? "Blend"
                                                        : "Gouraud";
        const std::string name = std::string(scene) + "/SDL/" + depth + "/" + modeName;
        if (quad)
          benchmark::RegisterBenchmark(name.c_str(), SdlQuad, depth16, mode);
        else
          benchmark::RegisterBenchmark(name.c_str(), SdlQuads, depth16, mode);
      }
    }
  }
  for (const char* scene : {"Quad", "Quads"}) {
    const bool quad = std::string(scene) == "Quad";
    for (const Format& fmt : kFormats) {
      for (const Family& fam : kFamilies) {
        const std::string name = std::string(scene) + "/Ours/" + fmt.name + "/" + fam.name;
        OursOrder().push_back(name);
        if (quad)
          benchmark::RegisterBenchmark(name.c_str(), OursQuad, fam, fmt);
        else
          benchmark::RegisterBenchmark(name.c_str(), OursQuads, fam, fmt);
      }
    }
  }
  OursOrder().push_back("Quad/Ours/BlitTransformed/8888/LinearAlpha");
  benchmark::RegisterBenchmark("Quad/Ours/BlitTransformed/8888/LinearAlpha", OursBlitTransformed);
}

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter, RegisterAll);
}
