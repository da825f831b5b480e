// The 3D device over SDL's software renderer (SDL's dummy video driver) under
// hostile command streams: states, textures, viewports, scenes, clears and
// draw_primitive_up of every primitive type with vertices whose positions and
// texture coordinates may be NaN, infinite, huge, tiny or denormal. Every
// call returns (the fuzzer's timeout catches a hang) with the code the
// device's rules give; nothing is drawn outside the viewports the input set;
// and afterwards the device still draws exactly what it is asked.
//
// One window of 80 x 60 and one device over it (a back buffer of that size)
// are made at the first input and kept; twelve textures too, made once and
// filled with a pattern: A8R8G8B8, R5G6B5 and A4R4G4B4 each at 1x1, 2x2, an
// odd size (5x3, 7x5, 3x7) and 2048 wide (2048x2, 2048x1, 2048x3), numbered
// 0-3 (8888), 4-7 (565), 8-11 (4444) in that order.
//
// Each input starts from the same place: every render and stage state set
// back to the device's default, no texture bound, then the states the
// display sets (cull none, lighting off, stage 0 modulating texture by
// diffuse for colour and alpha, clamped both ways, point filtering), the
// whole back buffer as the viewport, and the back buffer cleared to a known
// colour outside a scene.
//
// Input layout (a byte missing at the end reads as 0). First a viewport (V
// below) put in force for the stream; then commands until the input ends,
// at most 128 of them (repeats included) and 1536 vertices drawn in all. A
// command is an op byte, op mod 16:
//   0  blend enable  b: AlphaBlendEnable = {0, 1, 2, 0xFFFFFFFF}[b % 4]
//   1  blend pair    b: SrcBlend = B[b & 15], DestBlend = B[b >> 4], where
//                    B = 1..10 (ZERO..INVDESTCOLOR), 11, 0, 12, 13,
//                    0x7FFFFFFF, 0xFFFFFFFF
//   2  cull          b: CullMode = {1 none, 2 cw, 3 ccw, 0, 4, 1, 2,
//                    0xFFFFFFFF}[b % 8]
//   3  render state  s, 4 bytes v (LE): state s (s >= 0xF8: one of 256, 257,
//                    300, 511, 4096, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
//                    refused) = v
//   4  colour stage  b, c: stage 0's ColorOp (b % 3 = 0), ColorArg1 (1) or
//                    ColorArg2 (2) = OP[c & 15] or ARG[c & 15]
//   5  alpha stage   b, c: the same for AlphaOp, AlphaArg1, AlphaArg2
//                    OP = 1 disable, 2 selectarg1, 3 selectarg2, 4
//                    modulate, 5, 6, 7, 8, 10, 13, 0, 25, 26, 0x100,
//                    0x7FFFFFFF, 0xFFFFFFFF; ARG = 0 diffuse, 1 current,
//                    2 texture, 3, 4, 5, 0x10, 0x12, 0x22, 0x32, 0xF, 0xFF,
//                    0x102, 0x7FFFFFF2, 0xFFFFFFF2, 0xFFFFFFFF
//   6  filter        b: MagFilter = F[b & 3], MinFilter = F[(b >> 2) & 3],
//                    MipFilter = F[(b >> 4) & 3], F = 1 point, 2 linear, 0,
//                    0xFFFFFFFF
//   7  address       b: AddressU = A[b & 7], AddressV = A[(b >> 3) & 7],
//                    A = 1 wrap, 3 clamp, 1, 3, 2 mirror, 4 border, 0,
//                    0xFFFFFFFF
//   8  stage state   t, s, 4 bytes v: stage (int8) t, state s (s >= 0xF8:
//                    one of 32, 33, 64, 255, 1000, 0x7FFFFFFF, 0x80000000,
//                    0xFFFFFFFF, refused) = v
//   9  texture       b: texture b & 15 (12-15: none) on stage 0, or for
//                    b >> 4 = 12, 13, 14, 15 on stage 1, 7, 8 (refused), -1
//                    (refused)
//  10  viewport      V
//  11  scene         b: begin_scene (b even) or end_scene (b odd)
//  12  clear         f, 4 bytes colour (LE): flags {1, 1, 1, 1, 0, 2, 3,
//                    0xFFFFFFFF}[f % 8] (all but 1 refused)
//  13  draw          t, c, f, then the vertices of a call the device takes:
//                    type {2 line list, 3 line strip, 4 triangle list,
//                    5 strip, 6 fan, 1, 7, 0xFFFFFFFF}[t % 8]; primitive
//                    count c (c >= 0xF0: one of 0x100000, 0x100001,
//                    0x55555556, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF,
//                    0x40000000, 0x100000, all refused); stride {32, 32,
//                    32, 36, 48, 64, 16, 0}[(f >> 1) & 7], a null vertex
//                    pointer when f >> 4 = 15. A vertex is, with f & 1,
//                    32 raw bytes, the ScreenVertex as the device reads it
//                    (x, y, z, rhw, diffuse, specular, u, v, little-endian),
//                    else 5 bytes X, Y, U, V, C: position P(X), P(Y), with
//                    P(b) = (b - 16) / 2 - 0.5 (b = 2k + 16 is pixel k's
//                    top or left edge), texture coordinate T(U), T(V), with
//                    T(b) = (b - 64) / 32, each byte >= 0xE0 instead the
//                    special value S[b - 0xE0]; colour alpha (C >> 4) * 17
//                    and one of 16 RGB values (C & 15); z 0, rhw 1.
//                    S = NaN, -NaN, inf, -inf, 2^24, 2^24 + 2, -(2^24 + 2),
//                    2^25, 1e6, -1e6, 999999, 1e7, 1e30, -1e30, FLT_MAX,
//                    -FLT_MAX, the least denormal, its negative, FLT_MIN,
//                    -0, 8191.5, 8192.5, -8192.5, 16384, 2^31, -2^31, 2^32,
//                    1e-30, 0.5, the float below 1, the float above 1,
//                    65535.5
//  14  other         b: b % 4 = 0 present, 1 read the back buffer back
//                    (carries out a scene's calls early), 2
//                    set_vertex_shader(4 bytes), 3 rewrite a texture's
//                    texels (two bytes: texture mod 12, pattern), in a scene
//                    too (its calls drawing it are carried out first)
//  15  repeat        the last scene this input began and ended, its
//                    commands read again from its begin to its end (not
//                    within a repeat)
// V is a byte s; s < 0xC0: 4 bytes x (int8), y (int8), width, height
// (uint8), depth range {0..1, 0.25..NaN, 1..0, 0..1}[s % 4]; s >= 0xC0:
// (s - 0xC0) % 16 picks one of full, 81 wide, 61 high, 0 x 0, x -1, y -1,
// (1, 1, INT_MAX, 1), all INT_MAX, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), the
// last pixel, the first pixel, one past the right, one below the bottom, the
// first column, the first row, (10, 8, 40, 30), with depth range {0..1,
// NaN..NaN, 1..0, -inf..inf}[(s - 0xC0) / 16].
//
// Checks (abort() on failure, so that libFuzzer keeps the input):
// - each call returns what the device's rules say: D3DERR_INVALIDCALL for
//   a state, stage, viewport, clear flag, primitive type or count, stride
//   or pointer it refuses and a begin or end out of turn, D3D_OK otherwise;
//   read_back_buffer gives 80 x 60 pixels;
// - after the stream (a scene left open is ended, then present()), the
//   back buffer is read back: every pixel outside every viewport the input
//   set (the whole buffer when one was the full one; the full one when the
//   first V was refused) still holds the known colour;
// - then the device is set back as at the start, a known opaque quad drawn
//   outside a scene and a 5 x 3 texture copied one to one in a scene: the
//   back buffer shows exactly them over what it held; the scene drawn again
//   after a present leaves it so.
// AddressSanitizer catches reads and writes outside memory (each draw's
// vertices lie in an allocation of their own, ending at the last vertex).
//
// The seeds in fuzz/corpus/fuzz_device3d/ are written by write_seeds() below,
// which runs before the first input when HALVO_WRITE_FUZZ_SEEDS=1 (other
// files in the folder stay: the inputs kept from fuzzing, found_*, each a
// fault it found); from the tree's root:
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/fuzz_device3d fuzz/corpus/fuzz_device3d
// They use every op, primitive type, texture, blend pair, address and filter
// mode, and carry the hostile values a wrapped texture coordinate of 2^24
// (which made the device's slabs loop forever) and of 1e6 (millions of cuts
// per triangle), NaN, infinities and 1e30 positions need.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK) first:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_device3d -max_total_time=600 -timeout=10 WORK fuzz/corpus/fuzz_device3d
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/device3d.h"
#include "platform/window.h"

namespace {

using namespace platform;
using namespace platform::d3d;

constexpr int kW = 80;
constexpr int kH = 60;
constexpr uint32_t kKnown = 0x5A3C96u;  // the back buffer before each input
constexpr int kMostCommands = 128;
constexpr uint32_t kMostVertices = 1536;
constexpr int kTextureCount = 12;

// Where the failing command began, for the report.
size_t g_op_at = 0;
const char* g_op_name = "start";

[[noreturn]] void fail(const char* format, ...) {
  std::fprintf(stderr, "fuzz_device3d: at the command from byte %zu (%s): ", g_op_at, g_op_name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::abort();
}

void expect(uint32_t got, uint32_t want, const char* call) {
  if (got != want) fail("%s returned 0x%08X, not 0x%08X", call, got, want);
}

// ---- tables of the input format ---------------------------------------------------

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const float kSpecial[32] = {kNaN,
                            -kNaN,
                            kInf,
                            -kInf,
                            16777216.0f,
                            16777218.0f,
                            -16777218.0f,
                            33554432.0f,
                            1e6f,
                            -1e6f,
                            999999.0f,
                            1e7f,
                            1e30f,
                            -1e30f,
                            FLT_MAX,
                            -FLT_MAX,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            FLT_MIN,
                            -0.0f,
                            8191.5f,
                            8192.5f,
                            -8192.5f,
                            16384.0f,
                            2147483648.0f,
                            -2147483648.0f,
                            4294967296.0f,
                            1e-30f,
                            0.5f,
                            0.99999994f,
                            1.00000012f,
                            65535.5f};

const uint32_t kRgb[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                           0x00FFFF, 0xFF00FF, 0x808080, 0x102030, 0xC08040, 0x40C080,
                           0x7F7F7F, 0x010101, 0xFEFEFE, 0x3399CC};
const uint32_t kBlendEnable[4] = {0, 1, 2, 0xFFFFFFFFu};
const uint32_t kBlendValues[16] = {1, 2,  3,  4, 5,  6,  7,           8,
                                   9, 10, 11, 0, 12, 13, 0x7FFFFFFFu, 0xFFFFFFFFu};
const uint32_t kCullValues[8] = {1, 2, 3, 0, 4, 1, 2, 0xFFFFFFFFu};
const uint32_t kBadRenderStates[8] = {256,  257,         300,         511,
                                      4096, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const uint32_t kBadStageStates[8] = {32, 33, 64, 255, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const uint32_t kOps[16] = {1,  2,  3, 4,  5,  6,     7,           8,
                           10, 13, 0, 25, 26, 0x100, 0x7FFFFFFFu, 0xFFFFFFFFu};
const uint32_t kArgs[16] = {0,    1,    2,   3,    4,     5,           0x10,        0x12,
                            0x22, 0x32, 0xF, 0xFF, 0x102, 0x7FFFFFF2u, 0xFFFFFFF2u, 0xFFFFFFFFu};
const uint32_t kFilters[4] = {1, 2, 0, 0xFFFFFFFFu};
const uint32_t kAddress[8] = {1, 3, 1, 3, 2, 4, 0, 0xFFFFFFFFu};
const int kOddStages[4] = {1, 7, 8, -1};
const uint32_t kClearFlags[8] = {1, 1, 1, 1, 0, 2, 3, 0xFFFFFFFFu};
const uint32_t kTypes[8] = {2, 3, 4, 5, 6, 1, 7, 0xFFFFFFFFu};
const uint32_t kBadCounts[8] = {0x100000,    0x100001,    0x55555556u, 0x80000000u,
                                0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 0x100000};
const uint32_t kStrides[8] = {32, 32, 32, 36, 48, 64, 16, 0};
const Viewport kSpecialViewports[16] = {{0, 0, kW, kH},
                                        {0, 0, kW + 1, kH},
                                        {0, 0, kW, kH + 1},
                                        {0, 0, 0, 0},
                                        {-1, 0, kW, kH},
                                        {0, -1, kW, kH},
                                        {1, 1, INT_MAX, 1},
                                        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                                        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                        {kW - 1, kH - 1, 1, 1},
                                        {0, 0, 1, 1},
                                        {kW, 0, 1, 1},
                                        {0, kH, 1, 1},
                                        {0, 0, 1, kH},
                                        {0, 0, kW, 1},
                                        {10, 8, 40, 30}};
const std::pair<float, float> kDepths[4] = {
    {0.0f, 1.0f}, {0.25f, kNaN}, {1.0f, 0.0f}, {0.0f, 1.0f}};
const std::pair<float, float> kSpecialDepths[4] = {
    {0.0f, 1.0f}, {kNaN, kNaN}, {1.0f, 0.0f}, {-kInf, kInf}};

struct TextureSpec {
  TextureFormat format;
  int width;
  int height;
};
const TextureSpec kTextures[kTextureCount] = {
    {TextureFormat::A8R8G8B8, 1, 1}, {TextureFormat::A8R8G8B8, 2, 2},
    {TextureFormat::A8R8G8B8, 5, 3}, {TextureFormat::A8R8G8B8, 2048, 2},
    {TextureFormat::R5G6B5, 1, 1},   {TextureFormat::R5G6B5, 2, 2},
    {TextureFormat::R5G6B5, 7, 5},   {TextureFormat::R5G6B5, 2048, 1},
    {TextureFormat::A4R4G4B4, 1, 1}, {TextureFormat::A4R4G4B4, 2, 2},
    {TextureFormat::A4R4G4B4, 3, 7}, {TextureFormat::A4R4G4B4, 2048, 3}};

// A texel of the fill pattern `salt` as 0xAARRGGBB.
uint32_t pattern(int x, int y, uint32_t salt) {
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const uint32_t alpha[4] = {0xFF, 0x80, 0x00, 0xC0};
  const uint32_t r = (ux * 53 + uy * 17 + salt * 29 + 40) & 0xFF;
  const uint32_t g = (ux * 7 + uy * 101 + salt * 13 + 90) & 0xFF;
  const uint32_t b = ((ux ^ uy) * 37 + salt + 160) & 0xFF;
  return alpha[(ux + 2 * uy + salt) % 4] << 24 | r << 16 | g << 8 | b;
}

// ---- the device, made once -------------------------------------------------------------

struct Device {
  std::unique_ptr<Window> window;
  std::unique_ptr<Direct3D> d3d;
  std::unique_ptr<Device3D> device;
  std::unique_ptr<Texture3D> textures[kTextureCount];
};

void fill_texture(Texture3D& texture, uint32_t salt) {
  LockedRect rect;
  expect(texture.lock(rect), D3D_OK, "lock");
  if (!rect.bits || rect.pitch < texture.width() * bytes_per_texel(texture.format()))
    fail("a lock gave no texels or a short pitch (%d)", rect.pitch);
  const int bytes = bytes_per_texel(texture.format());
  for (int y = 0; y < texture.height(); ++y) {
    for (int x = 0; x < texture.width(); ++x) {
      const uint32_t texel = argb_to_texel(texture.format(), pattern(x, y, salt));
      std::memcpy(static_cast<uint8_t*>(rect.bits) +
                      static_cast<size_t>(y) * static_cast<size_t>(rect.pitch) +
                      static_cast<size_t>(x) * static_cast<size_t>(bytes),
                  &texel, static_cast<size_t>(bytes));
    }
  }
  expect(texture.unlock(), D3D_OK, "unlock");
}

// Never destroyed: the window and device live as long as the process.
Device& device() {
  static Device* made = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    set_backend(Backend::Sdl);
    auto* d = new Device;
    WindowConfig config;
    config.title = "fuzz_device3d";
    config.width = kW;
    config.height = kH;
    d->window = create_window(config);
    if (!d->window) fail("no window: %s", last_error_text().c_str());
    d->d3d = create_direct3d(kSdkVersion);
    if (!d->d3d) fail("no Direct3D object");
    PresentParameters p;
    p.back_buffer_width = kW;
    p.back_buffer_height = kH;
    p.window = d->window.get();
    expect(d->d3d->create_device(p, d->device), D3D_OK, "create_device");
    for (int i = 0; i < kTextureCount; ++i) {
      const TextureSpec& s = kTextures[i];
      expect(d->device->create_texture(s.width, s.height, s.format, d->textures[i]), D3D_OK,
             "create_texture");
      fill_texture(*d->textures[i], static_cast<uint32_t>(i));
    }
    return d;
  }();
  return *made;
}

// ---- states -------------------------------------------------------------------------

void set_render(Device3D& d, uint32_t state, uint32_t value) {
  expect(d.set_render_state(static_cast<RenderState>(state), value),
         state < kRenderStateCount ? D3D_OK : D3DERR_INVALIDCALL, "set_render_state");
}

void set_stage(Device3D& d, int stage, uint32_t state, uint32_t value) {
  const bool valid = stage >= 0 && stage < kMaxTextureStages && state < kStageStateCount;
  expect(d.set_texture_stage_state(stage, static_cast<StageState>(state), value),
         valid ? D3D_OK : D3DERR_INVALIDCALL, "set_texture_stage_state");
}

// Every state as a new device has it, no texture, then what the display sets
// at the start of a frame (blending off).
void reset_states(Device3D& d) {
  for (uint32_t s = 0; s < kRenderStateCount; ++s) set_render(d, s, default_render_state(s));
  for (int stage = 0; stage < kMaxTextureStages; ++stage) {
    for (uint32_t s = 0; s < kStageStateCount; ++s)
      set_stage(d, stage, s, default_stage_state(stage, s));
    expect(d.set_texture(stage, nullptr), D3D_OK, "set_texture");
  }
  expect(d.set_vertex_shader(kScreenVertexFormat), D3D_OK, "set_vertex_shader");
  auto render = [&](RenderState s, uint32_t v) { set_render(d, static_cast<uint32_t>(s), v); };
  auto stage0 = [&](StageState s, uint32_t v) { set_stage(d, 0, static_cast<uint32_t>(s), v); };
  render(RenderState::CullMode, kCullNone);
  render(RenderState::Lighting, 0);
  render(RenderState::AlphaBlendEnable, 0);
  stage0(StageState::ColorOp, kTextureOpModulate);
  stage0(StageState::AlphaOp, kTextureOpModulate);
  stage0(StageState::ColorArg1, kTextureArgTexture);
  stage0(StageState::AlphaArg1, kTextureArgTexture);
  stage0(StageState::ColorArg2, kTextureArgDiffuse);
  stage0(StageState::AlphaArg2, kTextureArgDiffuse);
  stage0(StageState::AddressU, static_cast<uint32_t>(TextureAddress::Clamp));
  stage0(StageState::AddressV, static_cast<uint32_t>(TextureAddress::Clamp));
  stage0(StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  stage0(StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
}

bool viewport_valid(const Viewport& v) {
  return v.x >= 0 && v.y >= 0 && v.width >= 1 && v.height >= 1 && int64_t{v.x} + v.width <= kW &&
         int64_t{v.y} + v.height <= kH;
}

std::vector<uint32_t> read_back(Device3D& d) {
  int w = -1, h = -1;
  std::vector<uint32_t> pixels = d.read_back_buffer(w, h);
  if (w != kW || h != kH || pixels.size() != static_cast<size_t>(kW) * kH)
    fail("read_back_buffer gave %d x %d, %zu pixels", w, h, pixels.size());
  return pixels;
}

// ---- the stream ---------------------------------------------------------------------

// The input's bytes from `start` up to `end`; positions count from the
// input's first byte.
class Reader {
 public:
  Reader(const uint8_t* data, size_t end, size_t start = 0)
      : data_(data), size_(end), pos_(start) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
  bool more() const { return pos_ < size_; }
  size_t pos() const { return pos_; }
  const uint8_t* data() const { return data_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
};

float position(uint8_t b) {
  return b >= 0xE0 ? kSpecial[b - 0xE0] : static_cast<float>(b - 16) * 0.5f - 0.5f;
}
float coordinate(uint8_t b) {
  return b >= 0xE0 ? kSpecial[b - 0xE0] : static_cast<float>(b - 64) / 32.0f;
}

uint32_t vertex_count_of(uint32_t type, uint32_t count) {
  if (count > kMaxPrimitiveCount || count == 0) return 0;
  switch (type) {
    case 2:
      return 2 * count;
    case 3:
      return count + 1;
    case 4:
      return 3 * count;
    case 5:
    case 6:
      return count + 2;
    default:
      return 0;
  }
}

class Run {
 public:
  Run(const uint8_t* data, size_t size) : d_(device()), dev_(*d_.device), input_(data, size) {}

  void go() {
    g_op_at = 0;
    g_op_name = "the setting up";
    reset_states(dev_);
    expect(dev_.set_viewport(Viewport{0, 0, kW, kH, 0, 1}), D3D_OK, "set_viewport");
    expect(dev_.clear(kClearTarget, kKnown, 1, 0), D3D_OK, "clear");
    g_op_name = "the first viewport";
    if (!viewport(input_)) mark(Viewport{0, 0, kW, kH, 0, 1});
    interpret(input_, false);
    finish();
  }

 private:
  // Reads V and sets it; whether the device took it.
  bool viewport(Reader& in) {
    const uint8_t s = in.byte();
    Viewport v;
    if (s < 0xC0) {
      v.x = static_cast<int8_t>(in.byte());
      v.y = static_cast<int8_t>(in.byte());
      v.width = in.byte();
      v.height = in.byte();
      v.min_z = kDepths[s % 4].first;
      v.max_z = kDepths[s % 4].second;
    } else {
      v = kSpecialViewports[(s - 0xC0) % 16];
      v.min_z = kSpecialDepths[(s - 0xC0) / 16].first;
      v.max_z = kSpecialDepths[(s - 0xC0) / 16].second;
    }
    const bool valid = viewport_valid(v);
    expect(dev_.set_viewport(v), valid ? D3D_OK : D3DERR_INVALIDCALL, "set_viewport");
    if (valid) mark(v);
    return valid;
  }

  void mark(const Viewport& v) {
    for (int y = v.y; y < v.y + v.height; ++y)
      for (int x = v.x; x < v.x + v.width; ++x) mask_[static_cast<size_t>(y * kW + x)] = 1;
  }

  // Commands until the stream ends or a limit is reached; false at a limit.
  bool interpret(Reader& in, bool repeating) {
    while (in.more()) {
      if (++commands_ > kMostCommands) return false;
      const size_t at = in.pos();
      g_op_at = at;
      const uint8_t op = in.byte() % 16;
      switch (op) {
        case 0:
          g_op_name = "blend enable";
          set_render(dev_, static_cast<uint32_t>(RenderState::AlphaBlendEnable),
                     kBlendEnable[in.byte() % 4]);
          break;
        case 1: {
          g_op_name = "blend pair";
          const uint8_t b = in.byte();
          set_render(dev_, static_cast<uint32_t>(RenderState::SrcBlend), kBlendValues[b & 15]);
          set_render(dev_, static_cast<uint32_t>(RenderState::DestBlend), kBlendValues[b >> 4]);
          break;
        }
        case 2:
          g_op_name = "cull";
          set_render(dev_, static_cast<uint32_t>(RenderState::CullMode),
                     kCullValues[in.byte() % 8]);
          break;
        case 3: {
          g_op_name = "render state";
          const uint8_t s = in.byte();
          const uint32_t state = s >= 0xF8 ? kBadRenderStates[s - 0xF8] : s;
          set_render(dev_, state, in.u32());
          break;
        }
        case 4:
        case 5: {
          g_op_name = op == 4 ? "colour stage" : "alpha stage";
          const uint8_t which = in.byte() % 3;
          const uint8_t c = in.byte();
          const StageState colour[3] = {StageState::ColorOp, StageState::ColorArg1,
                                        StageState::ColorArg2};
          const StageState alpha[3] = {StageState::AlphaOp, StageState::AlphaArg1,
                                       StageState::AlphaArg2};
          const StageState s = op == 4 ? colour[which] : alpha[which];
          set_stage(dev_, 0, static_cast<uint32_t>(s), which == 0 ? kOps[c & 15] : kArgs[c & 15]);
          break;
        }
        case 6: {
          g_op_name = "filter";
          const uint8_t b = in.byte();
          set_stage(dev_, 0, static_cast<uint32_t>(StageState::MagFilter), kFilters[b & 3]);
          set_stage(dev_, 0, static_cast<uint32_t>(StageState::MinFilter), kFilters[(b >> 2) & 3]);
          set_stage(dev_, 0, static_cast<uint32_t>(StageState::MipFilter), kFilters[(b >> 4) & 3]);
          break;
        }
        case 7: {
          g_op_name = "address";
          const uint8_t b = in.byte();
          set_stage(dev_, 0, static_cast<uint32_t>(StageState::AddressU), kAddress[b & 7]);
          set_stage(dev_, 0, static_cast<uint32_t>(StageState::AddressV), kAddress[(b >> 3) & 7]);
          break;
        }
        case 8: {
          g_op_name = "stage state";
          const int stage = static_cast<int8_t>(in.byte());
          const uint8_t s = in.byte();
          const uint32_t state = s >= 0xF8 ? kBadStageStates[s - 0xF8] : s;
          set_stage(dev_, stage, state, in.u32());
          break;
        }
        case 9: {
          g_op_name = "texture";
          const uint8_t b = in.byte();
          const int stage = (b >> 4) < 12 ? 0 : kOddStages[(b >> 4) - 12];
          Texture3D* t = (b & 15) < kTextureCount ? d_.textures[b & 15].get() : nullptr;
          const bool valid = stage >= 0 && stage < kMaxTextureStages;
          expect(dev_.set_texture(stage, t), valid ? D3D_OK : D3DERR_INVALIDCALL, "set_texture");
          break;
        }
        case 10:
          g_op_name = "viewport";
          viewport(in);
          break;
        case 11: {
          const bool begin = (in.byte() & 1) == 0;
          g_op_name = begin ? "begin_scene" : "end_scene";
          if (begin) {
            expect(dev_.begin_scene(), in_scene_ ? D3DERR_INVALIDCALL : D3D_OK, "begin_scene");
            if (!in_scene_ && !repeating) scene_from_ = at;
            in_scene_ = true;
          } else {
            expect(dev_.end_scene(), in_scene_ ? D3D_OK : D3DERR_INVALIDCALL, "end_scene");
            if (in_scene_ && !repeating && scene_from_ != SIZE_MAX) {
              last_scene_ = {scene_from_, in.pos()};
              scene_from_ = SIZE_MAX;
            }
            in_scene_ = false;
          }
          break;
        }
        case 12: {
          g_op_name = "clear";
          const uint32_t flags = kClearFlags[in.byte() % 8];
          const uint32_t colour = in.u32();
          expect(dev_.clear(flags, colour, 1, 0),
                 flags == kClearTarget ? D3D_OK : D3DERR_INVALIDCALL, "clear");
          break;
        }
        case 13:
          g_op_name = "draw";
          if (!draw(in)) return false;
          break;
        case 14: {
          const uint8_t b = in.byte() % 4;
          if (b == 0) {
            g_op_name = "present";
            expect(dev_.present(), D3D_OK, "present");
          } else if (b == 1) {
            g_op_name = "read back";
            read_back(dev_);
          } else if (b == 2) {
            g_op_name = "vertex shader";
            expect(dev_.set_vertex_shader(in.u32()), D3D_OK, "set_vertex_shader");
          } else {
            g_op_name = "texels";
            const int index = in.byte() % kTextureCount;
            fill_texture(*d_.textures[index], 100u + in.byte());
            changed_[index] = true;
          }
          break;
        }
        case 15:
          g_op_name = "repeat";
          if (!repeating && last_scene_.second > last_scene_.first) {
            const auto [from, to] = last_scene_;
            Reader again(in.data(), to, from);
            const bool went_on = interpret(again, true);
            if (!went_on) return false;
          }
          break;
      }
    }
    return true;
  }

  // A draw command; false when the input's vertices would pass the limit.
  bool draw(Reader& in) {
    const uint32_t type = kTypes[in.byte() % 8];
    const uint8_t c = in.byte();
    const uint32_t count = c >= 0xF0 ? kBadCounts[(c - 0xF0) & 7] : c;
    const uint8_t form = in.byte();
    const bool raw = (form & 1) != 0;
    const uint32_t stride = kStrides[(form >> 1) & 7];
    const bool null = (form >> 4) == 15;
    const uint32_t n = vertex_count_of(type, count);
    const bool valid = n > 0 && stride >= sizeof(ScreenVertex) && !null;
    if (!valid) {
      // Whatever the call, the device must not read these.
      const size_t size = n > 0 && n < kMostVertices && stride > 0
                              ? (size_t{n} - 1) * stride + sizeof(ScreenVertex)
                              : sizeof(ScreenVertex);
      std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
      std::memset(bytes.get(), 0xA5, size);
      expect(dev_.draw_primitive_up(static_cast<PrimitiveType>(type), count,
                                    null ? nullptr : bytes.get(), stride),
             D3DERR_INVALIDCALL, "draw_primitive_up");
      return true;
    }
    if (n > kMostVertices - vertices_) return false;
    vertices_ += n;
    // Exactly as large as the last vertex needs.
    const size_t size = (size_t{n} - 1) * stride + sizeof(ScreenVertex);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memset(bytes.get(), 0xA5, size);
    for (uint32_t i = 0; i < n; ++i) {
      ScreenVertex v;
      if (raw) {
        uint8_t b[sizeof(ScreenVertex)];
        for (uint8_t& x : b) x = in.byte();
        std::memcpy(&v, b, sizeof(v));
      } else {
        v.x = position(in.byte());
        v.y = position(in.byte());
        v.u = coordinate(in.byte());
        v.v = coordinate(in.byte());
        const uint8_t colour = in.byte();
        v.diffuse = static_cast<uint32_t>((colour >> 4) * 17) << 24 | kRgb[colour & 15];
      }
      std::memcpy(bytes.get() + size_t{i} * stride, &v, sizeof(v));
    }
    expect(dev_.draw_primitive_up(static_cast<PrimitiveType>(type), count, bytes.get(), stride),
           D3D_OK, "draw_primitive_up");
    return true;
  }

  // The end of the stream: the checks.
  void finish() {
    g_op_at = input_.pos();
    g_op_name = "the end of the stream";
    if (in_scene_) expect(dev_.end_scene(), D3D_OK, "end_scene");
    in_scene_ = false;
    expect(dev_.present(), D3D_OK, "present");
    const std::vector<uint32_t> drawn = read_back(dev_);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        if (!mask_[i] && drawn[i] != kKnown)
          fail("pixel (%d, %d) outside every viewport set is %06X, not %06X", x, y, drawn[i],
               kKnown);
      }
    }
    for (int i = 0; i < kTextureCount; ++i) {
      if (changed_[i]) fill_texture(*d_.textures[i], static_cast<uint32_t>(i));
    }

    // The device still draws: a quad of one colour outside a scene, a
    // texture copied one to one in a scene, over what was there.
    g_op_name = "the quads drawn after the stream";
    reset_states(dev_);
    expect(dev_.set_viewport(Viewport{0, 0, kW, kH, 0, 1}), D3D_OK, "set_viewport");
    constexpr uint32_t kQuadColour = 0xFF2468ACu;
    constexpr int kQx = 4, kQy = 5, kQw = 16, kQh = 9;  // the quad's pixels
    auto corner = [](float x, float y, uint32_t diffuse, float u, float v) {
      ScreenVertex p;
      p.x = x;
      p.y = y;
      p.diffuse = diffuse;
      p.u = u;
      p.v = v;
      return p;
    };
    const float qx = kQx - 0.5f, qy = kQy - 0.5f;
    const ScreenVertex quad[4] = {
        corner(qx, qy, kQuadColour, 0, 0), corner(qx + kQw, qy, kQuadColour, 0, 0),
        corner(qx, qy + kQh, kQuadColour, 0, 0), corner(qx + kQw, qy + kQh, kQuadColour, 0, 0)};
    expect(dev_.draw_primitive_up(PrimitiveType::TriangleStrip, 2, quad, sizeof(ScreenVertex)),
           D3D_OK, "draw_primitive_up");
    const int kTexture = 2;  // 5 x 3, 8888
    const int tw = kTextures[kTexture].width, th = kTextures[kTexture].height;
    constexpr int kTx = 50, kTy = 40;
    const float tx = kTx - 0.5f, ty = kTy - 0.5f;
    const ScreenVertex copy[4] = {
        corner(tx, ty, 0xFFFFFFFFu, 0, 0), corner(tx + tw, ty, 0xFFFFFFFFu, 1, 0),
        corner(tx, ty + th, 0xFFFFFFFFu, 0, 1), corner(tx + tw, ty + th, 0xFFFFFFFFu, 1, 1)};
    auto textured_scene = [&] {
      expect(dev_.begin_scene(), D3D_OK, "begin_scene");
      expect(dev_.set_texture(0, d_.textures[kTexture].get()), D3D_OK, "set_texture");
      expect(dev_.draw_primitive_up(PrimitiveType::TriangleStrip, 2, copy, sizeof(ScreenVertex)),
             D3D_OK, "draw_primitive_up");
      expect(dev_.end_scene(), D3D_OK, "end_scene");
    };
    textured_scene();
    std::vector<uint32_t> want = drawn;
    for (int y = kQy; y < kQy + kQh; ++y)
      for (int x = kQx; x < kQx + kQw; ++x)
        want[static_cast<size_t>(y * kW + x)] = kQuadColour & 0xFFFFFF;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x)
        want[static_cast<size_t>((kTy + y) * kW + kTx + x)] =
            pattern(x, y, static_cast<uint32_t>(kTexture)) & 0xFFFFFF;
    compare(read_back(dev_), want, "after the quads");
    expect(dev_.present(), D3D_OK, "present");
    textured_scene();
    expect(dev_.present(), D3D_OK, "present");
    compare(read_back(dev_), want, "after the textured scene again");
    expect(dev_.set_texture(0, nullptr), D3D_OK, "set_texture");
  }

  static void compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                      const char* when) {
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        if (got[i] == want[i]) continue;
        if (wrong++ < 8)
          std::fprintf(stderr, "fuzz_device3d: %s: pixel (%d, %d) is %06X, not %06X\n", when, x, y,
                       got[i], want[i]);
      }
    }
    if (wrong) fail("%s: %d pixels differ from what was drawn", when, wrong);
  }

  Device& d_;
  Device3D& dev_;
  Reader input_;
  std::vector<uint8_t> mask_ = std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 0);
  bool in_scene_ = false;
  int commands_ = 0;
  uint32_t vertices_ = 0;
  size_t scene_from_ = SIZE_MAX;
  std::pair<size_t, size_t> last_scene_{0, 0};
  bool changed_[kTextureCount] = {};
};

// ---- the seeds ------------------------------------------------------------------------

// Special values by their index in kSpecial, as vertex bytes.
enum SpecialByte : uint8_t {
  kSNaN = 0xE0,
  kSNegNaN,
  kSInf,
  kSNegInf,
  kS2p24,
  kS2p24Plus2,
  kSNeg2p24Plus2,
  kS2p25,
  kS1e6,
  kSNeg1e6,
  kS999999,
  kS1e7,
  kS1e30,
  kSNeg1e30,
  kSFltMax,
  kSNegFltMax,
  kSDenorm,
  kSNegDenorm,
  kSFltMin,
  kSNegZero,
  kS8191_5,
  kS8192_5,
  kSNeg8192_5,
  kS16384,
  kS2p31,
  kSNeg2p31,
  kS2p32,
  kS1em30,
  kSHalf,
  kSBelowOne,
  kSAboveOne,
  kS65535_5,
};

// Position byte of pixel edge k (k - 0.5), texture byte of t (multiples of
// 1/32 from -2).
constexpr uint8_t P(int k) { return static_cast<uint8_t>(2 * k + 16); }
constexpr uint8_t T(double t) { return static_cast<uint8_t>(t * 32 + 64); }

struct V5 {
  uint8_t x, y, u, v, c;
};

enum Type : uint8_t {
  kLineList = 0,
  kLineStrip,
  kTriList,
  kTriStrip,
  kTriFan,
  kBadType1,
  kBadType7
};

class Seed {
 public:
  // The first viewport: special s (>= 0xC0), or a rectangle.
  explicit Seed(uint8_t special = 0xC0) { b_.push_back(special); }
  Seed(int x, int y, int w, int h, uint8_t depth = 0) {
    b_.insert(b_.end(), {depth, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                         static_cast<uint8_t>(w), static_cast<uint8_t>(h)});
  }
  Seed& op(std::initializer_list<uint8_t> bytes) {
    b_.insert(b_.end(), bytes);
    return *this;
  }
  Seed& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Seed& blend(bool on) { return op({0, static_cast<uint8_t>(on ? 1 : 0)}); }
  // Indices into kBlendValues (value - 1 for 1..10).
  Seed& pair(int src, int dst) { return op({1, static_cast<uint8_t>(src | dst << 4)}); }
  Seed& cull(uint8_t b) { return op({2, b}); }
  Seed& render(uint8_t s, uint32_t v) { return op({3, s}).u32(v); }
  Seed& colour(uint8_t which, uint8_t c) { return op({4, which, c}); }
  Seed& alpha(uint8_t which, uint8_t c) { return op({5, which, c}); }
  Seed& filter(bool linear) { return op({6, static_cast<uint8_t>(linear ? 0x15 : 0x00)}); }
  Seed& address(bool wrap_u, bool wrap_v) {
    return op({7, static_cast<uint8_t>((wrap_u ? 0 : 1) | (wrap_v ? 0 : 1) << 3)});
  }
  Seed& stage(int8_t stage, uint8_t s, uint32_t v) {
    return op({8, static_cast<uint8_t>(stage), s}).u32(v);
  }
  Seed& texture(uint8_t b) { return op({9, b}); }
  Seed& no_texture() { return texture(15); }
  Seed& viewport(int x, int y, int w, int h, uint8_t depth = 0) {
    return op({10, depth, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
               static_cast<uint8_t>(h)});
  }
  Seed& viewport_special(uint8_t s) { return op({10, s}); }
  Seed& begin() { return op({11, 0}); }
  Seed& end() { return op({11, 1}); }
  Seed& clear(uint32_t colour, uint8_t flags = 0) { return op({12, flags}).u32(colour); }
  Seed& present() { return op({14, 0}); }
  Seed& read_back() { return op({14, 1}); }
  Seed& vertex_shader(uint32_t v) { return op({14, 2}).u32(v); }
  Seed& texels(uint8_t texture, uint8_t salt) { return op({14, 3, texture, salt}); }
  Seed& repeat() { return op({15}); }
  // A draw of compact vertices; the count is of primitives.
  Seed& draw(Type type, uint8_t count, std::initializer_list<V5> vertices, uint8_t stride = 0) {
    op({13, type, count, static_cast<uint8_t>(stride << 1)});
    for (const V5& v : vertices) op({v.x, v.y, v.u, v.v, v.c});
    return *this;
  }
  Seed& draw_raw(Type type, uint8_t count, std::initializer_list<ScreenVertex> vertices,
                 uint8_t stride = 0) {
    op({13, type, count, static_cast<uint8_t>(1 | stride << 1)});
    for (const ScreenVertex& v : vertices) {
      uint8_t bytes[sizeof(ScreenVertex)];
      std::memcpy(bytes, &v, sizeof(v));
      b_.insert(b_.end(), bytes, bytes + sizeof(bytes));
    }
    return *this;
  }
  // An upright quad over pixels [x0, x1) x [y0, y1) of raw vertices.
  Seed& raw_quad(int x0, int y0, int x1, int y1, uint32_t diffuse, float u0, float v0, float u1,
                 float v1) {
    const float l = static_cast<float>(x0) - 0.5f, r = static_cast<float>(x1) - 0.5f;
    const float t = static_cast<float>(y0) - 0.5f, b = static_cast<float>(y1) - 0.5f;
    return draw_raw(kTriStrip, 2,
                    {vertex(l, t, u0, v0, diffuse), vertex(r, t, u1, v0, diffuse),
                     vertex(l, b, u0, v1, diffuse), vertex(r, b, u1, v1, diffuse)});
  }
  static ScreenVertex vertex(float x, float y, float u, float v, uint32_t diffuse) {
    ScreenVertex p;
    p.x = x;
    p.y = y;
    p.diffuse = diffuse;
    p.u = u;
    p.v = v;
    return p;
  }
  // A call the device refuses: type, count and form bytes as given.
  Seed& draw_refused(uint8_t type, uint8_t count, uint8_t form) {
    return op({13, type, count, form});
  }
  // An upright quad over pixels [x0, x1) x [y0, y1) as a strip, texture
  // coordinates u0..u1, v0..v1 (bytes).
  Seed& quad(int x0, int y0, int x1, int y1, uint8_t c, uint8_t u0 = T(0), uint8_t v0 = T(0),
             uint8_t u1 = T(1), uint8_t v1 = T(1), uint8_t stride = 0) {
    return draw(kTriStrip, 2,
                {{P(x0), P(y0), u0, v0, c},
                 {P(x1), P(y0), u1, v0, c},
                 {P(x0), P(y1), u0, v1, c},
                 {P(x1), P(y1), u1, v1, c}},
                stride);
  }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

ScreenVertex raw_vertex(float x, float y, float u, float v, uint32_t diffuse, float z = 0,
                        float rhw = 1) {
  ScreenVertex p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.rhw = rhw;
  p.diffuse = diffuse;
  p.specular = 0xFFFFFFFFu;
  p.u = u;
  p.v = v;
  return p;
}

std::vector<std::pair<std::string, Seed>> seeds() {
  std::vector<std::pair<std::string, Seed>> out;
  auto add = [&](const char* name, Seed s) { out.emplace_back(name, std::move(s)); };
  constexpr uint8_t kOpaque = 0xF0;  // alpha 255, white; | colour index

  // Lines of both kinds, in and out of a scene, crossing the edges.
  add("lines", Seed()
                   .draw(kLineList, 3,
                         {{P(2), P(2), T(0), T(0), kOpaque | 2},
                          {P(70), P(2), T(0), T(0), kOpaque | 3},
                          {P(5), P(5), T(0), T(0), kOpaque | 4},
                          {P(5), P(50), T(0), T(0), kOpaque},
                          {P(0), P(59), T(0), T(0), kOpaque | 7},
                          {P(79), P(0), T(0), T(0), kOpaque | 8}})
                   .begin()
                   .texture(1)
                   .draw(kLineStrip, 4,
                         {{P(10), P(10), T(0), T(0), 0x80 | 5},
                          {P(60), P(20), T(0), T(0), kOpaque | 6},
                          {P(30), P(55), T(0), T(0), kOpaque | 9},
                          {P(-20), P(30), T(0), T(0), kOpaque | 10},
                          {P(100), P(70), T(0), T(0), kOpaque | 11}})
                   .end());

  // Each triangle primitive, untextured, then over each texture format.
  add("triangles_untextured", Seed()
                                  .draw(kTriList, 2,
                                        {{P(1), P(1), T(0), T(0), kOpaque | 2},
                                         {P(30), P(4), T(0), T(0), kOpaque | 3},
                                         {P(8), P(28), T(0), T(0), kOpaque | 4},
                                         {P(40), P(40), T(0), T(0), 0x80 | 5},
                                         {P(70), P(45), T(0), T(0), 0x80 | 6},
                                         {P(50), P(58), T(0), T(0), 0x80 | 7}})
                                  .draw(kTriStrip, 3,
                                        {{P(40), P(2), T(0), T(0), kOpaque | 8},
                                         {P(78), P(2), T(0), T(0), kOpaque | 9},
                                         {P(40), P(20), T(0), T(0), kOpaque | 10},
                                         {P(78), P(22), T(0), T(0), kOpaque | 11},
                                         {P(60), P(35), T(0), T(0), kOpaque | 12}})
                                  .draw(kTriFan, 3,
                                        {{P(20), P(45), T(0), T(0), kOpaque | 15},
                                         {P(5), P(35), T(0), T(0), kOpaque | 2},
                                         {P(35), P(35), T(0), T(0), kOpaque | 3},
                                         {P(35), P(58), T(0), T(0), kOpaque | 4},
                                         {P(5), P(58), T(0), T(0), kOpaque | 5}}));

  // Every texture: a copy one to one, a stretched quad, a slanted triangle
  // past the texture's edges; point and clamped for the first half of the
  // formats, linear and wrapped for the rest, in a scene for odd ones.
  for (int t = 0; t < kTextureCount; ++t) {
    const bool wrap = t % 2 == 1;
    Seed s;
    s.texture(static_cast<uint8_t>(t)).filter(t % 4 >= 2).address(wrap, wrap);
    if (t % 3 == 1) s.begin();
    const int w = kTextures[t].width, h = kTextures[t].height;
    if (w > 60) {
      // 60 texels of the row, one to one.
      s.raw_quad(2, 2, 62, 2 + h, 0xFFFFFFFFu, 0, 0, 60.0f / static_cast<float>(w), 1);
    } else {
      s.quad(2, 2, 2 + w, 2 + h, kOpaque);
    }
    s.quad(10, 12, 42, 40, kOpaque | 0x0C);
    s.quad(44, 12, 78, 40, 0x7F, T(-1), T(-1.5), T(2.5), T(2));
    s.draw(kTriFan, 2,
           {{P(40), P(44), T(0.5), T(0.5), kOpaque},
            {P(5), P(42), T(-2), T(-1), kOpaque | 2},
            {P(75), P(50), T(3), T(0.25), kOpaque | 3},
            {P(30), P(59), T(1.5), T(4), kOpaque | 4}});
    if (t % 3 == 1) s.end();
    static const char* const names[kTextureCount] = {
        "texture_8888_1x1", "texture_8888_2x2", "texture_8888_5x3", "texture_8888_2048x2",
        "texture_565_1x1",  "texture_565_2x2",  "texture_565_7x5",  "texture_565_2048x1",
        "texture_4444_1x1", "texture_4444_2x2", "texture_4444_3x7", "texture_4444_2048x3"};
    add(names[t], std::move(s));
  }

  // Every pair of the blend factors 1..10 (ZERO..INVDESTCOLOR), a
  // translucent quad each over a patterned ground, textured in every other
  // row.
  for (int half = 0; half < 2; ++half) {
    Seed s;
    s.clear(0x00336699).quad(0, 0, 80, 30, kOpaque | 7).blend(true);
    for (int src = half * 5; src < half * 5 + 5; ++src) {
      s.texture(src % 2 == 0 ? 2 : 15);
      for (int dst = 0; dst < 10; ++dst) {
        const int x = dst * 8, y = (src - half * 5) * 12;
        s.pair(src, dst).quad(x, y, x + 7, y + 11, static_cast<uint8_t>(0x90 | (src + dst) % 16));
      }
    }
    add(half == 0 ? "blend_pairs_src_1_5" : "blend_pairs_src_6_10", std::move(s));
  }
  // Blending's other values and the refused factors, with the enable values.
  add("blend_odd_values", Seed()
                              .op({0, 2})
                              .pair(10, 11)
                              .quad(2, 2, 30, 30, 0x84)
                              .op({0, 3})
                              .pair(14, 15)
                              .quad(20, 20, 60, 50, 0x45)
                              .pair(12, 13)
                              .texture(9)
                              .quad(40, 5, 75, 25, 0xC6));

  // Culling: each mode over triangles of both windings.
  {
    Seed s;
    for (const uint8_t mode :
         {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{7}}) {
      const int y = mode * 8 % 56;
      s.cull(mode)
          .draw(kTriList, 2,
                {{P(2), P(y), T(0), T(0), kOpaque | 2},
                 {P(20), P(y), T(0), T(0), kOpaque | 2},
                 {P(2), P(y + 7), T(0), T(0), kOpaque | 2},
                 {P(40), P(y), T(0), T(0), kOpaque | 3},
                 {P(40), P(y + 7), T(0), T(0), kOpaque | 3},
                 {P(58), P(y), T(0), T(0), kOpaque | 3}})
          .draw(kTriStrip, 3,
                {{P(60), P(y), T(0), T(0), kOpaque | 4},
                 {P(78), P(y), T(0), T(0), kOpaque | 4},
                 {P(60), P(y + 7), T(0), T(0), kOpaque | 5},
                 {P(78), P(y + 7), T(0), T(0), kOpaque | 5},
                 {P(70), P(y + 3), T(0), T(0), kOpaque | 6}});
    }
    add("cull_modes", std::move(s));
  }

  // Sub-viewports: one from the start, draws and lines past its edges,
  // another set in a scene, refused ones between, a clear in each.
  add("viewports", Seed(12, 9, 40, 30)
                       .clear(0x00102030)
                       .draw(kTriList, 1,
                             {{P(-20), P(-20), T(0), T(0), kOpaque | 2},
                              {P(120), P(10), T(0), T(0), kOpaque | 3},
                              {P(30), P(90), T(0), T(0), kOpaque | 4}})
                       .draw(kLineStrip, 2,
                             {{P(0), P(0), T(0), T(0), kOpaque | 5},
                              {P(79), P(59), T(0), T(0), kOpaque | 6},
                              {P(0), P(59), T(0), T(0), kOpaque | 7}})
                       .viewport_special(0xC1)
                       .viewport_special(0xC3)
                       .viewport_special(0xC6)
                       .viewport_special(0xC7)
                       .viewport_special(0xC8)
                       .viewport_special(0xCB)
                       .viewport_special(0xCC)
                       .viewport(-3, 0, 10, 10)
                       .viewport(70, 50, 11, 5)
                       .viewport(5, 5, 0, 3)
                       .texture(1)
                       .address(true, true)
                       .quad(0, 0, 80, 60, kOpaque, T(-2), T(-2), T(3), T(3))
                       .begin()
                       .viewport(60, 40, 15, 12, 1)
                       .clear(0x00FFEE00)
                       .quad(50, 30, 79, 59, 0x9F, T(0), T(0), T(2), T(2))
                       .viewport_special(0xE9)
                       .quad(70, 50, 80, 60, kOpaque | 2)
                       .end()
                       .viewport_special(0xDA)
                       .draw(kLineList, 1,
                             {{P(-5), P(55), T(0), T(0), kOpaque | 8},
                              {P(90), P(55), T(0), T(0), kOpaque | 8}}));
  add("viewport_refused_first", Seed(0xC4)
                                    .quad(10, 10, 30, 30, kOpaque | 3)
                                    .viewport(40, 0, 40, 60, 2)
                                    .quad(0, 0, 80, 60, kOpaque | 4));
  add("viewport_depths", Seed(0xF0)
                             .quad(0, 0, 5, 5, kOpaque | 9)
                             .viewport_special(0xD5)
                             .viewport(1, 1, 1, 1, 3)
                             .quad(0, 0, 80, 60, kOpaque | 2));

  // Scenes: draws kept and drawn at the end, a read back and a texture's
  // texels changed in the middle of one, a present inside, the scene
  // repeated, begin and end out of turn, a scene left open.
  add("scenes", Seed()
                    .end()
                    .begin()
                    .begin()
                    .clear(0x00204060)
                    .texture(1)
                    .quad(5, 5, 25, 25, kOpaque)
                    .read_back()
                    .quad(30, 5, 50, 25, 0xA3)
                    .texels(1, 7)
                    .quad(55, 5, 75, 25, kOpaque | 4)
                    .present()
                    .end()
                    .present()
                    .repeat()
                    .present()
                    .repeat()
                    .repeat()
                    .begin()
                    .texture(0)
                    .quad(10, 30, 70, 55, kOpaque | 5));
  add("scene_repeat_changed", Seed()
                                  .begin()
                                  .texture(5)
                                  .quad(0, 0, 40, 30, kOpaque)
                                  .end()
                                  .present()
                                  .texels(5, 9)
                                  .repeat()
                                  .present()
                                  .cull(2)
                                  .repeat()
                                  .texels(3, 1)
                                  .begin()
                                  .texture(3)
                                  .texels(3, 2)
                                  .quad(0, 30, 80, 60, kOpaque)
                                  .texels(3, 3)
                                  .end());
  // Clears: in and out of scenes, refused flags.
  add("clears", Seed(20, 10, 30, 20)
                    .clear(0x00FF0000)
                    .clear(0x0000FF00, 4)
                    .clear(0x000000FF, 5)
                    .clear(0xFFFFFFFF, 6)
                    .clear(0, 7)
                    .begin()
                    .clear(0x80808080)
                    .viewport(0, 0, 10, 10)
                    .clear(0x00ABCDEF)
                    .end()
                    .clear(0x00010203));

  // Stage states: each colour and alpha operation and argument, raw render
  // and stage states (refused numbers and stages too), the vertex shader.
  {
    Seed s;
    s.texture(2);
    for (uint8_t c = 0; c < 16; ++c) {
      s.colour(static_cast<uint8_t>(c % 3), c).alpha(static_cast<uint8_t>((c + 1) % 3), c);
      s.quad(c % 8 * 10, c / 8 * 30, c % 8 * 10 + 9, c / 8 * 30 + 28, static_cast<uint8_t>(c * 17));
    }
    add("stage_operations", std::move(s));
  }
  add("raw_states", Seed()
                        .render(27, 1)
                        .render(19, 5)
                        .render(20, 2)
                        .render(22, 2)
                        .render(7, 1)
                        .render(255, 0xDEADBEEF)
                        .render(0xF8, 1)
                        .render(0xFF, 1)
                        .stage(0, 13, 1)
                        .stage(0, 14, 3)
                        .stage(0, 31, 7)
                        .stage(7, 1, 4)
                        .stage(8, 1, 4)
                        .stage(-1, 1, 4)
                        .stage(0, 0xF8, 1)
                        .stage(0, 0xFF, 1)
                        .stage(0, 16, 2)
                        .texture(0xC1)
                        .texture(0xD2)
                        .texture(0xE3)
                        .texture(0xF4)
                        .texture(6)
                        .op({7, 0x24})
                        .op({7, 0x3F})
                        .op({6, 0x3F})
                        .op({6, 0x2A})
                        .vertex_shader(0)
                        .vertex_shader(kScreenVertexFormat)
                        .quad(3, 3, 77, 57, kOpaque, T(-1), T(-1), T(2), T(2))
                        .cull(0)
                        .quad(10, 10, 70, 50, kOpaque, T(-1), T(-1), T(2), T(2)));

  // Refused draws: bad types and counts, strides below a vertex, a null
  // pointer; and the strides above one the device takes.
  add("draws_refused_and_strides",
      Seed()
          .draw_refused(5, 3, 0)
          .draw_refused(6, 1, 0)
          .draw_refused(7, 1, 0)
          .draw_refused(2, 0, 0)
          .draw_refused(3, 0, 0)
          .draw_refused(4, 0xF0, 0)
          .draw_refused(4, 0xF1, 0)
          .draw_refused(2, 0xF2, 0)
          .draw_refused(3, 0xF3, 0)
          .draw_refused(4, 0xF4, 0)
          .draw_refused(5, 0xF5, 0)
          .draw_refused(6, 0xF6, 0)
          .draw_refused(4, 2, 6 << 1)
          .draw_refused(4, 2, 7 << 1)
          .draw_refused(4, 2, 0xF0)
          .quad(2, 2, 20, 20, kOpaque | 2, T(0), T(0), T(1), T(1), 3)
          .texture(1)
          .quad(22, 2, 40, 20, kOpaque, T(0), T(0), T(1), T(1), 4)
          .begin()
          .quad(42, 2, 60, 20, kOpaque, T(0), T(0), T(1), T(1), 5)
          .draw_raw(kTriList, 1,
                    {raw_vertex(10, 30, 0, 0, 0xFF00FF00), raw_vertex(40, 35, 1, 0, 0xFFFF0000),
                     raw_vertex(20, 58, 0, 1, 0x800000FF)},
                    5)
          .end());

  // The hostile values. A wrapped u of 2^24 and more: the slabs loop never
  // ended; near 1e6 it cut each triangle a million times (as triangles and
  // as a rectangle copied from texels).
  add("wrap_u_2p24", Seed()
                         .texture(1)
                         .address(true, true)
                         .draw(kTriList, 1,
                               {{P(5), P(5), kS2p24, T(0), kOpaque},
                                {P(60), P(10), kS2p24Plus2, T(0.5), kOpaque},
                                {P(20), P(50), kS2p24, T(1), kOpaque}})
                         .draw(kTriFan, 2,
                               {{P(40), P(30), T(0), T(0), kOpaque},
                                {P(70), P(5), kS2p25, T(0), kOpaque},
                                {P(75), P(55), T(0), kS2p24Plus2, kOpaque},
                                {P(45), P(58), kSNeg2p24Plus2, kS2p24, kOpaque}}));
  add("wrap_u_2p24_in_scene", Seed()
                                  .begin()
                                  .texture(5)
                                  .address(true, false)
                                  .quad(0, 0, 80, 60, kOpaque, kS2p24, T(0), kS2p24Plus2, T(1))
                                  .end());
  add("wrap_u_1e6", Seed()
                        .texture(2)
                        .address(true, true)
                        .draw(kTriStrip, 2,
                              {{P(2), P(2), kSNeg1e6, T(0), kOpaque},
                               {P(70), P(2), kS1e6, T(0), kOpaque},
                               {P(2), P(50), kSNeg1e6, kS999999, kOpaque},
                               {P(72), P(55), kS1e6, T(1), kOpaque | 3}})
                        .quad(0, 0, 80, 60, kOpaque, T(0), T(0), kS999999, T(1))
                        .quad(0, 0, 80, 60, kOpaque, T(0), T(0), T(1), kS999999)
                        .quad(10, 10, 40, 40, kOpaque, kS1e7, T(0), T(0), T(1)));
  add("nan_infinity", Seed()
                          .texture(9)
                          .address(true, true)
                          .draw(kTriList, 4,
                                {{kSNaN, P(5), T(0), T(0), kOpaque},
                                 {P(50), P(5), T(1), T(0), kOpaque},
                                 {P(20), P(40), T(0), T(1), kOpaque},
                                 {P(5), P(5), kSNaN, T(0), kOpaque},
                                 {P(50), P(5), T(1), kSNegNaN, kOpaque},
                                 {P(20), P(40), kSInf, T(1), kOpaque},
                                 {kSInf, P(5), T(0), T(0), kOpaque},
                                 {P(50), kSNegInf, T(1), T(0), kOpaque},
                                 {P(20), P(40), T(0), T(1), kOpaque},
                                 {P(60), P(40), T(0), T(0), kOpaque},
                                 {P(79), P(45), T(1), T(0), kOpaque},
                                 {P(65), P(59), T(0), T(1), kOpaque}})
                          .draw(kLineStrip, 3,
                                {{kSNaN, P(5), T(0), T(0), kOpaque},
                                 {P(50), kSInf, T(0), T(0), kOpaque},
                                 {kSNegInf, P(40), T(0), T(0), kOpaque},
                                 {P(10), P(10), T(0), T(0), kOpaque}})
                          .begin()
                          .quad(0, 0, 80, 60, kOpaque, kSNaN, T(0), kSInf, T(1))
                          .draw(kTriStrip, 2,
                                {{kSNaN, kSNaN, kSNaN, kSNaN, kOpaque},
                                 {kSInf, kSNegInf, kSInf, kSNegInf, kOpaque},
                                 {P(2), P(2), T(0), T(0), kOpaque},
                                 {P(30), P(30), T(1), T(1), kOpaque}})
                          .end());
  add("huge_positions", Seed(4, 4, 70, 50)
                            .texture(6)
                            .address(false, true)
                            .filter(true)
                            .draw(kTriList, 2,
                                  {{kS1e30, kSNeg1e30, T(0), T(0), kOpaque},
                                   {kSNeg1e30, kSNeg1e30, T(1), T(0), kOpaque},
                                   {P(40), kS1e30, T(0.5), T(1), kOpaque},
                                   {kSFltMax, P(5), T(0), T(0), 0x93},
                                   {kSNegFltMax, P(10), T(3), T(0), 0x93},
                                   {P(40), kSFltMax, T(1), kS1e30, 0x93}})
                            .draw(kTriFan, 3,
                                  {{kS8191_5, kS8192_5, T(0), T(0), kOpaque},
                                   {kSNeg8192_5, kS8191_5, T(1), T(0), kOpaque},
                                   {kSNeg8192_5, kSNeg8192_5, T(1), T(1), kOpaque},
                                   {kS16384, kSNeg8192_5, T(0), T(1), kOpaque},
                                   {kS2p31, kS2p32, T(0), T(1), kOpaque}})
                            .draw(kLineList, 2,
                                  {{kSNeg2p31, P(20), T(0), T(0), kOpaque},
                                   {kS2p31, P(21), T(0), T(0), kOpaque},
                                   {P(30), kS65535_5, T(0), T(0), kOpaque},
                                   {P(31), kSNeg1e30, T(0), T(0), kOpaque}})
                            .begin()
                            .draw(kTriList, 1,
                                  {{kS1e30, P(0), T(0), T(0), kOpaque},
                                   {P(0), kS1e30, T(0), T(0), kOpaque},
                                   {kSNeg1e30, kSNeg1e30, T(0), T(0), kOpaque}})
                            .end());
  add("tiny_values",
      Seed()
          .texture(10)
          .address(true, false)
          .draw(kTriStrip, 3,
                {{kSDenorm, kSNegDenorm, kSDenorm, kSNegZero, kOpaque},
                 {P(40), kSFltMin, kS1em30, kSDenorm, kOpaque},
                 {kSNegZero, P(40), kSBelowOne, kSAboveOne, kOpaque},
                 {P(40), P(40), kSAboveOne, kSBelowOne, kOpaque},
                 {kSHalf, kSHalf, kSHalf, kSHalf, kOpaque}})
          .quad(50, 10, 70, 30, kOpaque, kSNegZero, kSDenorm, kSBelowOne, kSAboveOne));
  // Raw vertices: every field taken as the device reads it.
  add("raw_vertices",
      Seed()
          .texture(11)
          .address(true, true)
          .filter(true)
          .draw_raw(kTriList, 2,
                    {raw_vertex(1.25f, 2.75f, -0.3f, 7.9f, 0xFF123456u, kNaN, kInf),
                     raw_vertex(78.5f, 3.5f, 16777215.0f, 1.0f, 0x80FFFFFFu, 1e30f, 0),
                     raw_vertex(40.0f, 59.0f, 5.5f, -3.25f, 0x00ABCDEFu, -1, -1),
                     raw_vertex(std::numeric_limits<float>::denorm_min(), 0, 0, 0, 0xFFFFFFFFu),
                     raw_vertex(79.999f, 0.001f, 1e-38f, -1e-38f, 0x7F7F7F7Fu),
                     raw_vertex(0.5f, 59.5f, 2.0f, 2.0f, 0xFF0000FFu)})
          .draw_raw(kLineStrip, 1,
                    {raw_vertex(0.49999997f, 0.5f, 0, 0, 0xFFFFFFFFu),
                     raw_vertex(79.50001f, 59.49999f, 0, 0, 0xFF00FF00u)})
          .begin()
          .draw_raw(kTriFan, 1,
                    {raw_vertex(-0.5f, -0.5f, 0, 0, 0xFFFFFFFFu),
                     raw_vertex(79.5f, -0.5f, 1e6f, 0, 0xFFFFFFFFu),
                     raw_vertex(79.5f, 59.5f, 1e6f, 16777216.0f, 0xFFFFFFFFu)})
          .end());
  return out;
}

// Writes the seeds into `folder`; other files there stay.
void write_seeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, seed] : seeds()) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes().data()),
              static_cast<std::streamsize>(seed.bytes().size()));
    if (!out) fail("cannot write the seed %s/%s", folder.c_str(), name.c_str());
  }
  std::fprintf(stderr, "fuzz_device3d: wrote %zu seeds into %s\n", seeds().size(), folder.c_str());
}

#ifdef HALVO_FUZZ_DEVICE3D_SEEDS
// Before the first input, so that the replay that follows reads them.
const bool g_seeds_written = [] {
  const char* write = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  if (write && std::string(write) == "1") write_seeds(HALVO_FUZZ_DEVICE3D_SEEDS);
  return true;
}();
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size).go();
  return 0;
}
