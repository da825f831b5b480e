#pragma once
// The 3D device: textures, stage and render states, pre-transformed vertices
// drawn as strips, fans, lists and lines, scenes, present, loss and reset,
// with the calls, codes and states the 3D back-end of the display was
// written against.
//
// Two back-ends behind one interface:
// - SDL's renderer (platform/sdl/sdl_device3d.cpp): the device draws into a
//   render target of the back-buffer size (1024 x 768 for the game) and
//   presents it to the window scaled with the aspect kept, as the 2D path
//   does. With a GPU SDL accelerates it; under SDL's dummy video driver it
//   is SDL's software renderer, and tests read the target back.
// - a recording fake (platform/fake_device3d.h) for call-level tests.
// Either back-end's calls can be failed from a test through a
// Device3DFaultHook.
//
// Positions follow Direct3D 8's convention, which the code above is written
// to: a pixel's centre is at integer coordinates, so a quad from
// (x - 0.5, y - 0.5) covers whole pixels from (x, y).
//
// Everything here runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// --- result codes: the device's numbers (facility 0x876) -------------------
namespace d3d {
inline constexpr uint32_t D3D_OK = 0x00000000u;
inline constexpr uint32_t E_FAIL = 0x80004005u;
inline constexpr uint32_t E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr uint32_t D3DERR_OUTOFVIDEOMEMORY = 0x8876017Cu;
inline constexpr uint32_t D3DERR_DRIVERINTERNALERROR = 0x88760827u;
inline constexpr uint32_t D3DERR_DEVICELOST = 0x88760868u;
inline constexpr uint32_t D3DERR_DEVICENOTRESET = 0x88760869u;
inline constexpr uint32_t D3DERR_NOTAVAILABLE = 0x8876086Au;
inline constexpr uint32_t D3DERR_INVALIDCALL = 0x8876086Cu;

// The vertex format of ScreenVertex: position with reciprocal w, diffuse,
// specular and one texture coordinate pair.
inline constexpr uint32_t kScreenVertexFormat = 0x1C4;
inline constexpr uint32_t kSdkVersion = 220;
inline constexpr uint32_t kClearTarget = 0x1;

// A result is a failure when its top bit is set.
constexpr bool failed(uint32_t result) { return (result & 0x80000000u) != 0; }
}  // namespace d3d

// A pre-transformed vertex, 32 bytes, as the device reads it.
struct ScreenVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float rhw = 1;
  uint32_t diffuse = 0;  // 0xAARRGGBB
  uint32_t specular = 0;
  float u = 0;
  float v = 0;
};
static_assert(sizeof(ScreenVertex) == 32);

enum class TextureFormat : uint32_t {
  A8R8G8B8 = 21,  // 32-bit texels 0xAARRGGBB
  R5G6B5 = 23,    // 16-bit texels
  A4R4G4B4 = 26,  // 16-bit texels
};
// 4 or 2; 0 for a value that is none of the three.
int bytes_per_texel(TextureFormat format);
// A texel of `format` as 0xAARRGGBB the way the device shows it: each
// channel widened to 8 bits by repeating its top bits, alpha 0xFF for 5:6:5
// (0 for an unknown format).
uint32_t texel_to_argb(TextureFormat format, uint32_t texel);
// 0xAARRGGBB reduced to a texel of `format` by keeping each channel's top
// bits.
uint32_t argb_to_texel(TextureFormat format, uint32_t argb);

enum class PrimitiveType : uint32_t {
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};
// The vertices `primitive_count` primitives of `type` take; 0 for a type
// that is none of the five or a count above kMaxPrimitiveCount.
uint32_t vertex_count(PrimitiveType type, uint32_t primitive_count);
// The most primitives one draw may have, and the texture stages there are.
inline constexpr uint32_t kMaxPrimitiveCount = 0xFFFFF;
inline constexpr int kMaxTextureStages = 8;

// Render states and their values.
enum class RenderState : uint32_t {
  ZEnable = 7,
  ZWriteEnable = 14,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  SpecularEnable = 29,
  Lighting = 137,
};
enum class Blend : uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
};
inline constexpr uint32_t kCullNone = 1;
// Render state numbers below this are valid.
inline constexpr uint32_t kRenderStateCount = 256;
inline constexpr uint32_t kZBufferFalse = 0;

// Texture stage states and their values.
enum class StageState : uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  AddressU = 13,
  AddressV = 14,
  MagFilter = 16,
  MinFilter = 17,
  MipFilter = 18,
};
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2 };
enum class TextureAddress : uint32_t { Wrap = 1, Clamp = 3 };
// Stage state numbers below this are valid.
inline constexpr uint32_t kStageStateCount = 32;
inline constexpr uint32_t kTextureOpDisable = 1;
inline constexpr uint32_t kTextureOpSelectArg1 = 2;
inline constexpr uint32_t kTextureOpSelectArg2 = 3;
inline constexpr uint32_t kTextureOpModulate = 4;
inline constexpr uint32_t kTextureArgDiffuse = 0;
inline constexpr uint32_t kTextureArgCurrent = 1;
inline constexpr uint32_t kTextureArgTexture = 2;

// The values a new (or reset) device starts with, as the system's: no
// blending (ONE, ZERO), culling counter-clockwise, lighting on; stage 0
// modulating texture by diffuse colour and taking the texture's alpha,
// point filtering and wrapping; the other stages disabled.
uint32_t default_render_state(uint32_t state);
uint32_t default_stage_state(int stage, uint32_t state);

// The render and stage states a device keeps (both back-ends).
struct DeviceStates {
  uint32_t render[kRenderStateCount] = {};
  uint32_t stage[kMaxTextureStages][kStageStateCount] = {};

  // Back to the values of a new device.
  void reset();
  // D3DERR_INVALIDCALL for a state or stage out of range (nothing stored).
  uint32_t set_render(RenderState state, uint32_t value);
  uint32_t set_stage(int stage_number, StageState state, uint32_t value);
  // 0 for a state or stage out of range.
  uint32_t render_value(RenderState state) const;
  uint32_t stage_value(int stage_number, StageState state) const;
};

struct DeviceCaps {
  int max_texture_width = 2048;
  int max_texture_height = 2048;
  int max_texture_aspect_ratio = 0;  // 0: any
};

struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float min_z = 0;
  float max_z = 1;
};

struct PresentParameters {
  int back_buffer_width = 0;
  int back_buffer_height = 0;
  bool windowed = true;
  int refresh_rate = 0;  // full screen only
  Window* window = nullptr;
};

struct LockedRect {
  int pitch = 0;  // bytes from one row of texels to the next
  void* bits = nullptr;
};

// A texture: one level of texels, with a memory copy that serves locks and
// read-back and survives a device reset.
class Texture3D {
 public:
  virtual ~Texture3D() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual TextureFormat format() const = 0;
  // Level 0, the whole texture.
  virtual uint32_t lock(LockedRect& out) = 0;
  virtual uint32_t unlock() = 0;
};

class Device3D {
 public:
  virtual ~Device3D() = default;

  virtual uint32_t get_caps(DeviceCaps& out) = 0;
  virtual uint32_t create_texture(int width, int height, TextureFormat format,
                                  std::unique_ptr<Texture3D>& out) = 0;

  virtual uint32_t set_render_state(RenderState state, uint32_t value) = 0;
  virtual uint32_t set_texture_stage_state(int stage, StageState state, uint32_t value) = 0;
  // Null unbinds the stage.
  virtual uint32_t set_texture(int stage, Texture3D* texture) = 0;
  virtual uint32_t set_vertex_shader(uint32_t vertex_format) = 0;
  virtual uint32_t set_viewport(const Viewport& viewport) = 0;

  virtual uint32_t begin_scene() = 0;
  virtual uint32_t end_scene() = 0;
  virtual uint32_t clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
  // Vertices from memory, `stride` bytes apart (sizeof(ScreenVertex)).
  virtual uint32_t draw_primitive_up(PrimitiveType type, uint32_t primitive_count,
                                     const void* vertices, uint32_t stride) = 0;

  // D3D_OK, D3DERR_DEVICELOST (lost, can be reset now) or
  // D3DERR_DEVICENOTRESET.
  virtual uint32_t test_cooperative_level() = 0;
  // Recreates what a loss destroyed; textures come back from their copies.
  virtual uint32_t reset(const PresentParameters& parameters) = 0;
  virtual uint32_t present() = 0;

  // The back buffer as 0x00RRGGBB rows top down (tests; empty when the
  // back-end cannot read it).
  virtual std::vector<uint32_t> read_back_buffer(int& width, int& height) = 0;
};

// The object that makes devices.
class Direct3D {
 public:
  virtual ~Direct3D() = default;
  virtual uint32_t create_device(const PresentParameters& parameters,
                                 std::unique_ptr<Device3D>& out) = 0;
};

// Makes the object the process uses: SDL's renderer by default, whatever a
// test installed otherwise. Null when 3D cannot be had at all.
std::unique_ptr<Direct3D> create_direct3d(uint32_t sdk_version);

// Tests install their own maker (the fake); an empty function restores the
// default.
using Direct3DMaker = std::function<std::unique_ptr<Direct3D>()>;
void set_direct3d_maker(Direct3DMaker maker);

// --- failure injection ------------------------------------------------------
enum class Device3DCall {
  CreateDevice,
  GetCaps,
  CreateTexture,
  LockTexture,
  UnlockTexture,
  SetTexture,
  SetTextureStageState,
  DrawPrimitive,
  TestCooperativeLevel,
  Reset,
  Present,
  // Calls whose results the caller ignores; failing them still makes them
  // do nothing.
  SetRenderState,
  SetVertexShader,
  SetViewport,
  BeginScene,
  EndScene,
  Clear,
  // Not a call: the SDL device on a software renderer reading part of its
  // back buffer to draw triangles on; failed, it draws them another way.
  RasterReadBack,
};

// Asked before each call of either back-end; a failing code makes the call
// fail with it. D3DERR_DEVICELOST from TestCooperativeLevel also marks the
// device lost until it is reset.
class Device3DFaultHook {
 public:
  virtual ~Device3DFaultHook() = default;
  virtual uint32_t before(Device3DCall call) = 0;
};
// The hook for the whole process (null: none); the caller keeps it alive.
void set_device3d_fault_hook(Device3DFaultHook* hook);
// What the hook says about a call (D3D_OK without a hook); the back-ends ask
// it first thing in each call.
uint32_t device3d_fault(Device3DCall call);
// Rules matched in order, each failing a call `times` times (-1 always)
// after `skip` matching calls went through. A call is counted by the rules
// in front of the one that fails it, not by those behind.
class Device3DFaults : public Device3DFaultHook {
 public:
  void fail(Device3DCall call, uint32_t result, int times = -1, int skip = 0);
  void clear() { rules_.clear(); }
  uint32_t before(Device3DCall call) override;

 private:
  struct Rule {
    Device3DCall call;
    uint32_t result;
    int times;
    int skip;
  };
  std::vector<Rule> rules_;
};

}  // namespace platform
