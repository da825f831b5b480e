// The 3D device's drawing paths over SDL's software renderer (SDL's dummy
// video driver, a 1024 x 768 back buffer), a whole scene per iteration:
//   - Upright: 400 alpha-blended quads of 64 x 64 texels from one atlas,
//     1:1 at whole pixels, as one triangle list (the batch a tiled picture
//     or a sprite sheet sends) and as one two-triangle strip per call;
//   - Turned: the same quads each turned by its own angle, one triangle
//     list, linear filtering;
//   - Mesh: eight warped grid meshes of 98 triangles over a 256 x 256
//     texture, one call each, as the engine sends an animation's chunks,
//     linear filtering;
//   - Sprites far apart: small turned sprites (24 x 24 texels from the
//     atlas) on a grid over the whole back buffer, none touching another,
//     200 (20 x 10) and 24 (6 x 4), as one triangle list and as one strip
//     per call, linear filtering: a call pays for the pixels its triangles
//     reach, not the box around them.
// Beside them the same pictures through the framework's 2D path (display
// image blits, 3D off) and, as the public library doing the same work, SDL
// itself on a software render target: 400 SDL_RenderCopy calls for the
// upright quads, SDL_RenderGeometry for the turned quads and the meshes.
//
// Every iteration clears to another colour than the last (the frame number
// in the low bits of blue). The device skips a scene that repeats the last one and
// draws only where the calls differ from it; a clear of another colour
// differs over the whole back buffer, so every scene is drawn whole. Scenes
// are not presented: the comparison is of drawing (the 2D path is measured
// without its present too). Before the runs, the batch of upright quads is
// read back against the one-call-each drawing, so that both do the same
// work; a warning line says where they part.
//
// Each case reports frames per second; a table at the end gives the time
// per frame and the ratios.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "platform/device3d.h"
#include "platform/surface.h"
#include "platform/window.h"

#include "bench_app.h"
#include "bench_common.h"

namespace {

using platform::ScreenVertex;

constexpr int kW = 1024, kH = 768;
constexpr int kQuads = 400;
constexpr int kQuad = 64;       // quad and atlas cell size
constexpr int kAtlas = 512;     // 8 x 8 cells
constexpr int kPicture = 256;   // the mesh's texture
constexpr int kMeshCells = 7;   // 7 x 7 cells: 98 triangles a chunk
constexpr int kMeshChunks = 8;  // 4 across, 2 down
constexpr double kPi = 3.14159265358979323846;

constexpr int kSprite = 24;  // a small sprite: the middle of an atlas cell

// ---- the pictures' geometry, shared by every path -------------------------------

struct Placement {
  int x, y;    // top-left pixel of the upright quad
  int sx, sy;  // its atlas cell
  double angle;
};

std::vector<Placement> Placements() {
  std::mt19937 rng(7);
  std::vector<Placement> out;
  for (int i = 0; i < kQuads; ++i) {
    const int cell = i % ((kAtlas / kQuad) * (kAtlas / kQuad));
    // Each turned quad its own angle, none a quarter turn.
    const double angle = 0.1 + i * (2 * kPi / kQuads) * 0.97;
    out.push_back({int(rng() % (kW - kQuad)), int(rng() % (kH - kQuad)),
                   (cell % (kAtlas / kQuad)) * kQuad, (cell / (kAtlas / kQuad)) * kQuad, angle});
  }
  return out;
}

// The small sprites: one in the middle of each cell of a grid `across` x
// `down` over the back buffer, each turned by its own angle; turned, one
// reaches at most 34 pixels across, and the cells are 51 x 76 pixels at the
// most of them (20 x 10), so no two come near each other.
std::vector<Placement> SpritePlacements(int across, int down) {
  std::vector<Placement> out;
  const int cells = (kAtlas / kQuad) * (kAtlas / kQuad);
  const int inset = (kQuad - kSprite) / 2;
  for (int row = 0; row < down; ++row) {
    for (int col = 0; col < across; ++col) {
      const int i = row * across + col;
      const int cell = i % cells;
      const int x = (2 * col + 1) * kW / (2 * across) - kSprite / 2;
      const int y = (2 * row + 1) * kH / (2 * down) - kSprite / 2;
      out.push_back({x, y, (cell % (kAtlas / kQuad)) * kQuad + inset,
                     (cell / (kAtlas / kQuad)) * kQuad + inset, 0.2 + i * 0.37});
    }
  }
  return out;
}

// White, so that the texels are drawn as they are.
ScreenVertex Vertex(float x, float y, float u, float v) {
  return ScreenVertex{x, y, 0, 1, 0xFFFFFFFFu, 0, u, v};
}

// A quad's corners in strip order (top left, top right, bottom left, bottom
// right), turned by `angle` about its centre or upright; pixel centres lie
// on integers, so an upright quad starts half a pixel before its first pixel.
// `size` x `size` texels from each placement's atlas corner, one to a pixel.
std::vector<ScreenVertex> Strips(const std::vector<Placement>& placements, int size, bool turned) {
  std::vector<ScreenVertex> out;
  const float half = float(size) / 2.0f;
  for (const Placement& p : placements) {
    const float cx = float(p.x) + half - 0.5f, cy = float(p.y) + half - 0.5f;
    const float c = turned ? float(std::cos(p.angle)) : 1.0f;
    const float s = turned ? float(std::sin(p.angle)) : 0.0f;
    const float u0 = float(p.sx) / kAtlas, v0 = float(p.sy) / kAtlas;
    const float u1 = float(p.sx + size) / kAtlas, v1 = float(p.sy + size) / kAtlas;
    const float corners[4][4] = {
        {-half, -half, u0, v0}, {half, -half, u1, v0}, {-half, half, u0, v1}, {half, half, u1, v1}};
    for (const auto& k : corners)
      out.push_back(Vertex(cx + k[0] * c - k[1] * s, cy + k[0] * s + k[1] * c, k[2], k[3]));
  }
  return out;
}

std::vector<ScreenVertex> QuadStrips(bool turned) { return Strips(Placements(), kQuad, turned); }

// Strips of four as a triangle list: each strip's two triangles, six
// vertices a quad.
std::vector<ScreenVertex> StripsAsList(const std::vector<ScreenVertex>& strips) {
  std::vector<ScreenVertex> out;
  for (size_t q = 0; q + 3 < strips.size(); q += 4)
    for (size_t k : {0, 1, 2, 2, 1, 3}) out.push_back(strips[q + k]);
  return out;
}

// The meshes, a triangle list each: a grid over the whole texture, about
// its own size on the screen, each vertex moved a few pixels as an
// animation's chunk is.
std::vector<std::vector<ScreenVertex>> MeshChunks() {
  std::vector<std::vector<ScreenVertex>> out;
  const float step = float(kPicture) / kMeshCells;
  for (int chunk = 0; chunk < kMeshChunks; ++chunk) {
    const float ox = float((chunk % 4) * kPicture), oy = float(96 + (chunk / 4) * 320);
    auto at = [&](int i, int j) {
      const float wx = 6.0f * float(std::sin(j * 0.9 + chunk));
      const float wy = 6.0f * float(std::cos(i * 0.8 + chunk * 0.5));
      return Vertex(ox + i * step + wx, oy + j * step + wy, float(i) / kMeshCells,
                    float(j) / kMeshCells);
    };
    std::vector<ScreenVertex> list;
    for (int j = 0; j < kMeshCells; ++j) {
      for (int i = 0; i < kMeshCells; ++i) {
        for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}})
          list.push_back(at(i + di, j + dj));
      }
    }
    out.push_back(std::move(list));
  }
  return out;
}

std::vector<uint32_t> AtlasTexels() {
  return bench_common::SoftBlobs(kAtlas, kAtlas, kQuad, 31.5, 0.7, 1);
}
std::vector<uint32_t> PictureTexels() { return bench_common::OpaquePixels(kPicture, kPicture, 2); }

// Each frame's clear colour differs from the last frame's, so that no scene
// repeats the last.
uint32_t ClearColour(int64_t frame) { return 0xFF203040u + uint32_t(frame & 15); }

// ---- the 3D device ------------------------------------------------------------

enum class Filter { Point, Linear };

// A window under SDL's dummy driver, the device on it and its two textures.
struct DeviceScene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Direct3D> d3d;
  std::unique_ptr<platform::Device3D> device;
  std::unique_ptr<platform::Texture3D> atlas;
  std::unique_ptr<platform::Texture3D> picture;
  bool ok = false;

  DeviceScene() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    platform::set_backend(platform::Backend::Sdl);
    platform::WindowConfig config;
    config.width = kW;
    config.height = kH;
    window = platform::create_window(config);
    if (!window) return;
    d3d = platform::create_direct3d(platform::d3d::kSdkVersion);
    if (!d3d) return;
    platform::PresentParameters p;
    p.back_buffer_width = kW;
    p.back_buffer_height = kH;
    p.window = window.get();
    if (d3d->create_device(p, device) != platform::d3d::D3D_OK) return;
    atlas = Texture(AtlasTexels(), kAtlas);
    picture = Texture(PictureTexels(), kPicture);
    ok = atlas && picture;
  }

  ~DeviceScene() {
    atlas.reset();
    picture.reset();
    device.reset();
    d3d.reset();
    window.reset();
  }

  std::unique_ptr<platform::Texture3D> Texture(const std::vector<uint32_t>& texels, int size) {
    std::unique_ptr<platform::Texture3D> t;
    if (device->create_texture(size, size, platform::TextureFormat::A8R8G8B8, t) !=
        platform::d3d::D3D_OK)
      return nullptr;
    platform::LockedRect rect;
    if (t->lock(rect) != platform::d3d::D3D_OK) return nullptr;
    for (int y = 0; y < size; ++y)
      std::memcpy(static_cast<uint8_t*>(rect.bits) + ptrdiff_t(y) * rect.pitch,
                  texels.data() + size_t(y) * size_t(size), size_t(size) * 4);
    t->unlock();
    return t;
  }

  // Opens a scene with the states the display sets for a blended draw of
  // `texture`, and clears it.
  void Begin(int64_t frame, platform::Texture3D* texture, Filter filter,
             platform::TextureAddress address) {
    using platform::RenderState;
    using platform::StageState;
    platform::Device3D& d = *device;
    d.begin_scene();
    d.set_render_state(RenderState::CullMode, platform::kCullNone);
    d.set_render_state(RenderState::Lighting, 0);
    d.set_render_state(RenderState::AlphaBlendEnable, 1);
    d.set_render_state(RenderState::SrcBlend, uint32_t(platform::Blend::SrcAlpha));
    d.set_render_state(RenderState::DestBlend, uint32_t(platform::Blend::InvSrcAlpha));
    d.set_texture_stage_state(0, StageState::ColorOp, platform::kTextureOpModulate);
    d.set_texture_stage_state(0, StageState::AlphaOp, platform::kTextureOpModulate);
    d.set_texture_stage_state(0, StageState::ColorArg2, platform::kTextureArgDiffuse);
    d.set_texture_stage_state(0, StageState::AlphaArg2, platform::kTextureArgDiffuse);
    const auto f = uint32_t(filter == Filter::Linear ? platform::TextureFilter::Linear
                                                     : platform::TextureFilter::Point);
    d.set_texture_stage_state(0, StageState::MinFilter, f);
    d.set_texture_stage_state(0, StageState::MagFilter, f);
    d.set_texture_stage_state(0, StageState::AddressU, uint32_t(address));
    d.set_texture_stage_state(0, StageState::AddressV, uint32_t(address));
    d.set_vertex_shader(platform::d3d::kScreenVertexFormat);
    d.set_texture(0, texture);
    d.clear(platform::d3d::kClearTarget, ClearColour(frame), 0, 0);
  }

  void Draw(platform::PrimitiveType type, const ScreenVertex* vertices, size_t count) {
    const uint32_t primitives =
        type == platform::PrimitiveType::TriangleList ? uint32_t(count / 3) : uint32_t(count - 2);
    device->draw_primitive_up(type, primitives, vertices, sizeof(ScreenVertex));
  }

  // The upright quads as one list or one strip per call.
  void UprightFrame(int64_t frame, const std::vector<ScreenVertex>& quads, bool batch) {
    Begin(frame, atlas.get(), Filter::Point, platform::TextureAddress::Clamp);
    if (batch) {
      Draw(platform::PrimitiveType::TriangleList, quads.data(), quads.size());
    } else {
      for (size_t q = 0; q < quads.size(); q += 4)
        Draw(platform::PrimitiveType::TriangleStrip, quads.data() + q, 4);
    }
    device->end_scene();
  }
};

// A run's frames as frames per second, and as the rate the table reads.
void CountFrames(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}

bool DeviceReady(benchmark::State& state, const DeviceScene& scene) {
  if (!scene.ok) state.SkipWithError("no 3D device");
  return scene.ok;
}

void UprightQuads(benchmark::State& state, bool batch) {
  DeviceScene scene;
  if (!DeviceReady(state, scene)) return;
  const std::vector<ScreenVertex> strips = QuadStrips(false);
  const std::vector<ScreenVertex> quads = batch ? StripsAsList(strips) : strips;
  int64_t frame = 0;
  scene.UprightFrame(frame++, quads, batch);  // the textures reach SDL outside the timing
  for (auto _ : state) scene.UprightFrame(frame++, quads, batch);
  CountFrames(state);
}

void BM_UprightBatch(benchmark::State& state) { UprightQuads(state, true); }
void BM_UprightEach(benchmark::State& state) { UprightQuads(state, false); }

void BM_TurnedBatch(benchmark::State& state) {
  DeviceScene scene;
  if (!DeviceReady(state, scene)) return;
  const std::vector<ScreenVertex> list = StripsAsList(QuadStrips(true));
  int64_t frame = 0;
  auto draw = [&] {
    scene.Begin(frame++, scene.atlas.get(), Filter::Linear, platform::TextureAddress::Clamp);
    scene.Draw(platform::PrimitiveType::TriangleList, list.data(), list.size());
    scene.device->end_scene();
  };
  draw();
  for (auto _ : state) draw();
  CountFrames(state);
}

void BM_Mesh(benchmark::State& state) {
  DeviceScene scene;
  if (!DeviceReady(state, scene)) return;
  const auto chunks = MeshChunks();
  int64_t frame = 0;
  auto draw = [&] {
    // A one-texture mesh is drawn wrapping, as the display sends it.
    scene.Begin(frame++, scene.picture.get(), Filter::Linear, platform::TextureAddress::Wrap);
    for (const auto& chunk : chunks)
      scene.Draw(platform::PrimitiveType::TriangleList, chunk.data(), chunk.size());
    scene.device->end_scene();
  };
  draw();
  for (auto _ : state) draw();
  CountFrames(state);
}

// The small turned sprites far apart, on a grid of state.range(0) x
// state.range(1), as one list or one strip per call.
void SpritesFar(benchmark::State& state, bool batch) {
  DeviceScene scene;
  if (!DeviceReady(state, scene)) return;
  const std::vector<ScreenVertex> strips =
      Strips(SpritePlacements(int(state.range(0)), int(state.range(1))), kSprite, true);
  const std::vector<ScreenVertex> list = StripsAsList(strips);
  int64_t frame = 0;
  auto draw = [&] {
    scene.Begin(frame++, scene.atlas.get(), Filter::Linear, platform::TextureAddress::Clamp);
    if (batch) {
      scene.Draw(platform::PrimitiveType::TriangleList, list.data(), list.size());
    } else {
      for (size_t q = 0; q < strips.size(); q += 4)
        scene.Draw(platform::PrimitiveType::TriangleStrip, strips.data() + q, 4);
    }
    scene.device->end_scene();
  };
  draw();
  for (auto _ : state) draw();
  CountFrames(state);
}

void BM_SpritesFarBatch(benchmark::State& state) { SpritesFar(state, true); }
void BM_SpritesFarEach(benchmark::State& state) { SpritesFar(state, false); }

// ---- the 2D path: the display's images, 3D off --------------------------------

struct Scene2D {
  std::unique_ptr<Kovra::KovraAppBase> app;
  std::unique_ptr<Kovra::DDImage> atlas;
  std::unique_ptr<Kovra::DDImage> picture;
  bool ok = false;

  Scene2D() {
    app = bench_app::MakeScreenApp(kW, kH, false);
    if (app->Is3DActive() || app->ddInterface->GetScreenImage() == nullptr) return;
    atlas = Image(AtlasTexels(), kAtlas);
    picture = Image(PictureTexels(), kPicture);
    ok = true;
  }

  std::unique_ptr<Kovra::DDImage> Image(const std::vector<uint32_t>& pixels, int size) {
    auto image = std::make_unique<Kovra::DDImage>(app->ddInterface);
    image->SetBits(pixels.data(), size, size, true);
    return image;
  }

  ~Scene2D() {
    atlas.reset();
    picture.reset();
    app.reset();
    platform::set_display_depth(0);
  }

  // Clears the screen to the frame's colour and sets `g` to filter or not.
  static void Begin(Kovra::Graphics& g, int64_t frame, bool linear) {
    const uint32_t c = ClearColour(frame);
    g.SetColor(Kovra::Color(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
    g.FillRect(0, 0, kW, kH);
    g.SetLinearBlend(linear);
  }
};

// Runs `draw(g, scene)` as the 2D path's frame, after the screen is
// cleared through g with filtering on or off.
template <typename Draw>
void Run2D(benchmark::State& state, bool linear, Draw draw) {
  Scene2D scene;
  if (!scene.ok) {
    state.SkipWithError("no 2D display");
    return;
  }
  int64_t frame = 0;
  auto once = [&] {
    Kovra::Graphics g(scene.app->ddInterface->GetScreenImage());
    Scene2D::Begin(g, frame++, linear);
    draw(g, scene);
  };
  once();
  for (auto _ : state) once();
  CountFrames(state);
}

void BM_Upright2D(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();
  Run2D(state, false, [&](Kovra::Graphics& g, Scene2D& scene) {
    for (const Placement& p : placements)
      g.DrawImage(scene.atlas.get(), p.x, p.y, Kovra::Rect(p.sx, p.sy, kQuad, kQuad));
  });
}

// `size` x `size` texels from each placement's atlas corner, turned about
// their centre, linear.
void Turned2D(benchmark::State& state, const std::vector<Placement>& placements, int size) {
  Run2D(state, true, [&](Kovra::Graphics& g, Scene2D& scene) {
    for (const Placement& p : placements) {
      const Kovra::Rect source(p.sx, p.sy, size, size);
      g.DrawImageRotatedF(scene.atlas.get(), float(p.x), float(p.y), p.angle, float(size) / 2.0f,
                          float(size) / 2.0f, &source);
    }
  });
}

void BM_Turned2D(benchmark::State& state) { Turned2D(state, Placements(), kQuad); }

void BM_Mesh2D(benchmark::State& state) {
  std::vector<std::vector<Kovra::TexturedVertex>> chunks;
  for (const auto& chunk : MeshChunks()) {
    std::vector<Kovra::TexturedVertex>& out = chunks.emplace_back();
    for (const ScreenVertex& v : chunk) out.push_back({v.x, v.y, v.u, v.v, 0});
  }
  Run2D(state, true, [&](Kovra::Graphics& g, Scene2D& scene) {
    for (const auto& chunk : chunks)
      g.DrawTexturedTriangles(scene.picture.get(), chunk.data(), int(chunk.size() / 3));
  });
}

void BM_SpritesFar2D(benchmark::State& state) {
  Turned2D(state, SpritePlacements(int(state.range(0)), int(state.range(1))), kSprite);
}

// ---- SDL on a software render target ------------------------------------------

struct SdlScene {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;
  SDL_Texture* atlas = nullptr;
  SDL_Texture* picture = nullptr;

  SdlScene() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) return;
    target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kW, kH);
    if (target == nullptr || SDL_SetRenderTarget(renderer, target) != 0) return;
    atlas = Texture(AtlasTexels(), kAtlas, SDL_ScaleModeNearest);
    picture = Texture(PictureTexels(), kPicture, SDL_ScaleModeLinear);
  }

  ~SdlScene() {
    for (SDL_Texture* t : {picture, atlas, target})
      if (t != nullptr) SDL_DestroyTexture(t);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }

  bool ok() const { return atlas != nullptr && picture != nullptr; }

  SDL_Texture* Texture(const std::vector<uint32_t>& texels, int size, SDL_ScaleMode scale) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
    if (t == nullptr) return nullptr;
    SDL_UpdateTexture(t, nullptr, texels.data(), size * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, scale);
    return t;
  }

  void Clear(int64_t frame) {
    const uint32_t c = ClearColour(frame);
    SDL_SetRenderDrawColor(renderer, Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255);
    SDL_RenderClear(renderer);
  }
};

// The device's vertices as SDL's, whose pixel centres lie at +0.5.
std::vector<SDL_Vertex> SdlVertices(const std::vector<ScreenVertex>& list) {
  std::vector<SDL_Vertex> out;
  for (const ScreenVertex& v : list)
    out.push_back({{v.x + 0.5f, v.y + 0.5f}, {255, 255, 255, 255}, {v.u, v.v}});
  return out;
}

// Runs `draw(scene, frame)` on SDL's renderer, carried out before the
// iteration ends.
template <typename Draw>
void RunSdl(benchmark::State& state, Draw draw) {
  SdlScene scene;
  if (!scene.ok()) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  int64_t frame = 0;
  auto once = [&] {
    scene.Clear(frame);
    draw(scene);
    SDL_RenderFlush(scene.renderer);
    ++frame;
  };
  once();
  for (auto _ : state) once();
  CountFrames(state);
}

void BM_UprightSdlCopies(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();
  RunSdl(state, [&](SdlScene& scene) {
    for (const Placement& p : placements) {
      const SDL_Rect source{p.sx, p.sy, kQuad, kQuad}, dest{p.x, p.y, kQuad, kQuad};
      SDL_RenderCopy(scene.renderer, scene.atlas, &source, &dest);
    }
  });
}

void BM_TurnedSdlGeometry(benchmark::State& state) {
  const std::vector<SDL_Vertex> list = SdlVertices(StripsAsList(QuadStrips(true)));
  RunSdl(state, [&](SdlScene& scene) {
    SDL_RenderGeometry(scene.renderer, scene.atlas, list.data(), int(list.size()), nullptr, 0);
  });
}

void BM_MeshSdlGeometry(benchmark::State& state) {
  std::vector<std::vector<SDL_Vertex>> chunks;
  for (const auto& chunk : MeshChunks()) chunks.push_back(SdlVertices(chunk));
  RunSdl(state, [&](SdlScene& scene) {
    for (const auto& chunk : chunks)
      SDL_RenderGeometry(scene.renderer, scene.picture, chunk.data(), int(chunk.size()), nullptr,
                         0);
  });
}

BENCHMARK(BM_UprightBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UprightEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upright2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UprightSdlCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnedBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turned2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnedSdlGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mesh2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshSdlGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesFarBatch)->Args({20, 10})->Args({6, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesFarEach)->Args({20, 10})->Args({6, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesFar2D)->Args({20, 10})->Args({6, 4})->Unit(benchmark::kMillisecond);

// ---- the same work --------------------------------------------------------------

// Reads back the batch of upright quads and the one-call-each drawing of
// them (the same clear colour) and says where they part.
void CheckUprightBatch() {
  DeviceScene scene;
  if (!scene.ok) {
    std::printf("warning: no 3D device; the upright batch was not checked\n");
    return;
  }
  const std::vector<ScreenVertex> strips = QuadStrips(false);
  int w = 0, h = 0;
  scene.UprightFrame(0, StripsAsList(strips), true);
  const std::vector<uint32_t> batch = scene.device->read_back_buffer(w, h);
  scene.UprightFrame(0, strips, false);
  const std::vector<uint32_t> each = scene.device->read_back_buffer(w, h);
  if (batch.size() != size_t(kW) * kH || each.size() != batch.size()) {
    std::printf("warning: the back buffer could not be read; the upright batch was not checked\n");
    return;
  }
  int apart = 0;
  for (size_t i = 0; i < batch.size(); ++i) apart += batch[i] != each[i];
  const bench_common::FrameDifference d =
      bench_common::CompareFrames(batch.data(), each.data(), batch.size());
  if (apart == 0) {
    std::printf("upright quads: the batch reads back the same pixels as one call each\n");
  } else {
    std::printf(
        "warning: the batch of upright quads reads back %d pixels other than one call each "
        "(%d by more than 3, largest channel difference %d)\n",
        apart, d.far, d.largest);
  }
}

// ---- the table ------------------------------------------------------------------

class DeviceReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    auto ms = [](const char* name) {
      const double rate = bench_common::Rate(name);
      return rate > 0 ? 1000.0 / rate : 0.0;
    };
    std::printf("\n%-58s %10s\n", "1024 x 768, SDL's software renderer, one frame", "ms");
    const std::pair<const char*, const char*> rows[] = {
        {"BM_UprightBatch", "3D upright quads, one list of 400"},
        {"BM_UprightEach", "3D upright quads, one strip per call"},
        {"BM_Upright2D", "2D upright quads (display image blits)"},
        {"BM_UprightSdlCopies", "SDL upright quads, 400 SDL_RenderCopy"},
        {"BM_TurnedBatch", "3D turned quads, one list, linear"},
        {"BM_Turned2D", "2D turned quads, linear"},
        {"BM_TurnedSdlGeometry", "SDL turned quads, one SDL_RenderGeometry"},
        {"BM_Mesh", "3D mesh, 8 calls of 98 triangles, linear"},
        {"BM_Mesh2D", "2D mesh, 8 triangle lists, linear"},
        {"BM_MeshSdlGeometry", "SDL mesh, 8 SDL_RenderGeometry"},
        {"BM_SpritesFarBatch/20/10", "3D 200 small turned sprites apart, one list"},
        {"BM_SpritesFarEach/20/10", "3D 200 small turned sprites apart, one call each"},
        {"BM_SpritesFar2D/20/10", "2D 200 small turned sprites apart, linear"},
        {"BM_SpritesFarBatch/6/4", "3D 24 small turned sprites apart, one list"},
        {"BM_SpritesFarEach/6/4", "3D 24 small turned sprites apart, one call each"},
        {"BM_SpritesFar2D/6/4", "2D 24 small turned sprites apart, linear"},
    };
    for (const auto& [name, what] : rows) std::printf("%-58s %10.2f\n", what, ms(name));

    struct Ratio {
      const char* ours;
      const char* theirs;
      const char* what;
      const char* goal;
    };
    const Ratio ratios[] = {
        {"BM_UprightBatch", "BM_UprightEach", "upright: batch / one call each", "goal: at most 1"},
        {"BM_UprightBatch", "BM_UprightSdlCopies", "upright: batch / SDL copies", ""},
        {"BM_UprightEach", "BM_UprightSdlCopies", "upright: one call each / SDL copies", ""},
        {"BM_UprightBatch", "BM_Upright2D", "upright: 3D batch / 2D", ""},
        {"BM_UprightEach", "BM_Upright2D", "upright: 3D one call each / 2D", ""},
        {"BM_TurnedBatch", "BM_TurnedSdlGeometry", "turned: 3D / SDL geometry", ""},
        {"BM_TurnedBatch", "BM_Turned2D", "turned: 3D / 2D", ""},
        {"BM_Mesh", "BM_MeshSdlGeometry", "mesh: 3D / SDL geometry", ""},
        {"BM_Mesh", "BM_Mesh2D", "mesh: 3D / 2D", ""},
        {"BM_SpritesFarBatch/20/10", "BM_SpritesFarEach/20/10",
         "200 sprites apart: one list / one call each", "goal: at most 1"},
        {"BM_SpritesFarBatch/20/10", "BM_SpritesFar2D/20/10", "200 sprites apart: 3D one list / 2D",
         ""},
        {"BM_SpritesFarEach/20/10", "BM_SpritesFar2D/20/10",
         "200 sprites apart: 3D one call each / 2D", ""},
        {"BM_SpritesFarBatch/6/4", "BM_SpritesFarEach/6/4",
         "24 sprites apart: one list / one call each", "goal: at most 1"},
        {"BM_SpritesFarBatch/6/4", "BM_SpritesFar2D/6/4", "24 sprites apart: 3D one list / 2D", ""},
        {"BM_SpritesFarEach/6/4", "BM_SpritesFar2D/6/4", "24 sprites apart: 3D one call each / 2D",
         ""},
    };
    std::printf("\n%-58s %10s\n", "time / time", "ratio");
    for (const Ratio& r : ratios) {
      const double ours = ms(r.ours), theirs = ms(r.theirs);
      if (ours > 0 && theirs > 0) std::printf("%-58s %10.2f  %s\n", r.what, ours / theirs, r.goal);
    }
  }
};

// Checks before the runs, which bench_common::Main starts once the flags
// are read.
void CheckBeforeRuns() { CheckUprightBatch(); }

}  // namespace

int main(int argc, char** argv) {
  DeviceReporter reporter;
  return bench_common::Main(argc, argv, reporter, CheckBeforeRuns);
}
